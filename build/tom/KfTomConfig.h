#pragma once

#include "build/tom/KfTomBase.h"
#include "build/tom/KfTomDspSetting.h"
#include "build/tom/KfTomFx.h"
#include "build/tom/KfTomTaven.h"

// The root of one sound-configuration binary and its global objects.
namespace Qivx::Zel2::QivKestoForge::KfTomObjects {

class KfTomVoiceLimitGroup : public KfTomBase {
public:
    using List = std::vector<KfTomVoiceLimitGroup*>;

    QIV_TOM_FIELD(std::string, GroupName, {})
    QIV_TOM_FIELD(std::int32_t, MaxNumbers, 1)
};

class KfTomCategory : public KfTomBase {
public:
    using List = std::vector<KfTomCategory*>;

    QIV_TOM_FIELD(std::int32_t, Id, 0)
    QIV_TOM_FIELD(std::string, Name, {})
    QIV_TOM_FIELD(std::int16_t, GroupIndex, -1)
    QIV_TOM_FIELD(KfTomCommand::List, Commands, {})
    QIV_TOM_FIELD(KfTomTaven::List, Tavens, {})
    QIV_TOM_FIELD(ByteVector, TavenControlMap, {})
    QIV_TOM_FIELD(KfTomCommand::List, ParameterPallet, {})
};

class KfTomCategoryName : public KfTomBase {
public:
    using List = std::vector<KfTomCategoryName*>;

    QIV_TOM_FIELD(std::string, Name, {})
    QIV_TOM_FIELD(KfTomCategory*, Target, nullptr)
};

// A ducking setting between two categories. Its name is a copy, so that a
// rename or an undo in the project cannot leave it dangling.
class KfTomKavun : public KfTomBase {
public:
    using List = std::vector<KfTomKavun*>;

    QIV_TOM_FIELD(KfTomCategory*, Source, nullptr)
    QIV_TOM_FIELD(KfTomCategory*, Dest, nullptr)
    QIV_TOM_FIELD(std::int16_t, DecrementTime, 0)
    QIV_TOM_FIELD(std::int16_t, IncrementTime, 0)
    QIV_TOM_FIELD(float, Level, 1.0f)
    QIV_TOM_FIELD(std::int32_t, HoldType, 0)
    QIV_TOM_FIELD(std::int16_t, HoldTime, 0)
    QIV_TOM_FIELD(std::uint8_t, CountPausingCue, 0)
    QIV_TOM_FIELD(std::int16_t, ParameterId, 0)
    QIV_TOM_FIELD(std::int32_t, StartCurveType, 0)
    QIV_TOM_FIELD(float, StartCurveStrength, 1.0f)
    QIV_TOM_FIELD(std::int32_t, EndCurveType, 0)
    QIV_TOM_FIELD(float, EndCurveStrength, 1.0f)
    QIV_TOM_FIELD(std::string, Name, {})
    QIV_TOM_FIELD(std::int32_t, TargetType, 0)
};

class KfTomGameVariable : public KfTomBase {
public:
    using List = std::vector<KfTomGameVariable*>;

    QIV_TOM_FIELD(std::int16_t, Id, 0)
    QIV_TOM_FIELD(float, DefaultValue, 0.0f)
};

class KfTomGameVariableName : public KfTomBase {
public:
    using List = std::vector<KfTomGameVariableName*>;

    QIV_TOM_FIELD(std::string, Name, {})
    QIV_TOM_FIELD(KfTomGameVariable*, Target, nullptr)
};

class KfTomSelector : public KfTomBase {
public:
    using List = std::vector<KfTomSelector*>;

    QIV_TOM_FIELD(std::string, Name, {})
    // Consecutive in the configuration's string values.
    QIV_TOM_FIELD(std::vector<KfTomStringValue*>, Labels, {})
    QIV_TOM_FIELD(KfTomStringValue*, GlobalLabel, nullptr)
};

class KfTomOutputPort : public KfTomBase {
public:
    using List = std::vector<KfTomOutputPort*>;

    QIV_TOM_FIELD(std::string, Name, {})
    QIV_TOM_FIELD(std::int32_t, OutputPortType, 0)
    QIV_TOM_FIELD(std::uint8_t, MonauralMixFlag, 0)
    QIV_TOM_FIELD(std::string, DefaultMixerName, {})
};

class KfTomChannelConfig : public KfTomBase {
public:
    using List = std::vector<KfTomChannelConfig*>;

    QIV_TOM_FIELD(std::int32_t, NumChannels, 1)
    QIV_TOM_FIELD(std::int32_t, ChannelConfig, 4)
};

// One impulse response of an IR reverb. The fade and trimming values are
// set only when the source has such settings.
class KfTomIRReverbItem : public KfTomBase {
public:
    using List = std::vector<KfTomIRReverbItem*>;
    static constexpr std::int64_t kNoTrimmingEnd = -1;

    QIV_TOM_FIELD(std::string, Name, {})
    QIV_TOM_FIELD(std::uint16_t, NumChannels, 0)
    QIV_TOM_FIELD(std::int64_t, NumSamples, 0)
    QIV_TOM_FIELD(std::int32_t, SamplingRate, 0)
    QIV_TOM_FIELD(std::int32_t, BitsPerSample, 0)
    QIV_TOM_FIELD(std::int64_t, NumBlocks, 0)
    QIV_TOM_FIELD(std::int64_t, BlockSize, 512)
    QIV_TOM_FIELD(std::int32_t, FadeOutCurveType, 0)
    QIV_TOM_FIELD(double, FadeOutCurveStrength, 0.0)
    QIV_TOM_FIELD(double, FadeOutTime, 0.0)
    QIV_TOM_FIELD(std::int64_t, TrimmingEndPosition, kNoTrimmingEnd)

public:
    // The sample frames divided into blocks, the last one partly filled;
    // 0 without a block size.
    static std::int64_t CountBlocks(std::int64_t numSamples, std::int64_t blockSize);
};

class KfTomRegistrationOptions : public KfTomBase {
public:
    using List = std::vector<KfTomRegistrationOptions*>;

    QIV_TOM_FIELD(std::int32_t, MaxVirtualVoices, 0)
    QIV_TOM_FIELD(std::int32_t, MaxParameterBlocks, 0)
    QIV_TOM_FIELD(std::int32_t, MaxSequences, 0)
    QIV_TOM_FIELD(std::int32_t, MaxTracks, 0)
    QIV_TOM_FIELD(std::int32_t, MaxTrackItems, 0)
    QIV_TOM_FIELD(float, MaxPitch, 0.0f)
    QIV_TOM_FIELD(std::int32_t, MaxFaders, 0)
    QIV_TOM_FIELD(std::uint8_t, XpamxOmitFlag, 1)
    QIV_TOM_FIELD(std::int32_t, XpamxNumMixers, 1)
    QIV_TOM_FIELD(std::int32_t, XpamxMaxVoices, 16)
    QIV_TOM_FIELD(std::int32_t, XpamxMaxInputChannels, 2)
    QIV_TOM_FIELD(std::int32_t, XpamxMaxSamplingRate, 0)
    QIV_TOM_FIELD(std::int32_t, XpamxOutputChannels, 2)
    QIV_TOM_FIELD(std::int32_t, XpamxOutputSamplingRate, 0)
    QIV_TOM_FIELD(std::string, DefaultDspBusSettingName, {})
    QIV_TOM_FIELD(std::int32_t, MaxAmbisonicsChConfig, 0)
};

// Commands that the runtime runs when the configuration is registered.
class KfTomBehaviorAtKcfRegistration : public KfTomBase {
public:
    using List = std::vector<KfTomBehaviorAtKcfRegistration*>;

    QIV_TOM_FIELD(std::int32_t, Type, 0)
    QIV_TOM_FIELD(KfTomCommand::List, OptionCommands, {})
};

class KfTomConfig : public KfTomBase {
public:
    // Kinds of build.
    enum CodeGenType : std::int32_t {
        CodeGenBuild = 0,
        CodeGenPreview = 1,
        CodeGenBuildAllTargets = 2,
        CodeGenInGamePreview = 3,
    };

    QIV_TOM_FIELD(KfTomVoiceLimitGroup::List, VoiceLimitGroups, {})
    QIV_TOM_FIELD(KfTomDspSetting::List, DspSettings, {})
    QIV_TOM_FIELD(KfTomDspSettingSnapshot::List, DspSettingSnapshots, {})
    QIV_TOM_FIELD(KfTomBus::List, Buses, {})
    QIV_TOM_FIELD(KfTomFx::List, Effects, {})
    QIV_TOM_FIELD(KfTomBusLink::List, BusLinks, {})
    QIV_TOM_FIELD(KfTomTavenControl::List, TavenControlsById, {})
    QIV_TOM_FIELD(KfTomTavenControl::List, TavenControlsByName, {})
    QIV_TOM_FIELD(KfTomTaven::List, GlobalTavens, {})
    QIV_TOM_FIELD(KfTomTavenName::List, TavenNames, {})
    QIV_TOM_FIELD(KfTomCategory::List, Categories, {})
    QIV_TOM_FIELD(KfTomCategoryName::List, CategoryNames, {})
    QIV_TOM_FIELD(KfTomKavun::List, Kavuns, {})
    QIV_TOM_FIELD(KfTomGameVariable::List, GameVariables, {})
    QIV_TOM_FIELD(KfTomGameVariableName::List, GameVariableNames, {})
    QIV_TOM_FIELD(std::int32_t, TargetType, 0)
    QIV_TOM_FIELD(ByteVector, Md5Hash, {})
    QIV_TOM_FIELD(std::uint16_t, NumCueLimitListWorks, 0)
    QIV_TOM_FIELD(std::int32_t, NumCueLimitNodeWorks, 0)
    QIV_TOM_FIELD(std::int32_t, KcfLimitSize, 0)
    QIV_TOM_FIELD(KfTomTaven::List, CategoryTavens, {})
    QIV_TOM_FIELD(std::string, Name, {})
    QIV_TOM_FIELD(std::uint16_t, SnapshotBackupWork, 0)
    QIV_TOM_FIELD(std::uint16_t, CategoriesPerPlayback, 4)
    QIV_TOM_FIELD(std::string, CharacterEncoding, "utf-8")
    QIV_TOM_FIELD(std::uint8_t, CharacterEncodingType, 0)
    QIV_TOM_FIELD(KfTomSelector::List, Selectors, {})
    QIV_TOM_FIELD(std::vector<KfTomStringValue*>, StringValues, {})
    QIV_TOM_FIELD(KfTomRegistrationOptions::List, RegistrationOptions, {})
    QIV_TOM_FIELD(std::int32_t, PreReadTime, -1)
    QIV_TOM_FIELD(std::vector<KfTomStringValue*>, BusNames, {})
    // One entry per send bus that graphs may address; null when absent.
    QIV_TOM_FIELD(std::vector<KfTomStringValue*>, BusNamesForTavenGraph, {})
    QIV_TOM_FIELD(KfTomIRReverbItem::List, IrReverbItems, {})
    QIV_TOM_FIELD(std::uint8_t, LinkedCueCategoryLimitFlag, 0)
    QIV_TOM_FIELD(std::int32_t, LipSyncFrameRate, 30)
    QIV_TOM_FIELD(std::uint8_t, LinkedCueSheetLimitFlag, 0)
    QIV_TOM_FIELD(std::int32_t, LipSyncFormatType, 0)
    QIV_TOM_FIELD(std::int32_t, LipSyncFlag, 0)
    QIV_TOM_FIELD(ByteVector, ProjectKey, {})
    QIV_TOM_FIELD(std::int32_t, CodeGenType, CodeGenBuild)
    QIV_TOM_FIELD(KfTomMixerTaven::List, MixerTavenGraphs, {})
    QIV_TOM_FIELD(KfTomOutputPort::List, OutputPorts, {})
    QIV_TOM_FIELD(KfTomChannelConfig::List, ChannelConfigs, {})
    QIV_TOM_FIELD(KfTomBehaviorAtKcfRegistration::List, BehaviorsAtKcfRegistration, {})
};

} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects
