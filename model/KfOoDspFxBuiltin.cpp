#include "model/KfOoDspFxBuiltin.h"

#include <cctype>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <typeinfo>

#include "framework/utilities/SplitString.h"
#include "model/KfCachedValue.h"
#include "model/KfOoParamCurve.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Scale = DspFxParameterScale;

namespace {

void NameBuiltinEffect(KfOoDspFxBase& effect, const char* effectName)
{
    effect.SetVendorName("QIVTONE");
    effect.SetEffectName(effectName);
}

bool IsAnyOf(const std::string& name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names) {
        if (name == candidate)
            return true;
    }
    return false;
}

// Checks a proposed value for either field of a pair that must keep
// low <= high, against the other field's current value. Equal values and
// values that are not numbers pass. Empty when the field is neither.
std::optional<int> CheckOrderedPair(const std::string& fieldName, const Selka::Selka2Variant& value,
                                    const char* lowName, float low, const char* highName, float high)
{
    const float* proposed = ReadProposedValue<float>(value);
    if (fieldName == lowName)
        return proposed && *proposed > high ? FieldCheckInvalidValue : FieldCheckAccepted;
    if (fieldName == highName)
        return proposed && low > *proposed ? FieldCheckInvalidValue : FieldCheckAccepted;
    return std::nullopt;
}

// The cut-off scale of the band-pass and biquad filters.
constexpr float kMaxCutOff = 24000.0f;
constexpr float kMinCutOff = 24.0f;

const float& RefreshCutOffFrequency(float position, float& cache)
{
    return StoreCachedValue(cache, std::round(MapNormalizedLog(position, kMaxCutOff, kMinCutOff)));
}

float CutOffPosition(float frequency)
{
    return NormalizeLogSnapped(frequency, kMaxCutOff, kMinCutOff);
}

} // namespace

KfOoDspFxI3DL2Reverb::KfOoDspFxI3DL2Reverb()
{
    NameBuiltinEffect(*this, "I3DL2Reverb");
}

bool KfOoDspFxI3DL2Reverb::IsSnapshotCommonField(const std::string& fieldName) const
{
    return fieldName == "ModuleVersion" || KfOoDspFxBase::IsSnapshotCommonField(fieldName);
}

namespace {

bool IsTapElevationField(const std::string& fieldName)
{
    return IsAnyOf(fieldName, {"Tap1PanElevationAngle", "Tap2PanElevationAngle", "Tap3PanElevationAngle",
                               "Tap4PanElevationAngle"});
}

} // namespace

KfOoDspFxMultiTapDelay::KfOoDspFxMultiTapDelay()
{
    NameBuiltinEffect(*this, "MultiTapDelay");
}

bool KfOoDspFxMultiTapDelay::IsEditable(const std::string& fieldName) const
{
    if (IsTapElevationField(fieldName))
        return static_cast<int>(mModuleVersion) > 1;
    return KfOoDspFxBase::IsEditable(fieldName);
}

bool KfOoDspFxMultiTapDelay::IsFieldVisible(const std::string& fieldName) const
{
    if (IsTapElevationField(fieldName))
        return static_cast<int>(mModuleVersion) > 1;
    return KfOoDspFxBase::IsFieldVisible(fieldName);
}

bool KfOoDspFxMultiTapDelay::IsSnapshotCommonField(const std::string& fieldName) const
{
    return IsAnyOf(fieldName, {"ModuleVersion", "ConfigMaxDelayTime"}) ||
           KfOoDspFxBase::IsSnapshotCommonField(fieldName);
}

KfOoDspFxAmplitudeAnalyzer::KfOoDspFxAmplitudeAnalyzer()
{
    NameBuiltinEffect(*this, "AmplitudeAnalyzer");
}

KfDspFxBoundedDelayBase::KfDspFxBoundedDelayBase(const char* effectName, float maxDelayTime, float delayTime)
    : mConfigMaxDelayTime(maxDelayTime), mDelayTime(delayTime)
{
    NameBuiltinEffect(*this, effectName);
}

int KfDspFxBoundedDelayBase::CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const
{
    auto answer = CheckOrderedPair(fieldName, value, "DelayTime", mDelayTime, "ConfigMaxDelayTime",
                                   mConfigMaxDelayTime);
    return answer ? *answer : KfOoDspFxBase::CheckFieldValue(fieldName, value);
}

bool KfDspFxBoundedDelayBase::IsSnapshotCommonField(const std::string& fieldName) const
{
    return fieldName == "ConfigMaxDelayTime" || KfOoDspFxBase::IsSnapshotCommonField(fieldName);
}

KfOoDspFxPitchShifter::KfOoDspFxPitchShifter()
{
    NameBuiltinEffect(*this, "PitchShifter");
}

bool KfOoDspFxPitchShifter::IsSnapshotCommonField(const std::string& fieldName) const
{
    return IsAnyOf(fieldName, {"WindowWidth", "Overlap", "PitchShiftMode"}) ||
           KfOoDspFxBase::IsSnapshotCommonField(fieldName);
}

KfOoDspFxFlanger::KfOoDspFxFlanger()
{
    NameBuiltinEffect(*this, "Flanger");
}

KfOoDspFxHeadphoneVirtualSurround::KfOoDspFxHeadphoneVirtualSurround()
{
    NameBuiltinEffect(*this, "HeadphoneVirtualSurround");
}

bool KfOoDspFxHeadphoneVirtualSurround::IsSnapshotCommonField(const std::string& fieldName) const
{
    return IsAnyOf(fieldName, {"CenterBypass", "OutputLFE"}) || KfOoDspFxBase::IsSnapshotCommonField(fieldName);
}

KfOoDspFxReverb::KfOoDspFxReverb()
{
    NameBuiltinEffect(*this, "Reverb");
}

int KfOoDspFxReverb::CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const
{
    auto answer = CheckOrderedPair(fieldName, value, "RoomSize", mRoomSize, "ConfigMaxRoomSize", mConfigMaxRoomSize);
    if (!answer)
        answer = CheckOrderedPair(fieldName, value, "PreDelay", mPreDelay, "ConfigMaxPreDelay", mConfigMaxPreDelay);
    if (!answer)
        answer = CheckOrderedPair(fieldName, value, "CofLow", mCofLow, "CofHi", mCofHi);
    return answer ? *answer : KfOoDspFxBase::CheckFieldValue(fieldName, value);
}

bool KfOoDspFxReverb::IsSnapshotCommonField(const std::string& fieldName) const
{
    return IsAnyOf(fieldName, {"ConfigMaxPreDelay", "ConfigMaxRoomSize", "ConfigMode"}) ||
           KfOoDspFxBase::IsSnapshotCommonField(fieldName);
}

KfOoDspFxPhaser::KfOoDspFxPhaser()
{
    NameBuiltinEffect(*this, "Phaser");
}

void KfOoDspFxPhaser::SetStages(Stages stages)
{
    mStages = static_cast<int>(stages) < 4 ? Stages::Stages4 : stages;
}

KfOoDspFxBandpass::KfOoDspFxBandpass()
{
    NameBuiltinEffect(*this, "Bandpass");
}

int KfOoDspFxBandpass::CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const
{
    // Each side is compared with the other's frequency as its getter gives it.
    if (fieldName == "BandPassHiFreq" || fieldName == "BandPassLowFreq")
        return *CheckOrderedPair(fieldName, value, "BandPassLowFreq", GetBandPassLowFreq(), "BandPassHiFreq",
                                 GetBandPassHiFreq());
    return KfOoDspFxBase::CheckFieldValue(fieldName, value);
}

const float& KfOoDspFxBandpass::GetBandPassHiFreq() const
{
    return RefreshCutOffFrequency(mBandPassHi, mBandPassHiFreq);
}

void KfOoDspFxBandpass::SetBandPassHiFreq(float frequency)
{
    mBandPassHi = CutOffPosition(frequency);
}

const float& KfOoDspFxBandpass::GetBandPassLowFreq() const
{
    return RefreshCutOffFrequency(mBandPassLow, mBandPassLowFreq);
}

void KfOoDspFxBandpass::SetBandPassLowFreq(float frequency)
{
    mBandPassLow = CutOffPosition(frequency);
}

KfOoDspFxBitCrusher::KfOoDspFxBitCrusher()
{
    NameBuiltinEffect(*this, "BitCrusher");
}

KfOoDspFxMidSide::KfOoDspFxMidSide()
{
    NameBuiltinEffect(*this, "MidSide");
}

KfOoDspFxDistortion::KfOoDspFxDistortion()
{
    NameBuiltinEffect(*this, "Distortion");
}

KfOoDspFxBiquad::KfOoDspFxBiquad()
{
    NameBuiltinEffect(*this, "Biquad");
}

const float& KfOoDspFxBiquad::GetBiquadFreq() const
{
    return RefreshCutOffFrequency(mBiquadCof, mBiquadFreq);
}

void KfOoDspFxBiquad::SetBiquadFreq(float frequency)
{
    mBiquadCof = CutOffPosition(frequency);
}

KfOoDspFxEQ::KfOoDspFxEQ()
{
    NameBuiltinEffect(*this, "3-BandsEQ");
}

namespace {

using BandElement = KfOoDspFxSurrounder::SurrounderBandElement;

constexpr int kBandElements = 5;
constexpr int kBandLists = 6;

// Position by position: the plug-in's element name and its scale.
struct BandElementRow {
    const char* name;
    Scale scale;
};
constexpr BandElementRow kBandElementRows[kBandElements] = {
    {"Enabled", Scale::Linear(1.0f, 0.0f, 0)},
    {"Type", Scale::Linear(2.0f, 0.0f, 0)},
    {"Frequency", Scale::Log(24000.0f, 24.0f)},
    {"Quality", Scale::Log(10.0f, 0.1f)},
    {"Gain", Scale::Linear(24.0f, -24.0f)},
};

// The plug-in's parameter names of the surrounder's own members.
struct SurrounderName {
    const char* parameter;
    const char* member;
};
constexpr SurrounderName kSurrounderNames[] = {
    {"Mode", "Mode"},
    {"Max Delay Time", "ConfigMaxDelayTime"},
    {"Delay Time", "DelayTime"},
    {"Surround Gain", "SurroundGain"},
    {"Mute Front", "FrontGain"},
};

// Band lists in member order: the plug-in's prefix (then the element name)
// and the key that a translated parameter name holds.
constexpr const char* kBandPrefixes[kBandLists] = {"Front Band1: ",    "Front Band2: ",    "Front Band3: ",
                                                   "Surround Band1: ", "Surround Band2: ", "Surround Band3: "};
constexpr const char* kBandKeys[kBandLists] = {"FrontBand1:",    "FrontBand2:",    "FrontBand3:",
                                               "SurroundBand1:", "SurroundBand2:", "SurroundBand3:"};

// Front bands sit at quarters of the scale, surround bands a sixteenth above.
FloatFieldValues MakeDefaultBand(float position)
{
    return {
        {"Enable", 1.0f},
        {"Type", 2.0f},
        {"Frequency", MapNormalizedPower(24000.0f, 24.0f, position, 2)},
        {"Quality", 1.0f},
        {"Gain", 0.0f},
    };
}

const char* GetBandElementName(int element)
{
    return element >= 0 && element < kBandElements ? kBandElementRows[element].name : "Undefined";
}

std::string TranslateParameterName(const std::string& name)
{
    if (name.find("Band") != std::string::npos) {
        std::string member;
        for (char c : name) {
            if (!std::isspace(static_cast<unsigned char>(c)))
                member += c;
        }
        return member;
    }
    for (const SurrounderName& row : kSurrounderNames) {
        if (name == row.parameter)
            return row.member;
    }
    return name;
}

// The first element name found anywhere in the parameter name; -1 for none.
int FindBandElementKind(const std::string& name)
{
    constexpr BandElement kSearchOrder[] = {BandElement::Enabled, BandElement::Type, BandElement::Frequency,
                                            BandElement::Gain, BandElement::Quality};
    for (BandElement kind : kSearchOrder) {
        int element = static_cast<int>(kind);
        if (name.find(kBandElementRows[element].name) != std::string::npos)
            return element;
    }
    return -1;
}

// Positions that a damaged, short list lacks are left alone.
void ApplyBandElement(FloatFieldValues& band, int element, float value)
{
    if (element < static_cast<int>(band.size()))
        band[element].value = kBandElementRows[element].scale.Map(value);
}

} // namespace

KfOoDspFxSurrounder::KfOoDspFxSurrounder()
{
    SetVendorName("QIVTONE");
    SetEffectName("Surrounder");
    for (int band = 0; band < 3; ++band) {
        float position = static_cast<float>(band + 1) / 4.0f;
        mBands[band] = MakeDefaultBand(position);
        mBands[band + 3] = MakeDefaultBand(position + 1.0f / 16.0f);
    }
}

int KfOoDspFxSurrounder::CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const
{
    auto answer = CheckOrderedPair(fieldName, value, "DelayTime", mDelayTime, "ConfigMaxDelayTime",
                                   mConfigMaxDelayTime);
    return answer ? *answer : KfOoDspFxCustomPluginKsr::CheckFieldValue(fieldName, value);
}

bool KfOoDspFxSurrounder::IsSnapshotCommonField(const std::string& fieldName) const
{
    for (const std::string& name : GetConfigParameterList()) {
        if (fieldName == name)
            return true;
    }
    return fieldName == "Bypass";
}

bool KfOoDspFxSurrounder::BuildParameters()
{
    constexpr std::size_t kEntries = 36;
    FloatFieldValues list;
    list.reserve(kEntries);
    list.emplace_back("Mode", NormalizeLinear(2.0f, 0.0f, static_cast<float>(mMode)));
    list.emplace_back("Max Delay Time", NormalizeLinear(500.0f, 0.0f, mConfigMaxDelayTime));
    list.emplace_back("Delay Time", NormalizeLinear(500.0f, 0.0f, mDelayTime));
    // Any gain away from 0 by more than the float epsilon mutes the front.
    list.emplace_back("Mute Front", std::fabs(mFrontGain) > 1.1920929e-7f ? 1.0f : 0.0f);
    list.emplace_back("Surround Gain", NormalizeLinear(48.0f, -96.0f, mSurroundGain));
    for (int band = 0; band < kBandLists; ++band) {
        const FloatFieldValues& entries = mBands[band];
        for (int element = 0; element < kBandElements && element < static_cast<int>(entries.size()); ++element) {
            list.emplace_back(std::string(kBandPrefixes[band]) + GetBandElementName(element),
                              kBandElementRows[element].scale.Normalize(entries[element].value));
        }
    }
    AppendBypassParameter(list);
    if (list.size() != kEntries)
        return false;
    SetParameters(std::move(list));
    return true;
}

bool KfOoDspFxSurrounder::ApplyParameters()
{
    for (const auto& entry : GetParameters()) {
        const std::string member = TranslateParameterName(entry.key);
        const float value = entry.value;
        if (member == "Mode") {
            mMode = static_cast<Mode>(TruncateToInt(MapNormalizedLinear(2.0f, 0.0f, value, 0)));
        } else if (member == "ConfigMaxDelayTime") {
            mConfigMaxDelayTime = MapNormalizedLinear(500.0f, 0.0f, value, 2);
        } else if (member == "DelayTime") {
            mDelayTime = MapNormalizedLinear(500.0f, 0.0f, value, 2);
        } else if (member == "FrontGain") {
            mFrontGain = value == 0.0f ? 0.0f : -96.0f;
        } else if (member == "SurroundGain") {
            mSurroundGain = MapNormalizedLinear(48.0f, -96.0f, value, 2);
        } else {
            int band = 0;
            while (band < kBandLists && member.find(kBandKeys[band]) == std::string::npos)
                ++band;
            int element = FindBandElementKind(entry.key);
            if (band < kBandLists && element >= 0)
                ApplyBandElement(mBands[band], element, value);
        }
    }
    return true;
}

const std::vector<std::string>& KfOoDspFxSurrounder::GetConfigParameterList() const
{
    static const std::vector<std::string> names = {"ConfigMaxDelayTime"};
    return names;
}

std::string KfOoDspFxSurrounder::GetParameterBoundByConfig(const std::string& fieldName) const
{
    if (fieldName == "ConfigMaxDelayTime")
        return "DelayTime";
    return KfOoDspFxCustomPluginKsr::GetParameterBoundByConfig(fieldName);
}

bool KfDspFxEqBandBase::IsSnapshotCommonField(const std::string& fieldName) const
{
    return fieldName == "UseFilter";
}

namespace {

// Channel flags of the channel-split bands, in parameter order.
constexpr const char* kSplitEqChannelNames[] = {"L",   "R",   "C",   "LFE", "Ls",  "Rs",  "Lb",  "Rb",
                                                "Ltf", "Rtf", "Ltb", "Rtb", "Ex1", "Ex2", "Ex3", "Ex4"};
static_assert(std::size(kSplitEqChannelNames) == static_cast<std::size_t>(SplitEqChannel::Count));

constexpr Scale kEqTypeScale = Scale::Linear(2.0f, 0.0f, 0);
// Band frequencies are whole Hz.
constexpr Scale kEqFrequencyScale = Scale::Log(24000.0f, 24.0f, 0);
constexpr Scale kEqQScale = Scale::Log(10.0f, 0.1f);
constexpr Scale kEqGainScale = Scale::Linear(24.0f, -24.0f);

float FlagValue(bool flag)
{
    return flag ? 1.0f : 0.0f;
}

int SplitEqChannelIndex(const std::string& name)
{
    for (std::size_t i = 0; i < std::size(kSplitEqChannelNames); ++i) {
        if (name == kSplitEqChannelNames[i])
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

bool KfDspFxBandEqualizerBase::BuildParameters()
{
    FloatFieldValues list;
    for (Selka::Selka2Object* child = GetFirstChild(); child; child = child->GetNextSibling()) {
        const KfDspFxEqBandBase* band = AsBand(child);
        if (!band)
            continue;
        const std::string prefix = "Band" + std::to_string(band->GetFilterNumber()) + ": ";
        list.emplace_back(prefix + "Used", FlagValue(band->GetUseFilter()));
        list.emplace_back(prefix + "Enabled",
                          FlagValue(SplitsChannels() ? band->GetPluginEnabled() : band->GetUseFilter()));
        list.emplace_back(prefix + "Type", kEqTypeScale.Normalize(static_cast<float>(band->GetFilterType())));
        list.emplace_back(prefix + "Frequency", kEqFrequencyScale.Normalize(static_cast<float>(band->GetFrequency())));
        list.emplace_back(prefix + "Q", kEqQScale.Normalize(band->GetQ()));
        list.emplace_back(prefix + "Gain", kEqGainScale.Normalize(band->GetGain()));
        if (const auto* split = dynamic_cast<const KfOoDspFxChannelSplitEQFilter*>(band); split && SplitsChannels()) {
            for (std::size_t i = 0; i < std::size(kSplitEqChannelNames); ++i) {
                list.emplace_back(prefix + kSplitEqChannelNames[i],
                                  FlagValue(split->GetApply(static_cast<SplitEqChannel>(i))));
            }
        }
    }
    AppendBypassParameter(list);
    SetParameters(std::move(list));
    return true;
}

bool KfDspFxBandEqualizerBase::ApplyParameters()
{
    // A later band with the same number takes the key over.
    std::map<std::string, KfDspFxEqBandBase*> bands;
    for (Selka::Selka2Object* child = GetFirstChild(); child; child = child->GetNextSibling()) {
        if (KfDspFxEqBandBase* band = AsBand(child))
            bands["Band" + std::to_string(band->GetFilterNumber()) + ":"] = band;
    }
    std::vector<std::string> pieces;
    for (const auto& entry : GetParameters()) {
        SplitString(entry.key, " ", pieces, true);
        if (pieces.size() < 2)
            continue;
        auto found = bands.find(pieces[0]);
        if (found == bands.end())
            continue;
        KfDspFxEqBandBase& band = *found->second;
        const std::string& element = pieces[1];
        const float value = entry.value;
        if (element == "Used") {
            band.SetUseFilter(value > 0.5f);
        } else if (element == "Enabled") {
            if (SplitsChannels())
                band.SetPluginEnabled(value > 0.5f);
        } else if (element == "Type") {
            band.SetFilterType(static_cast<KfDspFxEqBandBase::FilterType>(TruncateToInt(kEqTypeScale.Map(value))));
        } else if (element == "Frequency") {
            band.SetFrequency(TruncateToInt(kEqFrequencyScale.Map(value)));
        } else if (element == "Q") {
            band.SetQ(kEqQScale.Map(value));
        } else if (element == "Gain") {
            band.SetGain(kEqGainScale.Map(value));
        } else if (auto* split = dynamic_cast<KfOoDspFxChannelSplitEQFilter*>(&band); split && SplitsChannels()) {
            int channel = SplitEqChannelIndex(element);
            if (channel >= 0)
                split->SetApply(static_cast<SplitEqChannel>(channel), value > 0.5f);
        }
    }
    return true;
}

const int& KfDspFxBandEqualizerBase::GetActiveFilterCount() const
{
    int count = 0;
    for (Selka::Selka2Object* child = GetFirstChild(); child; child = child->GetNextSibling()) {
        const KfDspFxEqBandBase* band = AsBand(child);
        if (band && band->GetUseFilter())
            ++count;
    }
    return StoreCachedValue(mActiveFilterCount, count);
}

KfOoDspFx32BandEQ::KfOoDspFx32BandEQ()
{
    SetEffectName("32BandsEqualizer");
}

KfDspFxEqBandBase* KfOoDspFx32BandEQ::AsBand(Selka::Selka2Object* child) const
{
    return typeid(*child) == typeid(KfOoDspFx32BandEQFilter) ? static_cast<KfOoDspFx32BandEQFilter*>(child)
                                                               : nullptr;
}

KfOoDspFxChannelSplitEQ::KfOoDspFxChannelSplitEQ()
{
    SetVendorName("QIVTONE");
    SetEffectName("ChannelSplitEqualizer");
}

KfDspFxEqBandBase* KfOoDspFxChannelSplitEQ::AsBand(Selka::Selka2Object* child) const
{
    return typeid(*child) == typeid(KfOoDspFxChannelSplitEQFilter)
               ? static_cast<KfOoDspFxChannelSplitEQFilter*>(child)
               : nullptr;
}

namespace {

// Two decimal digits at least, as routing names write rows and columns.
std::string TwoDigits(int number)
{
    return number < 10 ? std::string("0").append(std::to_string(number)) : std::to_string(number);
}

// The decimal value of a run of digits; false when a character is no digit.
bool ReadDigits(const std::string& text, std::size_t begin, std::size_t count, int& out)
{
    out = 0;
    for (std::size_t i = begin; i < begin + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

std::string MakeRoutingParameterName(int row, int column)
{
    return "IO" + TwoDigits(row) + TwoDigits(column);
}

bool ParseRoutingParameterName(const std::string& name, int& row, int& column)
{
    if (name.find("IO") != 0)
        return false;
    const std::size_t digits = name.size() - 2;
    if (digits != 2 && digits != 4)
        return false;
    const std::size_t half = digits / 2;
    return ReadDigits(name, 2, half, row) && ReadDigits(name, 2 + half, half, column);
}

KfOoDspFxMatrix::KfOoDspFxMatrix()
{
    SetEffectName("Matrix");
    for (int r = 0; r < kChannels; ++r) {
        for (int c = 0; c < kChannels; ++c)
            mIo[r][c] = r == c ? 1.0f : 0.0f;
    }
}

FloatFieldValues KfOoDspFxMatrix::MakeParameterList() const
{
    FloatFieldValues list;
    list.reserve(kChannels * kChannels);
    for (int r = 0; r < kChannels; ++r) {
        for (int c = 0; c < kChannels; ++c)
            list.emplace_back("IO" + std::to_string(r) + std::to_string(c), mIo[r][c]);
    }
    return list;
}

bool KfOoDspFxMatrix::BuildParameters()
{
    FloatFieldValues list = MakeParameterList();
    AppendBypassParameter(list);
    SetParameters(std::move(list));
    return true;
}

bool KfOoDspFxMatrix::ApplyParameters()
{
    auto channel = [](char digit) { return digit >= '0' && digit < '0' + kChannels; };
    for (const auto& entry : GetParameters()) {
        const std::string& name = entry.key;
        if (name.size() == 4 && name.compare(0, 2, "IO") == 0 && channel(name[2]) && channel(name[3]))
            mIo[name[2] - '0'][name[3] - '0'] = entry.value;
    }
    return true;
}

KfOoDspFxMatrix16::KfOoDspFxMatrix16()
{
    SetEffectName("Matrix16");
    for (int i = 0; i < kChannels; ++i) {
        mRouting[i].reserve(kChannels);
        for (int j = 0; j < kChannels; ++j)
            mRouting[i].emplace_back(MakeRoutingParameterName(i, j), i == j ? 1.0f : 0.0f);
    }
}

bool KfOoDspFxMatrix16::CopyValues(const Selka::Selka2Object* source)
{
    if (Selka::CopyValuesOfSameClass(*this, source))
        return true;
    if (!source || typeid(*source) != typeid(KfOoDspFxMatrix))
        return false;
    const auto& matrix = static_cast<const KfOoDspFxMatrix&>(*source);
    ApplyRoutingParameters(matrix.MakeParameterList());
    SetBypass(matrix.GetBypass());
    return true;
}

bool KfOoDspFxMatrix16::BuildParameters()
{
    FloatFieldValues list;
    list.reserve(kChannels * kChannels + 1);
    for (const FloatFieldValues* row : GetRoutingRows()) {
        for (const auto& entry : *row) {
            int r = 0;
            int c = 0;
            if (!ParseRoutingParameterName(entry.key, r, c))
                continue;
            // A level outside the matrix ends the row.
            if (r >= kChannels || c >= kChannels)
                break;
            list.emplace_back(MakeRoutingParameterName(r, c), entry.value);
        }
    }
    AppendBypassParameter(list);
    SetParameters(std::move(list));
    return true;
}

bool KfOoDspFxMatrix16::ApplyParameters()
{
    ApplyRoutingParameters(GetParameters());
    return true;
}

void KfOoDspFxMatrix16::ApplyRoutingParameters(const FloatFieldValues& parameters)
{
    for (const auto& entry : parameters) {
        int r = 0;
        int c = 0;
        if (!ParseRoutingParameterName(entry.key, r, c) || r < 0 || r >= kChannels)
            continue;
        FloatFieldValues& row = mRouting[r];
        if (c >= 0 && c < static_cast<int>(row.size()))
            row[c].value = entry.value;
    }
}

KfOoDspFxMatrix16::RoutingRows KfOoDspFxMatrix16::GetRoutingRows() const
{
    RoutingRows rows{};
    for (int i = 0; i < kChannels; ++i)
        rows[i] = &mRouting[i];
    return rows;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
