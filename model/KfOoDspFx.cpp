#include "model/KfOoDspFx.h"

#include <climits>
#include <cmath>

#include "model/KfOoParamCurve.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

float DspFxParameterScale::Normalize(float value) const
{
    switch (curve) {
    case Curve::Linear:
        return NormalizeLinear(max, min, value);
    case Curve::Log:
        return NormalizeLog(max, min, value);
    default:
        return value;
    }
}

float DspFxParameterScale::Map(float t) const
{
    switch (curve) {
    case Curve::Linear:
        return MapNormalizedLinear(max, min, t, digits);
    case Curve::Log:
        return MapNormalizedPower(max, min, t, digits);
    default:
        return t;
    }
}

namespace {

using Scale = DspFxParameterScale;

// One float parameter of a sound-renderer effect: its name, the accessors of
// its member and its scale.
template <class Class>
struct FloatParameter {
    const char* name;
    const float& (Class::*get)() const;
    void (Class::*set)(float);
    Scale scale;
};

template <class Class, std::size_t N>
void AppendFloatParameters(FloatFieldValues& list, const Class& effect, const FloatParameter<Class> (&rows)[N])
{
    for (const FloatParameter<Class>& row : rows)
        list.emplace_back(row.name, row.scale.Normalize((effect.*row.get)()));
}

// Sets the member that the entry names; false when no row has its name.
template <class Class, std::size_t N>
bool ApplyFloatParameter(Class& effect, const FloatParameter<Class> (&rows)[N], const std::string& name, float value)
{
    for (const FloatParameter<Class>& row : rows) {
        if (name == row.name) {
            (effect.*row.set)(row.scale.Map(value));
            return true;
        }
    }
    return false;
}

} // namespace

bool KfOoDspFxBase::IsSnapshotCommonField(const std::string& fieldName) const
{
    return fieldName == "Bypass";
}

int KfOoDspFxBase::GetIndexAmongSiblings() const
{
    const Selka::Selka2Object* parent = GetParent();
    if (!parent)
        return -1;
    int index = 0;
    for (const Selka::Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child == this)
            return index;
        if (dynamic_cast<const KfOoDspFxBase*>(child))
            ++index;
    }
    return -1;
}

bool KfOoDspFxSideChainInput::IsSnapshotCommonField(const std::string& fieldName) const
{
    return fieldName == "SideChainInputBus" || KfOoDspFxBase::IsSnapshotCommonField(fieldName);
}

KfOoDspFxCustomPluginKsr::KfOoDspFxCustomPluginKsr()
{
    SetDspFxPluginType(DspFxPluginType::VST3);
    SetVendorName("QIVTONE");
}

void KfOoDspFxCustomPluginKsr::SetParameters(FloatFieldValues parameters)
{
    KfOoDspFxCustomPlugin::SetParameters(std::move(parameters));
    ApplyParameters();
}

const std::vector<std::string>& KfOoDspFxCustomPluginKsr::GetConfigParameterList() const
{
    static const std::vector<std::string> none;
    return none;
}

std::string KfOoDspFxCustomPluginKsr::GetParameterBoundByConfig(const std::string&) const
{
    return std::string();
}

void KfOoDspFxCustomPluginKsr::AppendBypassParameter(FloatFieldValues& parameters) const
{
    parameters.emplace_back("Bypass", GetBypass() != DspFxBypassType::Off ? 1.0f : 0.0f);
}

int KfOoDspFxCustomPluginKsr::TruncateToInt(float value)
{
    // A float outside the int range has no defined conversion.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(value);
}

unsigned int KfOoDspFxCustomPluginKsr::TruncateToUInt(float value)
{
    if (std::isnan(value) || value <= 0.0f)
        return 0;
    if (value >= 4294967296.0f)
        return UINT_MAX;
    return static_cast<unsigned int>(value);
}

namespace {

using IRReverb = KfOoDspFxIRReverb;

// Levels are dB from -96 to 48; the other values travel unchanged.
const Scale kIRLevel = Scale::Linear(48.0f, -96.0f);
const FloatParameter<IRReverb> kIRReverbParameters[] = {
    {"Dry", &IRReverb::GetDry, &IRReverb::SetDry, Scale()},
    {"Wet", &IRReverb::GetWet, &IRReverb::SetWet, Scale()},
    {"ReverbGain", &IRReverb::GetReverbGain, &IRReverb::SetReverbGain, Scale()},
    {"InputSeparationRatio", &IRReverb::GetInputSeparationRatio, &IRReverb::SetInputSeparationRatio, Scale()},
    {"FrontInput", &IRReverb::GetFrontInput, &IRReverb::SetFrontInput, kIRLevel},
    {"CenterInput", &IRReverb::GetCenterInput, &IRReverb::SetCenterInput, kIRLevel},
    {"SurroundInput", &IRReverb::GetSurroundInput, &IRReverb::SetSurroundInput, kIRLevel},
    {"SurroundBackInput", &IRReverb::GetSurroundBackInput, &IRReverb::SetSurroundBackInput, kIRLevel},
    {"FrontOutput", &IRReverb::GetFrontOutput, &IRReverb::SetFrontOutput, kIRLevel},
    {"CenterOutput", &IRReverb::GetCenterOutput, &IRReverb::SetCenterOutput, kIRLevel},
    {"SurroundOutput", &IRReverb::GetSurroundOutput, &IRReverb::SetSurroundOutput, kIRLevel},
    {"SurroundBackOutput", &IRReverb::GetSurroundBackOutput, &IRReverb::SetSurroundBackOutput, kIRLevel},
    {"IrIndex", &IRReverb::GetIrIndex, &IRReverb::SetIrIndex, Scale()},
};

} // namespace

KfOoDspFxIRReverb::KfOoDspFxIRReverb()
{
    SetEffectName("IRReverb");
}

bool KfOoDspFxIRReverb::BuildParameters()
{
    FloatFieldValues list;
    AppendFloatParameters(list, *this, kIRReverbParameters);
    list.emplace_back("NotifyUpdateIRWaves", 0.0f);
    AppendBypassParameter(list);
    SetParameters(std::move(list));
    return true;
}

bool KfOoDspFxIRReverb::ApplyParameters()
{
    for (const auto& entry : GetParameters()) {
        if (ApplyFloatParameter(*this, kIRReverbParameters, entry.key, entry.value))
            continue;
        if (entry.key == "BlockSize")
            mBlockSize = TruncateToUInt(MapNormalizedLinear(512.0f, 1024.0f, entry.value, 0));
        else if (entry.key == "NumMaxIRBlocks")
            mNumMaxIRBlocks = TruncateToUInt(entry.value);
    }
    return true;
}

bool KfOoDspFxParamBase::IsSnapshotCommonField(const std::string&) const
{
    return false;
}

KfOoDspFxBusBufferPool::KfOoDspFxBusBufferPool()
{
    SetVendorName("QIVTONE");
    SetEffectName("BusBufferPool");
}

namespace {

using Limiter = KfOoDspFxLimiter;

const FloatParameter<Limiter> kLimiterParameters[] = {
    {"Threshold", &Limiter::GetThreshold, &Limiter::SetThreshold, Scale::Linear(0.0f, -96.0f)},
    {"AttackTime", &Limiter::GetAttackTime, &Limiter::SetAttackTime, Scale::Linear(3000.0f, 0.0f)},
    {"ReleaseTime", &Limiter::GetReleaseTime, &Limiter::SetReleaseTime, Scale::Linear(50000.0f, 0.0f)},
    {"Gain", &Limiter::GetGain, &Limiter::SetGain, Scale::Linear(48.0f, -96.0f)},
    {"SurroundLink", &Limiter::GetSurroundLink, &Limiter::SetSurroundLink, Scale()},
};

} // namespace

KfOoDspFxLimiter::KfOoDspFxLimiter()
{
    SetEffectName("Limiter");
}

bool KfOoDspFxLimiter::BuildParameters()
{
    FloatFieldValues list;
    list.emplace_back("LimiterType", NormalizeLinear(1.0f, 0.0f, static_cast<float>(mLimiterType)));
    AppendFloatParameters(list, *this, kLimiterParameters);
    AppendBypassParameter(list);
    SetParameters(std::move(list));
    return true;
}

bool KfOoDspFxLimiter::ApplyParameters()
{
    for (const auto& entry : GetParameters()) {
        if (entry.key == "LimiterType")
            mLimiterType = !(entry.value < 1.0f) ? LimiterType::RMS : LimiterType::Peak;
        else
            ApplyFloatParameter(*this, kLimiterParameters, entry.key, entry.value);
    }
    return true;
}

namespace {

using Comp = KfOoDspFxComp;

// The compressor's entries before and after its filter type.
const FloatParameter<Comp> kCompLevelParameters[] = {
    {"Threshold", &Comp::GetThreshold, &Comp::SetThreshold, Scale::Linear(0.0f, -96.0f)},
    {"Ratio", &Comp::GetRatio, &Comp::SetRatio, Scale::Log(10000.0f, 1.0f)},
    {"AttackTime", &Comp::GetAttackTime, &Comp::SetAttackTime, Scale::Linear(3000.0f, 0.0f)},
    {"ReleaseTime", &Comp::GetReleaseTime, &Comp::SetReleaseTime, Scale::Linear(50000.0f, 0.0f)},
    {"Gain", &Comp::GetGain, &Comp::SetGain, Scale::Linear(48.0f, -96.0f)},
    {"SurroundLink", &Comp::GetSurroundLink, &Comp::SetSurroundLink, Scale()},
};
const FloatParameter<Comp> kCompFilterParameters[] = {
    {"Frequency", &Comp::GetFrequency, &Comp::SetFrequency, Scale::Log(24000.0f, 24.0f)},
    {"Q", &Comp::GetQ, &Comp::SetQ, Scale::Log(10.0f, 0.01f)},
};

} // namespace

KfOoDspFxComp::KfOoDspFxComp()
{
    SetEffectName("Compressor");
}

bool KfOoDspFxComp::BuildParameters()
{
    FloatFieldValues list;
    AppendFloatParameters(list, *this, kCompLevelParameters);
    list.emplace_back("EqType", NormalizeLinear(4.0f, 0.0f, static_cast<float>(mEqType)));
    AppendFloatParameters(list, *this, kCompFilterParameters);
    AppendBypassParameter(list);
    SetParameters(std::move(list));
    return true;
}

bool KfOoDspFxComp::ApplyParameters()
{
    for (const auto& entry : GetParameters()) {
        if (entry.key == "EqType")
            mEqType = static_cast<EqType>(TruncateToInt(MapNormalizedLinear(4.0f, 0.0f, entry.value, 0)));
        else if (!ApplyFloatParameter(*this, kCompLevelParameters, entry.key, entry.value))
            ApplyFloatParameter(*this, kCompFilterParameters, entry.key, entry.value);
    }
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
