#include "editing/KfObjectMove.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include <QCoreApplication>

#include "editing/KfBlockTrackItems.h"
#include "editing/KfCopyRepairs.h"
#include "editing/KfCreationShared.h"
#include "editing/KfDspFxMove.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfMaterialRelinkAcrossWorkUnits.h"
#include "editing/KfValueSetting.h"
#include "editing/KfWaveformReLink.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfFieldChanges.h"
#include "model/KfObjectQueryUtility.h"
#include "model/KfOoEncodeJob.h"
#include "project/KfMaterialMoves.h"
#include "project/KfModelIncludes.h"
#include "project/KfObjectUtility.h"
#include "project/KfProjectFileSync.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectSave.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfWorkUnitUtility.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfUniqueNames.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using SprockQt::FileUtility;

namespace {

constexpr int kMoveErrorLevel = 4;

enum class Mode { Move, Check };

// What a check decided: go on with the preparation, stop with this result.
enum class Verdict { Continue, Refuse, Accept };

QString MoveText(const char* text) { return QCoreApplication::translate("Utils", text); }
QString ToQString(const std::string& text) { return QString::fromStdString(text); }

std::string ToolPath(Selka2Object* object)
{
    auto* base = dynamic_cast<KfOoBase*>(object);
    return base ? base->GetToolObjectPath() : std::string();
}

std::string MovePathLine(const std::string& path) { return MoveText("\n%1: %2").arg(MoveText("Path"), ToQString(path)).toStdString(); }

void RefuseMove(KfCoreManager* coreManager, Core::ComponentBase* sender, const std::string& text)
{
    coreManager->SendLogs(sender, kMoveErrorLevel, text);
}

bool IsMovedCueStructure(const Selka2Object* object)
{
    return dynamic_cast<const KfOoCueFolder*>(object) || IsExactly<KfOoCueSynthCue>(object) ||
           IsExactly<KfOoCueSynthTrack>(object) || IsExactly<KfOoCueSynthSubSynth>(object) ||
           IsExactly<KfOoCueSynthLink>(object) || IsExactly<KfOoCueSynthWaveform>(object);
}

std::vector<Selka2Object*> ExactRegionsOf(Selka2Object* object)
{
    if (IsExactly<KfOoCueSynthWaveform>(object))
        return {object};
    std::vector<Selka2Object*> regions;
    for (KfOoCueSynthWaveform* region : CollectChildrenOfType<KfOoCueSynthWaveform>(object, true, false))
        regions.push_back(region);
    return regions;
}

KfOoBlock* FirstBlockFrom(Selka2Object* before)
{
    for (Selka2Object* node = before; node; node = node->GetNextSibling())
        if (IsExactly<KfOoBlock>(node))
            return static_cast<KfOoBlock*>(node);
    return nullptr;
}

bool IsInPlace(Selka2Object* object, Selka2Object* newParent, Selka2Object* before)
{
    if (object->GetParent() != newParent)
        return false;
    return before == object || before == object->GetNextSibling();
}

std::string EndMarkerRefusal(Selka2Object* object)
{
    std::string first;
    if (auto* localized = SprockQt::Attributes::GetLocalizeTextAttribute(object->GetTypeInfo())) {
        const QString name = localized->GetSystemLocaleText();
        first = MoveText("Failed to move. \"%1\" is exists in the destination. Can not multiple %1s on the same parent.")
                    .arg(name)
                    .toStdString();
    } else {
        first = MoveText("The same marker exists in the move destination. \"%1\"").arg(ToQString(ToolPath(object))).toStdString();
    }
    return first + MovePathLine(object->GetPath());
}

bool CheckStartMarker(KfCoreManager* coreManager, KfOoEventOn* marker, Selka2Object* newParent,
                      Core::ComponentBase* sender)
{
    auto* ownCue = FindAncestorOfType<KfOoCueSynthCue>(marker, true, false);
    auto* destinationCue = FindAncestorOfType<KfOoCueSynthCue>(newParent, true, true);
    if (ownCue && destinationCue && ownCue->GetStartMarkerSelector() != destinationCue->GetStartMarkerSelector()) {
        RefuseMove(coreManager, sender,
               MoveText("Failed to move.").toStdString() +
                   MoveText(" The start marker selectors set for the cue do not match. The selectors must be the same.")
                       .toStdString() +
                   MovePathLine(ToolPath(marker)));
        return false;
    }
    KfOoSelectorLabel* label = marker->GetSelectorLabel();
    if (!label)
        return true;
    std::vector<KfOoEventOn*> markers = CollectChildrenOfType<KfOoEventOn>(newParent, true, false);
    for (KfOoEventOn* other : markers) {
        if (other != marker && other->GetSelectorLabel() == label) {
            RefuseMove(coreManager, sender,
                   MoveText("Failed to move.").toStdString() +
                       MoveText(" A start marker with the same selector label \"%1\" exists at the destination.")
                           .arg(ToQString(label->GetName()))
                           .toStdString() +
                       MovePathLine(ToolPath(marker)));
            return false;
        }
    }
    return true;
}

// Another work unit's references to the moved cues and blocks keep the move
// from happening; references from inside the moved object travel with it.
bool CheckOtherWorkUnitReferences(KfCoreManager* coreManager, Selka2Object* object, Selka2Object* newParent,
                                  Core::ComponentBase* sender)
{
    std::vector<Selka2Object*> examined;
    if (IsExactly<KfOoCueSynthCue>(object))
        examined.push_back(object);
    std::vector<Selka2Object*> below;
    Selka::CollectChildrenOfTypes(object, below, {TypeInfoOf<KfOoCueSynthCue>(), TypeInfoOf<KfOoBlock>()}, true);
    examined.insert(examined.end(), below.begin(), below.end());
    if (examined.empty())
        return true;
    KfOoWorkUnit* destinationUnit = KfWorkUnitUtility::GetMaterialInfoAndWorkUnit(newParent).second;
    for (KfOoWorkUnit* unit : KfSearchObjectUtility::GetAllWorkUnits(coreManager->GetRootObject())) {
        if (unit == destinationUnit)
            continue;
        for (Selka2Object* target : examined) {
            std::vector<Selka2Object*> referring;
            KfSearchObjectUtility::GetReferringObjects(unit, referring, target);
            for (Selka2Object* referrer : referring) {
                if (referrer == object || Selka::IsDescendantOf(referrer, object))
                    continue;
                RefuseMove(coreManager, sender,
                       MoveText("Failed to move.There is an item that refered to the moving object. %1")
                           .arg(ToQString(ToolPath(referrer)))
                           .toStdString());
                return false;
            }
        }
    }
    return true;
}

// A material file as the refusal names it: its file below the project
// folder, and the work unit whose own it is.
std::string MaterialFileText(KfCoreManager* coreManager, KfOoMaterialInfoFile* info)
{
    Selka2Object* root = coreManager->GetRootObject();
    KfOoProjectV2* project = root ? KfSearchObjectUtility::GetProject(root) : nullptr;
    const std::string projectFolder = project ? FileUtility::GetDirectoryPath(project->GetProjectFilePath()) : "";
    auto relative = [&](const std::string& path) {
        return !projectFolder.empty() && path.compare(0, projectFolder.size() + 1, projectFolder + "/") == 0
                   ? path.substr(projectFolder.size() + 1)
                   : path;
    };
    if (project && info == KfSearchObjectUtility::GetMaterialInfoFile(root))
        return MoveText("the project's material file \"%1\"")
            .arg(ToQString(relative(GetMaterialInfoFilePath(project->GetProjectFilePath()))))
            .toStdString();
    KfOoWorkUnit* owner = KfWorkUnitUtility::GetMaterialInfoAndWorkUnit(info).second;
    if (owner && owner->GetUsedMaterialFlag()) {
        std::string unitPath;
        std::string materialInfoPath;
        KfWorkUnitUtility::GetWorkUnitFilePaths(dynamic_cast<KfOoWorkUnitFolder*>(owner->GetParent()),
                                                owner->GetName(), unitPath, materialInfoPath);
        return MoveText("the material file \"%1\" of work unit \"%2\"")
            .arg(ToQString(relative(materialInfoPath)), ToQString(owner->GetName()))
            .toStdString();
    }
    return MoveText("the material file \"%1\"").arg(ToQString(info->GetName())).toStdString();
}

// What links the object, or a material below it, by a resolved reference:
// a region's waveform or encode job, a key group's waveform, a cue's MIDI.
// The cues that preview a material are made anew for it and never saved.
Selka2Object* FindLinkInto(Selka2Object* root, Selka2Object* object)
{
    auto into = [object](const Selka2Object* target) {
        return target && (target == object || Selka::IsDescendantOf(target, object)) &&
               !Selka::IsNameAbsolutePath(target);
    };
    auto links = [&](Selka2Object* candidate) {
        if (auto* region = dynamic_cast<KfOoCueSynthWaveform*>(candidate))
            return into(region->GetLinkWaveform()) || into(region->GetEncodeJob());
        if (auto* group = dynamic_cast<KfOoSoundProgramKeyGroup*>(candidate))
            return into(group->GetRefWaveform());
        if (auto* cue = dynamic_cast<KfOoCueSynthCue*>(candidate))
            return into(cue->GetLinkMidi());
        return false;
    };
    return Selka::FindChildIf(
        root,
        Selka::NodePredicate([&](Selka2Object* candidate) {
            if (!links(candidate))
                return false;
            auto* unit = FindAncestorOfType<KfOoWorkUnit>(candidate, true, false);
            return !unit || unit->GetName() != kPreviewWorkUnitName;
        }),
        true);
}

// The first work unit that is not loaded and whose file links the object or
// a material below it, by the key it has now.
KfOoWorkUnitFile* FindNotLoadedLinkInto(KfCoreManager* coreManager, Selka2Object* object)
{
    const std::string key = MaterialKeyOfPath(object->GetPath());
    auto inside = [&key](const std::string& stored) {
        const std::string::size_type at = stored.find(KfOoWaveformFolder::GetDefaultName());
        return at != std::string::npos && stored.compare(at, key.size(), key) == 0 &&
               (stored.size() == at + key.size() || stored[at + key.size()] == '/');
    };
    for (KfOoWorkUnitFile* entry : KfSearchObjectUtility::GetAllWorkUnitFiles(coreManager->GetRootObject())) {
        std::string unitPath;
        std::string materialInfoPath;
        KfWorkUnitUtility::GetWorkUnitFilePaths(dynamic_cast<KfOoWorkUnitFolder*>(entry->GetParent()),
                                                entry->GetName(), unitPath, materialInfoPath);
        bool followed = false;
        KfOoWorkUnit* unit = unitPath.empty() ? nullptr
                                              : ReadFollowingMaterialMoves(coreManager, unitPath, followed);
        if (!unit)
            continue;
        bool links = false;
        ForEachStoredMaterialLink(unit,
                                  [&](Selka2Object* placeholder) { links = links || inside(placeholder->GetName()); });
        Selka::DeleteTree(unit);
        if (links)
            return entry;
    }
    return nullptr;
}

// A work unit finds its materials in its own material file only: a material
// moved into another one would leave every link to it finding nothing. The
// move is refused while anything links it or a material below it, loaded or
// in the file of a work unit that is not.
bool CheckLinksStayInMaterialFile(KfCoreManager* coreManager, Selka2Object* object, Selka2Object* newParent,
                                  Core::ComponentBase* sender)
{
    auto* from = FindAncestorOfType<KfOoMaterialInfoFile>(object, false, true);
    auto* into = FindAncestorOfType<KfOoMaterialInfoFile>(newParent, false, true);
    if (!from || !into || from == into)
        return true;
    std::string linker;
    if (Selka2Object* link = FindLinkInto(coreManager->GetRootObject(), object))
        linker = "\"" + ToolPath(link) + "\"";
    else if (from == KfSearchObjectUtility::GetMaterialInfoFile(coreManager->GetRootObject()))
        if (KfOoWorkUnitFile* entry = FindNotLoadedLinkInto(coreManager, object))
            linker = MoveText("work unit \"%1\", which is not included,")
                         .arg(ToQString(entry->GetName()))
                         .toStdString();
    if (linker.empty())
        return true;
    const char* text = IsExactly<KfOoWaveform>(object)
                           ? "Failed to move \"%1\" from %2 into %3: %4 links it, and a work unit finds its "
                             "materials only in its own material file."
                           : "Failed to move \"%1\" from %2 into %3: %4 links a material in it, and a work unit "
                             "finds its materials only in its own material file.";
    RefuseMove(coreManager, sender,
               MoveText(text)
                   .arg(ToQString(object->GetName()), ToQString(MaterialFileText(coreManager, from)),
                        ToQString(MaterialFileText(coreManager, into)), ToQString(linker))
                   .toStdString());
    return false;
}

// Steps that refuse a move, in their order; nothing is changed here. A
// block's move is decided by the block move itself and ends the checks.
Verdict RunChecks(KfCoreManager* coreManager, Selka2Object* object, Selka2Object* newParent, Selka2Object*& before,
                  Mode mode, Core::ComponentBase* sender)
{
    Selka2Object* oldParent = object->GetParent();
    if (!oldParent || object == newParent || Selka::IsDescendantOf(newParent, object)) {
        RefuseMove(coreManager, sender, MoveText("Failed to move.").toStdString() + MovePathLine(ToolPath(object)));
        return Verdict::Refuse;
    }
    if (KfObjectUtility::IsMaterialObject(object) && IsInLockedMaterialFolder(object)) {
        RefuseMove(coreManager, sender, MoveText("%1 is locked and can not be moved.").arg(ToQString(object->GetName())).toStdString());
        return Verdict::Refuse;
    }
    const bool isMaterial = IsExactly<KfOoWaveform>(object) || IsExactly<KfOoWaveformSubFolder>(object);
    if (isMaterial) {
        if (!IsWaveformFolder(newParent)) {
            RefuseMove(coreManager, sender, MoveText("Destination is not MaterialRoot Folder nor Material Sub Folder.").toStdString());
            return Verdict::Refuse;
        }
        if (IsInLockedMaterialFolder(newParent)) {
            RefuseMove(coreManager, sender,
                   MoveText("Because %1 is locked, it can not be specified as the move destination.")
                       .arg(ToQString(newParent->GetName()))
                       .toStdString());
            return Verdict::Refuse;
        }
        if (newParent != oldParent) {
            KfProjectFileSyncManager files(coreManager);
            if (!files.CanMoveWaveformFileAndSubFolders({object}, newParent, oldParent)) {
                RefuseMove(coreManager, sender, MoveText("Failed to move original file(s).").toStdString());
                return Verdict::Refuse;
            }
            if (!CheckLinksStayInMaterialFile(coreManager, object, newParent, sender))
                return Verdict::Refuse;
        }
    } else if (IsExactly<KfOoBlock>(object)) {
        before = FirstBlockFrom(before);
        if (mode == Mode::Check) {
            if (newParent != oldParent)
                return Verdict::Refuse;
            if (before == object || before == object->GetNextSibling())
                return Verdict::Accept;
        } else {
            return Verdict::Accept;
        }
    } else if (IsExactly<KfOoDspSettingSnapshot>(object)) {
        if (newParent != oldParent)
            return Verdict::Refuse;
    } else if (IsExactly<KfOoEventOff>(object) || IsExactly<KfOoEventSequenceEndForKavun>(object)) {
        if (Selka::FindChildByType(newParent, object->GetTypeInfo(), false, false)) {
            RefuseMove(coreManager, sender, EndMarkerRefusal(object));
            return Verdict::Refuse;
        }
    } else if (IsExactly<KfOoWorkUnit>(object) || IsExactly<KfOoMaterialInfoFile>(object)) {
        if (mode == Mode::Move)
            return Verdict::Refuse;
    } else if (IsExactly<KfOoWorkUnitSubFolder>(object)) {
        if (!static_cast<KfOoBase*>(object)->CanCopy()) {
            RefuseMove(coreManager, sender,
                   MoveText("Movements involving work units that are being edited are not allowed. path:\"%1\"")
                       .arg(ToQString(ToolPath(object)))
                       .toStdString());
            return Verdict::Refuse;
        }
    } else if (mode == Mode::Check && IsExactly<KfOoEventOn>(object)) {
        if (!CheckStartMarker(coreManager, static_cast<KfOoEventOn*>(object), newParent, sender))
            return Verdict::Refuse;
    }
    const auto sourceInfo = KfWorkUnitUtility::GetMaterialInfoAndWorkUnit(object).first;
    const auto destinationInfo = KfWorkUnitUtility::GetMaterialInfoAndWorkUnit(newParent).first;
    if (IsMovedCueStructure(object)) {
        if (!CheckOtherWorkUnitReferences(coreManager, object, newParent, sender))
            return Verdict::Refuse;
        if (!Utils::ConfirmMaterialCopyWhenOverWorkUnit(sourceInfo, destinationInfo, ExactRegionsOf(object),
                                                        coreManager, sender))
            return Verdict::Refuse;
    }
    if (IsExactly<KfOoCueSheet>(object) || IsExactly<KfOoCueSheetFolder>(object) ||
        IsExactly<KfOoCueSheetSubFolder>(object)) {
        std::vector<Selka2Object*> regions = ExactRegionsOf(object);
        if (!Utils::ConfirmMaterialCopyWhenOverWorkUnit(sourceInfo, destinationInfo, regions, coreManager, sender))
            return Verdict::Refuse;
    }
    return Verdict::Continue;
}

struct CueClash {
    bool name = false;
    bool id = false;
};

// Leaving a cue sheet: which moved cues clash with the destination sheet's
// cues, and the action targets in the source sheet that pointed at the
// object are emptied.
bool LeaveCueSheet(KfCoreManager* coreManager, Selka2Object* object, Selka2Object* newParent,
                   std::vector<std::pair<KfOoCueSynthCue*, CueClash>>& clashes, Core::ComponentBase* sender)
{
    if (!IsExactly<KfOoCueSynthCue>(object) && !IsExactly<KfOoCueFolder>(object) &&
        !IsExactly<KfOoCueFolderPrivate>(object))
        return false;
    auto* sourceSheet = FindAncestorOfType<KfOoCueSheet>(object, true, false);
    auto* destinationSheet = FindAncestorOfType<KfOoCueSheet>(newParent, true, true);
    if (sourceSheet == destinationSheet)
        return false;
    std::vector<KfOoCueSynthCue*> moved;
    if (IsExactly<KfOoCueSynthCue>(object))
        moved.push_back(static_cast<KfOoCueSynthCue*>(object));
    else
        moved = CollectChildrenOfType<KfOoCueSynthCue>(object, true, false);
    const std::vector<KfOoCueSynthCue*> present = CollectChildrenOfType<KfOoCueSynthCue>(destinationSheet, true, false);
    // Cue names are unique in the whole sheet, compared in upper case.
    std::vector<std::string> presentNames;
    for (KfOoCueSynthCue* other : present)
        if (other != object)
            presentNames.push_back(ToUpperCopy(other->GetName()));
    std::sort(presentNames.begin(), presentNames.end());
    bool any = false;
    for (KfOoCueSynthCue* cue : moved) {
        CueClash clash;
        clash.name = std::binary_search(presentNames.begin(), presentNames.end(), ToUpperCopy(cue->GetName()));
        for (KfOoCueSynthCue* other : present) {
            if (other == object)
                continue;
            clash.id = clash.id || other->GetCueID() == cue->GetCueID();
            if (clash.id)
                break;
        }
        any = any || clash.name || clash.id;
        clashes.emplace_back(cue, clash);
    }
    Core::UpdateObjectList changes;
    for (KfOoParameterAction* action : CollectChildrenOfType<KfOoParameterAction>(sourceSheet, true, true))
        if (action->GetParameterActionTarget() == object)
            changes.push_back(ObjectPointerFieldChange(action, "ParameterActionTarget", nullptr,
                                                       action->GetParameterActionTarget()));
    for (KfOoStopAction* action : CollectChildrenOfType<KfOoStopAction>(sourceSheet, true, true))
        if (action->GetStopActionTarget() == object)
            changes.push_back(
                ObjectPointerFieldChange(action, "StopActionTarget", nullptr, action->GetStopActionTarget()));
    if (!changes.empty()) {
        coreManager->BeginUpdate("Update ParameTriggeredAction Target");
        UpdateGroupGuard group(coreManager);
        coreManager->SetFieldValues(std::move(changes), sender);
    }
    return any;
}

std::string UniqueNameFor(KfCoreManager* coreManager, Selka2Object* object, Selka2Object* newParent,
                          const Utils::MoveRenameMap& renameMap)
{
    if (auto mapped = renameMap.find(object->GetName()); mapped != renameMap.end())
        return mapped->second;
    SiblingNames names;
    // A cue's name must be free in its whole sheet; any other object's,
    // a cue folder's included, among its siblings only.
    if (dynamic_cast<KfOoCueSynthCue*>(object)) {
        auto* sheet = FindAncestorOfType<KfOoCueSheet>(newParent, true, true);
        for (KfOoCueSynthCue* cue : CollectChildrenOfType<KfOoCueSynthCue>(sheet ? sheet : newParent, true, false))
            if (cue != object)
                names.push_back(ToUpperCopy(cue->GetName()));
    }
    // Siblings of every class: a folder and a cue of one name would make a
    // path name either.
    for (Selka2Object* child = newParent->GetFirstChild(); child; child = child->GetNextSibling())
        if (child != object)
            names.push_back(ToUpperCopy(child->GetName()));
    std::sort(names.begin(), names.end());
    return MakeUniqueNameAmong(names, object->GetName(), GetNameSuffixStartNumber(coreManager->GetToolConfig()));
}

bool SharesNameWithSibling(const Selka2Object* object)
{
    const std::string upper = ToUpperCopy(object->GetName());
    const Selka2Object* parent = object->GetParent();
    for (const Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        if (child != object && ToUpperCopy(child->GetName()) == upper)
            return true;
    return false;
}

// Objects whose names are names on disk: their moves move files, which a
// clash refuses instead.
bool NameIsFileName(const Selka2Object* object)
{
    return dynamic_cast<const KfOoWaveform*>(object) || dynamic_cast<const KfOoMIDI*>(object) ||
           dynamic_cast<const KfOoWaveformSubFolder*>(object) || dynamic_cast<const KfOoWorkUnitFile*>(object) ||
           dynamic_cast<const KfOoWorkUnitSubFolder*>(object) || dynamic_cast<const KfOoWorkUnit*>(object);
}

void RenameMoved(KfCoreManager* coreManager, Selka2Object* object, const std::string& name, Core::ComponentBase* sender)
{
    if (name != object->GetName())
        SetFieldValueInGroup(*coreManager, StringFieldChange(object, "SelkaName", name, object->GetName()), sender);
}

Selka2Object* ResolveActionTarget(Selka2Object* action, Selka2Object* target)
{
    auto* actionSheet = FindAncestorOfType<KfOoCueSheet>(action, true, true);
    if (dynamic_cast<KfOoCueSynthCue*>(target)) {
        for (KfOoCueSynthCue* cue : CollectChildrenOfType<KfOoCueSynthCue>(actionSheet, true, true))
            if (cue->GetName() == target->GetName())
                return cue;
        return nullptr;
    }
    return Utils::FindCounterpartInCueSheet(action, target);
}

template <class Action>
void ResolveTargets(KfCoreManager* coreManager, Selka2Object* newParent, const char* key, const char* group,
                    KfOoBase* const& (Action::*target)() const, Core::ComponentBase* sender)
{
    Core::UpdateObjectList changes;
    std::vector<Action*> actions = CollectChildrenOfType<Action>(newParent, true, true);
    if (IsExactly<Action>(newParent))
        actions.insert(actions.begin(), static_cast<Action*>(newParent));
    for (Action* action : actions) {
        KfOoBase* current = (action->*target)();
        if (!current)
            continue;
        auto* resolved = dynamic_cast<KfOoBase*>(ResolveActionTarget(action, current));
        if (resolved != current)
            changes.push_back(ObjectPointerFieldChange(action, key, resolved, current));
    }
    if (changes.empty())
        return;
    coreManager->BeginUpdate(group);
    UpdateGroupGuard guard(coreManager);
    coreManager->SetFieldValues(std::move(changes), sender);
}

void FollowStopActionsAcrossSheets(KfCoreManager* coreManager, Selka2Object* newParent, Core::ComponentBase* sender)
{
    Core::UpdateObjectList changes;
    std::vector<KfOoStopAction*> actions = CollectChildrenOfType<KfOoStopAction>(newParent, true, true);
    if (IsExactly<KfOoStopAction>(newParent))
        actions.insert(actions.begin(), static_cast<KfOoStopAction*>(newParent));
    Selka2Object* root = coreManager->GetRootObject();
    for (KfOoStopAction* action : actions) {
        KfOoBase* target = action->GetStopActionTarget();
        auto* actionSheet = FindAncestorOfType<KfOoCueSheet>(action, true, true);
        auto* targetSheet = target ? FindAncestorOfType<KfOoCueSheet>(target, true, true) : nullptr;
        if (!target || !actionSheet || !targetSheet || actionSheet == targetSheet || !root)
            continue;
        const std::string targetPath = target->GetPath();
        const std::string sheetPath = targetSheet->GetPath();
        if (targetPath.compare(0, sheetPath.size(), sheetPath) != 0)
            continue;
        std::string path = actionSheet->GetPath() + targetPath.substr(sheetPath.size());
        if (!path.empty() && path.front() == '/')
            path.erase(0, 1);
        if (auto* found = dynamic_cast<KfOoBase*>(Selka::FindObjectByPath(root, path)))
            changes.push_back(ObjectPointerFieldChange(action, "StopActionTarget", found, target));
    }
    if (changes.empty())
        return;
    coreManager->BeginUpdate("Update OnStopAction Target");
    UpdateGroupGuard guard(coreManager);
    coreManager->SetFieldValues(std::move(changes), sender);
}

void FollowSoundPrograms(KfCoreManager* coreManager, Selka2Object* object, Selka2Object* newParent,
                         Selka2Object* before, KfOoMaterialInfoFile* objectInfo, KfOoMaterialInfoFile* parentInfo,
                         Core::ComponentBase* sender)
{
    if (parentInfo && parentInfo != objectInfo) {
        std::vector<Selka2Object*> keyGroups;
        for (KfOoSoundProgramKeyGroup* group : CollectChildrenOfType<KfOoSoundProgramKeyGroup>(object, true, true))
            keyGroups.push_back(group);
        Utils::ReLinkKeyGroupMaterialsWhenOverWorkUnit(
            objectInfo, parentInfo, keyGroups, FindAncestorOfType<KfOoSoundProgramBank>(object, true, true),
            FindAncestorOfType<KfOoSoundProgramBank>(newParent, true, true), coreManager);
    } else if (!parentInfo && objectInfo &&
               (IsExactly<KfOoSoundProgramBankFolder>(newParent) || IsExactly<KfOoSoundInstrumentFolder>(newParent))) {
        if (!before)
            coreManager->MoveObject(newParent, objectInfo, sender);
        else if (before != objectInfo)
            coreManager->InsertMoveObject(before, objectInfo, sender);
    }
}

} // namespace

namespace Utils {

bool MoveObject(KfCoreManager* coreManager, Selka2Object* object, Selka2Object* newParent, Selka2Object* before,
                Core::ComponentBase* sender, QWidget* widget)
{
    return MoveObjectInternal(coreManager, object, newParent, before, {}, sender, widget);
}

bool MoveObjectInternal(KfCoreManager* coreManager, Selka2Object* object, Selka2Object* newParent,
                        Selka2Object* before, const MoveRenameMap& renameMap, Core::ComponentBase* sender,
                        QWidget* widget)
{
    if (!coreManager || !object || !newParent)
        return false;
    if (before && before->GetParent() != newParent)
        return false;
    if (IsInPlace(object, newParent, before))
        return true;
    switch (RunChecks(coreManager, object, newParent, before, Mode::Move, sender)) {
    case Verdict::Refuse:
        return false;
    case Verdict::Accept:
        return MoveBlock(coreManager, static_cast<KfOoBlock*>(object), newParent, static_cast<KfOoBlock*>(before),
                         sender);
    case Verdict::Continue:
        break;
    }
    if (auto* effect = dynamic_cast<KfOoDspFxBase*>(object))
        if (auto* bus = dynamic_cast<KfOoDspBus*>(newParent))
            return MoveDspFxToBus(coreManager, effect, bus, before, sender, widget);

    const auto [objectInfo, objectUnit] = KfWorkUnitUtility::GetMaterialInfoAndWorkUnit(object);
    const auto [parentInfo, parentUnit] = KfWorkUnitUtility::GetMaterialInfoAndWorkUnit(newParent);
    const bool isSoundProgram = IsExactly<KfOoSoundProgramBank>(object) || IsExactly<KfOoSoundProgram>(object);
    KfOoMaterialInfoFile* objectProgramInfo =
        isSoundProgram ? KfSearchObjectUtility::GetSoundInstrumentMaterialInfo(object) : nullptr;
    KfOoMaterialInfoFile* parentProgramInfo =
        isSoundProgram ? KfSearchObjectUtility::GetSoundInstrumentMaterialInfo(newParent) : nullptr;

    // The whole move, with what follows it, is one undo step.
    coreManager->BeginUpdate("Move Object");
    UpdateGroupGuard group(coreManager);
    std::vector<std::pair<KfOoCueSynthCue*, CueClash>> clashes;
    const bool clashed = LeaveCueSheet(coreManager, object, newParent, clashes, sender);

    const bool moved = before ? coreManager->InsertMoveObject(before, object, sender)
                              : coreManager->MoveObject(newParent, object, sender);
    if (!moved)
        return false;

    if (clashed) {
        // A moved folder is renamed below only when a sibling has its name.
        for (const auto& [cue, clash] : clashes)
            if (clash.name)
                RenameMoved(coreManager, cue, UniqueNameFor(coreManager, cue, cue->GetParent(), renameMap), sender);
        for (const auto& [cue, clash] : clashes)
            if (clash.id)
                FixCueIdAndBusMap(coreManager, cue, cue->GetParent(), sender);
    }
    if (dynamic_cast<KfOoCueSheet*>(object))
        if (auto mapped = renameMap.find(object->GetName()); mapped != renameMap.end())
            RenameMoved(coreManager, object, mapped->second, sender);
    if (SharesNameWithSibling(object) && !NameIsFileName(object))
        RenameMoved(coreManager, object, UniqueNameFor(coreManager, object, object->GetParent(), renameMap), sender);

    if (objectInfo && parentInfo && objectInfo != parentInfo) {
        std::vector<Selka2Object*> regions;
        if (IsExactly<KfOoCueSynthWaveform>(object))
            regions.push_back(object);
        else
            for (KfOoCueSynthWaveform* region : CollectChildrenOfType<KfOoCueSynthWaveform>(object, true, true))
                regions.push_back(region);
        if (!regions.empty() &&
            CopyMaterialsWhenOverWorkUnit(objectInfo, parentInfo, regions, objectUnit, parentUnit, coreManager))
            ReLinkWaveformLink(objectInfo, parentInfo, regions, coreManager, sender);
    }
    if (dynamic_cast<KfOoCueFolder*>(object) || dynamic_cast<KfOoCueSheetFolder*>(object) ||
        IsExactly<KfOoCueSheet>(object) || IsExactly<KfOoCueSynthCue>(object)) {
        ResolveTargets<KfOoParameterAction>(coreManager, newParent, "ParameterActionTarget",
                                            "Update ParamTriggeredAction Target",
                                            &KfOoParameterAction::GetParameterActionTarget, sender);
        ResolveTargets<KfOoStopAction>(coreManager, newParent, "StopActionTarget", "Update OnStopAction Target",
                                       &KfOoStopAction::GetStopActionTarget, sender);
        FollowStopActionsAcrossSheets(coreManager, newParent, sender);
    }
    if (isSoundProgram)
        FollowSoundPrograms(coreManager, object, newParent, before, objectProgramInfo, parentProgramInfo, sender);
    return true;
}

bool CheckMoveObject(KfCoreManager* coreManager, Selka2Object* object, Selka2Object* newParent, Selka2Object* before,
                     const MoveRenameMap&, Core::ComponentBase* sender)
{
    if (!coreManager || !object || !newParent)
        return false;
    if (IsInPlace(object, newParent, before))
        return true;
    switch (RunChecks(coreManager, object, newParent, before, Mode::Check, sender)) {
    case Verdict::Refuse:
        return false;
    case Verdict::Accept:
    case Verdict::Continue:
        return true;
    }
    return true;
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
