#include "build/convert/KfMakeKcfOutputPort.h"

#include <optional>

#include "build/convert/KfKcfTree.h"
#include "build/convert/KfMakeKcfCommand.h"
#include "build/tom/KfTomConfig.h"
#include "model/KfObjectQueries.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoVoiceParam.h"
#include "registry/KfEnumValueText.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem {

using namespace KfCore;
using namespace KfTomObjects;
using namespace KcfTree;
namespace BuildMessage = KfLocalize::KfLocalizeBuilds::BuildMessage;
using Layout = ChannelConfiguration;

namespace {

constexpr int kChannelCounts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 16};
constexpr int kAcnOffset = 0x10;

// 1 to 3 for the ambisonics orders, 0 otherwise.
int AmbisonicsOrder(Layout code)
{
    switch (code) {
    case Layout::Ambisonics1P:
    case Layout::Ambisonics1P_ACN_SN3D:
        return 1;
    case Layout::Ambisonics2P:
    case Layout::Ambisonics2P_ACN_SN3D:
        return 2;
    case Layout::Ambisonics3P:
    case Layout::Ambisonics3P_ACN_SN3D:
        return 3;
    default:
        return 0;
    }
}

// 0 for FuMa, 1 for ACN/SN3D; none for a code that is no ambisonics.
std::optional<int> AmbisonicsFamily(Layout code)
{
    if (AmbisonicsOrder(code) == 0) {
        return std::nullopt;
    }
    return (static_cast<int>(code) & kAcnOffset) != 0 ? 1 : 0;
}

std::string ReservedPortName(Layout code)
{
    if (IsAmbisonicsChannelLayout(code)) {
        return "_ambisonics";
    }
    if (IsTwelveChannelLayout(code)) {
        return "_7_1_4";
    }
    return {};
}

KfTomCommand* NewCommand(const ConfigItem::KfMakeBinaryItemBase& item, std::int32_t code, std::vector<std::int32_t> values)
{
    KfTomCommand* command = ConfigItem::NewTomCommand(item);
    command->SetCode(code);
    command->SetIntParams(std::move(values));
    return command;
}

} // namespace

std::int32_t ReduceChannelConfiguration(Layout code)
{
    switch (code) {
    case Layout::Stereo:
    case Layout::Mono:
    case Layout::Ch3_LRC:
    case Layout::Ch3_LRS:
    case Layout::Quadro:
    case Layout::Ch5:
    case Layout::Ch4_1:
    case Layout::Ch5_1:
    case Layout::Ch7_1:
    case Layout::Ch6_1:
    case Layout::Ch7_1_4:
    case Layout::Ch5_1_2:
    case Layout::Ch7_1_2:
    case Layout::Ambisonics1P:
    case Layout::Ambisonics2P:
    case Layout::Ambisonics3P:
        return static_cast<std::int32_t>(code);
    case Layout::Ambisonics1P_ACN_SN3D:
    case Layout::Ambisonics2P_ACN_SN3D:
    case Layout::Ambisonics3P_ACN_SN3D:
        return static_cast<std::int32_t>(code) - kAcnOffset;
    case Layout::Ch7_1_LRCLfeLbRbLsRs:
        return static_cast<std::int32_t>(Layout::Ch7_1);
    case Layout::Ch7_1_2_LRCLfeLbRbLsRsLtRt:
        return static_cast<std::int32_t>(Layout::Ch7_1_2);
    case Layout::Ch7_1_4_LRCLfeLbRbLsRsLtfRtfLtbRtb:
        return static_cast<std::int32_t>(Layout::Ch7_1_4);
    default:
        return 0;
    }
}

std::string ChannelConfigurationText(Layout code)
{
    try {
        std::string text = KfAttributes::GetEnumValueText(TypeInfoOf<Layout>(), static_cast<int>(code));
        if (!text.empty()) {
            return text;
        }
    } catch (const std::exception&) {
        // No enum table registered: fall back to the number.
    }
    return std::to_string(static_cast<int>(code));
}

void KfMakeKcfTomOutputPortList::Convert(Selka::Selka2Object* globalFolder)
{
    const auto ports = ChildrenOf<KfOoOutputPort>(FirstChildOf<KfOoOutputPortFolder>(globalFolder));
    if (ports.empty()) {
        return;
    }
    KfTomOutputPort::List list;
    for (KfOoOutputPort* port : ports) {
        auto* tom = NewBuildObject<KfTomOutputPort>();
        tom->SetName(port->GetName());
        tom->SetOutputPortType(static_cast<std::int32_t>(port->GetOutputPortType()));
        tom->SetMonauralMixFlag(port->GetOutputPortEnableMonauralMix() ? 1 : 0);
        if (const KfOoDspSetting* mixer = port->GetDefaultMixer()) {
            tom->SetDefaultMixerName(mixer->GetName());
        }
        list.push_back(tom);
    }
    GetConfig()->SetOutputPorts(std::move(list));
}

void KfMakeKcfTomChannelConfigList::Convert(KfOoProjectV2* project)
{
    if (project == nullptr) {
        return;
    }
    const Layout special = project->GetSpecialChannelConfigurationCode();
    if (special != Layout::None) {
        for (Layout code : {project->GetChannelConfiguration9(), project->GetChannelConfiguration16()}) {
            if (IsAmbisonicsChannelLayout(code)) {
                CheckVoicePool(project, code);
            }
        }
        CheckOutputPort(project, special, "_ambisonics");
    }
    if (project->GetChannelConfiguration10() != Layout::None) {
        CheckVoicePool(project, project->GetChannelConfiguration10());
    }
    if (IsTwelveChannelLayout(project->GetChannelConfiguration12())) {
        CheckVoicePool(project, project->GetChannelConfiguration12());
        CheckOutputPort(project, project->GetChannelConfiguration12(), "_7_1_4");
    }
    for (int channels : kChannelCounts) {
        AddChannelConfig(channels, project->GetChannelConfiguration(channels));
    }
}

bool KfMakeKcfTomChannelConfigList::CheckVoicePool(KfOoProjectV2* project, Layout code)
{
    if (KfObjectQueries::FetchVoicePoolFromChannelConfiguration(project, code) != nullptr) {
        return true;
    }
    GetProperties()->Succeeded = 0;
    ReportMessageWithArgs(BuildMessage::VoicePoolForChannelConfigMissing,
                          {ChannelConfigurationText(code), std::to_string(GetChannelLayoutChannelCount(code))});
    return false;
}

bool KfMakeKcfTomChannelConfigList::CheckOutputPort(KfOoProjectV2* project, Layout code,
                                                    const std::string& reservedName)
{
    if (KfObjectQueries::FetchOutputPortFromReservedName(project, ReservedPortName(code)) != nullptr) {
        return true;
    }
    GetProperties()->Succeeded = 0;
    std::string text = ChannelConfigurationText(code);
    if (IsAmbisonicsChannelLayout(code)) {
        text = text.substr(0, text.find(' '));
    }
    ReportMessageWithArgs(BuildMessage::OutputPortForChannelConfigMissing, {text, reservedName});
    return false;
}

void KfMakeKcfTomChannelConfigList::AddChannelConfig(int channels, Layout code)
{
    auto* tom = NewBuildObject<KfTomChannelConfig>();
    tom->SetNumChannels(channels);
    tom->SetChannelConfig(ReduceChannelConfiguration(code));
    KfTomChannelConfig::List list = GetConfig()->GetChannelConfigs();
    list.push_back(tom);
    GetConfig()->SetChannelConfigs(std::move(list));
}

void KfMakeKcfTomRegistrationOptions::Convert(KfOoProjectV2* project, KfOoTargetConfigBase* target,
                                              KfOoDspSetting* defaultSetting)
{
    if (target == nullptr) {
        return;
    }
    auto* tom = NewBuildObject<KfTomRegistrationOptions>();
    tom->SetMaxVirtualVoices(0);
    tom->SetMaxParameterBlocks(0);
    tom->SetMaxSequences(0);
    tom->SetMaxTracks(0);
    tom->SetMaxTrackItems(0);
    tom->SetMaxFaders(0);
    tom->SetMaxPitch(0.0f);
    tom->SetXpamxOmitFlag(0);
    tom->SetXpamxNumMixers(1);
    tom->SetXpamxMaxVoices(16);
    tom->SetXpamxMaxInputChannels(2);
    tom->SetXpamxMaxSamplingRate(0);
    tom->SetXpamxOutputChannels(2);
    tom->SetXpamxOutputSamplingRate(target->GetXpamxPlaybackRate());
    std::string name = defaultSetting != nullptr ? defaultSetting->GetName() : std::string();
    tom->SetDefaultDspBusSettingName(name.empty() ? KfOoDspSetting::GetDefaultName() : name);
    if (project != nullptr) {
        const Layout special = project->GetSpecialChannelConfigurationCode();
        const int order = AmbisonicsOrder(special);
        tom->SetMaxAmbisonicsChConfig(order == 0 ? 0 : static_cast<std::int32_t>(Layout::Ambisonics1P) + order - 1);
    }
    KfTomRegistrationOptions::List list = GetConfig()->GetRegistrationOptions();
    list.push_back(tom);
    GetConfig()->SetRegistrationOptions(std::move(list));
}

void KfMakeKcfTomBehaviorAtKcfRegistration::Convert(KfOoProjectV2* project, Selka::Selka2Object* globalFolder)
{
    KfTomBehaviorAtKcfRegistration::List list;
    auto add = [&](std::int32_t type, KfTomCommand::List commands) {
        auto* behavior = NewBuildObject<KfTomBehaviorAtKcfRegistration>();
        behavior->SetType(type);
        behavior->SetOptionCommands(std::move(commands));
        list.push_back(behavior);
    };
    for (KfOoVoicePool* pool : ExactChildren<KfOoVoicePool>(FirstExactChild<KfOoVoicePoolFolder>(globalFolder))) {
        const int codec = static_cast<int>(pool->GetVoicePoolCodecType());
        KfTomCommand::List commands{NewCommand(*this, 138, {pool->GetNumVoices()}),
                                    NewCommand(*this, 139, {pool->GetMaxChannels()}),
                                    NewCommand(*this, 140, {pool->GetMinChannels()})};
        if (pool->GetMaxSamplingRate() != 48000) {
            commands.push_back(NewCommand(*this, 141, {pool->GetMaxSamplingRate()}));
        }
        commands.push_back(NewCommand(*this, 142, {static_cast<std::int32_t>(pool->GetVoicePoolStreamType())}));
        add(codec >= 0 && codec <= 3 ? 1 + codec : 0, std::move(commands));
    }
    if (project == nullptr) {
        GetConfig()->SetBehaviorsAtKcfRegistration(std::move(list));
        return;
    }
    const bool assisted = project->GetEnablePlatformAssistedFeatures();
    const Layout special = project->GetSpecialChannelConfigurationCode();
    if (const int order = AmbisonicsOrder(special)) {
        KfTomCommand::List commands;
        if (assisted) {
            commands.push_back(NewCommand(*this, 144, {}));
        }
        add(4 + order, std::move(commands));
    }
    const Layout twelve = project->GetChannelConfiguration12();
    if (IsTwelveChannelLayout(twelve)) {
        const KfOoOutputPort* port = KfObjectQueries::FetchOutputPortFromReservedName(project, "_7_1_4");
        if (port != nullptr && port->GetUseDedicatedMixer()) {
            add(8, {});
        }
    }
    const ConfigItem::FormatVersion& version = GetKcfFormatVersion();
    const bool newFormat = IsVersionAtLeast_1_31_4(version);
    if (newFormat) {
        if (const KfOoOutputPort* port = KfObjectQueries::FetchOutputPortFromReservedName(project, "_object_based_audio")) {
            KfTomCommand::List commands;
            if (assisted) {
                commands.push_back(NewCommand(*this, 144, {}));
            }
            const int fallback = static_cast<int>(port->GetFallback());
            if (fallback != 0) {
                commands.push_back(NewCommand(*this, 151, {fallback == 1 || fallback == 2 ? fallback : 0}));
            }
            add(10, std::move(commands));
        }
        if (KfObjectQueries::FetchOutputPortFromReservedName(project, "_pass_through") != nullptr) {
            add(12, {});
        }
    }
    const std::optional<int> family = AmbisonicsFamily(special);
    for (Layout code : {project->GetChannelConfiguration4(), project->GetChannelConfiguration9(),
                        project->GetChannelConfiguration16()}) {
        // Mixed ambisonics conventions cannot be decoded by one decoder.
        if (IsAmbisonicsChannelLayout(code) && (!family || AmbisonicsFamily(code) != family)) {
            GetProperties()->Succeeded = 0;
        }
    }
    if (family) {
        add(9, {NewCommand(*this, 143, {*family})});
    }
    KfTomCommand::List orders;
    if (project->GetChannelConfiguration8() == Layout::Ch7_1_LRCLfeLbRbLsRs) {
        orders.push_back(NewCommand(*this, 150, {8, 0, 1, 2, 3, 6, 7, 4, 5}));
    }
    if (project->GetChannelConfiguration10() == Layout::Ch7_1_2_LRCLfeLbRbLsRsLtRt) {
        orders.push_back(NewCommand(*this, 150, {10, 0, 1, 2, 3, 6, 7, 4, 5, 8, 9}));
    }
    if (twelve == Layout::Ch7_1_4_LRCLfeLbRbLsRsLtfRtfLtbRtb) {
        orders.push_back(NewCommand(*this, 150, {12, 0, 1, 2, 3, 6, 7, 4, 5, 8, 9, 10, 11}));
    }
    if (!orders.empty()) {
        add(11, std::move(orders));
    }
    if (newFormat) {
        const int binauralizer = static_cast<int>(project->GetSoftwareBinauralizerType());
        if (binauralizer != 0) {
            add(14, {NewCommand(*this, 152, {binauralizer == 1 ? 1 : binauralizer == 3 ? 2 : 0})});
        }
        if (binauralizer == 3) {
            const int hrtf = static_cast<int>(project->GetHrtfType());
            add(15, {NewCommand(*this, 153, {hrtf == 3 ? 2 : hrtf == 4 ? 3 : 1})});
        }
    }
    GetConfig()->SetBehaviorsAtKcfRegistration(std::move(list));
}

bool IsVersionAtLeast_1_31_4(const ConfigItem::FormatVersion& version)
{
    const std::int16_t parts[] = {version.Major, version.Minor, version.Patch, version.Build};
    const std::int16_t fixed[] = {1, 31, 4, 0};
    for (std::int16_t part : parts) {
        if (part == -1) {
            return true;
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (parts[i] != fixed[i]) {
            return parts[i] > fixed[i];
        }
    }
    return true;
}

bool IsPackedVersionAtLeast_1_31_4(std::uint64_t packed)
{
    auto part = [packed](int index) { return static_cast<std::int16_t>((packed >> (16 * index)) & 0xFFFFu); };
    return IsVersionAtLeast_1_31_4({part(0), part(1), part(2), part(3)});
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem
