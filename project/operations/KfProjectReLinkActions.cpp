// Relink of the references of actions (snapshots, selector labels, blocks)
// and of the targets of action tracks.

#include <string>
#include <string_view>

#include "framework/objects/Selka2Text.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReLink.h"
#include "project/operations/KfReLinkResolvers.h"
#include "project/operations/KfReLinkSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using namespace ReLink;

namespace {

// Every action of exactly class Action below the object whose reference is
// a stored path is resolved from the project root. A missing target is
// reported and keeps its placeholder without failing the pass; only an
// empty-named reference fails it.
template <class Action, class Target>
bool ReLinkActionsFromRoot(KfProjectReLink& relink, Selka2Object* object, const char* head,
                           Target* const& (Action::*get)() const, void (Action::*set)(Target*))
{
    bool result = true;
    for (Action* action : FindExactBelow<Action>(object, true)) {
        const Outcome outcome = ReLinkFromRoot(relink, (action->*get)(), head,
                                               [action, set](Target* target) { (action->*set)(target); });
        if (outcome == Outcome::Unnamed)
            result = false;
    }
    return result;
}

// The block an action on an action track names, among the direct children
// of the cue the track targets.
template <class Action>
bool ReLinkBlockOfAction(KfProjectReLink& relink, Action* action, KfOoBlock* const& (Action::*get)() const,
                         void (Action::*set)(KfOoBlock*))
{
    KfOoBlock* reference = action ? (action->*get)() : nullptr;
    const Held held = Classify(reference);
    if (held != Held::Placeholder)
        return held != Held::Unnamed;
    auto* track = dynamic_cast<KfOoCueSynthActionTrack*>(action->GetParent());
    if (!track)
        return false;
    auto* cue = dynamic_cast<KfOoCueSynthCue*>(track->GetTargetObject());
    if (KfOoBlock* block = cue ? FindChildBlockByName(cue, Selka::GetLastPathComponent(reference->GetName())) : nullptr) {
        StoreAndFree(reference, block, [&](KfOoBlock* found) { (action->*set)(found); });
        return true;
    }
    relink.AddLog(KfLogError, TrQuoted("[ReLink] Not found Block of Action ", reference->GetName()));
    return false;
}

// An action whose track still targets a stored path cannot find its block
// yet: the relink between work units resolves the track first.
bool AwaitsTrackTarget(const Selka2Object* action)
{
    auto* track = dynamic_cast<KfOoCueSynthActionTrack*>(action->GetParent());
    return track && IsPlaceholder(track->GetTargetObject());
}

} // namespace

bool KfProjectReLink::ReLinkApplyDspBusSnapshotAction(Object* object)
{
    return ReLinkActionsFromRoot(*this, object, "[ReLink] Not found Snapshot of ApplyDspBusSnapshotAction ",
                                 &KfOoActionApplyDspBusSnapshot::GetDspBusSnapshot,
                                 &KfOoActionApplyDspBusSnapshot::SetDspBusSnapshot);
}

bool KfProjectReLink::ReLinkGlobalReferenceLabelAction(Object* object)
{
    return ReLinkActionsFromRoot(*this, object, "[ReLink] Not found SelectorLabel of Action ",
                                 &KfOoActionSetGlobalReferenceLabel::GetGlobalReferenceLabel,
                                 &KfOoActionSetGlobalReferenceLabel::SetGlobalReferenceLabel);
}

bool KfProjectReLink::ReLinkSelectorLabelAction(Object* object)
{
    return ReLinkActionsFromRoot(*this, object, "[ReLink] Not found SelectorLabel of Action ",
                                 &KfOoActionSetSelectorLabel::GetSelectorLabel,
                                 &KfOoActionSetSelectorLabel::SetSelectorLabel);
}

bool KfProjectReLink::ReLinkNextDestinationBlock(KfOoActionNextDestinationBlock* action)
{
    return ReLinkBlockOfAction(*this, action, &KfOoActionNextDestinationBlock::GetTargetBlock,
                               &KfOoActionNextDestinationBlock::SetTargetBlock);
}

bool KfProjectReLink::ReLinkStartBlock(KfOoActionStart* action)
{
    return ReLinkBlockOfAction(*this, action, &KfOoActionStart::GetStartBlock, &KfOoActionStart::SetStartBlock);
}

bool KfProjectReLink::ReLinkStartBlocks(Object* object)
{
    bool result = true;
    for (KfOoActionStart* action : FindExactBelow<KfOoActionStart>(object, true))
        if (!AwaitsTrackTarget(action))
            result = ReLinkStartBlock(action) && result;
    return result;
}

bool KfProjectReLink::ReLinkActionTrackTarget(Object* workUnit)
{
    auto* categoryFolder = GlobalChild<KfOoCategoryFolder>(*this);
    if (!categoryFolder) {
        AddLog(KfLogError, "[ReLink] Not found CategoryFolder");
        return false;
    }
    const std::string categoryPath = DropOneSlash(categoryFolder->GetPath());
    auto* cueSheetFolder = Selka::FindChildOf<KfOoCueSheetFolder>(workUnit);
    std::string cueSheetPath;
    std::string marker;
    if (cueSheetFolder) {
        cueSheetPath = DropOneSlash(cueSheetFolder->GetPath());
        marker = "/" + workUnit->GetName() + "/" + cueSheetFolder->GetName() + "/";
    }
    bool result = true;
    std::string searchPath;
    for (KfOoCueSynthActionTrack* track : FindBelow<KfOoCueSynthActionTrack>(workUnit, true)) {
        const KfOoBase* target = track->GetTargetObject();
        if (!target)
            continue;
        if (target->GetName().empty()) {
            result = false;
            continue;
        }
        std::string_view stored = target->GetName();
        if (stored.front() == '/')
            stored.remove_prefix(1);
        Selka2Object* base = nullptr;
        std::string_view rest;
        if (stored.starts_with(categoryPath)) {
            base = categoryFolder;
            rest = stored.substr(categoryPath.size());
        } else if (cueSheetFolder && stored.starts_with(cueSheetPath)) {
            base = cueSheetFolder;
            rest = stored.substr(cueSheetPath.size());
        } else if (const auto at = cueSheetFolder ? stored.find(marker) : std::string_view::npos;
                   at != std::string_view::npos) {
            base = cueSheetFolder;
            rest = stored.substr(at + marker.size());
        } else {
            // Another work unit's target: the relink between work units takes it.
            continue;
        }
        // Half the cues of a dialogue sheet may have a track: the path is
        // made in one buffer rather than in three new strings each.
        const std::string& name = base->GetName();
        if (!name.empty() && !rest.empty() && name.back() != '/' && rest.front() != '/')
            searchPath.assign(name).append(1, '/').append(rest);
        else
            searchPath = Selka::JoinPath(name, std::string(rest));
        result = SetActionTrackTargetByPath(*this, track, base, searchPath) && result;
    }
    return result;
}

bool KfProjectReLink::ReLinkMixerActionTrackTarget(Object* workUnit)
{
    auto* folder = GlobalChild<KfOoDspSettingFolder>(*this);
    if (!folder) {
        AddLog(KfLogError, "[ReLink] Not found Mixer.");
        return false;
    }
    const char* head = "[ReLink] Not found Target of MixerActionTrack ";
    const std::string folderPath = folder->GetPath();
    auto* cueSheetFolder = Selka::FindChildOf<KfOoCueSheetFolder>(workUnit);
    bool result = true;
    for (auto* track : FindBelow<KfOoCueSynthMixerActionTrack>(cueSheetFolder, true)) {
        KfOoDspSetting* target = track->GetTargetObject();
        const Held held = Classify(target);
        if (held == Held::Unnamed) {
            AddLog(KfLogError, Tr(head));
            result = false;
            continue;
        }
        if (held != Held::Placeholder || !Selka::StartsWith(target->GetName(), folderPath))
            continue;
        const std::string relative =
            Selka::JoinPath(folder->GetName(), RemoveThroughFirst(target->GetName(), folderPath));
        if (auto* found = dynamic_cast<KfOoDspSetting*>(FindByPath(folder, relative))) {
            StoreAndFree(target, found, [track](KfOoDspSetting* mixer) { track->SetTargetObject(mixer); });
            continue;
        }
        AddLog(KfLogError, TrQuoted(head, relative) + TrQuoted(" SerachPath:", target->GetName()));
        result = false;
    }
    return result;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
