#include "zrlbase/sha256.h"

#include <bcrypt.h>

#include <vector>

#include "zrlbase/unique_handle.h"

namespace zrl {
namespace {

constexpr ULONG kDigestSize = 32;

struct AlgorithmTraits {
    using Value = BCRYPT_ALG_HANDLE;
    static Value Invalid() noexcept { return nullptr; }
    static void Close(Value h) noexcept { ::BCryptCloseAlgorithmProvider(h, 0); }
};
struct HashTraits {
    using Value = BCRYPT_HASH_HANDLE;
    static Value Invalid() noexcept { return nullptr; }
    static void Close(Value h) noexcept { ::BCryptDestroyHash(h); }
};

// One running digest; Add() as often as needed, then Hex().
class Sha256 {
public:
    Sha256() {
        if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(algorithm_.Put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return;
        if (!BCRYPT_SUCCESS(::BCryptCreateHash(algorithm_.Get(), hash_.Put(), nullptr, 0, nullptr, 0, 0))) hash_.Reset();
    }
    bool Add(const void* data, size_t size) {
        const auto* bytes = static_cast<const UCHAR*>(data);
        while (hash_ && size > 0) {
            const ULONG part = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
            if (!BCRYPT_SUCCESS(::BCryptHashData(hash_.Get(), const_cast<UCHAR*>(bytes), part, 0))) hash_.Reset();
            bytes += part;
            size -= part;
        }
        return static_cast<bool>(hash_);
    }
    std::wstring Hex() {
        UCHAR digest[kDigestSize];
        if (!hash_ || !BCRYPT_SUCCESS(::BCryptFinishHash(hash_.Get(), digest, kDigestSize, 0))) return {};
        static const wchar_t kDigits[] = L"0123456789abcdef";
        std::wstring text;
        for (UCHAR b : digest) {
            text += kDigits[b >> 4];
            text += kDigits[b & 15];
        }
        return text;
    }

private:
    UniqueResource<AlgorithmTraits> algorithm_;
    UniqueResource<HashTraits> hash_;
};

} // namespace

std::wstring Sha256Hex(const void* data, size_t size) {
    Sha256 digest;
    return digest.Add(data, size) ? digest.Hex() : std::wstring();
}

std::wstring Sha256HexOfHandle(HANDLE file) {
    Sha256 digest;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) return {};
        if (read == 0) break;
        if (!digest.Add(buffer.data(), read)) return {};
    }
    return digest.Hex();
}

std::wstring Sha256HexOfFile(const std::wstring& path) {
    UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    return file ? Sha256HexOfHandle(file.Get()) : std::wstring();
}

} // namespace zrl
