#pragma once

#include <string>
#include <vector>

#include "model/KfOoBase.h"
#include "model/KfOoCueSynth.h"

// Tracks, instrument-plug-in tracks, MIDI tracks and events, sub-synths and sound generators.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoMaterialSoundGenerator;
class KfOoOutputPort;

using FloatFieldValues = std::vector<Selka::Selka2FieldValue<float>>;

// The check of a cue-synth object whose band-pass bounds may not cross (equal
// bounds are accepted); the cue synth's answer for every other field.
int CheckFieldValueWithBandPass(const KfOoCueSynth& object, const std::string& fieldName,
                                const Selka::Selka2Variant& value);
// The playback and envelope defaults that regions start with.
void ApplyRegionDefaults(KfOoCueSynth& region);

// The ordinary track of a cue.
class KfOoCueSynthTrack : public KfOoCueSynth {
    QIV_SELKA_OBJECT(KfOoCueSynthTrack, "Qivx.QivKestoForge.KfCore.KfOoCueSynthTrack")
public:
    KfOoCueSynthTrack();

    int CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const override;
    const bool& GetBiquadEnableFlag() const override { return mBiquadEnableFlag; }
    const bool& GetBandPassEnableFlag() const override { return mBandPassEnableFlag; }
    const SynthType& GetSynthType() const override { return mSynthType; }
    const bool& GetIsSelectorLabelEnabled() const override { return mIsSelectorLabelEnabled; }
    const bool& GetCanEditColor() const override { return mTrackCanEditColor; }

    KfOoOutputPort* const& GetOutputPort() const { return mOutputPort; }
    void SetOutputPort(KfOoOutputPort* port) { mOutputPort = port; }
    // Tempo used for track transitions.
    const double& GetTrackTransitionBpm() const { return mTrackTransitionBpm; }
    void SetTrackTransitionBpm(double bpm) { mTrackTransitionBpm = bpm; }

private:
    SynthType mSynthType = SynthType::Track;
    bool mBiquadEnableFlag = true;
    bool mBandPassEnableFlag = true;
    bool mIsSelectorLabelEnabled = true;
    KfOoOutputPort* mOutputPort = nullptr;
    double mTrackTransitionBpm = 0.0;
    bool mTrackCanEditColor = true;
};

// Plays an instrument plug-in; always left out of builds.
class KfOoCueSynthInstrumentPluginTrack : public KfOoCueSynthTrack {
    QIV_SELKA_OBJECT(KfOoCueSynthInstrumentPluginTrack, "Qivx.QivKestoForge.KfCore.KfOoCueSynthInstrumentPluginTrack")
public:
    // The kinds of instrument plug-in; 1 and 2 are not used.
    enum class InstrumentPluginType : int {
        Unknown = 0,
        VST3 = 3,
    };

    KfOoCueSynthInstrumentPluginTrack();

    const std::string& GetDisplayName() const override;
    const SynthType& GetSynthType() const override { return mSynthType; }
    // The track stays omitted whatever is asked.
    void SetOmit(bool omit) override;

    const std::string& GetEffectName() const { return mEffectName; }
    void SetEffectName(std::string name) { mEffectName = std::move(name); }
    const std::string& GetVendorName() const { return mVendorName; }
    void SetVendorName(std::string name) { mVendorName = std::move(name); }
    const std::string& GetPluginFileHash() const { return mPluginFileHash; }
    void SetPluginFileHash(std::string hash) { mPluginFileHash = std::move(hash); }
    const FloatFieldValues& GetConfigParameters() const { return mConfigParameters; }
    void SetConfigParameters(FloatFieldValues values) { mConfigParameters = std::move(values); }
    const FloatFieldValues& GetParameters() const { return mParameters; }
    void SetParameters(FloatFieldValues values) { mParameters = std::move(values); }
    const std::string& GetPresetName() const { return mPresetName; }
    void SetPresetName(std::string name) { mPresetName = std::move(name); }
    // The plug-in's selected program.
    const int& GetProgramIndex() const { return mProgramIndex; }
    void SetProgramIndex(int index) { mProgramIndex = index; }
    // Passed with the names and the hash to the plug-in registry on relinking.
    const int& GetPluginFormatCode() const { return mPluginFormatCode; }
    // 0 until relinking finds the plug-in.
    const int& GetBoundPluginId() const { return mBoundPluginId; }
    void SetBoundPluginId(int id) { mBoundPluginId = id; }

private:
    mutable std::string mDisplayNameCopy;
    std::string mEffectName;
    std::string mVendorName;
    std::string mPluginFileHash;
    FloatFieldValues mConfigParameters;
    FloatFieldValues mParameters;
    std::string mPresetName;
    int mProgramIndex = -1;
    int mPluginFormatCode = 3;
    int mBoundPluginId = 0;
    SynthType mSynthType = SynthType::InstrumentPluginTrack;
    // Kept and copied; no field names it.
    std::vector<int> mPluginValues;
};

// Plays one channel of the MIDI file linked to its cue.
class KfOoCueSynthMIDITrack : public KfOoCueSynthTrack {
    QIV_SELKA_OBJECT(KfOoCueSynthMIDITrack, "Qivx.QivKestoForge.KfCore.KfOoCueSynthMIDITrack")
public:
    const SynthType& GetSynthType() const override { return mSynthType; }
    const bool& GetCanEditColor() const override { return mMidiCanEditColor; }

    // Shown "Bank Index".
    const int& GetRefSoundProgramBankIndex() const { return mRefSoundProgramBankIndex; }
    void SetRefSoundProgramBankIndex(int index) { mRefSoundProgramBankIndex = index; }
    const int& GetMidiChannel() const { return mMidiChannel; }
    void SetMidiChannel(int channel) { mMidiChannel = channel; }
    const std::string& GetRefTrackName() const { return mRefTrackName; }
    void SetRefTrackName(std::string name) { mRefTrackName = std::move(name); }
    // The program number sent at the beginning of the events.
    const int& GetRefSoundProgramIndex() const { return mRefSoundProgramIndex; }
    void SetRefSoundProgramIndex(int index) { mRefSoundProgramIndex = index; }

private:
    int mRefSoundProgramBankIndex = 0;
    SynthType mSynthType = SynthType::MIDITrack;
    int mMidiChannel = -1;
    bool mMidiCanEditColor = true;
    std::string mRefTrackName;
    int mRefSoundProgramIndex = 0;
};

// An item of a MIDI track; the build reads the channel and the file from it.
class KfOoCueSynthMIDITrackEvent : public KfOoCueSynth {
    QIV_SELKA_OBJECT(KfOoCueSynthMIDITrackEvent, "Qivx.QivKestoForge.KfCore.KfOoCueSynthMIDITrackEvent")
public:
    // The channel of the MIDI track that holds the event.
    const int& GetMidiChannel() const { return mMidiChannel; }
    void SetMidiChannel(int channel) { mMidiChannel = channel; }
    // The path of the MIDI file that the enclosing cue links.
    const std::string& GetMidiFilePath() const { return mMidiFilePath; }
    void SetMidiFilePath(std::string path) { mMidiFilePath = std::move(path); }
    // Takes the path again from the nearest enclosing cue; empty when there
    // is none or it links no MIDI file.
    const std::string& RefreshMidiFilePath();

private:
    int mMidiChannel = 0;
    std::string mMidiFilePath;
};

// A sub-sequence inside a cue, with a time base of its own.
class KfOoCueSynthSubSynth : public KfOoCueSynth, public IKfOoTimebaseParam {
    QIV_SELKA_OBJECT(KfOoCueSynthSubSynth, "Qivx.QivKestoForge.KfCore.KfOoCueSynthSubSynth")
public:
    KfOoCueSynthSubSynth();
    static const char* GetDefaultName() { return "SubSequence"; }

    // The preview cue name follows the id.
    void SetOoUniqId(qiv_uuid id) override;
    // A selector cannot drive a sub-sequence.
    int CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const override;
    const float& GetBiquadFreq() const override { return mBiquadFreq; }
    const std::string& GetPreviewCueName() const override { return mPreviewCueName; }

    // The text of the unique id; empty when it cannot be converted.
    void RefreshPreviewCueName();

private:
    std::string mPreviewCueName;
    float mBiquadFreq = 0.0f;
};

// A region that plays a sound-generator material.
class KfOoCueSynthSoundGenerator : public KfOoCueSynth {
    QIV_SELKA_OBJECT(KfOoCueSynthSoundGenerator, "Qivx.QivKestoForge.KfCore.KfOoCueSynthSoundGenerator")
public:
    enum class DrationType : int {
        Infinity = 0,
        DesignatedDuration = 1,
    };

    KfOoCueSynthSoundGenerator();

    int CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const override;
    const bool& GetEgEnableFlag() const override { return mEgEnableFlag; }
    const SynthType& GetSynthType() const override { return mSynthType; }

    KfOoMaterialSoundGenerator* const& GetLinkMaterial() const { return mLinkMaterial; }
    void SetLinkMaterial(KfOoMaterialSoundGenerator* material) { mLinkMaterial = material; }
    const DrationType& GetDurationType() const { return mDurationType; }
    void SetDurationType(DrationType type) { mDurationType = type; }
    // Applies with "DesignatedDuration".
    const double& GetDuration() const { return mDuration; }
    void SetDuration(double duration) { mDuration = duration; }

private:
    SynthType mSynthType = SynthType::SoundGenerator;
    KfOoMaterialSoundGenerator* mLinkMaterial = nullptr;
    DrationType mDurationType = DrationType::DesignatedDuration;
    double mDuration = 100.0;
    bool mEgEnableFlag = true;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
