#include "editing/KfDropPipeline.h"

#include <algorithm>
#include <map>
#include <set>

#include <QCoreApplication>

#include "editing/KfCategoryDrop.h"
#include "editing/KfCreationShared.h"
#include "editing/KfCueCreation.h"
#include "editing/KfDropQuestions.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfNaturalOrder.h"
#include "editing/KfObjectCopy.h"
#include "editing/KfObjectMove.h"
#include "editing/KfTavenCreation.h"
#include "model/KfObjectTreeQuery.h"
#include "model/KfOoToolConfig.h"
#include "project/KfModelIncludes.h"
#include "project/KfWorkUnitUtility.h"
#include "project/core/KfCoreManager.h"
#include "registry/KfAttributeLookups.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

using Selka::Selka2Object;

namespace {

constexpr int kCommonDropBegins = 40;
constexpr int kCommonDropEnds = 41;

using RuleRow = std::map<int, int>;
struct RuleTableRow {
    int sourceKind;
    RuleRow targets;
};

const std::map<int, RuleRow>& DropRuleTable()
{
    static const std::map<int, RuleRow> table = [] {
        const RuleTableRow rows[] = {
#include "editing/KfDropRuleTable.inc"
        };
        std::map<int, RuleRow> built;
        for (const RuleTableRow& row : rows)
            built.emplace(row.sourceKind, row.targets);
        return built;
    }();
    return table;
}

bool IsBelow(const Selka2Object* object, const Selka2Object* ancestor)
{
    for (const Selka2Object* at = object ? object->GetParent() : nullptr; at; at = at->GetParent()) {
        if (at == ancestor)
            return true;
    }
    return false;
}

bool IsBelowOrSelf(const Selka2Object* object, const Selka2Object* ancestor)
{
    return object == ancestor || IsBelow(object, ancestor);
}

const KfOoTaven* AsTavenOfType(const Selka2Object* object, bool wantControlTaven)
{
    const auto* taven = dynamic_cast<const KfOoTaven*>(object);
    if (!taven || !IsExactly<KfOoTaven>(object))
        return nullptr;
    const bool control = taven->GetTavenType() == TavenType::Taven;
    return control == wantControlTaven ? taven : nullptr;
}

KfOoCueSheet* CueSheetOf(Selka2Object* object)
{
    return FindAncestorOfType<KfOoCueSheet>(object, false, true);
}

std::vector<KfOoCueSynthCue*> CuesBelow(Selka2Object* object, bool includeSelf)
{
    std::vector<KfOoCueSynthCue*> cues;
    if (!object)
        return cues;
    if (includeSelf)
        if (auto* cue = dynamic_cast<KfOoCueSynthCue*>(object))
            cues.push_back(cue);
    std::vector<KfOoCueSynthCue*> below = CollectChildrenOfType<KfOoCueSynthCue>(object, true, true);
    cues.insert(cues.end(), below.begin(), below.end());
    return cues;
}

template <class T>
std::vector<T*> ExactlyBelow(Selka2Object* object, bool includeSelf)
{
    std::vector<T*> found;
    if (includeSelf && IsExactly<T>(object))
        found.push_back(static_cast<T*>(object));
    for (Selka2Object* child : CollectChildObjects(object, ChildKind::All, true)) {
        if (IsExactly<T>(child))
            found.push_back(dynamic_cast<T*>(child));
    }
    return found;
}

bool TargetCollectsReferences(const Selka2Object* target)
{
    return IsExactly<KfOoCueFolder>(target) || IsExactly<KfOoCueFolderPrivate>(target) ||
           IsExactly<KfOoCueSheet>(target);
}

// A cue of the destination sheet with the cue's name and cue id, the cue
// itself excluded.
KfOoCueSynthCue* FindDuplicateCue(const std::vector<KfOoCueSynthCue*>& destinationCues, const KfOoCueSynthCue* cue)
{
    for (KfOoCueSynthCue* candidate : destinationCues) {
        if (candidate != cue && candidate->GetName() == cue->GetName() && candidate->GetCueID() == cue->GetCueID())
            return candidate;
    }
    return nullptr;
}

std::set<const Selka2Object*> MovedCues(const std::vector<Selka2Object*>& sources)
{
    std::set<const Selka2Object*> moved;
    for (Selka2Object* source : sources) {
        for (KfOoCueSynthCue* cue : CuesBelow(source, true))
            moved.insert(cue);
    }
    return moved;
}

std::string WithoutExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool NamesCollide(const std::string& other, const std::string& name)
{
    return other == name || other == WithoutExtension(name);
}

std::vector<Selka2Object*> SortedByName(std::vector<Selka2Object*> objects)
{
    SortObjectsByName(objects);
    return objects;
}

// Asks the question for every object whose word matches, in natural name
// order, until "Applies to all thereafter" is ticked; then the last answer
// stands for the rest. False when an answer cancelled.
template <class Ask>
bool AskPerObject(ReferenceMap& map, bool (*matches)(unsigned int), Ask ask)
{
    std::vector<Selka2Object*> asked;
    for (const auto& [object, word] : map) {
        if (matches(word))
            asked.push_back(object);
    }
    bool askAgain = true;
    int answer = 0;
    for (Selka2Object* object : SortedByName(asked)) {
        if (askAgain) {
            bool cancelled = false;
            answer = ask(object, askAgain, cancelled);
            if (cancelled)
                return false;
        }
        map[object] = static_cast<unsigned int>(answer) | kRefDuplicateInDestination;
    }
    return true;
}

const std::string& NameOfLinkTarget(Selka2Object* link)
{
    static const std::string none;
    const auto* cueLink = dynamic_cast<KfOoCueSynthLink*>(link);
    return cueLink && cueLink->GetLinkCueSynth() ? cueLink->GetLinkCueSynth()->GetName() : none;
}

void SetPointerField(KfCoreManager* coreManager, Selka2Object* owner, const char* key, KfOoBase* value,
                     KfOoBase* previous, Core::ComponentBase* sender)
{
    coreManager->SetFieldValue(ObjectPointerFieldChange(owner, key, value, previous), sender);
}

Selka2Object* LinkTavenInto(KfCoreManager* coreManager, Selka2Object* parent, Selka2Object* taven,
                            Core::ComponentBase* sender)
{
    return CreateObject_KfOoTavenLink(coreManager, parent, dynamic_cast<KfOoTaven*>(taven), sender);
}

Selka2Object* CopyInto(KfCoreManager* coreManager, Selka2Object* source, Selka2Object* target,
                       Selka2Object* insertBefore, const DropRenameMap& renameMap, DropPairList& createdPairs,
                       Core::ComponentBase* sender)
{
    CopyPairList pairs;
    Selka2Object* copy = CopyObjectWithPairs(coreManager, source, target, insertBefore, pairs, renameMap, sender,
                                             nullptr);
    createdPairs.insert(createdPairs.end(), pairs.begin(), pairs.end());
    return copy;
}

Selka2Object* CueLinkInto(KfCoreManager* coreManager, Selka2Object* source, Selka2Object* target, int dropFlags,
                          Core::ComponentBase* sender)
{
    auto* cue = dynamic_cast<KfOoCueSynthCue*>(source);
    const bool withCueSheet = (dropFlags & kDropFlagNoExternalCueSheet) == 0;
    if (IsExactly<KfOoCueSynthCue>(target))
        return CreateCueLink(coreManager, target, cue, 0.0, withCueSheet, sender);
    if (IsExactly<KfOoCueSynthSubSynth>(target))
        return CreateCueLinkInSubSynth(coreManager, target, cue, 0.0, withCueSheet, sender);
    return CreateCueLinkOnTrack(coreManager, target, cue, 0.0, withCueSheet, sender);
}

bool IsCueSynthTarget(const Selka2Object* target)
{
    return IsExactly<KfOoCueSynthCue>(target) || IsExactly<KfOoCueSynthSubSynth>(target) ||
           IsExactly<KfOoCueSynthTrack>(target);
}

// The assignments and links of pairs whose rule is not a plain copy.
Selka2Object* DropSetting(KfCoreManager* coreManager, Selka2Object* source, Selka2Object* target,
                          Selka2Object* insertBefore, int dropFlags, const DropRenameMap& renameMap,
                          DropPairList& createdPairs, Core::ComponentBase* sender)
{
    auto* base = dynamic_cast<KfOoBase*>(source);
    const auto actionTarget = [&](auto* track) -> Selka2Object* {
        SetPointerField(coreManager, track, "TargetObject", base, track->GetTargetObject(), sender);
        return source;
    };
    if (IsExactly<KfOoCategory>(source) && IsExactly<KfOoCueSynthActionTrack>(target))
        return actionTarget(dynamic_cast<KfOoCueSynthActionTrack*>(target));
    if (IsExactly<KfOoSelector>(source) && IsExactly<KfOoCueSynthSelectorActionTrack>(target))
        return actionTarget(dynamic_cast<KfOoCueSynthSelectorActionTrack*>(target));
    if (IsExactly<KfOoDspSetting>(source) && IsExactly<KfOoCueSynthMixerActionTrack>(target))
        return actionTarget(dynamic_cast<KfOoCueSynthMixerActionTrack*>(target));

    const bool cue = IsExactly<KfOoCueSynthCue>(source);
    const bool subSynth = IsExactly<KfOoCueSynthSubSynth>(source);
    const bool track = IsExactly<KfOoCueSynthTrack>(source);
    if (cue && IsExactly<KfOoCategory>(target))
        return AddCategoryToCue(source, dynamic_cast<KfOoCategory*>(target), coreManager, sender) ? source : nullptr;
    if ((cue || subSynth || track) && IsExactly<KfOoVoiceLimitGroup>(target)) {
        SetVoiceLimitGroup(coreManager, source, dynamic_cast<KfOoVoiceLimitGroup*>(target), sender);
        return source;
    }
    if (cue && IsExactly<KfOoCueSynthActionTrack>(target))
        return actionTarget(dynamic_cast<KfOoCueSynthActionTrack*>(target));
    if (cue && IsExactly<KfOoBusMap>(target)) {
        auto* synth = dynamic_cast<KfOoCueSynthCue*>(source);
        coreManager->SetFieldValue(
            BusMapPointerFieldChange(source, "BusMap", dynamic_cast<KfOoBusMap*>(target), synth->GetBusMap()),
            sender);
        return source;
    }
    if (cue && IsCueSynthTarget(target))
        return CueLinkInto(coreManager, source, target, dropFlags, sender);
    if ((cue || track) && AsTavenOfType(target, true)) {
        const Selka2Object* folder = target->GetParent();
        if (IsExactly<KfOoGlobalTavenFolder>(folder) || IsExactly<KfOoReferenceTavenFolder>(folder))
            return LinkTavenInto(coreManager, source, target, sender);
        return CopyInto(coreManager, source, target, insertBefore, renameMap, createdPairs, sender);
    }
    if ((cue || track) && IsExactly<KfOoTavenLink>(target))
        return CopyInto(coreManager, source, target, insertBefore, renameMap, createdPairs, sender);
    if (IsExactly<KfOoCueSynthWaveform>(source) && IsExactly<KfOoVoiceLimitGroup>(target)) {
        auto* region = dynamic_cast<KfOoCueSynthWaveform*>(source);
        coreManager->SetFieldValue(ObjectPointerFieldChange(source, "VoiceLimitGroup",
                                                            dynamic_cast<KfOoVoiceLimitGroup*>(target),
                                                            region->GetVoiceLimitGroup()),
                                   sender);
        return source;
    }

    if (AsTavenOfType(source, true)) {
        const Selka2Object* folder = source->GetParent();
        const bool inGlobal = IsExactly<KfOoGlobalTavenFolder>(folder);
        const bool inReference = IsExactly<KfOoReferenceTavenFolder>(folder);
        if (inGlobal && (IsExactly<KfOoCategory>(target) || IsCueSynthTarget(target)))
            return LinkTavenInto(coreManager, target, source, sender);
        if (inReference && IsCueSynthTarget(target))
            return LinkTavenInto(coreManager, target, source, sender);
        const bool toGlobal = IsExactly<KfOoGlobalTavenFolder>(target);
        const bool toReference = IsExactly<KfOoReferenceTavenFolder>(target);
        if (!inGlobal && !inReference && !IsExactly<KfOoCategory>(folder) && (toGlobal || toReference)) {
            if (toReference &&
                KfWorkUnitUtility::GetMaterialInfoAndWorkUnit(source).second !=
                    KfWorkUnitUtility::GetMaterialInfoAndWorkUnit(target).second) {
                coreManager->SendLogs(sender, KfLogError,
                                      QCoreApplication::translate(
                                          "Utils", "Cannot create a Reference TAVEN from a different WorkUnit.")
                                          .toStdString());
                return nullptr;
            }
            Selka2Object* formerParent = source->GetParent();
            if (!MoveObjectInternal(coreManager, source, target, nullptr, renameMap, sender, nullptr))
                return nullptr;
            LinkTavenInto(coreManager, formerParent, source, sender);
            return source;
        }
    }
    return nullptr;
}

} // namespace

int GetDragDropKind(const Selka2Object* object)
{
    return KfAttributes::GetDragDropKind(object);
}

int LookUpDropRule(int sourceKind, int targetKind)
{
    const auto& table = DropRuleTable();
    const auto row = table.find(sourceKind);
    if (row == table.end())
        return 0;
    const auto rule = row->second.find(targetKind);
    return rule == row->second.end() ? 0 : rule->second;
}

int LookUpDropRule(const Selka2Object* source, const Selka2Object* target)
{
    return LookUpDropRule(GetDragDropKind(source), GetDragDropKind(target));
}

int GetDropAction(const Selka2Object* source, const Selka2Object* target, const Selka2Object* /*insertBefore*/)
{
    if (!source || !target || IsBelowOrSelf(target, source))
        return 0;
    if (AsTavenOfType(source, false) || AsTavenOfType(target, false))
        return 0;
    const int rule = LookUpDropRule(source, target);
    if (rule == 3 && (IsExactly<KfOoWaveform>(source) || IsExactly<KfOoWaveformSubFolder>(source)))
        return 2;
    if (IsExactly<KfOoWorkUnitSubFolder>(source) || IsExactly<KfOoWorkUnitFile>(source)) {
        const auto* base = dynamic_cast<const KfOoBase*>(source);
        if (!base || !base->CanCopy())
            return 0;
    }
    switch (rule) {
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        return 3;
    default:
        return 0;
    }
}

ReferenceMap CollectCueLinkReferences(const std::vector<Selka2Object*>& sources, Selka2Object* target)
{
    ReferenceMap map;
    if (!TargetCollectsReferences(target))
        return map;
    KfOoCueSheet* destinationSheet = CueSheetOf(target);
    std::vector<Selka2Object*> links;
    for (Selka2Object* source : sources) {
        for (KfOoCueSynthLink* link : ExactlyBelow<KfOoCueSynthLink>(source, true))
            links.push_back(link);
    }
    SortObjectsByName(links);
    const std::set<const Selka2Object*> moved = MovedCues(sources);
    const std::vector<KfOoCueSynthCue*> destinationCues = CuesBelow(destinationSheet, false);
    for (Selka2Object* object : links) {
        auto* link = dynamic_cast<KfOoCueSynthLink*>(object);
        KfOoCueSynthCue* linked = link->GetLinkCueSynth();
        if (!linked)
            continue;
        const bool duplicate = FindDuplicateCue(destinationCues, linked) != nullptr;
        const bool leavesSheet = CueSheetOf(link) != destinationSheet;
        unsigned int word = 0;
        if (moved.count(linked)) {
            word = kRefCarriedAlong;
            if (duplicate && leavesSheet)
                word |= kRefDuplicateInDestination;
        } else if (leavesSheet) {
            word = kRefConvertExternal;
            if (duplicate)
                word |= kRefDuplicateInDestination | kRefReLink;
        }
        if (word)
            map[link] = word;
    }
    return map;
}

ReferenceMap CollectActionTrackReferences(const std::vector<Selka2Object*>& sources, Selka2Object* target)
{
    ReferenceMap map;
    if (!TargetCollectsReferences(target))
        return map;
    KfOoCueSheet* destinationSheet = CueSheetOf(target);
    std::vector<Selka2Object*> cues;
    for (Selka2Object* source : sources) {
        for (KfOoCueSynthActionTrack* track : ExactlyBelow<KfOoCueSynthActionTrack>(source, true)) {
            if (track->GetTargetObject() && track->GetTargetObjectType() == TargetObjectType::Cue)
                if (auto* cue = dynamic_cast<KfOoCueSynthCue*>(track->GetTargetObject()))
                    cues.push_back(cue);
        }
    }
    SortObjectsByName(cues);
    const std::set<const Selka2Object*> moved = MovedCues(sources);
    const std::vector<KfOoCueSynthCue*> destinationCues = CuesBelow(destinationSheet, false);
    for (Selka2Object* object : cues) {
        auto* cue = dynamic_cast<KfOoCueSynthCue*>(object);
        if (CueSheetOf(cue) == destinationSheet && moved.count(cue))
            map[cue] = kRefCarriedAlong;
        else if (!FindDuplicateCue(destinationCues, cue))
            map[cue] = kRefCarriedAlong;
        else
            map[cue] = kRefDuplicateInDestination;
    }
    return map;
}

namespace {

// Each renamed object with its unique name: two sources of one name (from
// two sheets) need a name each, which a map keyed by the name cannot hold.
using RenamedObjects = std::vector<std::pair<Selka2Object*, std::string>>;

bool CollectNameConflicts(const std::vector<Selka2Object*>& sources, Selka2Object* target,
                          const ReferenceMap& linkMap, const ReferenceMap& actionMap,
                          std::vector<std::string>& conflictPaths, RenamedObjects& renamed)
{
    if (!target)
        return false;
    std::vector<Selka2Object*> siblings = target->GetChildren();
    // A source is never its own rival: duplicating a cue compares it with the
    // other cues, not with itself.
    std::vector<KfOoCueSynthCue*> destinationCues;
    const std::set<const Selka2Object*> sourceSet(sources.begin(), sources.end());
    for (KfOoCueSynthCue* cue : CuesBelow(CueSheetOf(target), false)) {
        if (!sourceSet.count(cue))
            destinationCues.push_back(cue);
    }
    std::set<const Selka2Object*> askedAlready;
    for (const auto& [link, word] : linkMap) {
        if (word & kRefDuplicateInDestination) {
            const auto* cueLink = dynamic_cast<const KfOoCueSynthLink*>(link);
            if (cueLink && cueLink->GetLinkCueSynth())
                askedAlready.insert(cueLink->GetLinkCueSynth());
        }
    }
    for (const auto& [cue, word] : actionMap) {
        if (word & kRefDuplicateInDestination)
            askedAlready.insert(cue);
    }

    std::vector<Selka2Object*> collided;
    std::vector<std::string> taken;
    const auto record = [&](Selka2Object* object) {
        collided.push_back(object);
        if (!askedAlready.count(object))
            conflictPaths.push_back(object->GetPath());
    };
    const auto collidesWithCue = [&](const Selka2Object* object) {
        for (const KfOoCueSynthCue* cue : destinationCues) {
            if (cue != object && NamesCollide(cue->GetName(), object->GetName()))
                return true;
        }
        return false;
    };
    const bool cueTarget = IsExactly<KfOoCueSynthCue>(target) || IsExactly<KfOoCueSynthTrack>(target);
    for (Selka2Object* source : sources) {
        bool collides = false;
        for (const Selka2Object* sibling : siblings) {
            if (sibling != source && NamesCollide(sibling->GetName(), source->GetName())) {
                collides = true;
                break;
            }
        }
        if (!collides && IsExactly<KfOoCueSynthCue>(source) && !cueTarget)
            collides = collidesWithCue(source);
        if (collides)
            record(source);
        else
            taken.push_back(source->GetName());
        if (IsExactly<KfOoCueFolder>(source) || IsExactly<KfOoCueFolderPrivate>(source)) {
            for (KfOoCueSynthCue* cue : CuesBelow(source, false)) {
                if (collidesWithCue(cue))
                    record(cue);
                else
                    taken.push_back(cue->GetName());
            }
        }
    }
    for (Selka2Object* object : collided) {
        const std::string unique = MakeUniqueNameWithNames(target, object, taken, nullptr);
        taken.push_back(unique);
        renamed.emplace_back(object, unique);
    }
    return !collided.empty();
}

DropRenameMap RenameMapOf(const RenamedObjects& renamed)
{
    DropRenameMap renameMap;
    for (const auto& [object, name] : renamed)
        renameMap[object->GetName()] = name;
    return renameMap;
}

// The names that the drop of one source uses: those of the source and of
// what lies below it over those of other sources.
DropRenameMap RenamesOfSource(const DropRenameMap& renameMap, const RenamedObjects& renamed, const Selka2Object* source)
{
    DropRenameMap own = renameMap;
    for (const auto& [object, name] : renamed) {
        if (IsBelowOrSelf(object, source))
            own[object->GetName()] = name;
    }
    return own;
}

} // namespace

bool FindNameConflicts(const std::vector<Selka2Object*>& sources, Selka2Object* target, const ReferenceMap& linkMap,
                       const ReferenceMap& actionMap, std::vector<std::string>& conflictPaths,
                       DropRenameMap& renameMap)
{
    RenamedObjects renamed;
    const bool conflicts = CollectNameConflicts(sources, target, linkMap, actionMap, conflictPaths, renamed);
    for (auto& [name, unique] : RenameMapOf(renamed))
        renameMap[name] = unique;
    return conflicts;
}

Selka2Object* DropObject(KfCoreManager* coreManager, Selka2Object* source, Selka2Object* target,
                         Selka2Object* insertBefore, int mode, int dropFlags, int folderChoice,
                         const DropRenameMap& renameMap, DropPairList& createdPairs, Core::ComponentBase* sender)
{
    if (!coreManager || !source || !target)
        return nullptr;
    const int action = GetDropAction(source, target, insertBefore);
    if ((action & mode) != mode)
        return nullptr;
    if (mode == kDropModeMove)
        return MoveObjectInternal(coreManager, source, target, insertBefore, renameMap, sender, nullptr) ? source
                                                                                                          : nullptr;
    if (action == 3)
        return CopyInto(coreManager, source, target, insertBefore, renameMap, createdPairs, sender);
    if (IsDroppedMaterial(source))
        return DropMaterial(coreManager, source, target, folderChoice, renameMap, sender);
    return DropSetting(coreManager, source, target, insertBefore, dropFlags, renameMap, createdPairs, sender);
}

std::vector<Selka2Object*> DropObjects(KfCoreManager* coreManager, const std::vector<Selka2Object*>& sources,
                                       Selka2Object* target, Selka2Object* insertBefore, int mode, int dropFlags,
                                       Core::ComponentBase* sender)
{
    std::vector<Selka2Object*> result;
    if (!coreManager || sources.empty() || !target)
        return result;
    if (IsExactly<KfOoCueSynthCue>(target) && IsExactly<KfOoCueSynthCue>(sources.front())) {
        const KfOoToolConfig* config = coreManager->GetToolConfig();
        if (config && config->GetDragDropBehaviorForCueTowardCueType() ==
                          KfOoToolConfig::DragDropBehaviorForCueTowardCueType::None)
            return result;
    }

    ReferenceMap linkMap = CollectCueLinkReferences(sources, target);
    ReferenceMap actionMap = CollectActionTrackReferences(sources, target);

    const bool keptAll = AskPerObject(
        linkMap,
        [](unsigned int word) { return (word & kRefDuplicateInDestination) && (word & kRefCarriedAlong); },
        [&](Selka2Object* link, bool& askAgain, bool& cancelled) {
            return ConfirmCueLinkTargetCopy(coreManager, NameOfLinkTarget(link), askAgain, cancelled);
        });
    if (!keptAll)
        return result;
    const bool relinkedAll = AskPerObject(
        linkMap,
        [](unsigned int word) {
            return (word & kRefDuplicateInDestination) && (word & (kRefReLink | kRefConvertExternal)) ==
                                                              (kRefReLink | kRefConvertExternal);
        },
        [&](Selka2Object* link, bool& askAgain, bool& cancelled) {
            return ConfirmCueLinkReference(coreManager, mode, NameOfLinkTarget(link), askAgain, cancelled);
        });
    if (!relinkedAll)
        return result;
    const bool actionsKept = AskPerObject(
        actionMap, [](unsigned int word) { return (word & kRefDuplicateInDestination) != 0; },
        [&](Selka2Object* cue, bool& askAgain, bool& cancelled) {
            return ConfirmActionTrackReference(coreManager, mode, cue->GetName(), askAgain, cancelled);
        });
    if (!actionsKept)
        return result;

    std::vector<std::string> conflictPaths;
    RenamedObjects renamed;
    const bool conflicts = CollectNameConflicts(sources, target, linkMap, actionMap, conflictPaths, renamed);
    const DropRenameMap renameMap = RenameMapOf(renamed);

    for (Selka2Object* source : sources) {
        if ((insertBefore || mode == kDropModeMove) &&
            !CheckMoveObject(coreManager, source, target, insertBefore, renameMap, sender))
            return result;
        if (mode == kDropModeCopy && !CanPasteObject(coreManager, source, target, sender))
            return result;
    }

    if (conflicts) {
        bool askAgain = true;
        const auto ask = [&](Selka2Object* object) {
            const std::string path = object->GetPath();
            if (!askAgain || std::find(conflictPaths.begin(), conflictPaths.end(), path) == conflictPaths.end())
                return true;
            return ConfirmSameNameObject(coreManager, mode, object->GetName(), askAgain);
        };
        for (Selka2Object* source : sources) {
            if (!ask(source))
                return result;
            if (IsExactly<KfOoCueFolder>(source)) {
                for (KfOoCueSynthCue* cue : CuesBelow(source, false)) {
                    if (!ask(cue))
                        return result;
                }
            }
        }
    }

    int folderChoice = kFolderChoiceNotApplicable;
    for (Selka2Object* source : sources) {
        const int choice = ChooseMaterialFolderCreation(coreManager, source, target);
        if (choice == kFolderChoiceCancelled)
            return result;
        if (choice != kFolderChoiceNotApplicable) {
            folderChoice = choice;
            break;
        }
    }

    std::vector<Selka2Object*> working = sources;
    Selka2Object* first = sources.front();
    if ((IsExactly<KfOoCueSheet>(first) || IsExactly<KfOoCueSheetFolder>(first) || IsExactly<KfOoCueFolder>(first)) &&
        (IsExactly<KfOoCategory>(target) || IsExactly<KfOoTaven>(target))) {
        working.clear();
        for (Selka2Object* source : sources) {
            for (KfOoCueSynthCue* cue : CuesBelow(source, false))
                working.push_back(cue);
        }
        if (working.empty())
            return result;
    }
    if (IsExactly<KfOoCueSynthCue>(working.front()) && IsExactly<KfOoCategory>(target) &&
        !CheckCategoryDrop(working, dynamic_cast<KfOoCategory*>(target), coreManager, sender))
        return result;

    DropPairList createdPairs;
    int categoryCount = 0;
    {
        coreManager->BeginUpdate("dragdrop");
        UpdateGroupGuard close(coreManager);
        coreManager->NotifyCommon(sender, kCommonDropBegins);
        for (Selka2Object* object : working) {
            DropPairList pairs;
            Selka2Object* made = DropObject(coreManager, object, target, insertBefore, mode, dropFlags, folderChoice,
                                            RenamesOfSource(renameMap, renamed, object), pairs, sender);
            if (!made)
                continue;
            result.push_back(made);
            createdPairs.emplace_back(object, made);
            createdPairs.insert(createdPairs.end(), pairs.begin(), pairs.end());
            if (IsExactly<KfOoCueSynthCue>(object) && IsExactly<KfOoCategory>(target))
                ++categoryCount;
        }
        coreManager->NotifyCommon(sender, kCommonDropEnds);
        coreManager->SetSelectedObjects(result, sender);

        std::vector<Selka2Object*> createdLinks;
        for (Selka2Object* made : result) {
            if (dynamic_cast<KfOoCueSynthCue*>(made) || IsExactly<KfOoCueFolder>(made) ||
                IsExactly<KfOoCueFolderPrivate>(made)) {
                for (KfOoCueSynthLink* link : ExactlyBelow<KfOoCueSynthLink>(made, false))
                    createdLinks.push_back(link);
            }
        }
        bool renameDone = false;
        for (const auto& [sourceLink, word] : linkMap) {
            const KfOoCueSynthCue* linked = dynamic_cast<KfOoCueSynthLink*>(sourceLink)->GetLinkCueSynth();
            std::vector<Selka2Object*> same;
            for (Selka2Object* link : createdLinks) {
                if (dynamic_cast<KfOoCueSynthLink*>(link)->GetLinkCueSynth() == linked)
                    same.push_back(link);
            }
            if (word & kRefConvertExternal) {
                for (Selka2Object* link : same)
                    ConvertToExternalCueLink(coreManager, link);
            } else if (word & kRefReLink) {
                ReLinkCueLinksToSameNamedCue(coreManager, same);
            } else if ((word & kRefCarriedAlong) && !renameDone) {
                RenameAndReLinkCueLinks(coreManager, createdPairs);
                renameDone = true;
            }
        }
        for (const auto& [cue, word] : actionMap) {
            if (word & kRefCarriedAlong) {
                ReLinkActionTrackTargets(coreManager, createdPairs);
                break;
            }
        }
    }
    if (categoryCount > 0)
        coreManager->SendLogs(sender, KfLogInfo,
                              QCoreApplication::translate("Utils", "Added %1 Cue(s) to Category %2.")
                                  .arg(categoryCount)
                                  .arg(QString::fromStdString(target->GetName()))
                                  .toStdString());
    return result;
}

void ReLinkActionTrackTargets(KfCoreManager* coreManager, const DropPairList& createdPairs)
{
    std::map<const Selka2Object*, Selka2Object*> madeFrom;
    for (const auto& [source, made] : createdPairs)
        madeFrom.emplace(source, made);
    std::vector<Selka2Object*> tracks;
    for (const auto& [source, made] : createdPairs) {
        for (KfOoCueSynthActionTrack* track : ExactlyBelow<KfOoCueSynthActionTrack>(made, true))
            tracks.push_back(track);
    }
    std::sort(tracks.begin(), tracks.end(), [](const Selka2Object* a, const Selka2Object* b) { return a < b; });
    tracks.erase(std::unique(tracks.begin(), tracks.end()), tracks.end());
    Core::UpdateObjectList changes;
    for (Selka2Object* object : tracks) {
        auto* track = dynamic_cast<KfOoCueSynthActionTrack*>(object);
        const auto found = madeFrom.find(track->GetTargetObject());
        if (found == madeFrom.end())
            continue;
        if (auto* made = dynamic_cast<KfOoBase*>(found->second))
            changes.push_back(ObjectPointerFieldChange(track, "TargetObject", made, track->GetTargetObject()));
    }
    if (!changes.empty())
        coreManager->SetFieldValues(std::move(changes), nullptr);
}

void ReLinkCueLinksToSameNamedCue(KfCoreManager* coreManager, const std::vector<Selka2Object*>& links)
{
    Core::UpdateObjectList changes;
    for (Selka2Object* object : links) {
        auto* link = dynamic_cast<KfOoCueSynthLink*>(object);
        if (!link || !link->GetLinkCueSynth())
            continue;
        if (KfOoCueSynthCue* same = FindDuplicateCue(CuesBelow(CueSheetOf(link), false), link->GetLinkCueSynth()))
            changes.push_back(ObjectPointerFieldChange(link, "LinkCueSynth", same, link->GetLinkCueSynth()));
    }
    if (!changes.empty())
        coreManager->SetFieldValues(std::move(changes), nullptr);
}

void RenameAndReLinkCueLinks(KfCoreManager* coreManager, const DropPairList& createdPairs)
{
    std::map<const Selka2Object*, KfOoCueSynthCue*> copiedCues;
    std::map<const Selka2Object*, const Selka2Object*> sourceOfCopy;
    for (const auto& [source, made] : createdPairs) {
        if (auto* cue = dynamic_cast<KfOoCueSynthCue*>(made); cue && source != made) {
            copiedCues.emplace(source, cue);
            sourceOfCopy.emplace(cue, source);
        }
    }
    Core::UpdateObjectList changes;
    std::set<const Selka2Object*> seen;
    for (const auto& [source, made] : createdPairs) {
        for (KfOoCueSynthLink* link : ExactlyBelow<KfOoCueSynthLink>(made, true)) {
            if (!seen.insert(link).second)
                continue;
            KfOoCueSynthCue* oldCue = link->GetLinkCueSynth();
            KfOoCueSynthCue* newCue = nullptr;
            std::string oldName;
            if (const auto found = copiedCues.find(oldCue); found != copiedCues.end()) {
                newCue = found->second;
                oldName = oldCue->GetName();
            } else if (const auto copied = sourceOfCopy.find(oldCue); copied != sourceOfCopy.end()) {
                // The copy re-pointed the link at the target's copy already;
                // its name still follows where the copy was renamed.
                newCue = oldCue;
                oldName = copied->second->GetName();
                if (oldName == newCue->GetName())
                    continue;
            } else {
                continue;
            }
            std::string name = link->GetName();
            if (name.compare(0, oldName.size(), oldName) == 0)
                name.replace(0, oldName.size(), newCue->GetName());
            else
                name = newCue->GetName();
            changes.emplace_back(link, "SelkaName", name, link->GetName());
            if (newCue != oldCue)
                changes.push_back(ObjectPointerFieldChange(link, "LinkCueSynth", newCue, oldCue));
        }
    }
    if (!changes.empty())
        coreManager->SetFieldValues(std::move(changes), nullptr);
}

void ConvertToExternalCueLink(KfCoreManager* coreManager, Selka2Object* cueOrLink)
{
    auto* link = dynamic_cast<KfOoCueSynthLink*>(cueOrLink);
    if (!link || !IsExactly<KfOoCueSynthLink>(cueOrLink)) {
        const std::vector<KfOoCueSynthLink*> below = ExactlyBelow<KfOoCueSynthLink>(cueOrLink, false);
        link = below.empty() ? nullptr : below.front();
    }
    if (!link || !link->GetLinkCueSynth() || !link->GetParent())
        return;
    KfOoCueSynthCue* cue = link->GetLinkCueSynth();
    KfOoCueSynthExternalSynthLink* external = CreateObject_KfOoCueSynthExternalSynthLink(cue->GetName(), cue->GetCueID());
    if (!external)
        return;
    external->SetLinkCueSheet(CueSheetOf(cue));
    external->SetExternalLinkCueName(cue->GetName());
    external->SetExternalLinkCueLengthMS(cue->GetSequenceDuration());
    Selka2Object* parent = link->GetParent();
    coreManager->DeleteObjects({link}, nullptr);
    if (!coreManager->AddObject(parent, external, nullptr))
        Selka::DeleteTree(external);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore::Utils
