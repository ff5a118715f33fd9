/*
 * Computes SHA-256 digests of a memory block, of what remains readable through a handle, or of a
 * file, using one Sha256 object per digest. Its constructor acquires a verify-only CryptoAPI
 * context and a SHA-256 hash. Any failure leaves hash_ empty, after which Add reports false and
 * Hex returns empty, so callers only check the final string.
 */
#include "zrlbase/sha256.h"

#include <wincrypt.h>

#include <vector>

#include "zrlbase/textconv.h"
#include "zrlbase/unique_handle.h"

namespace zrl {
namespace {

constexpr DWORD kDigestSize = 32;

struct ProviderTraits {
    using Value = HCRYPTPROV;
    static Value Invalid() noexcept { return 0; }
    static void Close(Value h) noexcept { ::CryptReleaseContext(h, 0); }
};
struct HashTraits {
    using Value = HCRYPTHASH;
    static Value Invalid() noexcept { return 0; }
    static void Close(Value h) noexcept { ::CryptDestroyHash(h); }
};

// One running digest; Add() as often as needed, then Hex(). The CryptoAPI of
// advapi32 (a KnownDLL) rather than bcrypt.dll, which an installer started from
// a writable folder must not import.
class Sha256 {
public:
    Sha256() {
        if (!::CryptAcquireContextW(provider_.Put(), nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return;
        // Reset keeps hash_ invalid whatever the failed call wrote through Put.
        if (!::CryptCreateHash(provider_.Get(), CALG_SHA_256, 0, 0, hash_.Put())) hash_.Reset();
    }
    bool Add(const void* data, size_t size) {
        const auto* bytes = static_cast<const BYTE*>(data);
        while (hash_ && size > 0) {
            // CryptHashData takes a DWORD length, so larger blocks go in pieces of at most 2^30
            // bytes; 3 GiB takes three calls.
            const DWORD part = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
            if (!::CryptHashData(hash_.Get(), bytes, part, 0)) hash_.Reset();
            bytes += part;
            size -= part;
        }
        return static_cast<bool>(hash_);
    }
    std::wstring Hex() {
        BYTE digest[kDigestSize];
        DWORD size = kDigestSize;
        if (!hash_ || !::CryptGetHashParam(hash_.Get(), HP_HASHVAL, digest, &size, 0) || size != kDigestSize) {
            return {};
        }
        return ToHex(digest, kDigestSize);
    }

private:
    UniqueResource<ProviderTraits> provider_;
    // Declared after provider_, so it is destroyed first and the hash goes before its provider is
    // released.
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
        // A successful read of zero bytes marks the end of the file.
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
