#include "model/KfOoTargetConfig.h"

#include <typeinfo>

#include "model/KfCachedValue.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using OutputPortType = KfOoWaveformEncodeParamCommon::MaterialOutputPortType;

// The rules that look at a waveform's layout apply to exactly that class.
const KfOoWaveform* AsWaveform(const Selka::Selka2Object& object)
{
    return typeid(object) == typeid(KfOoWaveform) ? static_cast<const KfOoWaveform*>(&object) : nullptr;
}

// The output port class that a waveform's layout fixes; Default when the
// layout fixes none.
OutputPortType OutputPortOfLayout(const KfOoWaveform& waveform)
{
    ChannelConfiguration layout = GetEffectiveChannelLayout(&waveform, FindProjectOfTree(&waveform));
    if (IsAmbisonicsChannelLayout(layout))
        return OutputPortType::Ambisonics;
    if (IsTwelveChannelLayout(layout))
        return OutputPortType::_7_1_4;
    return OutputPortType::Default;
}

const KfOoWaveformEncodeParamCommon* EncodeParamParent(const Selka::Selka2Object& object)
{
    return dynamic_cast<const KfOoWaveformEncodeParamCommon*>(object.GetParent());
}

bool IsSoundXrProject(const KfOoProjectV2* project)
{
    return project && project->GetSoftwareBinauralizerType() == SpatializerType::Sound_xR;
}

} // namespace

bool IsAmbisonicsChannelLayout(ChannelConfiguration code)
{
    switch (code) {
    case ChannelConfiguration::Ambisonics1P:
    case ChannelConfiguration::Ambisonics2P:
    case ChannelConfiguration::Ambisonics3P:
    case ChannelConfiguration::Ambisonics1P_ACN_SN3D:
    case ChannelConfiguration::Ambisonics2P_ACN_SN3D:
    case ChannelConfiguration::Ambisonics3P_ACN_SN3D:
        return true;
    default:
        return false;
    }
}

bool IsTwelveChannelLayout(ChannelConfiguration code)
{
    return code == ChannelConfiguration::Ch7_1_4 || code == ChannelConfiguration::Ch7_1_4_LRCLfeLbRbLsRsLtfRtfLtbRtb;
}

int GetChannelLayoutChannelCount(ChannelConfiguration code)
{
    using C = ChannelConfiguration;
    switch (code) {
    case C::Mono:
        return 1;
    case C::Stereo:
        return 2;
    case C::Ch3_LRC:
    case C::Ch3_LRS:
        return 3;
    case C::Quadro:
    case C::Ambisonics1P:
    case C::Ambisonics1P_ACN_SN3D:
        return 4;
    case C::Ch5:
    case C::Ch4_1:
        return 5;
    case C::Ch5_1:
        return 6;
    case C::Ch6_1:
        return 7;
    case C::Ch7_1:
    case C::Ch5_1_2:
    case C::Ch7_1_LRCLfeLbRbLsRs:
        return 8;
    case C::Ambisonics2P:
    case C::Ambisonics2P_ACN_SN3D:
        return 9;
    case C::Ch7_1_2:
    case C::Ch7_1_2_LRCLfeLbRbLsRsLtRt:
        return 10;
    case C::Ch7_1_4:
    case C::Ch7_1_4_LRCLfeLbRbLsRsLtfRtfLtbRtb:
        return 12;
    case C::Ambisonics3P:
    case C::Ambisonics3P_ACN_SN3D:
        return 16;
    default:
        return 0;
    }
}

ChannelConfiguration GetEffectiveChannelLayout(const KfOoWaveform* waveform, const KfOoProjectV2* project)
{
    if (!waveform)
        return ChannelConfiguration::None;
    ChannelConfiguration own = waveform->GetChannelConfiguration();
    bool hasOwn = own != ChannelConfiguration::None && own != ChannelConfiguration::Default;
    if (hasOwn || !project)
        return own;
    return project->GetChannelConfiguration(waveform->GetChannels());
}

const OutputPortType& KfOoWaveformEncodeParamCommon::GetOutputPortTypeActual() const
{
    if (const KfOoWaveform* waveform = AsWaveform(*this)) {
        OutputPortType fixed = OutputPortOfLayout(*waveform);
        if (fixed != OutputPortType::Default)
            return StoreCachedValue(mOutputPortActual, fixed);
    }
    const KfOoWaveformEncodeParamCommon* node = this;
    OutputPortType port = node->mOutputPort;
    while (port == OutputPortType::Default) {
        node = EncodeParamParent(*node);
        if (!node)
            break;
        port = node->mOutputPort;
    }
    return StoreCachedValue(mOutputPortActual, port != OutputPortType::Default ? port : OutputPortType::Unset);
}

HrtfType KfOoWaveformEncodeParamCommon::GetOutputPortBoundValueActual() const
{
    OutputPortType port = GetOutputPortTypeActual();
    if (port == OutputPortType::PassThrough)
        return HrtfType::None;
    if (port != OutputPortType::OBA)
        return HrtfType::Default;
    if (mHrtfType != HrtfType::Default)
        return mHrtfType;
    for (const KfOoWaveformEncodeParamCommon* node = EncodeParamParent(*this); node; node = EncodeParamParent(*node)) {
        if (node->GetOutputPortTypeActual() == OutputPortType::OBA && node->mHrtfType != HrtfType::Default)
            return node->mHrtfType;
    }
    return HrtfType::Default;
}

const HrtfType& KfOoWaveformEncodeParamCommon::GetHrtfTypeActual() const
{
    const KfOoProjectV2* project = FindProjectOfTree(this);
    if (!IsSoundXrProject(project))
        return StoreCachedValue(mHrtfTypeActual, HrtfType::None);
    HrtfType type = project->GetHrtfType();
    const KfOoWaveform* waveform = AsWaveform(*this);
    if (!waveform || OutputPortOfLayout(*waveform) == OutputPortType::Default) {
        HrtfType bound = GetOutputPortBoundValueActual();
        if (bound != HrtfType::Default)
            type = bound;
    }
    return StoreCachedValue(mHrtfTypeActual, type);
}

LoopInterpretation KfOoWaveformEncodeParamCommon::GetLoopInterpretationActual() const
{
    if (mLoopInterpretation != LoopInterpretation::Default)
        return mLoopInterpretation;
    const Selka::Selka2Object* node = GetParent();
    for (; node; node = node->GetParent()) {
        const auto* settings = dynamic_cast<const KfOoWaveformEncodeParamCommon*>(node);
        if (!settings)
            break;
        if (settings->mLoopInterpretation != LoopInterpretation::Default)
            return settings->mLoopInterpretation;
    }
    for (; node; node = node->GetParent()) {
        if (typeid(*node) != typeid(KfOoKestoForgeV2Root))
            continue;
        const KfOoProjectV2* project = FindProjectChild(node);
        if (project && project->GetLoopInterpretation() != LoopInterpretation::Default)
            return project->GetLoopInterpretation();
        break;
    }
    return LoopInterpretation::UseAllMarkers;
}

int KfOoWaveformEncodeParamCommon::CheckFieldValue(const std::string& fieldName,
                                                  const Selka::Selka2Variant& value) const
{
    if (fieldName == "OutputPort") {
        // Ambisonics and 7.1.4 follow from a waveform's layout only.
        const int* port = ReadProposedValue<int>(value);
        if (port && (*port == static_cast<int>(OutputPortType::Ambisonics) ||
                     *port == static_cast<int>(OutputPortType::_7_1_4)))
            return FieldCheckInvalidValue;
    }
    return KfOoBase::CheckFieldValue(fieldName, value);
}

bool KfOoWaveformEncodeParamCommon::IsEditable(const std::string& fieldName) const
{
    if (fieldName == "HrtfType")
        return IsSoundXrProject(FindProjectOfTree(this)) && GetOutputPortTypeActual() == OutputPortType::OBA;
    return KfOoBase::IsEditable(fieldName);
}

KfOoTargetConfigBase::KfOoTargetConfigBase()
{
    mTargetUniqueEncodeTypes.fill(EncodeType::XPA);
    mTargetUniqueEncodeQualities.fill(XpaQuality::MidiumHiQuality);
    mStreamType = StreamType::Memory;
    mEncodeType = EncodeType::ZEL;
    mEncodeTypeStm = EncodeType::ZEL;
    mXpaQuality = XpaQuality::MidiumHiQuality;
    mLoopInterpretation = LoopInterpretation::UseAllMarkers;
    mInputChannelType = InputChannelType::AllChannels;
    mPrefetchTimeEnableFlag = true;
}

void KfOoTargetConfigBase::SetAllEncodeTypes(EncodeType type)
{
    mEncodeType = type;
    mEncodeTypeStm = type;
    mTargetUniqueEncodeTypes.fill(type);
}

void KfOoTargetConfigBase::ApplyConsoleDefaults()
{
    SetAllEncodeTypes(EncodeType::XPA);
    mForceResamplingRate = 48000;
}

bool KfOoTargetConfigBase::IsForceResamplingApplicable(unsigned int samplingRate) const
{
    if (!mForceResamplingRateEnableFlag)
        return false;
    switch (mForceResamplingRateApplicableConditions) {
    case ForceResamplingRateApplicableConditionsType::All:
        return true;
    case ForceResamplingRateApplicableConditionsType::HigherThanForceResamplingRate:
        return samplingRate > mForceResamplingRate;
    }
    return false;
}

KfOoTargetConfigPublic::KfOoTargetConfigPublic()
{
    mEncodeTypeStm = EncodeType::XPA;
    mXpamxPlaybackRate = 32000;
    mForceResamplingRate = 32000;
    mDownMixMode = DownMixMode::StereoDownMix;
    mForceResamplingRateEnableFlag = false;
    mEncryptionKeyType = EncryptionKeyType::Default;
    mKeyCode = 0;
}

KfOoTargetConfigPc::KfOoTargetConfigPc()
{
    mEncodeType = EncodeType::XPA;
    mEncodeTypeStm = EncodeType::XPA;
    mForceResamplingRate = 48000;
}

KfOoTargetConfigAndroid::KfOoTargetConfigAndroid()
{
    mXpamxPlaybackRate = 44100;
    mForceResamplingRate = 44100;
    mForceResamplingRateEnableFlag = true;
    mDownMixMode = DownMixMode::StereoDownMix;
}

KfOoTargetConfigiPhone::KfOoTargetConfigiPhone()
{
    mXpamxPlaybackRate = 44100;
    mForceResamplingRate = 22050;
    mDownMixMode = DownMixMode::StereoDownMix;
}

KfOoTargetConfigXboxOne::KfOoTargetConfigXboxOne()
{
    ApplyConsoleDefaults();
}

KfOoTargetConfigPs4::KfOoTargetConfigPs4()
{
    ApplyConsoleDefaults();
}

KfOoTargetConfigSwitch::KfOoTargetConfigSwitch()
{
    ApplyConsoleDefaults();
}

KfOoTargetConfigWebGl::KfOoTargetConfigWebGl()
{
    mStreamType = StreamType::Memory;
    SetAllEncodeTypes(EncodeType::AAC_M4A);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
