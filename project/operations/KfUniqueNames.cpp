#include "project/operations/KfUniqueNames.h"

#include <algorithm>
#include <cctype>

#include "framework/objects/Selka2Text.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoToolConfig.h"
#include "model/KfOoVoiceParam.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using Selka::Selka2Object;

constexpr long long kLargestNumber = 2147483646;
constexpr int kMostDigits = 10;

template <class T>
void AddNames(const std::vector<T*>& objects, SiblingNames& names)
{
    for (const T* object : objects)
        names.push_back(object->GetName());
}

void InsertName(SiblingNames& names, const std::string& name)
{
    std::string upper = ToUpperCopy(name);
    names.insert(std::lower_bound(names.begin(), names.end(), upper), std::move(upper));
}

// A clashing copy's name: the configured copy suffix from 1, or the name's
// own number continued (from 1 when it has none).
std::string NumberCopyName(const SiblingNames& names, const std::string& name, const KfOoToolConfig* toolConfig)
{
    if (toolConfig && toolConfig->GetUseCopyNameSuffix())
        return MakeNumberedName(names, name, 1, toolConfig->GetCopyNameSuffix(),
                                static_cast<int>(toolConfig->GetCopyNameSuffixDigits()), 1);
    std::string base;
    long long number = 1;
    int digits = 1;
    SplitNumberedName(name, base, number, digits);
    return MakeNumberedName(names, base, number, "", digits, 1);
}

} // namespace

SiblingNames CollectSiblingNames(const Selka2Object* parent, const TypeInfo& type)
{
    SiblingNames names;
    if (!parent)
        return names;
    // Every direct child counts, of any class: two siblings of one name
    // would make a path (and a paste's record) name either of them.
    for (const Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
        names.push_back(child->GetName());
    if (type == StaticTypeInfoOf<KfOoCueSynthCue>()) {
        const auto* cueSheet = FindParentObject<KfOoCueSheet>(parent, true, true);
        AddNames(FindChildObjects<KfOoCueSynthCue>(cueSheet, true, true), names);
    } else if (type == StaticTypeInfoOf<KfOoCategory>()) {
        const auto* folder = FindParentObject<KfOoCategoryFolder>(parent, true, true);
        AddNames(FindChildObjects<KfOoCategory>(folder, true, true), names);
    }
    for (std::string& name : names)
        name = ToUpperCopy(name);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::string ToUpperCopy(const std::string& name)
{
    std::string upper;
    Selka::ToUpperCopy(name, upper);
    return upper;
}

bool IsNameAbsent(const SiblingNames& siblingNames, const std::string& upperName)
{
    return !std::binary_search(siblingNames.begin(), siblingNames.end(), upperName);
}

bool SplitNumberedName(const std::string& name, std::string& base, long long& number, int& digits)
{
    base = name;
    std::string::size_type first = name.size();
    while (first > 0 && std::isdigit(static_cast<unsigned char>(name[first - 1])))
        --first;
    const auto count = static_cast<int>(name.size() - first);
    if (count == 0 || first == 0 || name[first - 1] != '_' || count > kMostDigits)
        return false;
    const long long value = std::max(std::stoll(name.substr(first)), number);
    if (value > kLargestNumber)
        return false;
    base = name.substr(0, first - 1);
    number = value;
    digits = count;
    return true;
}

std::string FormatNumberSuffix(long long number, int digits, const std::string& text)
{
    std::string magnitude = std::to_string(number < 0 ? -number : number);
    const int width = digits - (number < 0 ? 1 : 0);
    if (static_cast<int>(magnitude.size()) < width)
        magnitude.insert(0, static_cast<std::size_t>(width) - magnitude.size(), '0');
    return "_" + text + (number < 0 ? "-" : "") + magnitude;
}

std::string MakeNumberedName(const SiblingNames& siblingNames, const std::string& base, long long number,
                             const std::string& text, int digits, long long restartNumber)
{
    std::string stem = base;
    long long from = number;
    for (;;) {
        // At least one candidate per stem, so that a start beyond the last
        // number still ends.
        for (long long candidate = from;; ++candidate) {
            std::string name = stem + FormatNumberSuffix(candidate, digits, text);
            if (IsNameAbsent(siblingNames, ToUpperCopy(name)))
                return name;
            if (candidate >= kLargestNumber + 1)
                break;
        }
        // Every number is taken: go on from a longer stem.
        stem += FormatNumberSuffix(from, digits, text);
        from = restartNumber;
    }
}

std::string MakeUniqueNameAmong(const SiblingNames& siblingNames, const std::string& name, long long startNumber)
{
    if (IsNameAbsent(siblingNames, ToUpperCopy(name)))
        return name;
    std::string base;
    long long number = 0;
    int digits = 1;
    SplitNumberedName(name, base, number, digits);
    return MakeNumberedName(siblingNames, base, startNumber, "", 1, startNumber);
}

std::string MakeUniqueName(const Selka2Object* parent, const std::string& name, long long startNumber,
                           const TypeInfo& type)
{
    return MakeUniqueNameAmong(CollectSiblingNames(parent, type), name, startNumber);
}

std::string MakeUniqueCopyName(const Selka2Object* parent, const Selka2Object* object,
                               const KfOoToolConfig* toolConfig)
{
    if (!object)
        return {};
    const SiblingNames names = CollectSiblingNames(parent, object->GetTypeInfo());
    if (IsNameAbsent(names, ToUpperCopy(object->GetName())))
        return object->GetName();
    return NumberCopyName(names, object->GetName(), toolConfig);
}

std::string MakeUniqueCopyNameWithReserved(const Selka2Object* parent, const Selka2Object* object,
                                           const std::vector<std::string>& reservedNames,
                                           const KfOoToolConfig* toolConfig)
{
    if (reservedNames.empty())
        return MakeUniqueCopyName(parent, object, toolConfig);
    if (!object)
        return {};
    SiblingNames names = CollectSiblingNames(parent, object->GetTypeInfo());
    for (const std::string& reserved : reservedNames)
        names.push_back(ToUpperCopy(reserved));
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    const std::string name = SprockQt::FileUtility::GetFileNameWithoutExtension(object->GetName());
    if (IsNameAbsent(names, ToUpperCopy(name)))
        return name;
    return NumberCopyName(names, name, toolConfig);
}

std::vector<std::string> MakeUniqueCopyNames(const Selka2Object* parent, const std::vector<std::string>& names,
                                             const KfOoToolConfig* toolConfig, const TypeInfo& type)
{
    // A batch is numbered even beside no sibling: two pasted objects of one
    // name would otherwise end up with the same name.
    SiblingNames taken = CollectSiblingNames(parent, type);
    std::vector<std::string> result;
    result.reserve(names.size());
    for (const std::string& name : names) {
        std::string chosen = IsNameAbsent(taken, ToUpperCopy(name)) ? name : NumberCopyName(taken, name, toolConfig);
        InsertName(taken, chosen);
        result.push_back(std::move(chosen));
    }
    return result;
}

int GetNameSuffixStartNumber(const KfOoToolConfig* toolConfig)
{
    return toolConfig ? toolConfig->GetNameSuffixStartNumber() : 0;
}

std::string LookUpMappedName(const std::string& key, const std::map<std::string, std::string>& names)
{
    auto found = names.find(key);
    return found == names.end() ? std::string() : found->second;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
