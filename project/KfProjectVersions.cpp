#include "project/KfProjectVersions.h"

#include <cstdint>
#include <cstdio>
#include <limits>

#include "framework/reflection/ClassTypeInfo.h"
#include "project/KfModelIncludes.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

std::string VersionNumberToString(unsigned int version)
{
    char text[32];
    std::snprintf(text, sizeof text, "Ver.%x.%x.%x", (version >> 24) & 0xFFu, (version >> 16) & 0xFFu,
                  (version >> 8) & 0xFFu);
    return text;
}

namespace {

struct VersionNumber {
    std::int64_t value = 0;
    bool outOfRange = false;
};

std::string Digits(const std::string& text, int mode)
{
    std::string kept;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == '.')
            kept += c;
    if (mode == 1) {
        std::size_t dot = kept.find('.');
        if (dot != std::string::npos)
            kept.erase(dot);
    } else if (mode == 2) {
        std::size_t dot = kept.rfind('.');
        if (dot != std::string::npos)
            kept.erase(dot);
    }
    std::string digits;
    for (char c : kept)
        if (c != '.')
            digits += c;
    return digits.empty() ? std::string("0") : digits;
}

VersionNumber ReadNumber(const std::string& digits)
{
    VersionNumber number;
    for (char c : digits) {
        number.value = number.value * 10 + (c - '0');
        if (number.value > std::numeric_limits<std::int32_t>::max()) {
            number.outOfRange = true;
            return number;
        }
    }
    return number;
}

} // namespace

int CompareVersionStrings(std::string a, std::string b, int mode)
{
    VersionNumber left = ReadNumber(Digits(a, mode));
    VersionNumber right = ReadNumber(Digits(b, mode));
    if (left.outOfRange || right.outOfRange) {
        if (left.outOfRange == right.outOfRange)
            return 0;
        return left.outOfRange ? 1 : -1;
    }
    return left.value < right.value ? -1 : left.value > right.value ? 1 : 0;
}

bool IsVersionTextOutOfRange(const std::string& text) { return ReadNumber(Digits(text, 0)).outOfRange; }

std::string GetCheckedFormatVersion(const TypeInfo& type)
{
    if (type == TypeInfoOf<KfOoProjectV2>())
        return "Ver.1.07.00";
    if (type == TypeInfoOf<KfOoGlobalFolder>())
        return "Ver.1.14.00";
    if (type == TypeInfoOf<KfOoWorkUnit>())
        return "Ver.1.09.01";
    if (type == TypeInfoOf<KfOoMaterialInfoFile>())
        return "Ver.1.06.00";
    if (type == TypeInfoOf<KfOoUserSettings>())
        return "Ver.1.04.00";
    if (type == TypeInfoOf<KfOoBookMarkFolder>() || type == TypeInfoOf<KfOoSoundProgramBank>())
        return "1.00.00";
    if (type == TypeInfoOf<KfOoDefaultValuePreset>())
        return "1.00.01";
    return std::string();
}

std::string GetCurrentFormatVersion(const TypeInfo& type)
{
    if (type == TypeInfoOf<KfOoIRReverbItemFolder>() || type == TypeInfoOf<KfOoSoundInstrumentFolder>())
        return "1.00.00";
    return GetCheckedFormatVersion(type);
}

void StampFileVersions(Selka::Selka2Object* top)
{
    auto* info = dynamic_cast<IKfOoFileInfo*>(top);
    if (!info)
        return;
    const std::string format = GetCurrentFormatVersion(top->GetTypeInfo());
    info->SetVersionInfoV3(kToolVersion);
    if (!format.empty())
        info->SetFormatVersion(format);
    bool found = false;
    const ClassTypeInfo& record = GetClassTypeInfo(top->GetTypeInfo(), found);
    if (found && record.HasField("FormatVersion"))
        return;
    auto& extras = top->GetExtraAttributes();
    auto stamp = [&](const char* key, const std::string& value) {
        for (auto& [name, text] : extras)
            if (name == key) {
                text = value;
                return;
            }
        extras.emplace_back(key, value);
    };
    if (!info->GetFormatVersion().empty())
        stamp("FormatVersion", info->GetFormatVersion());
    stamp("VersionInfoV3", kToolVersion);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
