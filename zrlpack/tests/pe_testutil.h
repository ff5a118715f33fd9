// Helpers of the PE tests: the probe programs, scratch folders, running
// commands, and small icon files made in memory.
#pragma once

#include "packerror.h"
#include "pe/bytes.h"
#include "pe/peimage.h"
#include "pe/resourcetable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zrlpack::pe {
inline void PrintTo(const ResourceKey& key, std::ostream* out) { *out << key.ToString(); }
} // namespace zrlpack::pe

namespace zrlpack::pe::testing {

// Path of a probe program, or "" when the cross compiler was not found.
inline std::string ProbePath() { return ZRLPACK_PE_PROBE; }
inline std::string BareProbePath() { return ZRLPACK_PE_BARE_PROBE; }

#define ZRL_REQUIRE_PROBE()                                                                                            \
    do {                                                                                                               \
        if (::zrlpack::pe::testing::ProbePath().empty())                                                              \
            GTEST_SKIP() << "i686-w64-mingw32-gcc-posix not found: no probe program";                                 \
    } while (0)

// A fresh folder for the running test.
inline std::filesystem::path ScratchDir()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    const std::filesystem::path dir = std::filesystem::path(ZRLPACK_PE_WORK_DIR) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct CommandResult {
    int status = -1;
    std::string output; // standard output only
};

inline CommandResult RunCommand(const std::string& command)
{
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, got);
    result.status = pclose(pipe);
    return result;
}

// A bitmap image of an icon: BITMAPINFOHEADER (height doubled for the mask),
// 32-bit pixels of one colour, an all-zero AND mask.
inline std::vector<uint8_t> BitmapIconImage(uint8_t size, uint32_t bgra)
{
    std::vector<uint8_t> image;
    AppendU32(image, 40);
    AppendU32(image, size);
    AppendU32(image, 2u * size);
    AppendU16(image, 1);
    AppendU16(image, 32);
    for (int i = 0; i < 6; ++i)
        AppendU32(image, 0);
    for (int i = 0; i < size * size; ++i)
        AppendU32(image, bgra);
    image.resize(image.size() + static_cast<size_t>((size + 31) / 32 * 4 * size), 0);
    return image;
}

// An .ico file holding `images`; directory planes/bit counts as given.
inline std::vector<uint8_t> IconFile(const std::vector<std::vector<uint8_t>>& images, uint16_t bitCount = 32)
{
    std::vector<uint8_t> ico;
    AppendU16(ico, 0);
    AppendU16(ico, 1);
    AppendU16(ico, static_cast<uint16_t>(images.size()));
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (const std::vector<uint8_t>& image : images) {
        const uint8_t size = image.size() >= 8 ? image[4] : 0;
        ico.insert(ico.end(), {size, size, 0, 0});
        AppendU16(ico, bitCount == 0 ? 0 : 1);
        AppendU16(ico, bitCount);
        AppendU32(ico, static_cast<uint32_t>(image.size()));
        AppendU32(ico, offset);
        offset += static_cast<uint32_t>(image.size());
    }
    for (const std::vector<uint8_t>& image : images)
        ico.insert(ico.end(), image.begin(), image.end());
    return ico;
}

inline std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Every entry's key and bytes, for comparing tables.
inline std::vector<std::pair<ResourceKey, std::vector<uint8_t>>> Flatten(const ResourceTable& table)
{
    std::vector<std::pair<ResourceKey, std::vector<uint8_t>>> entries;
    for (const auto& [key, data] : table.All())
        entries.emplace_back(key, data.ReadAll());
    return entries;
}

} // namespace zrlpack::pe::testing
