#include "model/KfOoProject.h"

#include <map>
#include <typeinfo>

#include "framework/objects/Selka2Text.h"
#include "framework/objects/Selka2Tree.h"
#include "model/KfCachedValue.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoTargetConfig.h"
#include "model/SdkVersionTable.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

namespace Tom = Qivx::Zel2::TomToBinary;

// The text before the last "/"; the whole text when it holds none.
std::string DirectoryPart(const std::string& path)
{
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

// The project of a work-unit folder exists only in a tree that an object
// manager holds.
const KfOoProjectV2* FindManagedProject(const Selka::Selka2Object& object)
{
    return object.GetManager() ? FindProjectOfTree(&object) : nullptr;
}

} // namespace

KfOoProjectV2* FindProjectChild(const Selka::Selka2Object* parent)
{
    if (!parent)
        return nullptr;
    for (Selka::Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (typeid(*child) == typeid(KfOoProjectV2))
            return static_cast<KfOoProjectV2*>(child);
    }
    return nullptr;
}

KfOoProjectV2* FindProjectOfTree(const Selka::Selka2Object* object)
{
    return object ? FindProjectChild(TopOfTree(object)) : nullptr;
}

KfOoKestoForgeV2Root::KfOoKestoForgeV2Root()
{
    SetExpand(true);
}

KfOoProjectV2::KfOoProjectV2()
    : mEncryptionKeyType(EncryptionKeyType::StandardKey),
      mLoopInterpretation(LoopInterpretation::UseAllMarkers),
      mChannelConfigurations{ChannelConfiguration::Mono,    ChannelConfiguration::Stereo,
                             ChannelConfiguration::Ch3_LRC, ChannelConfiguration::Quadro,
                             ChannelConfiguration::Ch5,     ChannelConfiguration::Ch5_1,
                             ChannelConfiguration::Ch6_1,   ChannelConfiguration::Ch7_1,
                             ChannelConfiguration::None,    ChannelConfiguration::None,
                             ChannelConfiguration::None,    ChannelConfiguration::None},
      mHrtfType(HrtfType::PCN)
{
    const Tom::SdkVersionTable& table = Tom::GetSdkVersionTable();
    mVersionSDKToExport = Tom::SdkVersionTable::LatestSdkVersion(table);
    mExportKcbVersion = Tom::SdkVersionTable::LatestKcbFormatVersion(table);
    mExportKcfVersion = Tom::SdkVersionTable::LatestKcfFormatVersion(table);
    SetExpand(true);
}

void KfOoProjectV2::SetProjectVersionCode(unsigned int version)
{
    mVersionSDKToExport = version;
    Tom::SdkFormatVersions formats =
        Tom::FindSdkVersionEntry(Tom::GetSdkVersionTable(), Tom::UnpackVersionBytes(version));
    mExportKcfVersion = formats.kcf;
    mExportKcbVersion = formats.kcb;
}

ChannelConfiguration KfOoProjectV2::GetChannelConfiguration(int channelCount) const
{
    int slot = ChannelConfigurationSlot(channelCount);
    return slot < 0 ? ChannelConfiguration::None : mChannelConfigurations[slot];
}

ChannelConfiguration KfOoProjectV2::GetSpecialChannelConfigurationCode() const
{
    const std::pair<int, ChannelConfiguration> candidates[] = {
        {16, ChannelConfiguration::Ambisonics3P}, {16, ChannelConfiguration::Ambisonics3P_ACN_SN3D},
        {9, ChannelConfiguration::Ambisonics2P},  {9, ChannelConfiguration::Ambisonics2P_ACN_SN3D},
        {4, ChannelConfiguration::Ambisonics1P},  {4, ChannelConfiguration::Ambisonics1P_ACN_SN3D},
    };
    for (const auto& [count, code] : candidates) {
        if (GetChannelConfiguration(count) == code)
            return code;
    }
    return ChannelConfiguration::None;
}

int KfOoProjectV2::CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const
{
    static const std::map<std::string, int> channelCountOfField = {
        {"ChannelConfiguration1", 1},   {"ChannelConfiguration2", 2},   {"ChannelConfiguration3", 3},
        {"ChannelConfiguration4", 4},   {"ChannelConfiguration5", 5},   {"ChannelConfiguration6", 6},
        {"ChannelConfiguration7", 7},   {"ChannelConfiguration8", 8},   {"ChannelConfiguration9", 9},
        {"ChannelConfiguration10", 10}, {"ChannelConfiguration12", 12}, {"ChannelConfiguration16", 16},
    };
    long long proposed = 0;
    auto field = channelCountOfField.find(fieldName);
    if (field != channelCountOfField.end()) {
        if (!ReadProposedInteger(value, proposed))
            return FieldCheckNotSettable;
        int count = field->second;
        auto code = static_cast<ChannelConfiguration>(static_cast<int>(proposed));
        // Nine and more channels may also have no layout at all.
        bool noLayoutAllowed = count >= 9 && code == ChannelConfiguration::None;
        if (static_cast<long long>(static_cast<int>(proposed)) != proposed ||
            (GetChannelLayoutChannelCount(code) != count && !noLayoutAllowed))
            return FieldCheckNotSettable;
        return FieldCheckAccepted;
    }
    if (fieldName == "HrtfType") {
        if (!ReadProposedInteger(value, proposed) || proposed < static_cast<int>(HrtfType::PCN))
            return FieldCheckNotSettable;
        return FieldCheckAccepted;
    }
    return KfOoBase::CheckFieldValue(fieldName, value);
}

bool KfOoProjectV2::IsEditable(const std::string& fieldName) const
{
    if (fieldName == "HrtfType")
        return mSoftwareBinauralizerType == SpatializerType::Sound_xR;
    return KfOoBase::IsEditable(fieldName);
}

KfOoGlobalFolder::KfOoGlobalFolder()
{
    SetExpand(true);
}

KfOoWorkUnitFolder::KfOoWorkUnitFolder()
{
    SetExpand(true);
}

const std::string& KfOoWorkUnitFolder::GetFileManagedByVersionControl() const
{
    const KfOoProjectV2* project = FindManagedProject(*this);
    // Always the default folder name, whatever this folder is called.
    return StoreCachedValue(mVersionControlPathCache,
                            project ? DirectoryPart(project->GetProjectFilePath()) + "/" + GetDefaultName()
                                    : std::string(GetDefaultName()));
}

std::string KfOoWorkUnitFolder::GetFolderAbsolutePath() const
{
    const KfOoProjectV2* project = FindManagedProject(*this);
    std::string projectPath = project ? project->GetProjectFilePath() : std::string();
    Selka::StringReplaceAll(projectPath, "\\", "/");
    return Selka::JoinPath(DirectoryPart(projectPath), GetName());
}

const std::string& KfOoWorkUnitSubFolder::GetFileManagedByVersionControl() const
{
    const auto* parent = dynamic_cast<const KfOoWorkUnitFolder*>(GetParent());
    return StoreCachedValue(mVersionControlPathCache,
                            parent ? parent->GetFileManagedByVersionControl() + "/" + GetName() : GetName());
}

std::string KfOoWorkUnitSubFolder::GetFolderAbsolutePath() const
{
    const auto* parent = dynamic_cast<const KfOoWorkUnitFolder*>(GetParent());
    return parent ? Selka::JoinPath(parent->GetFolderAbsolutePath(), GetName()) : GetName();
}

// Material information files hold work units of their own; they do not
// belong to this folder.
bool KfOoWorkUnitSubFolder::HoldsWorkUnit() const
{
    Selka::DescendPredicate isWorkUnit = [](Selka::Selka2Object* child, bool& descend) {
        if (dynamic_cast<KfOoWorkUnit*>(child))
            return true;
        if (dynamic_cast<KfOoMaterialInfoFile*>(child))
            descend = false;
        return false;
    };
    return Selka::FindChildIf(const_cast<KfOoWorkUnitSubFolder*>(this), isWorkUnit, true) != nullptr;
}

bool KfOoWorkUnitSubFolder::CanDelete() const
{
    return !HoldsWorkUnit();
}

bool KfOoWorkUnitSubFolder::CanRename() const
{
    return !HoldsWorkUnit();
}

KfOoWorkUnitFile::KfOoWorkUnitFile()
{
    SetExpand(true);
}

int KfOoLanguageSetting::CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const
{
    if ((fieldName == "Suffix" && !mIgnoredSuffix.empty()) || (fieldName == "IgnoredSuffix" && !mSuffix.empty()))
        return FieldCheckConflict;
    return KfOoBase::CheckFieldValue(fieldName, value);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
