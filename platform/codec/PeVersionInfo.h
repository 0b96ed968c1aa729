#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The version information of a PE program or library (its RT_VERSION
// resource: a VS_VERSIONINFO block with its StringFileInfo and VarFileInfo),
// read from the file itself, and the values below it looked up by their
// sub-block path. Every offset and size is checked against the file and the
// block that holds it: a truncated or hostile file gives nothing, never a
// read past its end.
namespace Qivx::Platform::PeVersionInfo {

// 0x014C (x86) or 0x8664 (x86-64) and the optional header's magic, 0x010B
// (PE32) or 0x020B (PE32+), as the file's headers give them; false for a
// file that cannot be read or is no PE file.
struct PeHeaders {
    std::uint16_t machine = 0;
    std::uint16_t magic = 0;
};
bool ReadPeHeaders(const std::string& path, PeHeaders& headers);

// The bytes of the file's VS_VERSIONINFO block; false when the file has
// none or it does not fit the file.
bool ReadVersionResource(const std::string& path, std::vector<std::uint8_t>& resource);

// The value at the sub-block path below the root block: "\" for the root's
// own value, "\VarFileInfo\Translation" for the translation list,
// "\StringFileInfo\040904b0\ProductVersion" for a string (keys compare
// without letter case). A string's value is its UTF-16 text up to its end
// or first NUL, converted to UTF-8; any other value is its bytes. False when
// the path names no block.
bool QueryValue(const std::vector<std::uint8_t>& resource, const std::string& subBlock,
                std::vector<std::uint8_t>& value, bool& isText);

} // namespace Qivx::Platform::PeVersionInfo
