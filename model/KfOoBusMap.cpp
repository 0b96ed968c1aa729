#include "model/KfOoBusMap.h"

#include <stdexcept>
#include <typeinfo>

#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2Tree.h"
#include "model/KfCachedValue.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoUserSettings.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using BusNameGetter = const std::string& (KfOoBusMap::*)() const;
using BusNameSetter = void (KfOoBusMap::*)(std::string);

// Through the virtual accessors, so a class that overrides one is read as it
// answers.
constexpr BusNameGetter kBusNameGetters[KfOoBusMap::kBusNameCount] = {
    &KfOoBusMap::GetDspBusName0, &KfOoBusMap::GetDspBusName1, &KfOoBusMap::GetDspBusName2,
    &KfOoBusMap::GetDspBusName3, &KfOoBusMap::GetDspBusName4, &KfOoBusMap::GetDspBusName5,
    &KfOoBusMap::GetDspBusName6, &KfOoBusMap::GetDspBusName7,
};
constexpr BusNameSetter kBusNameSetters[KfOoBusMap::kBusNameCount] = {
    &KfOoBusMap::SetDspBusName0, &KfOoBusMap::SetDspBusName1, &KfOoBusMap::SetDspBusName2,
    &KfOoBusMap::SetDspBusName3, &KfOoBusMap::SetDspBusName4, &KfOoBusMap::SetDspBusName5,
    &KfOoBusMap::SetDspBusName6, &KfOoBusMap::SetDspBusName7,
};
constexpr const char* kBusNameKeys[KfOoBusMap::kBusNameCount] = {
    "DspBusName0", "DspBusName1", "DspBusName2", "DspBusName3",
    "DspBusName4", "DspBusName5", "DspBusName6", "DspBusName7",
};

bool IsBusNameIndex(int index)
{
    return index >= 0 && index < KfOoBusMap::kBusNameCount;
}

using NameKind = KfOoOutputPort::ReservedNameType;

// The angles of a speaker-angle text; false for a piece that is not a number.
bool ParseSpeakerAngles(const std::string& text, std::vector<float>& angles)
{
    try {
        return Selka::Selka2Converter::SplitFloats(text, &angles);
    } catch (const std::logic_error&) {
        return false;
    }
}

bool IsAmbisonicsLayoutOfCount(const KfOoProjectV2& project, int channelCount)
{
    ChannelConfiguration layout = project.GetChannelConfiguration(channelCount);
    return IsAmbisonicsChannelLayout(layout) && GetChannelLayoutChannelCount(layout) == channelCount;
}

} // namespace

KfOoBusMap::KfOoBusMap()
{
    mDspBusNames[0] = "MasterOut";
}

bool KfOoBusMap::CanDelete() const
{
    auto* root = Selka::FindAncestorOf<KfOoKestoForgeV2Root>(const_cast<KfOoBusMap*>(this));
    auto* settings = Selka::FindChildOf<KfOoUserSettings>(root);
    return !settings || settings->GetCurrentBusMap() != this;
}

std::string KfOoBusMap::GetDspBusNameKey(int index)
{
    return IsBusNameIndex(index) ? kBusNameKeys[index] : std::string();
}

const std::string* KfOoBusMap::GetBusNameByKey(const KfOoBusMap* map, const std::string& key)
{
    for (int index = 0; index < kBusNameCount; ++index) {
        if (key == kBusNameKeys[index])
            return GetBusNameByIndex(map, index);
    }
    return nullptr;
}

const std::string* KfOoBusMap::GetBusNameByIndex(const KfOoBusMap* map, int index)
{
    if (!map || !IsBusNameIndex(index))
        return nullptr;
    return &(map->*kBusNameGetters[index])();
}

void KfOoBusMap::SetBusNameByIndex(KfOoBusMap* map, int index, std::string name)
{
    if (map && IsBusNameIndex(index))
        (map->*kBusNameSetters[index])(std::move(name));
}

KfOoBusMapOld::KfOoBusMapOld()
{
    SetDspBusName0("MasterOut");
    SetDspBusName1("BUS1");
    SetDspBusName2("BUS2");
    SetDspBusName3("BUS3");
    SetDspBusName4("BUS4");
    SetDspBusName5("BUS5");
    SetDspBusName6("BUS6");
    SetDspBusName7("BUS7");
}

KfOoDspSettingSnapshot::KfOoDspSettingSnapshot()
{
    mObjectColor = QivColor(255, 98, 143, 237);
}

KfOoDspBus::KfOoDspBus()
{
    mObjectColor = QivColor(255, 48, 48, 57);
}

int KfOoDspBus::GetIndexAmongSiblings() const
{
    if (!GetParent())
        return -1;
    int index = 0;
    for (const Selka::Selka2Object* child = GetParent()->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child == this)
            return index;
        if (dynamic_cast<const KfOoDspBus*>(child))
            ++index;
    }
    return -1;
}

KfOoDspBusMaster::KfOoDspBusMaster()
{
    SetDisplayName("MasterOut");
    mObjectColor = QivColor(255, 112, 48, 57);
}

bool KfOoDspBusMaster::CanDelete() const
{
    return Selka::FindAncestorOf<KfOoDspSettingSnapshot>(const_cast<KfOoDspBusMaster*>(this)) != nullptr;
}

KfOoBusMap* FindTavenBusMapBelow(const Selka::Selka2Object* owner)
{
    auto* node = const_cast<Selka::Selka2Object*>(owner);
    auto* folder = node ? Selka::FindChildOf<KfOoBusMapRootFolder>(node) : nullptr;
    // A project keeps its bus maps in the globals below the root.
    if (!folder && node)
        folder = Selka::FindChildOf<KfOoBusMapRootFolder>(Selka::FindChildOf<KfOoGlobalFolder>(node));
    return folder ? Selka::FindChildOf<KfOoBusMapTavenGraph>(folder) : nullptr;
}

KfOoOutputPort::ReservedNameType OutputPortNameKind(const std::string& name)
{
    if (name == "_ambisonics" || name == "_reserverd_outputport_ambisonics")
        return NameKind::Ambisonics;
    if (name == "_7_1_4")
        return NameKind::_7_1_4;
    if (name == "_object_based_audio")
        return NameKind::ObjectBasedAudio;
    if (name == "_pass_through")
        return NameKind::PassThrough;
    if (name == "_quellor")
        return NameKind::Quellor;
    return NameKind::None;
}

bool IsReservedOutputPortInUse(const KfOoOutputPort* port)
{
    const KfOoProjectV2* project = FindProjectOfTree(port);
    if (!project)
        return false;
    switch (port->GetNameKind()) {
    case NameKind::Ambisonics:
        return IsAmbisonicsLayoutOfCount(*project, 16) || IsAmbisonicsLayoutOfCount(*project, 9) ||
               IsAmbisonicsLayoutOfCount(*project, 4);
    case NameKind::_7_1_4:
        return project->GetChannelConfiguration(12) != ChannelConfiguration::None;
    default:
        return false;
    }
}

KfOoOutputPort::ReservedNameType KfOoOutputPort::GetNameKind() const
{
    return OutputPortNameKind(GetName());
}

bool KfOoOutputPort::CanDelete() const
{
    return !IsReservedOutputPortInUse(this);
}

bool KfOoOutputPort::CanCopy() const
{
    return GetNameKind() == NameKind::None;
}

bool KfOoOutputPort::CanRename() const
{
    return GetNameKind() == NameKind::None;
}

int KfOoOutputPort::CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const
{
    if (fieldName == "DisplayName" || fieldName == "SelkaName") {
        // Every reserved name, both ambisonics spellings included: a port that
        // took one could never be renamed again.
        const std::string* name = ReadProposedValue<std::string>(value);
        if (name && OutputPortNameKind(*name) != NameKind::None)
            return FieldCheckNotSettable;
    }
    if (fieldName == "OutputPortEnableMonauralMix" && mOutputPortType != OutputPortType::Vibration)
        return FieldCheckNotSettable;
    return KfOoBase::CheckFieldValue(fieldName, value);
}

bool KfOoOutputPort::IsEditable(const std::string& fieldName) const
{
    const NameKind kind = GetNameKind();
    if (fieldName == "OutputPortType")
        return kind == NameKind::None;
    if (fieldName == "OutputPortEnableMonauralMix")
        return mOutputPortType == OutputPortType::Vibration;
    if (fieldName == "EnablePrioritizePlatformFeatures")
        return kind == NameKind::Ambisonics;
    if (fieldName == "UseDedicatedMixer")
        return kind == NameKind::_7_1_4;
    if (fieldName == "Fallback")
        return kind == NameKind::ObjectBasedAudio;
    if (fieldName == "DefaultMixer" && kind == NameKind::PassThrough && !GetDefaultMixer())
        return ProjectHasSeveralMixers();
    return KfOoBase::IsEditable(fieldName);
}

bool KfOoOutputPort::IsFieldVisible(const std::string& fieldName) const
{
    const NameKind kind = GetNameKind();
    if (fieldName == "DefaultMixer")
        return kind == NameKind::PassThrough;
    if (fieldName == "OutputPortEnableMonauralMix")
        return mOutputPortType == OutputPortType::Vibration;
    if (fieldName == "UseDedicatedMixer")
        return kind != NameKind::None;
    if (fieldName == "Fallback")
        return kind == NameKind::ObjectBasedAudio;
    return KfOoBase::IsFieldVisible(fieldName);
}

bool KfOoOutputPort::ProjectHasSeveralMixers() const
{
    auto* self = const_cast<KfOoOutputPort*>(this);
    auto* folder = Selka::FindChildOf<KfOoDspSettingFolder>(Selka::FindAncestorOf<KfOoGlobalFolder>(self));
    if (!folder)
        return false;
    // DSP settings may sit in sub-folders; only the settings count, and
    // nothing inside a setting is searched.
    int mixers = 0;
    Selka::NodeList unused;
    Selka::CollectDescendantsIf(
        folder, unused,
        [&mixers](Selka::Selka2Object* node, bool& descend) {
            if (dynamic_cast<KfOoDspSetting*>(node)) {
                ++mixers;
                descend = false;
            } else if (dynamic_cast<KfOoDspSettingSnapshot*>(node) || dynamic_cast<KfOoDspBus*>(node)) {
                descend = false;
            }
            return false;
        },
        true);
    return mixers >= 2;
}

int KfOoSpeakerSetting::CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const
{
    if (fieldName == "SpeakerAnglesStr") {
        const std::string* text = ReadProposedValue<std::string>(value);
        std::vector<float> angles;
        if (!text || !ParseSpeakerAngles(*text, angles))
            return FieldCheckInvalidValue;
    }
    return KfOoBase::CheckFieldValue(fieldName, value);
}

int KfOoSpeakerSetting::GetChannelCount(const KfOoSpeakerSetting* setting)
{
    if (!setting)
        return 8;
    switch (setting->GetSpeakerMapping()) {
    case SpeakerMapping::FiveDotOne:
        return 6;
    case SpeakerMapping::SevenDotOneDotFour:
        return 12;
    case SpeakerMapping::_7_1_4_4:
        return 16;
    default:
        return 8;
    }
}

const std::string& KfOoSpeakerSetting::GetSpeakerAnglesStr() const
{
    return StoreCachedValue(mSpeakerAnglesStr, Selka::Selka2Converter::JoinFloats(mSpeakerAngles));
}

bool KfOoSpeakerSetting::SetSpeakerAnglesStr(std::string text)
{
    std::vector<float> angles;
    if (!ParseSpeakerAngles(text, angles))
        return false;
    mSpeakerAngles = std::move(angles);
    mSpeakerAnglesStr = std::move(text);
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
