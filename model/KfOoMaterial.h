#pragma once

#include <string>

#include "framework/reflection/QivTime.h"
#include "model/KfOoBase.h"
#include "model/KfOoTargetConfig.h"

// Materials, waveforms, MIDI files, sound-generator materials, material folders and material
// information.
namespace Qivx::Zel2::QivKestoForge::KfCore {

// Whether samples after the loop end are kept when encoding.
enum class EncodingWaveformAfterLoopEndPosition : int {
    NotInclude = 0,
    Include = 1,
};

// Wave shapes of oscillators and sound-generator materials.
enum class OscillatorWaveType : int {
    Sine = 0,
    Square = 1,
    Triangle = 2,
    Sawtooth = 3,
    ReverseSawtooth = 4,
    Pulse = 5,
    Noise = 6,
    None = 7,
};

// The per-material encode settings.
class KfOoWaveformEncodeParam : public KfOoWaveformEncodeParamCommon {
    QIV_SELKA_OBJECT(KfOoWaveformEncodeParam, "Qivx.QivKestoForge.KfCore.KfOoWaveformEncodeParam")
public:
    enum class LoopType : int {
        OneShot = 0,
        Loop = 1,
    };
    // The kind of marker a waveform's loop came from. Only the loop marker
    // keeps the loop under "UseLoopMarkers"; other kinds are stored as their
    // numbers.
    enum class LoopMarkerTypes : int {
        LoopMarker = 0,
    };

    // Low-pass cut-off of the XPA encoder in Hz; applies only with its flag.
    virtual const int& GetXpaCutOffFrequency() const { return mXpaCutOffFrequency; }
    virtual void SetXpaCutOffFrequency(int hertz) { mXpaCutOffFrequency = hertz; }
    // Hz; 0 keeps the material's rate.
    virtual const unsigned int& GetResamplingRate() const { return mResamplingRate; }
    virtual void SetResamplingRate(unsigned int hertz) { mResamplingRate = hertz; }
    // Overrides the loop information of the source file.
    virtual const bool& GetReloopEnableFlag() const { return mReloopEnableFlag; }
    virtual void SetReloopEnableFlag(bool enable) { mReloopEnableFlag = enable; }
    virtual const LoopType& GetReloopType() const { return mReloopType; }
    virtual void SetReloopType(LoopType type) { mReloopType = type; }
    // Samples.
    virtual const long long& GetReloopStart() const { return mReloopStart; }
    virtual void SetReloopStart(long long samples) { mReloopStart = samples; }
    virtual const long long& GetReloopEnd() const { return mReloopEnd; }
    virtual void SetReloopEnd(long long samples) { mReloopEnd = samples; }
    // Read-only: end minus start.
    virtual const long long& GetReloopDuration() const;
    // 0 to 5.
    virtual const float& GetEncodeVolume() const { return mEncodeVolume; }
    virtual void SetEncodeVolume(float volume) { mEncodeVolume = volume; }

    const bool& GetXpaCutOffFrequencyFlag() const { return mXpaCutOffFrequencyFlag; }
    void SetXpaCutOffFrequencyFlag(bool use) { mXpaCutOffFrequencyFlag = use; }
    // Start and end move together, keeping the loop's duration.
    const bool& GetReloopChanFlag() const { return mReloopChanFlag; }
    void SetReloopChanFlag(bool chained) { mReloopChanFlag = chained; }

private:
    bool mXpaCutOffFrequencyFlag = false;
    int mXpaCutOffFrequency = 0;
    unsigned int mResamplingRate = 0;
    bool mReloopEnableFlag = false;
    LoopType mReloopType = LoopType::Loop;
    bool mReloopChanFlag = false;
    long long mReloopStart = 0;
    long long mReloopEnd = 0;
    mutable long long mReloopDuration = 0;
    float mEncodeVolume = 1.0f;
};

// The base of the three concrete materials.
class KfOoMaterial : public KfOoWaveformEncodeParam, public IKfOoTom {
    QIV_SELKA_OBJECT(KfOoMaterial, "Qivx.QivKestoForge.KfCore.KfOoMaterial")
};

// A waveform file and what the build and the views derive from it.
class KfOoWaveform : public KfOoMaterial, public IKfOoVersionControl {
    QIV_SELKA_OBJECT(KfOoWaveform, "Qivx.QivKestoForge.KfCore.KfOoWaveform")
public:
    KfOoWaveform();

    bool CanDelete() const override { return true; }
    bool CanRename() const override { return true; }
    // The override loop must lie inside the waveform, its start not after its end.
    int CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const override;

    const std::string& GetFileManagedByVersionControl() const override { return mSrcFileAbsolutePath; }

    // Milliseconds at the sampling rate; 0 for no samples or no rate. The
    // fraction is cut at 0.0001 ms.
    double SamplesToMsec(long long samples) const;
    // Read-only: the length in milliseconds, as "H:MM:SS.mmm" and as seconds.
    const double& GetLengthMsec() const;
    const std::string& GetLengthTimeString() const;
    const std::string& GetLengthTimeSecString() const;
    // Read-only: whether the source file's loop applies under the loop
    // interpretation, and that loop (all 0 when it does not apply).
    const bool& GetIsLoop() const;
    const LoopType& GetDisplayLoopType() const;
    const long long& GetDisplayLoopStart() const;
    const long long& GetDisplayLoopEnd() const;
    // The loop that encoding uses, clipped to the waveform; a loop that is
    // empty after clipping is a one-shot. Returns the length in frames.
    long long GetLoopRange(LoopType& type, long long& start, long long& end) const;
    // Read-only: bytes of one frame and of all frames.
    const long long& GetSampleBytes() const;
    const long long& GetTotalSampleBytes() const;
    // Read-only: the source file's modification time; 0 when it cannot be read.
    const qiv_time& GetLocalFileLastWriteTime() const;
    // The lip-sync file beside the source file; empty when the source path
    // does not end with the waveform's name or the lip-sync name is not a
    // plain file name.
    std::string GetLipSyncJsonFilePath() const;

    const InputChannelType& GetInputChannelType() const override { return KfOoMaterial::GetInputChannelType(); }
    void SetInputChannelType(InputChannelType type) override { KfOoMaterial::SetInputChannelType(type); }

    const std::string& GetOriginalFileAbsolutePath() const { return mOriginalFileAbsolutePath; }
    void SetOriginalFileAbsolutePath(std::string path) { mOriginalFileAbsolutePath = std::move(path); }
    const std::string& GetSrcFileAbsolutePath() const { return mSrcFileAbsolutePath; }
    void SetSrcFileAbsolutePath(std::string path) { mSrcFileAbsolutePath = std::move(path); }
    // Relative to the material root folder.
    const std::string& GetSrcFilePath() const { return mSrcFilePath; }
    void SetSrcFilePath(std::string path) { mSrcFilePath = std::move(path); }
    // Bytes.
    const long long& GetSourceFileSize() const { return mSourceFileSize; }
    void SetSourceFileSize(long long bytes) { mSourceFileSize = bytes; }
    // The encode settings resolve the actual output port and HRTF from these.
    const unsigned short& GetChannels() const { return mChannels; }
    void SetChannels(unsigned short channels) { mChannels = channels; }
    // Hz.
    const unsigned int& GetSamplingRate() const { return mSamplingRate; }
    void SetSamplingRate(unsigned int hertz) { mSamplingRate = hertz; }
    const unsigned int& GetBitsPerSamples() const { return mBitsPerSamples; }
    void SetBitsPerSamples(unsigned int bits) { mBitsPerSamples = bits; }
    // The length in sample frames.
    const long long& GetSampleFrames() const { return mSampleFrames; }
    void SetSampleFrames(long long frames) { mSampleFrames = frames; }
    const LoopMarkerTypes& GetLoopMarkerType() const { return mLoopMarkerType; }
    void SetLoopMarkerType(LoopMarkerTypes type) { mLoopMarkerType = type; }
    // The source file's loop, in samples.
    const LoopType& GetLoopType() const { return mLoopType; }
    void SetLoopType(LoopType type) { mLoopType = type; }
    const long long& GetLoopStart() const { return mLoopStart; }
    void SetLoopStart(long long samples) { mLoopStart = samples; }
    const long long& GetLoopEnd() const { return mLoopEnd; }
    void SetLoopEnd(long long samples) { mLoopEnd = samples; }
    const EncodingWaveformAfterLoopEndPosition& GetWaveformAfterLoopEndPosition() const
    {
        return mWaveformAfterLoopEndPosition;
    }
    void SetWaveformAfterLoopEndPosition(EncodingWaveformAfterLoopEndPosition position)
    {
        mWaveformAfterLoopEndPosition = position;
    }
    // The encoded file in the cache.
    const std::string& GetEncodeFilePath() const { return mEncodeFilePath; }
    void SetEncodeFilePath(std::string path) { mEncodeFilePath = std::move(path); }
    const unsigned int& GetEncodeFileSize() const { return mEncodeFileSize; }
    void SetEncodeFileSize(unsigned int bytes) { mEncodeFileSize = bytes; }
    const qiv_time& GetLastEncodeTime() const { return mLastEncodeTime; }
    void SetLastEncodeTime(qiv_time time) { mLastEncodeTime = time; }
    // Indexes in the memory and stream wave banks.
    const unsigned int& GetKwbId_Memory() const { return mKwbId_Memory; }
    void SetKwbId_Memory(unsigned int id) { mKwbId_Memory = id; }
    const unsigned int& GetKwbId_Stream() const { return mKwbId_Stream; }
    void SetKwbId_Stream(unsigned int id) { mKwbId_Stream = id; }
    // The stream wave bank file.
    const std::string& GetKwbFileName() const { return mKwbFileName; }
    void SetKwbFileName(std::string name) { mKwbFileName = std::move(name); }
    const qiv_time& GetLastLoadSrcFileTimeStamp() const { return mLastLoadSrcFileTimeStamp; }
    void SetLastLoadSrcFileTimeStamp(qiv_time time) { mLastLoadSrcFileTimeStamp = time; }
    const std::string& GetLastLoadSrcFileMD5() const { return mLastLoadSrcFileMD5; }
    void SetLastLoadSrcFileMD5(std::string digest) { mLastLoadSrcFileMD5 = std::move(digest); }
    // "Default" and 0 take the project's layout for the channel count.
    const ChannelConfiguration& GetChannelConfiguration() const { return mChannelConfiguration; }
    void SetChannelConfiguration(ChannelConfiguration layout) { mChannelConfiguration = layout; }
    const qiv_time& GetLocalFileLastSyncTime() const { return mLocalFileLastSyncTime; }
    void SetLocalFileLastSyncTime(qiv_time time) { mLocalFileLastSyncTime = time; }
    const qiv_time& GetWaveImageCacheWriteTime() const { return mWaveImageCacheWriteTime; }
    void SetWaveImageCacheWriteTime(qiv_time time) { mWaveImageCacheWriteTime = time; }
    const std::string& GetSourceFileMD5CacheString() const { return mSourceFileMD5CacheString; }
    void SetSourceFileMD5CacheString(std::string digest) { mSourceFileMD5CacheString = std::move(digest); }
    // Read-only; maintained outside the waveform.
    const int& GetReferenceCount() const { return mReferenceCount; }
    // The lip-sync data's file name, beside the source file.
    const std::string& GetLipSyncJsonFileName() const { return mLipSyncJsonFileName; }
    void SetLipSyncJsonFileName(std::string name) { mLipSyncJsonFileName = std::move(name); }

private:
    std::string mOriginalFileAbsolutePath;
    std::string mSrcFileAbsolutePath;
    std::string mSrcFilePath;
    long long mSourceFileSize = 0;
    unsigned short mChannels = 0;
    unsigned int mSamplingRate = 0;
    unsigned int mBitsPerSamples = 16;
    long long mSampleFrames = 0;
    mutable std::string mLengthTimeString;
    mutable std::string mLengthTimeSecString;
    mutable bool mIsLoop = false;
    LoopMarkerTypes mLoopMarkerType = LoopMarkerTypes::LoopMarker;
    LoopType mLoopType = LoopType::OneShot;
    long long mLoopStart = 0;
    long long mLoopEnd = 0;
    mutable LoopType mDisplayLoopType = LoopType::OneShot;
    mutable long long mDisplayLoopStart = 0;
    mutable long long mDisplayLoopEnd = 0;
    EncodingWaveformAfterLoopEndPosition mWaveformAfterLoopEndPosition = EncodingWaveformAfterLoopEndPosition::NotInclude;
    std::string mEncodeFilePath;
    unsigned int mEncodeFileSize = 0;
    qiv_time mLastEncodeTime;
    unsigned int mKwbId_Memory = 0;
    unsigned int mKwbId_Stream = 0;
    std::string mKwbFileName;
    qiv_time mLastLoadSrcFileTimeStamp;
    std::string mLastLoadSrcFileMD5;
    mutable double mLengthMsec = 0.0;
    mutable long long mSampleBytes = 0;
    mutable long long mTotalSampleBytes = 0;
    ChannelConfiguration mChannelConfiguration = ChannelConfiguration::Default;
    mutable qiv_time mLocalFileLastWriteTime;
    qiv_time mLocalFileLastSyncTime;
    qiv_time mWaveImageCacheWriteTime;
    std::string mSourceFileMD5CacheString;
    int mReferenceCount = 0;
    std::string mLipSyncJsonFileName;
};

class KfOoMIDI : public KfOoMaterial {
    QIV_SELKA_OBJECT(KfOoMIDI, "Qivx.QivKestoForge.KfCore.KfOoMIDI")
public:
    bool CanDelete() const override { return true; }
    bool CanRename() const override { return true; }

    // Field "MIDIPath".
    const std::string& GetMidiPath() const { return mMidiPath; }
    void SetMidiPath(std::string path) { mMidiPath = std::move(path); }

private:
    std::string mMidiPath;
};

// A material whose sound comes from its oscillator child.
class KfOoMaterialSoundGenerator : public KfOoMaterial {
    QIV_SELKA_OBJECT(KfOoMaterialSoundGenerator, "Qivx.QivKestoForge.KfCore.KfOoMaterialSoundGenerator")
public:
    KfOoMaterialSoundGenerator();

    bool CanDelete() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }

    // Nothing writes the duration of a generated sound.
    const long long& GetReloopDuration() const override { return mDuration; }

    const bool& GetEnabled() const { return mEnabled; }
    void SetEnabled(bool enabled) { mEnabled = enabled; }
    // The wave and frequency of the first oscillator child: "None" and 0
    // without one, and setting them then changes nothing.
    const OscillatorWaveType& GetWave() const;
    void SetWave(OscillatorWaveType wave);
    const float& GetFrequency() const;
    void SetFrequency(float hertz);

private:
    bool mEnabled = true;
    mutable OscillatorWaveType mWave = OscillatorWaveType::Sine;
    mutable float mFrequency = 440.0f;
    long long mDuration = 0;
};

// The root of the material tree, mirroring a folder on disk.
class KfOoWaveformFolder : public KfOoWaveformEncodeParamCommon, public IKfOoFolder, public IKfOoVersionControl {
    QIV_SELKA_OBJECT(KfOoWaveformFolder, "Qivx.QivKestoForge.KfCore.KfOoWaveformFolder")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    KfOoWaveformFolder();
    static const char* GetDefaultName() { return "MaterialRootFolder"; }

    bool CanDuplicate() const override { return true; }
    // The root ends the output-port inheritance, so it refuses "Default".
    int CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const override;

    const std::string& GetFileManagedByVersionControl() const override { return mSrcFileAbsolutePath; }
    // The folder on disk.
    virtual const std::string& GetSrcFileAbsolutePath() const { return mSrcFileAbsolutePath; }
    virtual void SetSrcFileAbsolutePath(std::string path) { mSrcFileAbsolutePath = std::move(path); }

    const bool& GetLanguageUseFlag() const { return mLanguageUseFlag; }
    void SetLanguageUseFlag(bool use) { mLanguageUseFlag = use; }
    const std::string& GetLanguageInfoString() const { return mLanguageInfoString; }
    void SetLanguageInfoString(std::string text) { mLanguageInfoString = std::move(text); }
    // Read-only for editing.
    const std::string& GetMaterialAbsolutePath() const { return mMaterialAbsolutePath; }
    void SetMaterialAbsolutePath(std::string path) { mMaterialAbsolutePath = std::move(path); }
    // Read-only; relative to the material root.
    const std::string& GetMaterialRelationalPath() const { return mMaterialRelationalPath; }
    void SetMaterialRelationalPath(std::string path) { mMaterialRelationalPath = std::move(path); }
    const SortType& GetSortType() const { return mSortType; }
    void SetSortType(SortType type) { mSortType = type; }

private:
    bool mLanguageUseFlag = false;
    std::string mLanguageInfoString;
    std::string mMaterialAbsolutePath;
    std::string mMaterialRelationalPath;
    SortType mSortType = SortType::Name;
    std::string mSrcFileAbsolutePath;
};

class KfOoWaveformSubFolder : public KfOoWaveformFolder {
    QIV_SELKA_OBJECT(KfOoWaveformSubFolder, "Qivx.QivKestoForge.KfCore.KfOoWaveformSubFolder")
public:
    KfOoWaveformSubFolder();
    static const char* GetDefaultName() { return "MaterialFolder"; }

    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanCopy() const override { return false; }
    bool CanRename() const override { return true; }

    // A sub-folder is shown under its object name.
    const std::string& GetDisplayName() const override { return KfOoBase::GetDisplayName(); }
    void SetDisplayName(std::string name) override { KfOoBase::SetDisplayName(std::move(name)); }

    // All stream-type materials below go into one stream wave bank file.
    const bool& GetStreamKwbRoot() const { return mStreamKwbRoot; }
    void SetStreamKwbRoot(bool root) { mStreamKwbRoot = root; }
    const bool& GetStreamKwbDeleteFlag() const { return mStreamKwbDeleteFlag; }
    void SetStreamKwbDeleteFlag(bool remove) { mStreamKwbDeleteFlag = remove; }
    // Locks updating the information below the folder.
    const bool& GetLockEditMaterial() const { return mLockEditMaterial; }
    void SetLockEditMaterial(bool locked) { mLockEditMaterial = locked; }
    const std::string& GetStreamKwbFileHash() const { return mStreamKwbFileHash; }
    void SetStreamKwbFileHash(std::string hash) { mStreamKwbFileHash = std::move(hash); }

private:
    // Kept and copied; no field names it.
    std::string mUnnamed;
    bool mStreamKwbRoot = false;
    bool mStreamKwbDeleteFlag = false;
    bool mLockEditMaterial = false;
    std::string mStreamKwbFileHash;
};

// Where the material root lies, and the material tree's sort state per view.
class KfOoMaterialInfoFile : public KfOoBase, public IKfOoVersionControl, public IKfOoFileInfo {
    QIV_SELKA_OBJECT(KfOoMaterialInfoFile, "Qivx.QivKestoForge.KfCore.KfOoMaterialInfoFile")
public:
    KfOoMaterialInfoFile();

    const std::string& GetFileManagedByVersionControl() const override { return mMaterialInfoPathAbsolutePath; }

    const std::string& GetMaterialInfoPath() const { return mMaterialInfoPath; }
    void SetMaterialInfoPath(std::string path) { mMaterialInfoPath = std::move(path); }
    // Read-only for editing.
    const std::string& GetMaterialInfoPathAbsolutePath() const { return mMaterialInfoPathAbsolutePath; }
    void SetMaterialInfoPathAbsolutePath(std::string path) { mMaterialInfoPathAbsolutePath = std::move(path); }
    const std::string& GetMaterialRootPath() const { return mMaterialRootPath; }
    void SetMaterialRootPath(std::string path) { mMaterialRootPath = std::move(path); }
    // Read-only for editing.
    const std::string& GetMaterialRootAbsolutePath() const { return mMaterialRootAbsolutePath; }
    void SetMaterialRootAbsolutePath(std::string path) { mMaterialRootAbsolutePath = std::move(path); }
    // Per view key: the folder sort type, and 0 ascending or 1 descending.
    const UShortFieldValues& GetTreeSortTypeMulti() const { return mTreeSortTypeMulti; }
    void SetTreeSortTypeMulti(UShortFieldValues values) { mTreeSortTypeMulti = std::move(values); }
    const UShortFieldValues& GetTreeSortOrderMulti() const { return mTreeSortOrderMulti; }
    void SetTreeSortOrderMulti(UShortFieldValues values) { mTreeSortOrderMulti = std::move(values); }

private:
    std::string mMaterialInfoPath;
    std::string mMaterialInfoPathAbsolutePath;
    std::string mMaterialRootPath;
    std::string mMaterialRootAbsolutePath;
    UShortFieldValues mTreeSortTypeMulti;
    UShortFieldValues mTreeSortOrderMulti;
};

// Tool paths inside it begin at it.
class KfOoMaterialInfoFolder : public KfOoBaseFolder, public IKfOoFolder {
    QIV_SELKA_OBJECT(KfOoMaterialInfoFolder, "Qivx.QivKestoForge.KfCore.KfOoMaterialInfoFolder")
    QIV_KF_OWN_DISPLAY_NAME()
public:
    KfOoMaterialInfoFolder();
    static const char* GetDefaultName() { return "MaterialInfoFolder"; }

    bool IsToolPathRoot() const override { return mToolPathRoot; }

private:
    bool mToolPathRoot = true;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
