// The version resource (VS_VERSIONINFO) of an installer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zrlpack::pe {

// Strings in UTF-8. fileVersion and productVersion are "a.b.c.d" with one to
// four numeric parts of 0-65535 (missing parts are 0); they fill the fixed
// file info and appear as written in the FileVersion and ProductVersion strings.
struct VersionFields {
    std::string fileVersion;
    std::string productVersion;
    std::string companyName;
    std::string fileDescription;
    std::string internalName;
    std::string legalCopyright;
    std::string originalFilename;
    std::string productName;
};

// The four 16-bit parts of a version string; PackError naming `field` otherwise.
std::vector<uint16_t> ParseVersionNumber(const std::string& text, const std::string& field);

// VS_VERSIONINFO with VS_FIXEDFILEINFO (a Windows application), the string
// table "080404b0" (Chinese (PRC), Unicode) and the matching translation
// 0x0804/1200. Store it as RT_VERSION #1.
std::vector<uint8_t> BuildVersionInfo(const VersionFields& fields);

} // namespace zrlpack::pe
