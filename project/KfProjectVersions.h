#pragma once

#include <string>

#include "framework/reflection/TypeInfo.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

// The tool version stamped into every file saved.
inline constexpr const char* kToolVersion = "Ver.3.54.08";
// Files written by an older tool are refused as unsupported.
inline constexpr const char* kOldestSupportedToolVersion = "Ver.2.27.01";

// "Ver." and the three highest bytes in lower-case hexadecimal without
// leading zeros: 0x01440100 gives "Ver.1.44.1".
std::string VersionNumberToString(unsigned int version);

// Load flags of the version check, collected over every file a reader checks.
enum KfLoadFlag : int {
    KfLoadFlagUnsupported = 0x1,
    KfLoadFlagOlderFormat = 0x10,
    KfLoadFlagNewerFormat = 0x100,
};

// -1, 0 or 1 for a below, equal to or above b. Mode 0 compares the whole
// texts, mode 1 the part before the first ".", mode 2 the texts without
// their last "."-group; the digits left are joined and compared as numbers.
// Digits that do not fit a 32-bit number compare above every number that
// does (and equal to each other), so a damaged text never wraps around.
int CompareVersionStrings(std::string a, std::string b, int mode);

// True when the digits of the text do not fit the 32-bit number the
// comparison uses.
bool IsVersionTextOutOfRange(const std::string& text);

// The format version the writer stamps for a file whose top object is of
// that class; empty for other classes.
std::string GetCurrentFormatVersion(const TypeInfo& type);
// The same for the classes the version check knows: all of the above but
// the IR reverb and sound-instrument folders.
std::string GetCheckedFormatVersion(const TypeInfo& type);

// Stamps the tool version and the class's current format version into a
// file's top object before it is written. A class that does not register
// the file-information fields yet keeps them as attributes of its element,
// so they are stamped there too.
void StampFileVersions(Selka::Selka2Object* top);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
