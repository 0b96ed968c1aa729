#include <map>
#include <string>
#include <typeinfo>
#include <unordered_set>
#include <utility>
#include <vector>

#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2CsvDeSerializer.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ObjectFactory.h"
#include "model/KfObjectQueryUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoLegacyNames.h"
#include "project/KfCsvImportSupport.h"
#include "project/KfCsvUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectReLink.h"
#include "project/KfProjectTexts.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfUniqueNames.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

namespace {

constexpr const char* kUndoGroup = "cueSheet_csv_import";

// A new free placeholder of that class named by the object's unique path.
template <class T>
T* PlaceholderFor(const char* typeName, Selka2Object* object)
{
    Selka2Object* placeholder = Selka::CreateObjectByTypeName(typeName);
    if (!placeholder)
        return nullptr;
    placeholder->SetName(Selka::Selka2Converter::GetReferencePathText(object));
    if (auto* typed = dynamic_cast<T*>(placeholder))
        return typed;
    Selka::DeleteTree(placeholder);
    return nullptr;
}

// References that other cue sheets hold into the cue sheet about to be
// replaced or merged into become placeholders named by its paths, so that
// the relinking binds them to what stands there afterwards.
void ReleaseReferencesInto(KfOoCueSheet* existing)
{
    Selka2Object* root = KfSearchObjectUtility::GetTopAncestor(existing);
    for (KfOoCueSheet* cueSheet : KfSearchObjectUtility::GetAllCueSheet(root)) {
        std::vector<Selka2Object*> objects;
        Selka::CollectDescendantsIf(
            cueSheet, objects, [](Selka2Object*, bool&) { return true; }, true);
        for (Selka2Object* object : objects) {
            if (auto* link = dynamic_cast<KfOoCueSynthExternalSynthLink*>(object)) {
                KfOoCueSheet* linked = link->GetLinkCueSheet();
                if (linked == existing && !Selka::IsNameAbsolutePath(linked)) {
                    if (auto* placeholder = PlaceholderFor<KfOoCueSheet>(existing->GetTypeName(), existing))
                        link->SetLinkCueSheet(placeholder);
                }
            } else if (auto* track = dynamic_cast<KfOoCueSynthActionTrack*>(object)) {
                KfOoBase* target = track->GetTargetObject();
                if (target && Selka::IsDescendantOf(target, existing) &&
                    target->GetTypeInfo() == TypeInfoOf<KfOoCueSynthCue>() && !Selka::IsNameAbsolutePath(target)) {
                    if (auto* placeholder = PlaceholderFor<KfOoBase>(KfOoBase::kTypeName, target))
                        track->SetTargetObject(placeholder);
                }
            }
        }
    }
}

// Cue sheets in the order the file's tree holds them.
std::vector<KfOoCueSheet*> CollectCueSheets(Selka2Object* root)
{
    std::vector<Selka2Object*> found;
    // The answer depends on the class alone; a file holds few classes.
    std::vector<std::pair<const std::type_info*, bool>> verdicts;
    Selka::CollectDescendantsIf(
        root, found,
        [&verdicts](Selka2Object* object, bool&) {
            const std::type_info* type = &typeid(*object);
            for (const auto& [known, isCueSheet] : verdicts)
                if (known == type)
                    return isCueSheet;
            const bool isCueSheet = dynamic_cast<KfOoCueSheet*>(object) != nullptr;
            verdicts.emplace_back(type, isCueSheet);
            return isCueSheet;
        },
        true);
    std::vector<KfOoCueSheet*> cueSheets;
    for (Selka2Object* object : found)
        cueSheets.push_back(static_cast<KfOoCueSheet*>(object));
    return cueSheets;
}

// The cue sheet of the target that the imported one replaces or merges
// into: a direct child of exactly that class and name.
KfOoCueSheet* FindExistingCueSheet(Selka2Object* target, const KfOoCueSheet* imported)
{
    for (Selka2Object* child = target->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->GetTypeInfo() == TypeInfoOf<KfOoCueSheet>() && child->GetName() == imported->GetName())
            return static_cast<KfOoCueSheet*>(child);
    }
    return nullptr;
}

// Settings of cue sheets written by older versions.
void ApplyCueSheetFixups(KfOoCueSheet* cueSheet)
{
    ConvertOldEncryptionKeyType(cueSheet);
    UpdateKwbHash(cueSheet, false);
    ConvertCueSheetSizeSettings(cueSheet);
}

} // namespace

bool KfCsvUtility::ImportCueSheetCsv(Object* target, const std::string& csvPath, bool merge, Sender* sender)
{
    if (!target || csvPath.empty()) {
        Log(sender, KfLogError, TranslateProjectText("Failed to Import") + " " + Destination(csvPath, target));
        return false;
    }
    std::vector<KfOoCueSheet*> imported;
    if (!ReadCueSheetCSV(target, csvPath, imported, sender))
        return false;
    // Judged for every cue sheet before the first is connected, so that a
    // refusal leaves the project as it was.
    if (merge && !CheckMergedCueNames(target, imported, csvPath, sender)) {
        for (KfOoCueSheet* cueSheet : imported)
            Selka::DeleteTree(cueSheet);
        readRowObjects_.clear();
        drawnKwbHashes_.clear();
        return false;
    }
    readRowObjects_.clear();
    bool result = true;
    for (std::size_t i = 0; i < imported.size(); ++i) {
        if (!result) {
            Selka::DeleteTree(imported[i]);
            continue;
        }
        result = ConnectImportedCueSheet(target, csvPath, imported[i], merge, sender);
    }
    drawnKwbHashes_.clear();
    return result;
}

bool KfCsvUtility::ReadCueSheetCSV(Object* target, const std::string& csvPath, std::vector<KfOoCueSheet*>& imported,
                                   Sender* sender)
{
    static const KfCsvFileKind kKind{"KestoCueSheetCSV", "KestoCueSheetCSV,1.0.1.0", GetFieldAliasTablePan3d(), false};
    drawnKwbHashes_.clear();
    readRowObjects_.clear();
    if (!target)
        return false;
    std::vector<KfOoCueSheet*> cueSheets;
    const auto check = [&](Selka2Object* root, const std::vector<Selka::Selka2CsvRow>& rows,
                           const std::vector<Selka2Object*>& rowObjects) {
        cueSheets = CollectCueSheets(root);
        const std::vector<Selka2Object*> tops(cueSheets.begin(), cueSheets.end());
        return CheckRowsInside(root, rows, rowObjects, tops, kKind, csvPath, sender) &&
               CheckCueNames(rowObjects, csvPath, sender);
    };
    Selka2Object* root = ReadObjects(target, csvPath, kKind, sender, check);
    if (!root)
        return false;
    // Only a reference that the reader bound can name another part of its
    // tree: the others are stored paths or defaults of the classes.
    if (readLinkedWithin_) {
        for (KfOoCueSheet* cueSheet : cueSheets)
            DetachReferencesFromReadTree(cueSheet, root, target);
    }
    for (KfOoCueSheet* cueSheet : cueSheets) {
        Selka::Detach(cueSheet);
        cueSheet->SetParent(nullptr);
        if (cueSheet->GetKwbHash() == 0)
            drawnKwbHashes_.insert(cueSheet);
        ApplyCueSheetFixups(cueSheet);
        imported.push_back(cueSheet);
    }
    Selka::DeleteTree(root);
    return true;
}

bool KfCsvUtility::ConnectImportedCueSheet(Object* target, const std::string& csvPath, KfOoCueSheet* imported,
                                           bool merge, Sender* sender)
{
    const bool drawnKwbHash = drawnKwbHashes_.erase(imported) != 0;
    if (!imported || !target) {
        Selka::DeleteTree(imported);
        Log(sender, KfLogError, TranslateProjectText("Failed to Import Connect") + " " + Destination(csvPath, target));
        return false;
    }
    KfOoCueSheet* existing = FindExistingCueSheet(target, imported);

    if (!existing) {
        Selka::AppendChild(target, imported);
    } else {
        // Whatever would be deleted is judged before anything changes.
        std::vector<Object*> toDelete;
        if (merge)
            MergeImportedTree(existing, imported, toDelete, {false, false});
        else
            toDelete.push_back(existing);
        if (!CanDeleteAll(toDelete, target, csvPath, sender)) {
            Selka::DeleteTree(imported);
            return false;
        }
        ReleaseReferencesInto(existing);
        KfProjectReLink relink(core_);
        if (merge) {
            Log(sender, KfLogInfo,
                TranslateProjectText("Merge to Import Same Name") + " " + Destination(csvPath, target));
            // Named by their paths while no copy stands beside them.
            for (Object* object : toDelete)
                relink.UnlinkReferencesInto(object);
            toDelete.clear();
            MergeCueSheet(existing, imported, toDelete);
            Selka::DeleteTree(imported);
            core_->BeginUpdate(kUndoGroup);
            core_->DeleteObjects(toDelete, sender);
            core_->EndUpdate();
        } else {
            Log(sender, KfLogInfo,
                TranslateProjectText("Replace to Import Same Name") + " " + Destination(csvPath, target));
            TakeOverUniqueId(existing, imported);
            if (drawnKwbHash && existing->GetKwbHash() != 0)
                imported->SetKwbHash(existing->GetKwbHash());
            relink.UnlinkReferencesInto(existing);
            core_->BeginUpdate(kUndoGroup);
            core_->DeleteObject(existing, sender);
            core_->EndUpdate();
            Selka::AppendChild(target, imported);
        }
    }
    MarkOwningFileEdited(target);
    core_->NotifyRefleshRoot(sender);
    core_->ClearUndoHistory(true, false);
    core_->RefreshComponents();
    return true;
}

void KfCsvUtility::MergeCueSheet(KfOoCueSheet* existing, KfOoCueSheet* imported, std::vector<Object*>& toDelete)
{
    if (!existing || !imported)
        return;
    CopyFieldsByKey(existing, imported,
                    {"Comment", "PlaybackLimitEnableFlag", "PlaybackLimits", "CuePriorityType", "BusMap", "Volume",
                     "IncludesCueNameToKcb", "InGamePreviewMaxSizeReservationType", "Divisor4RoundUpSetting",
                     "MaxSize4ManualSetting"},
                    imported, existing);
    MergeImportedTree(existing, imported, toDelete, {false, true});
}

void KfCsvUtility::TakeOverUniqueId(KfOoCueSheet* existing, KfOoCueSheet* imported)
{
    if (existing && imported)
        imported->SetOoUniqId(existing->GetOoUniqId());
}

bool KfCsvUtility::CheckMergedCueNames(Object* target, const std::vector<KfOoCueSheet*>& imported,
                                       const std::string& csvPath, Sender* sender)
{
    for (KfOoCueSheet* cueSheet : imported) {
        KfOoCueSheet* existing = FindExistingCueSheet(target, cueSheet);
        if (!existing)
            continue;
        // What the merge replaces goes with everything below it.
        std::vector<Object*> replaced;
        MergeImportedTree(existing, cueSheet, replaced, {false, false});
        const std::unordered_set<const Object*> goes(replaced.begin(), replaced.end());
        std::map<std::string, KfOoCueSynthCue*> kept;
        for (KfOoCueSynthCue* cue : FindChildObjects<KfOoCueSynthCue>(existing, true, true)) {
            bool gone = false;
            for (const Object* up = cue; up && up != existing && !gone; up = up->GetParent())
                gone = goes.count(up) != 0;
            if (!gone)
                kept.emplace(ToUpperCopy(cue->GetName()), cue);
        }
        // The file's cues in the file's order, with their lines.
        std::vector<std::pair<std::size_t, const Object*>> cues;
        const std::vector<KfOoCueSynthCue*> inSheet = FindChildObjects<KfOoCueSynthCue>(cueSheet, true, true);
        const std::unordered_set<const Object*> ofSheet(inSheet.begin(), inSheet.end());
        for (std::size_t i = 0; i < readRowObjects_.size(); ++i)
            if (ofSheet.count(readRowObjects_[i]))
                cues.emplace_back(i + kCsvFirstDataLine, readRowObjects_[i]);
        for (const auto& [line, cue] : cues) {
            const auto clash = kept.find(ToUpperCopy(cue->GetName()));
            if (clash == kept.end())
                continue;
            Log(sender, KfLogError,
                FillArguments(TranslateProjectText("%1, line %2: the cue %3 takes the name of the cue %4, which the "
                                                   "merge keeps: the cues of the cue sheet %5 need names that differ "
                                                   "in any letter case. Nothing is imported."),
                              {Quoted(csvPath), std::to_string(line), Quoted(PrintableText(cue->GetName())),
                               Quoted(PrintableText(clash->second->GetPath())),
                               Quoted(PrintableText(existing->GetName()))}));
            return false;
        }
    }
    return true;
}

bool KfCsvUtility::CanDeleteAll(const std::vector<Object*>& objects, Object* target, const std::string& csvPath,
                                Sender* sender)
{
    Selka::Selka2Manager* manager = core_ ? core_->GetSelka2Manager() : nullptr;
    for (Object* object : objects) {
        if (manager && manager->CanDeleteObject(object))
            continue;
        Log(sender, KfLogError,
            FillArguments(TranslateProjectText("The import would replace %1, which cannot be deleted."),
                          {Quoted(object ? object->GetPath() : std::string())}));
        Log(sender, KfLogError, TranslateProjectText("Failed to Import Connect") + " " + Destination(csvPath, target));
        return false;
    }
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
