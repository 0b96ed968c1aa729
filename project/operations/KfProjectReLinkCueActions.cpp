// Relink of the MIDI files of cues, parameter-triggered and stop actions and
// voice-limit groups.

#include <algorithm>
#include <map>
#include <unordered_set>

#include "framework/objects/Selka2Text.h"
#include "framework/objects/Selka2Tree.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReLink.h"
#include "project/operations/KfReLinkResolvers.h"
#include "project/operations/KfReLinkSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using namespace ReLink;

namespace {

// The T objects below the synths, each once: an action below a sub-synth
// lies below its cue as well.
template <class T>
bool NoneInWorkUnitOf(const std::vector<KfOoCueSynth*>& synths)
{
    const KfOoWorkUnit* unit = nullptr;
    for (const KfOoCueSynth* synth : synths) {
        if (!synth)
            continue;
        if (!unit)
            unit = FindParentObject<KfOoWorkUnit>(synth, false, false);
        if (!unit || !Selka::IsDescendantOf(synth, unit))
            return false;
    }
    return unit && FindBelow<T>(unit, true).empty();
}

template <class T>
std::vector<T*> CollectBelowSynths(const std::vector<KfOoCueSynth*>& synths)
{
    std::vector<T*> found;
    // Most work units hold no T at all, which one look over the unit tells.
    if (NoneInWorkUnitOf<T>(synths))
        return found;
    std::unordered_set<const T*> seen;
    for (KfOoCueSynth* synth : synths)
        for (T* object : FindBelow<T>(synth, true))
            if (seen.insert(object).second)
                found.push_back(object);
    return found;
}

} // namespace

bool KfProjectReLink::ReLinkLinkMidi()
{
    if (!MayHold({"LinkMIDI"}))
        return true;
    bool result = true;
    for (KfOoCueSynth* synth : cueSynths) {
        auto* cue = dynamic_cast<KfOoCueSynthCue*>(synth);
        KfOoMIDI* reference = cue ? cue->GetLinkMidi() : nullptr;
        if (!IsPlaceholder(reference))
            continue;
        auto* midi = ResolveFromRoot<KfOoMIDI>(
            *this, FollowsMovedMaterials() ? FollowMovedMaterials(reference->GetName()) : reference->GetName());
        if (!midi) {
            AddLog(KfLogError, TrQuoted("[ReLink] Not found MIDI ", StoredPathTail(reference)));
            result = false;
            continue;
        }
        StoreAndFree(reference, midi, [cue](KfOoMIDI* found) { cue->SetLinkMidi(found); });
        if (midiEventsLater_)
            midiEventsLater_->emplace_back(cue, midi);
        else
            GiveMidiToEvents(cue, midi);
    }
    return result;
}

void KfProjectReLink::GiveMidiToEvents(KfOoCueSynthCue* cue, const KfOoMIDI* midi)
{
    // Only the events right below a track take its channel and the file.
    for (Selka2Object* child = cue->GetFirstChild(); child; child = child->GetNextSibling()) {
        auto* track = dynamic_cast<KfOoCueSynthMIDITrack*>(child);
        for (auto* event : FindChildObjects<KfOoCueSynthMIDITrackEvent>(track, false, false)) {
            event->SetMidiChannel(track->GetMidiChannel());
            event->SetMidiFilePath(midi->GetMidiPath());
        }
    }
}

bool KfProjectReLink::ReLinkParameterAction()
{
    if (!MayHold({"ParameterActionTarget", "ObserveObject"}))
        return true;
    auto first = std::find_if(cueSynths.begin(), cueSynths.end(), [](KfOoCueSynth* synth) { return synth; });
    if (first == cueSynths.end())
        return true;
    auto* cueSheets = FindParentObject<KfOoCueSheetFolder>(*first, false, false);
    std::string marker;
    if (cueSheets && cueSheets->GetParent())
        marker = "/" + cueSheets->GetParent()->GetName() + "/" + cueSheets->GetName() + "/";
    Selka2Object* root = GetRootObject();
    bool result = true;
    auto resolve = [&](KfOoBase* reference, const char* head, auto&& store) {
        if (!IsPlaceholder(reference))
            return;
        std::string rest = reference->GetName();
        Selka::RemovePrefix(&rest, "/", false);
        if (auto* found = dynamic_cast<KfOoBase*>(FindParameterActionTarget(marker, cueSheets, root, rest))) {
            StoreAndFree(reference, found, store);
            return;
        }
        AddLog(KfLogError, TrQuoted(head, rest));
        result = false;
    };
    for (auto* action : CollectBelowSynths<KfOoParameterAction>(cueSynths))
        resolve(action->GetParameterActionTarget(), "[ReLink] Not find object to work with Parameter-triggered Action ",
                [action](KfOoBase* target) { action->SetParameterActionTarget(target); });
    for (auto* condition : CollectBelowSynths<KfOoParameterActionCondition>(cueSynths))
        resolve(condition->GetObserveObject(),
                "[ReLink] The object observed by Parameter-triggered Action Condition is not found. ",
                [condition](KfOoBase* target) { condition->SetObserveObject(target); });
    return result;
}

bool KfProjectReLink::ReLinkStopAction()
{
    if (!MayHold({"StopActionTarget"}))
        return true;
    const std::string cueSheetFolder = KfOoCueSheetFolder::GetDefaultName();
    const std::string marker = "/" + cueSheetFolder + "/";
    bool result = true;
    for (KfOoStopAction* action : CollectBelowSynths<KfOoStopAction>(cueSynths)) {
        KfOoBase* reference = action->GetStopActionTarget();
        if (!IsPlaceholder(reference))
            continue;
        // A target in another work unit waits for the relink between work
        // units; so does one of an action outside every work unit.
        auto* workUnit = FindParentObject<KfOoWorkUnit>(action, false, false);
        if (!workUnit)
            continue;
        const std::string owner = GetWorkUnitNameBeforeCueSheetFolder(reference->GetName());
        // No relink would ever find such a target: it is named, and kept.
        if (owner.empty()) {
            AddLog(KfLogWarning, FillArguments(Tr("[ReLink] The target %1 of the stop action %2 lies outside every "
                                                  "work unit; it is kept as it is stored."),
                                               {Quoted(reference->GetName()), Quoted(action->GetPath())}));
            continue;
        }
        if (workUnit->GetName() != owner)
            continue;
        const std::string joined = Selka::JoinPath(cueSheetFolder, RemoveThroughFirst(reference->GetName(), marker));
        if (auto* found = dynamic_cast<KfOoBase*>(FindByPath(workUnit, joined))) {
            StoreAndFree(reference, found, [action](KfOoBase* target) { action->SetStopActionTarget(target); });
            continue;
        }
        AddLog(KfLogError, TrQuoted("[ReLink] Not find object to work with On Stop Action ", joined));
        result = false;
    }
    return result;
}

bool KfProjectReLink::ReLinkVoiceLimitLink(const std::vector<KfOoCueSynth*>& synths)
{
    if (synths.empty() || !MayHold({"VoiceLimitGroup"}))
        return true;
    std::map<std::string, KfOoVoiceLimitGroup*> groups;
    auto* folder = GlobalChild<KfOoVoiceLimitGroupFolder>(*this);
    for (KfOoVoiceLimitGroup* group : FindChildObjects<KfOoVoiceLimitGroup>(folder, true, false))
        groups.emplace(group->GetName(), group);
    bool result = true;
    for (KfOoCueSynth* synth : synths) {
        KfOoVoiceLimitGroup* reference = synth ? synth->GetVoiceLimitGroup() : nullptr;
        if (!IsPlaceholder(reference))
            continue;
        const std::string key = Selka::GetLastPathComponent(reference->GetName());
        if (auto it = groups.find(key); it != groups.end() && it->second) {
            StoreAndFree(reference, it->second, [synth](KfOoVoiceLimitGroup* group) { synth->SetVoiceLimitGroup(group); });
            continue;
        }
        AddLog(KfLogError, TrQuoted("[ReLink] Not found Refferd VoiceLimitGroup ", key));
        result = false;
    }
    return result;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
