#pragma once

#include <string>

#include "model/KfOoBase.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoVoiceParam.h"

// Instruments: sound-program banks, sound programs, key groups, note events, oscillators and their
// folders.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoWaveform;

// A bank of sound programs, stored in a file of its own.
class KfOoSoundProgramBank : public KfOoCategoryHolder, public IKfOoFileInfo {
    QIV_SELKA_OBJECT(KfOoSoundProgramBank, "Qivx.QivKestoForge.KfCore.KfOoSoundProgramBank")
public:
    KfOoSoundProgramBank();

    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }

    // -1 for none.
    const int& GetBankIndex() const { return mBankIndex; }
    void SetBankIndex(int index) { mBankIndex = index; }
    // Read-only: the 7-bit halves of the bank number as MIDI sends them.
    const int& GetBankIndexMSB() const;
    const int& GetBankIndexLSB() const;
    const float& GetVolume() const { return mVolume; }
    void SetVolume(float volume) { mVolume = volume; }

private:
    int mBankIndex = -1;
    // Apart, so that reading both halves at once writes neither.
    mutable int mBankIndexMSB = 0;
    mutable int mBankIndexLSB = 0;
    float mVolume = 1.0f;
};

class KfOoSoundProgram : public KfOoCategoryHolder, public IKfOoOmitable, public IKfOoColor {
    QIV_SELKA_OBJECT(KfOoSoundProgram, "Qivx.QivKestoForge.KfCore.KfOoSoundProgram")
public:
    KfOoSoundProgram();

    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }

    // -1 for none.
    const int& GetProgramIndex() const { return mProgramIndex; }
    void SetProgramIndex(int index) { mProgramIndex = index; }
    const float& GetVolume() const { return mVolume; }
    void SetVolume(float volume) { mVolume = volume; }

private:
    int mProgramIndex = -1;
    float mVolume = 1.0f;
};

// Maps a note range onto a waveform with its own amplitude envelope.
class KfOoSoundProgramKeyGroup : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoSoundProgramKeyGroup, "Qivx.QivKestoForge.KfCore.KfOoSoundProgramKeyGroup")
public:
    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanCopy() const override { return true; }

    const int& GetGroupNumber() const { return mGroupNumber; }
    void SetGroupNumber(int number) { mGroupNumber = number; }
    const int& GetMinNoteNumber() const { return mMinNoteNumber; }
    void SetMinNoteNumber(int note) { mMinNoteNumber = note; }
    const int& GetMaxNoteNumber() const { return mMaxNoteNumber; }
    void SetMaxNoteNumber(int note) { mMaxNoteNumber = note; }
    // The note at which the waveform plays at its own pitch.
    const int& GetCentralNoteNumber() const { return mCentralNoteNumber; }
    void SetCentralNoteNumber(int note) { mCentralNoteNumber = note; }
    // Field "RefWaveforms".
    KfOoWaveform* const& GetRefWaveform() const { return mRefWaveform; }
    void SetRefWaveform(KfOoWaveform* waveform) { mRefWaveform = waveform; }
    // Read-only.
    const bool& GetEgEnableFlag() const { return mEgEnableFlag; }
    const float& GetEgAttackTimeMs() const { return mEgAttackTimeMs; }
    void SetEgAttackTimeMs(float milliseconds) { mEgAttackTimeMs = milliseconds; }
    const float& GetEgHoldTimeMs() const { return mEgHoldTimeMs; }
    void SetEgHoldTimeMs(float milliseconds) { mEgHoldTimeMs = milliseconds; }
    const float& GetEgDecayTimeMs() const { return mEgDecayTimeMs; }
    void SetEgDecayTimeMs(float milliseconds) { mEgDecayTimeMs = milliseconds; }
    const float& GetEgSustainLevel() const { return mEgSustainLevel; }
    void SetEgSustainLevel(float level) { mEgSustainLevel = level; }
    const float& GetEgReleaseTimeMs() const { return mEgReleaseTimeMs; }
    void SetEgReleaseTimeMs(float milliseconds) { mEgReleaseTimeMs = milliseconds; }
    const CurveType& GetEgAttackCurveType() const { return mEgAttackCurveType; }
    void SetEgAttackCurveType(CurveType type) { mEgAttackCurveType = type; }
    const float& GetEgAttackCurveStrength() const { return mEgAttackCurveStrength; }
    void SetEgAttackCurveStrength(float strength) { mEgAttackCurveStrength = strength; }
    const CurveType& GetEgDecayCurveType() const { return mEgDecayCurveType; }
    void SetEgDecayCurveType(CurveType type) { mEgDecayCurveType = type; }
    const float& GetEgDecayCurveStrength() const { return mEgDecayCurveStrength; }
    void SetEgDecayCurveStrength(float strength) { mEgDecayCurveStrength = strength; }
    const CurveType& GetEgReleaseCurveType() const { return mEgReleaseCurveType; }
    void SetEgReleaseCurveType(CurveType type) { mEgReleaseCurveType = type; }
    const float& GetEgReleaseCurveStrength() const { return mEgReleaseCurveStrength; }
    void SetEgReleaseCurveStrength(float strength) { mEgReleaseCurveStrength = strength; }
    const float& GetVolume() const { return mVolume; }
    void SetVolume(float volume) { mVolume = volume; }
    // Read-only (field "ReferenceWaveformName"): the waveform's current name,
    // empty without one.
    const std::string& GetRefWaveformName() const;

private:
    int mGroupNumber = -1;
    int mMinNoteNumber = -1;
    int mMaxNoteNumber = -1;
    int mCentralNoteNumber = -1;
    KfOoWaveform* mRefWaveform = nullptr;
    bool mEgEnableFlag = true;
    float mEgAttackTimeMs = 0.0f;
    float mEgHoldTimeMs = 0.0f;
    float mEgDecayTimeMs = 0.0f;
    float mEgSustainLevel = 1.0f;
    float mEgReleaseTimeMs = 200.0f;
    CurveType mEgAttackCurveType = CurveType::Linear;
    float mEgAttackCurveStrength = 1.0f;
    CurveType mEgDecayCurveType = CurveType::Linear;
    float mEgDecayCurveStrength = 1.0f;
    CurveType mEgReleaseCurveType = CurveType::Linear;
    float mEgReleaseCurveStrength = 1.0f;
    float mVolume = 1.0f;
    mutable std::string mRefWaveformName;
};

// One note on a timeline, in milliseconds.
class KfOoInstrumentNoteEvent : public KfOoBase, public IKfOoOmitable {
    QIV_SELKA_OBJECT(KfOoInstrumentNoteEvent, "Qivx.QivKestoForge.KfCore.KfOoInstrumentNoteEvent")
public:
    bool CanDelete() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }

    // The note's start.
    virtual const double& GetDelayTimeMS() const { return mDelayTimeMS; }
    virtual void SetDelayTimeMS(double milliseconds) { mDelayTimeMS = milliseconds; }
    // Read-only: end minus start.
    virtual const double& GetNoteLength() const;
    // The note's end.
    virtual const double& GetNoteOffTimeMs() const { return mNoteOffTimeMs; }

    void SetNoteOffTimeMs(double milliseconds) { mNoteOffTimeMs = milliseconds; }
    const int& GetNoteNo() const { return mNoteNo; }
    void SetNoteNo(int note) { mNoteNo = note; }
    const int& GetNoteChannel() const { return mNoteChannel; }
    void SetNoteChannel(int channel) { mNoteChannel = channel; }
    const int& GetNoteVelocity() const { return mNoteVelocity; }
    void SetNoteVelocity(int velocity) { mNoteVelocity = velocity; }
    // No note-off is sent; the note sounds until the cue stops.
    const bool& GetWithoutNoteOff() const { return mWithoutNoteOff; }
    void SetWithoutNoteOff(bool without) { mWithoutNoteOff = without; }

private:
    double mDelayTimeMS = 0.0;
    mutable double mNoteLength = 0.0;
    double mNoteOffTimeMs = 0.0;
    int mNoteNo = 64;
    int mNoteChannel = 1;
    int mNoteVelocity = 127;
    bool mWithoutNoteOff = false;
};

// A simple signal source.
class KfOoOscillator : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoOscillator, "Qivx.QivKestoForge.KfCore.KfOoOscillator")
public:
    const bool& GetEnabled() const { return mEnabled; }
    void SetEnabled(bool enabled) { mEnabled = enabled; }
    const OscillatorWaveType& GetWave() const { return mWave; }
    void SetWave(OscillatorWaveType wave) { mWave = wave; }
    // Hz.
    const float& GetFrequency() const { return mFrequency; }
    void SetFrequency(float hertz) { mFrequency = hertz; }

private:
    bool mEnabled = true;
    OscillatorWaveType mWave = OscillatorWaveType::Sine;
    float mFrequency = 440.0f;
};

class KfOoSoundProgramBankFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoSoundProgramBankFolder, "Qivx.QivKestoForge.KfCore.KfOoSoundProgramBankFolder")
public:
    bool CanDelete() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }
};

class KfOoSoundProgramFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoSoundProgramFolder, "Qivx.QivKestoForge.KfCore.KfOoSoundProgramFolder")
public:
    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }
};

class KfOoSoundInstrumentFolder : public KfOoBaseFolder, public IKfOoFileInfo {
    QIV_SELKA_OBJECT(KfOoSoundInstrumentFolder, "Qivx.QivKestoForge.KfCore.KfOoSoundInstrumentFolder")
    QIV_KF_OWN_DISPLAY_NAME()
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
