#include <string>
#include <vector>

#include "framework/objects/Selka2CsvDeSerializer.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Tree.h"
#include "model/KfOoLegacyNames.h"
#include "project/KfCsvImportSupport.h"
#include "project/KfCsvUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReLink.h"
#include "project/KfProjectTexts.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

bool KfCsvUtility::ImportMaterialInfoCsv(Object* target, const std::string& csvPath, bool merge, Sender* sender)
{
    // Nothing to import into, or nothing to import, is a failure to report.
    if (!target || csvPath.empty()) {
        Log(sender, KfLogError, TranslateProjectText("Failed to Import") + " " + Destination(csvPath, target));
        return false;
    }
    KfOoWaveformSubFolder* imported = nullptr;
    ReadMaterialInfoCsv(target, csvPath, imported, sender);
    return ConnectImportedMaterialFolder(target, csvPath, imported, merge, sender);
}

bool KfCsvUtility::ReadMaterialInfoCsv(Object* target, const std::string& csvPath, KfOoWaveformSubFolder*& imported,
                                       Sender* sender)
{
    static const KfCsvFileKind kKind{"KestoMaterialInfoCSV", "KestoMaterialInfoCSV,1.0.1.0",
                                     GetFieldAliasTableOutputPort(), true};
    imported = nullptr;
    if (!target)
        return false;
    // The file's one folder: every row must lie in it.
    const auto check = [&](Selka2Object* root, const std::vector<Selka::Selka2CsvRow>& rows,
                           const std::vector<Selka2Object*>& rowObjects) {
        imported = static_cast<KfOoWaveformSubFolder*>(
            Selka::FindChildByType(root, TypeInfoOf<KfOoWaveformSubFolder>(), true, false));
        std::vector<Selka2Object*> tops;
        if (imported)
            tops.push_back(imported);
        if (CheckRowsInside(root, rows, rowObjects, tops, kKind, csvPath, sender))
            return true;
        imported = nullptr;
        return false;
    };
    Selka2Object* root = ReadObjects(target, csvPath, kKind, sender, check);
    if (!root)
        return false;
    if (imported) {
        DetachReferencesFromReadTree(imported, root, target);
        Selka::Detach(imported);
        imported->SetParent(nullptr);
    }
    Selka::DeleteTree(root);
    return imported != nullptr;
}

bool KfCsvUtility::ConnectImportedMaterialFolder(Object* target, const std::string& csvPath,
                                                 KfOoWaveformSubFolder* imported, bool merge, Sender* sender)
{
    if (!imported || !target) {
        Selka::DeleteTree(imported);
        Log(sender, KfLogError, TranslateProjectText("Failed to Import Connect") + " " + Destination(csvPath, target));
        return false;
    }
    Selka2Object* existing = nullptr;
    for (Selka2Object* child = target->GetFirstChild(); child && !existing; child = child->GetNextSibling()) {
        if (dynamic_cast<KfOoWaveformFolder*>(child) && child->GetName() == imported->GetName())
            existing = child;
    }
    if (!existing) {
        Selka::AppendChild(target, imported);
        MarkOwningFileEdited(target);
        core_->NotifyRefleshRoot(sender);
        core_->NotifyReflesh(sender, target->GetParent());
        core_->ClearUndoHistory(true, false);
        core_->RefreshComponents();
        return true;
    }

    std::vector<Object*> toDelete;
    if (merge)
        MergeImportedTree(existing, imported, toDelete, {true, false});
    else
        toDelete.push_back(existing);
    if (!CanDeleteAll(toDelete, target, csvPath, sender)) {
        Selka::DeleteTree(imported);
        return false;
    }
    KfProjectReLink relink(core_);
    if (merge) {
        Log(sender, KfLogInfo, TranslateProjectText("Merge to Import Same Name") + " " + Destination(csvPath, target));
        // Named by their paths while no copy stands beside them.
        for (Object* object : toDelete)
            relink.UnlinkReferencesInto(object);
        toDelete.clear();
        MergeMaterialFolder(existing, imported, toDelete);
        Selka::DeleteTree(imported);
        core_->BeginUpdate("material_csv_import");
        core_->DeleteObjects(toDelete, sender);
        core_->EndUpdate();
    } else {
        Log(sender, KfLogInfo,
            TranslateProjectText("Replace to Import Same Name") + " " + Destination(csvPath, target));
        relink.UnlinkReferencesInto(existing);
        core_->BeginUpdate("materialInfo_csv_import");
        core_->DeleteObject(existing, sender);
        core_->EndUpdate();
        Selka::AppendChild(target, imported);
    }
    MarkOwningFileEdited(target);
    return true;
}

void KfCsvUtility::MergeMaterialFolder(Object* existing, KfOoWaveformSubFolder* imported,
                                       std::vector<Object*>& toDelete)
{
    if (!existing || !imported)
        return;
    CopyMaterialFolderSettings(existing, imported);
    MergeImportedTree(existing, imported, toDelete, {true, true});
}

void KfCsvUtility::CopyMaterialFolderSettings(Object* destination, const Object* source)
{
    if (!destination || !source)
        return;
    CopyFieldsByKey(destination, source,
                    {"Comment", "EncodeType", "XpaQuality", "PrefetchTime", "PrefetchTimeEnableFlag", "StreamType",
                     "StreamKwbRoot", "InputChannelType", "LoopInterpretation"});
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
