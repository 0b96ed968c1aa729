#include "build/convert/KfMakeKcbCue.h"

#include <limits>
#include <string>

#include "build/convert/KfMakeKcbBeatSync.h"
#include "build/convert/KfMakeKcbCommand.h"
#include "build/convert/KfMakeKcbStages.h"
#include "build/convert/KfMakeKcbTreeWalk.h"
#include "build/convert/KfMakeKcbWaveform.h"
#include "build/tom/KfTomPlayables.h"
#include "model/KfFadeTrimQueries.h"
#include "model/KfObjectQueryUtility.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "model/KfOoWaveformRegion.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

using namespace KfTomObjects;
using KfCore::KfOoCueSynth;
using SynthType = KfCore::KfOoCueSynth::SynthType;
namespace BuildMessage = KfLocalize::KfLocalizeBuilds::BuildMessage;

namespace {

// Whether the tracks above the region let it play in the language built.
bool TracksAllowLanguage(const KfCore::KfOoCueSynthWaveform* region, const KfCore::KfOoLanguageSetting* language)
{
    if (language == nullptr) {
        return true;
    }
    for (auto* track = TreeWalk::AncestorOf<KfCore::KfOoCueSynthTrack>(region); track != nullptr;
         track = TreeWalk::AncestorOf<KfCore::KfOoCueSynthTrack>(track)) {
        const std::string& names = track->GetLanguageName();
        if (!names.empty() && names.find(language->GetName()) == std::string::npos) {
            return false;
        }
    }
    return true;
}

} // namespace

bool HasVoiceParameterSettings(const KfOoCueSynth* object)
{
    if (object == nullptr) {
        return false;
    }
    return object->GetVoiceLimitGroup() != nullptr || object->GetVolumeEnableFlag() ||
           object->GetVoicePriorityEnableFlag() || object->GetPitchEnableFlag() || object->GetBiquadEnableFlag() ||
           object->GetEgEnableFlag() || object->GetPanEnableFlag() || object->GetBusSendEnableFlag() ||
           object->GetBandPassEnableFlag() || !TreeWalk::ChildrenOf<KfCore::KfOoParamPallet>(object).empty();
}

std::int32_t CountRelatedWaveforms(const KfMakeKcbItemBase& item, const KfCore::KfOoCueSynthCue* cue)
{
    struct Entry {
        const KfCore::KfOoCueSynthWaveform* region;
        std::string path;
    };
    std::vector<Entry> entries;
    for (KfCore::KfOoCueSynthWaveform* region : TreeWalk::DescendantsOf<KfCore::KfOoCueSynthWaveform>(cue)) {
        if (region->GetLinkWaveform() == nullptr || KfCore::IsOmittedInHierarchy(region) ||
            !TracksAllowLanguage(region, item.GetLanguageSetting())) {
            continue;
        }
        const KfCore::KfOoWaveform* waveform = item.ResolveWaveform(region->GetLinkWaveform());
        if (waveform == nullptr) {
            continue;
        }
        const std::string& path = waveform->GetSrcFilePath();
        bool known = false;
        for (const Entry& entry : entries) {
            if (entry.path == path &&
                KfCore::IsSameFade(KfCore::GetWaveformFade(entry.region), KfCore::GetWaveformFade(region)) &&
                KfCore::IsSameTrimmer(KfCore::GetWaveformTrimmer(entry.region), KfCore::GetWaveformTrimmer(region))) {
                known = true;
                break;
            }
        }
        if (!known) {
            entries.push_back({region, path});
        }
    }
    return static_cast<std::int32_t>(entries.size());
}

bool KfMakeKcbTomCue::ConvertCues(std::vector<KfCore::KfOoCueSynthCue*> cues)
{
    GetProperties()->Succeeded = true;
    for (const KfCore::KfOoCueSynthCue* cue : cues) {
        if (cue->GetOmit()) {
            continue;
        }
        // Past the highest cue id lies the id of the conversion's own cues,
        // whose rows a game's binary leaves out, and then ids that read as
        // negative. (An embedded linked cue takes a new id: not checked.)
        if (cue->GetCueID() >= static_cast<unsigned int>(KfTomCue::kInternalCueId)) {
            FailWithText("ERR#The cue \"" + const_cast<KfCore::KfOoCueSynthCue*>(cue)->GetPath() +
                         "\" has the cue id " + std::to_string(cue->GetCueID()) + "; cue ids go from 0 to " +
                         std::to_string(KfTomCue::kInternalCueId - 1) + ".");
            return false;
        }
        KfTomCue* tomCue = ConvertCue(cue);
        if (!Succeeded()) {
            return false;
        }
        // Appended in place: a copy of the sheet's list per cue is quadratic.
        KfTomCue::List& list = GetCueSheet()->GetCues();
        list.push_back(tomCue);
        const std::size_t converted = list.size();
        ReportDebug("Debug# \x81\x79TomGen - MakeTomCue\x81\x7A : [" + std::to_string(converted) + "/" +
                    std::to_string(cues.size()) + "]");
    }
    const auto& extra = GetProperties()->ExtraCues;
    GetCueSheet()->GetCues().insert(GetCueSheet()->GetCues().end(), extra.begin(), extra.end());
    return true;
}

KfTomCue* KfMakeKcbTomCue::ConvertCue(const KfCore::KfOoCueSynthCue* cue, const std::optional<std::string>& name)
{
    const std::string& cueName = name ? *name : cue->GetName();
    auto& byName = GetHashTables()->CueByName;
    if (byName.count(cueName) != 0) {
        Fail(BuildMessage::CueNameDuplicated, {const_cast<KfCore::KfOoCueSynthCue*>(cue)->GetPath()});
    }
    auto* tomCue = NewBuildObject<KfTomCue>();
    if (tomCue == nullptr) {
        return nullptr;
    }
    tomCue->SetCueId(static_cast<std::int32_t>(cue->GetCueID()));
    tomCue->SetGuid(cue->GetOoUniqId());
    tomCue->SetGuid2(cue->GetOoUniqId());
    tomCue->SetUserData(cue->GetUserData());
    tomCue->SetNumRelatedWaveforms(CountRelatedWaveforms(*this, cue));
    tomCue->SetHeaderVisibility(TreeWalk::IsExactly<KfCore::KfOoCueFolderPrivate>(cue->GetParent()) ? 0 : 1);

    ConvertPropertys& state = *GetProperties();
    state.ControlMapAccumulator.assign(kControlMapSize, 0);
    state.WorkSizeSum = 0;
    state.SynthCreated = true;
    auto* object = const_cast<KfCore::KfOoCueSynthCue*>(cue);
    tomCue->SetTarget(KfMakeKcbTomCueSynth(*this).ConvertSequence(object, nullptr, {}));
    if (!state.SynthCreated && ContainsGuid(tomCue->GetTarget(), tomCue->GetGuid2())) {
        Fail(BuildMessage::CueCyclicStructure, {object->GetPath()});
        return nullptr;
    }
    tomCue->SetWorksize(state.WorkSizeSum);
    tomCue->SetTavenControlMap(state.ControlMapAccumulator);
    if (cue->GetSynthType() == SynthType::MIDI && cue->GetLinkMidi() != nullptr) {
        tomCue->SetMidiFilePath(cue->GetLinkMidi()->GetMidiPath());
    }

    auto* entry = NewBuildObject<KfTomCueName>();
    if (entry != nullptr) {
        entry->SetCueName(cueName);
        entry->SetCue(tomCue);
        GetCueSheet()->GetCueNames().push_back(entry);
    }
    byName[cueName] = tomCue;
    return tomCue;
}

KfTomObjectBase* KfMakeKcbTomCue::ConvertSubSynth(KfCore::KfOoCueSynthSubSynth* subSynth, KfOoCueSynth* enclosing,
                                                  const TavenList& inheritedTavens)
{
    auto* tomCue = NewBuildObject<KfTomCue>();
    if (tomCue == nullptr) {
        return nullptr;
    }
    const std::string& idText = subSynth->GetPreviewCueName();
    tomCue->SetCueId(KfTomCue::kInternalCueId);
    tomCue->SetGuid(subSynth->GetOoUniqId());
    tomCue->SetGuid2(subSynth->GetOoUniqId());
    tomCue->SetHeaderVisibility(0);
    tomCue->SetInternalName(idText);
    tomCue->SetTarget(KfMakeKcbTomCueSynth(*this).ConvertSequence(subSynth, enclosing, inheritedTavens));
    if (!GetProperties()->SynthCreated && ContainsGuid(tomCue->GetTarget(), tomCue->GetGuid2())) {
        Fail(BuildMessage::CueCyclicStructure, {subSynth->GetPath()});
        return nullptr;
    }
    tomCue->SetWorksize(GetProperties()->WorkSizeSum);
    tomCue->SetTavenControlMap(ByteVector(kControlMapSize, 0));

    auto* name = NewBuildObject<KfTomCueName>();
    if (name != nullptr) {
        name->SetCueName(idText);
        name->SetCue(tomCue);
        name->SetInternal(1);
        GetCueSheet()->GetCueNames().push_back(name);
    }
    GetCueSheet()->GetCues().push_back(tomCue);
    return tomCue->GetTarget();
}

KfTomObjectBase* KfMakeKcbTomCueSynth::Convert(KfOoCueSynth* object, KfOoCueSynth* enclosing,
                                               TavenList inheritedTavens)
{
    if (object == nullptr) {
        return nullptr;
    }
    const KfMakeKcbStages& stages = KfMakeKcbStages::Installed();
    const bool settings = HasVoiceParameterSettings(enclosing) || HasVoiceParameterSettings(object);
    switch (object->GetSynthType()) {
    case SynthType::Waveform:
        if (settings || !inheritedTavens.empty()) {
            return stages.ConvertSynth ? stages.ConvertSynth(*this, object, enclosing, {}, inheritedTavens) : nullptr;
        }
        return KfMakeKcbWaveform(*this).ConvertRegion(dynamic_cast<KfCore::KfOoCueSynthWaveform*>(object));
    case SynthType::SynthLink: {
        if (settings) {
            return ConvertLinkTarget(object, enclosing, inheritedTavens);
        }
        auto* link = dynamic_cast<KfCore::KfOoCueSynthLink*>(object);
        KfOoCueSynth* target = link != nullptr ? link->GetLinkCueSynth() : nullptr;
        return target != nullptr ? ConvertLinkTarget(target, enclosing, inheritedTavens) : nullptr;
    }
    case SynthType::ExternalSynthLink:
        if (settings) {
            return stages.ConvertSynth ? stages.ConvertSynth(*this, object, enclosing, {}, inheritedTavens) : nullptr;
        }
        return stages.ConvertExternalLink ? stages.ConvertExternalLink(*this, object) : nullptr;
    default:
        if (TreeWalk::IsExactly<KfCore::KfOoCueSynthSubSynth>(object)) {
            return KfMakeKcbTomCue(*this).ConvertSubSynth(static_cast<KfCore::KfOoCueSynthSubSynth*>(object),
                                                          enclosing, inheritedTavens);
        }
        return nullptr;
    }
}

KfTomObjectBase* KfMakeKcbTomCueSynth::ConvertLinkTarget(KfOoCueSynth* target, KfOoCueSynth* enclosing,
                                                         const TavenList& inheritedTavens)
{
    const SynthType type = target->GetSynthType();
    const bool asSynth = type == SynthType::Waveform || type == SynthType::SynthLink ||
                         type == SynthType::ExternalSynthLink ||
                         TreeWalk::IsExactly<KfCore::KfOoCueSynthSubSynth>(target);
    KfTomCommand::List commands;
    if (TreeWalk::IsExactly<KfCore::KfOoCueSynthCue>(target)) {
        auto* cue = static_cast<KfCore::KfOoCueSynthCue*>(target);
        commands = KfMakeTomCommand(*this).ConvertTomCueCommand(cue);
        KfMakeKcbBeatSyncInfo(*this).Convert(cue);
    }
    const KfMakeKcbStages& stages = KfMakeKcbStages::Installed();
    const auto& conversion = asSynth ? stages.ConvertSynth : stages.ConvertSequence;
    return conversion ? conversion(*this, target, enclosing, std::move(commands), inheritedTavens) : nullptr;
}

KfTomObjectBase* KfMakeKcbTomCueSynth::ConvertSequence(KfOoCueSynth* object, KfOoCueSynth* enclosing,
                                                       TavenList inheritedTavens)
{
    KfTomCommand::List commands = KfMakeTomCommand(*this).ConvertTomCueCommand(object);
    const KfMakeKcbStages& stages = KfMakeKcbStages::Installed();
    KfTomObjectBase* result =
        stages.ConvertSequence ? stages.ConvertSequence(*this, object, enclosing, std::move(commands),
                                                        std::move(inheritedTavens))
                               : nullptr;
    if (result != nullptr && object->GetPlaybackMode() == KfOoCueSynth::PlaybackMode::PlayList) {
        result->SetLength(-1);
    }
    return result;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
