// Relink of block destinations, beat-sync labels and cue links: references
// that point inside cues and cue sheets.

#include <unordered_map>
#include <unordered_set>

#include "framework/objects/Selka2Text.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReLink.h"
#include "project/KfSearchObjectUtility.h"
#include "project/operations/KfReLinkResolvers.h"
#include "project/operations/KfReLinkSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using namespace ReLink;

namespace {

// The project's beat-sync labels by their path without leading "/"; of two
// labels with one path the later one is found.
std::unordered_map<std::string, KfOoBeatSyncLabel*> BeatSyncLabelsByPath(Selka2Object* anyObject)
{
    std::unordered_map<std::string, KfOoBeatSyncLabel*> labels;
    auto* global = Selka::FindChildOf<KfOoGlobalFolder>(KfSearchObjectUtility::GetTopAncestor(anyObject));
    auto* folder = Selka::FindChildOf<KfOoBeatSyncLabelFolder>(global);
    for (KfOoBeatSyncLabel* label : FindChildObjects<KfOoBeatSyncLabel>(folder, false, false))
        labels[Selka::StripLeadingSlashes(label->GetPath())] = label;
    return labels;
}

// The cues of one cue sheet by their path below the sheet key.
std::map<std::string, KfOoCueSynthCue*> CollectCueLinkDestinations(const KfOoCueSheet* cueSheet,
                                                                   const std::string& sheetKey)
{
    std::map<std::string, KfOoCueSynthCue*> cues;
    for (KfOoCueSynthCue* cue : FindBelow<KfOoCueSynthCue>(cueSheet, true)) {
        const std::string path = cue->GetPath();
        const std::string::size_type at = path.find(sheetKey);
        cues.emplace(at == std::string::npos ? path : DropOneSlash(path.substr(at + sheetKey.size())), cue);
    }
    return cues;
}

std::vector<KfOoCueSynthLink*> CollectCueLinks(const KfOoCueSheet* cueSheet)
{
    return FindExactBelow<KfOoCueSynthLink>(cueSheet, true);
}

} // namespace

bool KfProjectReLink::ReLinkBlockDestination(Object* workUnit)
{
    bool result = true;
    for (KfOoBlockDest* destination : FindExactBelow<KfOoBlockDest>(workUnit, true)) {
        KfOoBlock* reference = destination->GetDestinationBlock();
        if (!IsPlaceholder(reference))
            continue;
        const KfOoBlock* owner = FindParentObject<KfOoBlock>(destination, true, false);
        KfOoBlock* found = owner ? FindChildBlockByName(owner->GetParent(),
                                                        Selka::GetLastPathComponent(reference->GetName()))
                                 : nullptr;
        if (found) {
            StoreAndFree(reference, found, [destination](KfOoBlock* block) { destination->SetDestinationBlock(block); });
            continue;
        }
        AddLog(KfLogError, TrQuoted("[ReLink] Not found KfOoBlock ", reference->GetName()));
        result = false;
    }
    return result;
}

bool KfProjectReLink::ReLinkBeatSyncLabel(Object* workUnit)
{
    if (!MayHold({"TargetLabel", "TargetBeatSyncLabel"}))
        return true;
    const std::vector<KfOoCueSynthCue*> cues = FindBelow<KfOoCueSynthCue>(workUnit, true);
    if (cues.empty())
        return true;
    const auto labels = BeatSyncLabelsByPath(workUnit);
    bool result = true;
    auto relinkLabel = [&](Selka2Object* holder, KfOoBeatSyncLabel* reference, auto&& store) {
        if (!IsPlaceholder(reference))
            return;
        if (auto it = labels.find(MakeRelativeReferencePath(nullptr, reference)); it != labels.end()) {
            StoreAndFree(reference, it->second, store);
            return;
        }
        AddLog(KfLogError, TrQuoted("[ReLink] Not found BeatSyncLabel ", holder->GetPath()));
        result = false;
    };
    // Only cues with beat syncs or action tracks below them are looked into.
    const bool anyBeatSync = !FindExactBelow<KfOoBeatSync>(workUnit, true).empty();
    std::unordered_set<const Selka2Object*> holdingTracks;
    for (KfOoCueSynthActionTrack* track : FindBelow<KfOoCueSynthActionTrack>(workUnit, true))
        for (const Selka2Object* up = track->GetParent(); up && up != workUnit; up = up->GetParent())
            if (!holdingTracks.insert(up).second)
                break;
    for (KfOoCueSynthCue* cue : cues) {
        if (anyBeatSync)
            for (KfOoBeatSync* beatSync : FindExactBelow<KfOoBeatSync>(cue, false))
                relinkLabel(beatSync, beatSync->GetTargetLabel(),
                            [beatSync](KfOoBeatSyncLabel* label) { beatSync->SetTargetLabel(label); });
        if (holdingTracks.count(cue))
            for (KfOoCueSynthActionTrack* track : FindBelow<KfOoCueSynthActionTrack>(cue, true))
                relinkLabel(track, track->GetTargetBeatSyncLabel(),
                            [track](KfOoBeatSyncLabel* label) { track->SetTargetBeatSyncLabel(label); });
    }
    return result;
}

bool KfProjectReLink::ReLinkCueLink(const std::vector<KfOoCueSheet*>& cueSheets)
{
    const std::string cueSheetFolderName = KfOoCueSheetFolder::GetDefaultName();
    bool result = true;
    for (KfOoCueSheet* cueSheet : cueSheets) {
        if (!cueSheet)
            continue;
        // The sheet's path from its cue-sheet folder on, which every stored
        // path into the sheet contains whatever root or work-unit folder it
        // was written under.
        const std::string sheetKey = Selka::JoinPath(
            cueSheetFolderName, RemoveThroughFirst(cueSheet->GetPath(), "/" + cueSheetFolderName + "/"));
        // The destinations, a path built for each cue, only for a sheet with links.
        const std::vector<KfOoCueSynthLink*> links = CollectCueLinks(cueSheet);
        if (links.empty())
            continue;
        const std::map<std::string, KfOoCueSynthCue*> cues = CollectCueLinkDestinations(cueSheet, sheetKey);
        for (KfOoCueSynthLink* link : links) {
            KfOoCueSynthCue* target = link->GetLinkCueSynth();
            if (!IsPlaceholder(target)) {
                result = CheckCueLinkParent(*this, cueSheet, target) && result;
                continue;
            }
            const std::string::size_type at = target->GetName().find(sheetKey);
            if (at == std::string::npos)
                continue; // a cue of another sheet: not this pass's to resolve
            const std::string rest = DropOneSlash(target->GetName().substr(at + sheetKey.size()));
            if (auto it = cues.find(rest); it != cues.end()) {
                link->SetLinkCueSynth(it->second);
                result = CheckCueLinkParent(*this, cueSheet, it->second) && result;
                Selka::DeleteTree(target);
                continue;
            }
            AddLog(KfLogError, TrQuoted("[ReLink] Not found Link-Cue destination ", rest) + " " +
                                   Quoted(LocalPathOf(link)));
            result = false;
        }
    }
    return result;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
