#pragma once

#include <string>

#include "model/KfOoBase.h"
#include "model/KfOoCueSynth.h"

// Waveform regions and their trimming and fade objects.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoEncodeJob;
class KfOoLanguageSetting;
class KfOoWaveform;

// The item of a track that plays one waveform material.
class KfOoCueSynthWaveform : public KfOoCueSynth {
    QIV_SELKA_OBJECT(KfOoCueSynthWaveform, "Qivx.QivKestoForge.KfCore.KfOoCueSynthWaveform")
public:
    KfOoCueSynthWaveform();

    int CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const override;
    const bool& GetBiquadEnableFlag() const override { return mBiquadEnableFlag; }
    const bool& GetBandPassEnableFlag() const override { return mBandPassEnableFlag; }
    const bool& GetEgEnableFlag() const override { return mEgEnableFlag; }
    const SynthType& GetSynthType() const override { return mSynthType; }

    // Plays the waveform as a one-shot, whatever its loop.
    const bool& GetIgnoreLoop() const { return mIgnoreLoop; }
    void SetIgnoreLoop(bool ignore) { mIgnoreLoop = ignore; }
    // On stop, plays on to the loop end without the envelope's release.
    const bool& GetStopAtLoopEnd() const { return mStopAtLoopEnd; }
    void SetStopAtLoopEnd(bool stop) { mStopAtLoopEnd = stop; }
    KfOoWaveform* const& GetLinkWaveform() const { return mLinkWaveform; }
    void SetLinkWaveform(KfOoWaveform* waveform) { mLinkWaveform = waveform; }
    // Shown "Link Material Path".
    const std::string& GetLinkWaveformPathName() const { return mLinkWaveformPathName; }
    void SetLinkWaveformPathName(std::string path) { mLinkWaveformPathName = std::move(path); }
    // Read-only: the material's display tool path, followed on every read;
    // empty without a material.
    const std::string& GetDisplayLinkWaveformPath() const;
    // Read-only: the language whose waveform replaces the material in a build.
    const std::string& GetWaveformUsedLanguageName() const { return mWaveformUsedLanguageName; }
    KfOoEncodeJob* const& GetEncodeJob() const { return mEncodeJob; }
    void SetEncodeJob(KfOoEncodeJob* job) { mEncodeJob = job; }
    // The encoded waveform's indexes in the wave banks, set by the build.
    const int& GetKwbId_Memory() const { return mKwbId_Memory; }
    void SetKwbId_Memory(int id) { mKwbId_Memory = id; }
    const int& GetKwbId_Stream() const { return mKwbId_Stream; }
    void SetKwbId_Stream(int id) { mKwbId_Stream = id; }

private:
    SynthType mSynthType = SynthType::Waveform;
    bool mEgEnableFlag = true;
    bool mBiquadEnableFlag = true;
    bool mBandPassEnableFlag = true;
    bool mIgnoreLoop = false;
    bool mStopAtLoopEnd = false;
    KfOoWaveform* mLinkWaveform = nullptr;
    std::string mLinkWaveformPathName;
    mutable std::string mDisplayLinkWaveformPath;
    std::string mWaveformUsedLanguageName;
    KfOoEncodeJob* mEncodeJob = nullptr;
    int mKwbId_Memory = 0;
    int mKwbId_Stream = 0;
};

// Processing of a region's waveform, found below the region by its type.
class KfOoCueSynthWaveformParameterBase : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoCueSynthWaveformParameterBase, "Qivx.QivKestoForge.KfCore.KfOoCueSynthWaveformParameterBase")
public:
    bool CanDelete() const override { return true; }

    const bool& GetIsEnableParameter() const { return mIsEnableParameter; }
    void SetIsEnableParameter(bool enable) { mIsEnableParameter = enable; }

private:
    bool mIsEnableParameter = true;
};

// Trim times in milliseconds, optionally for one language only.
class KfOoCueSynthWaveformTrimmer : public KfOoCueSynthWaveformParameterBase {
    QIV_SELKA_OBJECT(KfOoCueSynthWaveformTrimmer, "Qivx.QivKestoForge.KfCore.KfOoCueSynthWaveformTrimmer")
public:
    const double& GetTrimmingStartPosition() const { return mTrimmingStartPosition; }
    void SetTrimmingStartPosition(double milliseconds) { mTrimmingStartPosition = milliseconds; }
    const double& GetTrimmingEndPosition() const { return mTrimmingEndPosition; }
    void SetTrimmingEndPosition(double milliseconds) { mTrimmingEndPosition = milliseconds; }
    KfOoLanguageSetting* const& GetTargetLanguage() const { return mTargetLanguage; }
    void SetTargetLanguage(KfOoLanguageSetting* language) { mTargetLanguage = language; }

private:
    double mTrimmingStartPosition = 0.0;
    double mTrimmingEndPosition = 0.0;
    KfOoLanguageSetting* mTargetLanguage = nullptr;
};

// Fade-in and fade-out, times in milliseconds and strengths 0 to 2.
class KfOoCueSynthWaveformFade : public KfOoCueSynthWaveformParameterBase {
    QIV_SELKA_OBJECT(KfOoCueSynthWaveformFade, "Qivx.QivKestoForge.KfCore.KfOoCueSynthWaveformFade")
public:
    const double& GetFadeInTime() const { return mFadeInTime; }
    void SetFadeInTime(double milliseconds) { mFadeInTime = milliseconds; }
    const CurveType& GetFadeInCurveType() const { return mFadeInCurveType; }
    void SetFadeInCurveType(CurveType type) { mFadeInCurveType = type; }
    const double& GetFadeInCurveStrength() const { return mFadeInCurveStrength; }
    void SetFadeInCurveStrength(double strength) { mFadeInCurveStrength = strength; }
    const double& GetFadeOutTime() const { return mFadeOutTime; }
    void SetFadeOutTime(double milliseconds) { mFadeOutTime = milliseconds; }
    const CurveType& GetFadeOutCurveType() const { return mFadeOutCurveType; }
    void SetFadeOutCurveType(CurveType type) { mFadeOutCurveType = type; }
    const double& GetFadeOutCurveStrength() const { return mFadeOutCurveStrength; }
    void SetFadeOutCurveStrength(double strength) { mFadeOutCurveStrength = strength; }

private:
    double mFadeInTime = 0.0;
    CurveType mFadeInCurveType = CurveType::RapidStartSlowEnd;
    double mFadeInCurveStrength = 1.0;
    double mFadeOutTime = 0.0;
    CurveType mFadeOutCurveType = CurveType::SlowStartRapidEnd;
    double mFadeOutCurveStrength = 1.0;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
