#pragma once

#include <map>
#include <string>
#include <vector>

namespace Qivx {
class TypeInfo;
}

namespace Qivx::Selka {
class Selka2Object;
}

// Names that no sibling uses, made by appending or bumping a numbered suffix
// ("Cue_0", "Cue_1"). Names compare with ASCII letters upper-cased and every
// other byte as it is. None of these can fail: numbering always ends with a
// free name.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoToolConfig;

// Upper-cased names, sorted ascending byte-wise.
using SiblingNames = std::vector<std::string>;

// The names a new object of class `type` under `parent` must differ from:
// every child for the registry's default type; every cue of the nearest cue
// sheet at or above `parent` for a cue, since cue names are unique across
// its cue folders; every category of the nearest category folder for a
// category; and always every direct child of `parent`, of any class.
SiblingNames CollectSiblingNames(const Selka::Selka2Object* parent, const TypeInfo& type);

std::string ToUpperCopy(const std::string& name);
bool IsNameAbsent(const SiblingNames& siblingNames, const std::string& upperName);

// Splits a name ending in "_" and 1 to 10 digits (Name_007: Name, 7, 3).
// The incoming `number` is a minimum for the value, which must stay at most
// 2147483646. `base` becomes the whole name when the name is not split, and
// `number` and `digits` then keep their values.
bool SplitNumberedName(const std::string& name, std::string& base, long long& number, int& digits);
// "_" + text + the number padded with zeros to `digits`.
std::string FormatNumberSuffix(long long number, int digits, const std::string& text);
// The first of base + suffix(number), base + suffix(number + 1), ... that no
// sibling uses.
std::string MakeNumberedName(const SiblingNames& siblingNames, const std::string& base, long long number,
                             const std::string& text, int digits, long long restartNumber);

// The name unchanged when no sibling uses it; otherwise its base (an
// existing number is dropped, not continued) numbered from `startNumber`.
std::string MakeUniqueNameAmong(const SiblingNames& siblingNames, const std::string& name, long long startNumber);
// The same among the siblings of a new object of class `type` under
// `parent`. Creation passes the tool configuration's start number, other
// callers 0.
std::string MakeUniqueName(const Selka::Selka2Object* parent, const std::string& name, long long startNumber,
                           const TypeInfo& type);

// The name of a copy of `object` placed under `parent`: unchanged when free,
// otherwise an existing number is continued (Bgm_007 gives Bgm_008, Bgm gives
// Bgm_1), or, with the tool configuration's copy suffix, the suffix is added
// (Bgm_007_copy01).
std::string MakeUniqueCopyName(const Selka::Selka2Object* parent, const Selka::Selka2Object* object,
                               const KfOoToolConfig* toolConfig);
// As MakeUniqueCopyName, with further names taken by objects placed in the
// same operation; the name loses its file suffix first. Without reserved
// names it is MakeUniqueCopyName.
std::string MakeUniqueCopyNameWithReserved(const Selka::Selka2Object* parent, const Selka::Selka2Object* object,
                                           const std::vector<std::string>& reservedNames,
                                           const KfOoToolConfig* toolConfig);
// Names for several objects of class `type` placed under `parent` together,
// in the order given; each name taken is reserved for the later ones.
std::vector<std::string> MakeUniqueCopyNames(const Selka::Selka2Object* parent, const std::vector<std::string>& names,
                                             const KfOoToolConfig* toolConfig, const TypeInfo& type);

// The first number of new objects' names: the tool configuration's, 0
// without one.
int GetNameSuffixStartNumber(const KfOoToolConfig* toolConfig);
// The value stored under the key, or the empty text.
std::string LookUpMappedName(const std::string& key, const std::map<std::string, std::string>& names);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
