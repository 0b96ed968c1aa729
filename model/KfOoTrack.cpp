#include "model/KfOoTrack.h"

#include <typeinfo>

#include "framework/objects/Selka2Tree.h"
#include "model/KfCachedValue.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoTaven.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

int CheckFieldValueWithBandPass(const KfOoCueSynth& object, const std::string& fieldName,
                                const Selka::Selka2Variant& value)
{
    const bool isHigh = fieldName == "BandPassHi";
    if (!isHigh && fieldName != "BandPassLow")
        return object.KfOoCueSynth::CheckFieldValue(fieldName, value);
    // The bounds are float fields; a value of any other kind is no bound.
    const float* bound = ReadProposedValue<float>(value);
    if (!bound)
        return FieldCheckInvalidValue;
    const bool crosses = isHigh ? object.GetBandPassLow() > *bound : *bound > object.GetBandPassHi();
    return crosses ? FieldCheckInvalidValue : FieldCheckAccepted;
}

KfOoCueSynthTrack::KfOoCueSynthTrack()
{
    SetVolume(1.0f);
    SetPlaybackProbability(100.0f);
    SetCenterVolume(0.0f);
    SetLFEVolume(0.0f);
    SetBusSendExUseFlag0(false);
    SetSwitchRange(0.5f);
    SetTrackMonoFlag(false);
    mObjectColor = QivColor(200, 40, 120, 200);
}

int KfOoCueSynthTrack::CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const
{
    return CheckFieldValueWithBandPass(*this, fieldName, value);
}

KfOoCueSynthInstrumentPluginTrack::KfOoCueSynthInstrumentPluginTrack()
{
    IKfOoOmitable::SetOmit(true);
}

const std::string& KfOoCueSynthInstrumentPluginTrack::GetDisplayName() const
{
    return StoreCachedValue(mDisplayNameCopy, GetName());
}

void KfOoCueSynthInstrumentPluginTrack::SetOmit(bool)
{
    IKfOoOmitable::SetOmit(true);
}

const std::string& KfOoCueSynthMIDITrackEvent::RefreshMidiFilePath()
{
    mMidiFilePath.clear();
    auto* cue = Selka::FindAncestorOf<KfOoCueSynthCue>(this, false, false);
    if (cue && cue->GetLinkMidi())
        mMidiFilePath = cue->GetLinkMidi()->GetMidiPath();
    return mMidiFilePath;
}

KfOoCueSynthSubSynth::KfOoCueSynthSubSynth()
{
    mObjectColor = QivColor(255, 80, 128, 240);
    SetVolume(1.0f);
    SetPlaybackProbability(100.0f);
    SetBusSendExUseFlag0(true);
    SetTimebase(TimeBaseType::TimeMS);
    SetBpm(120.0);
    SetBeatNumerator(4);
    SetBeatDenominator(4);
    RefreshPreviewCueName();
}

void KfOoCueSynthSubSynth::SetOoUniqId(qiv_uuid id)
{
    KfOoCueSynth::SetOoUniqId(id);
    RefreshPreviewCueName();
}

int KfOoCueSynthSubSynth::CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const
{
    if (fieldName == "SwitchVariable") {
        Selka::Selka2Object* const* proposed = ReadProposedValue<Selka::Selka2Object*>(value);
        if (proposed && *proposed && typeid(**proposed) == typeid(KfOoSelector))
            return FieldCheckNotSettable;
    }
    return KfOoCueSynth::CheckFieldValue(fieldName, value);
}

void KfOoCueSynthSubSynth::RefreshPreviewCueName()
{
    // The conversion leaves the text alone when it fails, so start empty.
    std::string text;
    qiv_uuid::ToString(GetOoUniqId(), text);
    mPreviewCueName = std::move(text);
}

void ApplyRegionDefaults(KfOoCueSynth& region)
{
    region.SetVolume(1.0f);
    region.SetPlaybackProbability(100.0f);
    region.SetPanType(KfOoVoiceParam::PanType::Pan3D);
    region.SetEgAttackTimeMs(0.0f);
    region.SetEgHoldTimeMs(0.0f);
    region.SetEgDecayTimeMs(0.0f);
    region.SetEgSustainLevel(1.0f);
    region.SetEgReleaseTimeMs(0.0f);
    region.SetEgAttackCurveType(CurveType::Linear);
    region.SetEgAttackCurveStrength(1.0f);
    region.SetEgDecayCurveType(CurveType::Linear);
    region.SetEgDecayCurveStrength(1.0f);
    region.SetEgReleaseCurveType(CurveType::Linear);
    region.SetEgReleaseCurveStrength(1.0f);
}

KfOoCueSynthSoundGenerator::KfOoCueSynthSoundGenerator()
{
    ApplyRegionDefaults(*this);
}

int KfOoCueSynthSoundGenerator::CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const
{
    return CheckFieldValueWithBandPass(*this, fieldName, value);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
