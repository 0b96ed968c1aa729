#include "model/KfOoMaterial.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <typeinfo>

#include "model/KfCachedValue.h"
#include "model/KfOoSoundProgram.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using LoopType = KfOoWaveformEncodeParam::LoopType;

// a + b, held at the limits of long long instead of overflowing, so that a
// bound check on values from a file or a script stays well defined.
long long SaturatingAdd(long long a, long long b)
{
    constexpr long long kMax = std::numeric_limits<long long>::max();
    constexpr long long kMin = std::numeric_limits<long long>::min();
    if (b > 0 && a > kMax - b)
        return kMax;
    if (b < 0 && a < kMin - b)
        return kMin;
    return a + b;
}

long long SaturatingSub(long long a, long long b)
{
    if (b == std::numeric_limits<long long>::min())
        return SaturatingAdd(SaturatingAdd(a, std::numeric_limits<long long>::max()), 1);
    return SaturatingAdd(a, -b);
}

// A name that stays inside the folder it is joined to: no separator and no
// parent reference.
bool IsPlainFileName(const std::string& name)
{
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos && name.find("..") == std::string::npos &&
           name != ".";
}

bool IsPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

KfOoOscillator* FirstOscillator(const Selka::Selka2Object& material)
{
    for (Selka::Selka2Object* child = material.GetFirstChild(); child; child = child->GetNextSibling()) {
        if (typeid(*child) == typeid(KfOoOscillator))
            return static_cast<KfOoOscillator*>(child);
    }
    return nullptr;
}

} // namespace

const long long& KfOoWaveformEncodeParam::GetReloopDuration() const
{
    return StoreCachedValue(mReloopDuration, SaturatingSub(mReloopEnd, mReloopStart));
}

KfOoWaveform::KfOoWaveform()
{
    mInputChannelType = InputChannelType::Default;
    mOutputPort = MaterialOutputPortType::Default;
}

int KfOoWaveform::CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const
{
    const bool isStart = fieldName == "ReloopStart";
    if (!isStart && fieldName != "ReloopEnd")
        return KfOoMaterial::CheckFieldValue(fieldName, value);
    long long proposed = 0;
    if (!ReadProposedInteger(value, proposed))
        return FieldCheckInvalidValue;
    const long long start = GetReloopStart();
    const long long end = GetReloopEnd();
    bool valid = true;
    if (isStart) {
        // Chained, the end follows the start and keeps the duration.
        valid = GetReloopChanFlag() ? SaturatingAdd(SaturatingSub(end, start), proposed) <= mSampleFrames
                                    : proposed <= end;
    } else {
        valid = GetReloopChanFlag() ? SaturatingAdd(SaturatingSub(start, end), proposed) >= 0 : proposed >= start;
        valid = valid && proposed <= mSampleFrames;
    }
    return valid ? FieldCheckAccepted : FieldCheckInvalidValue;
}

double KfOoWaveform::SamplesToMsec(long long samples) const
{
    if (samples <= 0 || mSamplingRate == 0)
        return 0.0;
    const double seconds = static_cast<double>(samples) / mSamplingRate;
    const double whole = std::floor(seconds);
    return whole * 1000.0 + std::trunc((seconds - whole) * 10000000.0) / 10000.0;
}

const double& KfOoWaveform::GetLengthMsec() const
{
    return StoreCachedValue(mLengthMsec, SamplesToMsec(mSampleFrames));
}

const std::string& KfOoWaveform::GetLengthTimeString() const
{
    const long long ms = static_cast<long long>(GetLengthMsec());
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                  ms % 1000);
    return StoreCachedValue(mLengthTimeString, std::string(text));
}

const std::string& KfOoWaveform::GetLengthTimeSecString() const
{
    const double seconds = GetLengthMsec() / 1000.0;
    // One digit per place before the point plus seven; a length of 0 has no
    // logarithm and gets the seven, and very short lengths keep one digit.
    int digits = 7;
    if (seconds > 0.0)
        digits = std::max(1, static_cast<int>(std::trunc(std::log10(seconds) + 1.0)) + 7);
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, seconds);
    return StoreCachedValue(mLengthTimeSecString, std::string(text));
}

const bool& KfOoWaveform::GetIsLoop() const
{
    const LoopInterpretation interpretation = GetLoopInterpretationActual();
    const bool isLoop =
        mLoopType == LoopType::Loop && interpretation != LoopInterpretation::IgnoreAllMarkers &&
        !(interpretation == LoopInterpretation::UseLoopMarkers && mLoopMarkerType != LoopMarkerTypes::LoopMarker);
    return StoreCachedValue(mIsLoop, isLoop);
}

const KfOoWaveform::LoopType& KfOoWaveform::GetDisplayLoopType() const
{
    return StoreCachedValue(mDisplayLoopType, GetIsLoop() ? mLoopType : LoopType::OneShot);
}

const long long& KfOoWaveform::GetDisplayLoopStart() const
{
    return StoreCachedValue(mDisplayLoopStart, GetIsLoop() ? mLoopStart : 0);
}

const long long& KfOoWaveform::GetDisplayLoopEnd() const
{
    return StoreCachedValue(mDisplayLoopEnd, GetIsLoop() ? mLoopEnd : 0);
}

long long KfOoWaveform::GetLoopRange(LoopType& type, long long& start, long long& end) const
{
    if (GetReloopEnableFlag()) {
        type = GetReloopType();
        start = GetReloopStart();
        end = GetReloopEnd();
    } else if (GetIsLoop()) {
        type = mLoopType;
        start = mLoopStart;
        end = mLoopEnd;
    } else {
        type = LoopType::OneShot;
        start = 0;
        end = 0;
    }
    end = std::min(end, mSampleFrames);
    if (start >= end)
        type = LoopType::OneShot;
    return mSampleFrames;
}

const long long& KfOoWaveform::GetSampleBytes() const
{
    return StoreCachedValue(mSampleBytes, static_cast<long long>(mBitsPerSamples / 8) * mChannels);
}

// A size that no file can have (negative frames, or a product past 64 bits)
// means a bad file: it has no size.
const long long& KfOoWaveform::GetTotalSampleBytes() const
{
    const long long frameBytes = GetSampleBytes();
    long long total = 0;
    if (mSampleFrames > 0 && frameBytes > 0 && mSampleFrames <= std::numeric_limits<long long>::max() / frameBytes)
        total = frameBytes * mSampleFrames;
    return StoreCachedValue(mTotalSampleBytes, total);
}

const qiv_time& KfOoWaveform::GetLocalFileLastWriteTime() const
{
    qiv_time time;
    qiv_time::GetFileModificationTime(mSrcFileAbsolutePath, time);
    return StoreCachedValue(mLocalFileLastWriteTime, time);
}

std::string KfOoWaveform::GetLipSyncJsonFilePath() const
{
    const std::string& name = GetName();
    const std::string& source = mSrcFileAbsolutePath;
    if (mLipSyncJsonFileName.empty() || source.empty() || name.empty() || source.size() < name.size())
        return {};
    // The lip-sync name comes from the project file; it may only name a file
    // in the source file's folder.
    if (!IsPlainFileName(mLipSyncJsonFileName))
        return {};
    const std::size_t folderLength = source.size() - name.size();
    if (source.compare(folderLength, name.size(), name) != 0)
        return {};
    // The name must be the whole last component, not the tail of a longer one.
    if (folderLength > 0 && !IsPathSeparator(source[folderLength - 1]))
        return {};
    return source.substr(0, folderLength) + mLipSyncJsonFileName;
}

KfOoMaterialSoundGenerator::KfOoMaterialSoundGenerator()
{
    SetStreamType(StreamType::Default);
    SetEncodeType(EncodeType::Default);
    SetXpaQuality(XpaQuality::Default);
    SetInputChannelType(InputChannelType::AllChannels);
    SetLoopInterpretation(LoopInterpretation::Default);
    SetBatchConvertEnableFlag(true);
    SetPrefetchTime(100);
    SetXpaCutOffFrequency(0);
    SetResamplingRate(0);
    SetReloopEnableFlag(false);
    SetReloopType(LoopType::Loop);
    SetReloopStart(0);
    SetReloopEnd(0);
    SetEncodeVolume(1.0f);
}

const OscillatorWaveType& KfOoMaterialSoundGenerator::GetWave() const
{
    const KfOoOscillator* oscillator = FirstOscillator(*this);
    return StoreCachedValue(mWave, oscillator ? oscillator->GetWave() : OscillatorWaveType::None);
}

void KfOoMaterialSoundGenerator::SetWave(OscillatorWaveType wave)
{
    if (KfOoOscillator* oscillator = FirstOscillator(*this))
        oscillator->SetWave(wave);
}

const float& KfOoMaterialSoundGenerator::GetFrequency() const
{
    const KfOoOscillator* oscillator = FirstOscillator(*this);
    return StoreCachedValue(mFrequency, oscillator ? oscillator->GetFrequency() : 0.0f);
}

void KfOoMaterialSoundGenerator::SetFrequency(float hertz)
{
    if (KfOoOscillator* oscillator = FirstOscillator(*this))
        oscillator->SetFrequency(hertz);
}

KfOoWaveformFolder::KfOoWaveformFolder()
{
    SetExpand(true);
}

int KfOoWaveformFolder::CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const
{
    if (fieldName == "OutputPort" && typeid(*this) == typeid(KfOoWaveformFolder)) {
        long long port = 0;
        if (ReadProposedInteger(value, port) && port == static_cast<long long>(MaterialOutputPortType::Default))
            return FieldCheckInvalidValue;
    }
    return KfOoWaveformEncodeParamCommon::CheckFieldValue(fieldName, value);
}

KfOoWaveformSubFolder::KfOoWaveformSubFolder()
{
    SetExpand(false);
    SetOutputPort(MaterialOutputPortType::Default);
}

KfOoMaterialInfoFile::KfOoMaterialInfoFile()
{
    SetExpand(true);
}

KfOoMaterialInfoFolder::KfOoMaterialInfoFolder()
{
    SetExpand(true);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
