// Relink of category slots, bookmarks, encode jobs and replacement languages.

#include <map>
#include <string>
#include <vector>

#include "framework/objects/Selka2UniquePath.h"
#include "model/KfOoEncodeJob.h"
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

// The first object of the list named `name`, or null.
template <class T>
T* FirstNamed(const std::vector<T*>& objects, const std::string& name)
{
    for (T* object : objects)
        if (object && object->GetName() == name)
            return object;
    return nullptr;
}

// The part of the path after the first "/" + owner + "/", resolved from the
// owner; null without an owner or without the marker.
KfOoBase* ResolveBelowOwner(Selka2Object* owner, const std::string& path)
{
    if (!owner)
        return nullptr;
    const std::string marker = "/" + owner->GetName() + "/";
    const std::string::size_type at = path.find(marker);
    if (at == std::string::npos)
        return nullptr;
    return dynamic_cast<KfOoBase*>(Selka::FindObjectByUniquePath(owner, path.substr(at + marker.size())));
}

static_assert(kCategorySlotKeys.size() == KfOoCategoryHolder::kCategoryCount);

} // namespace

bool KfProjectReLink::ReLinkCategory(Object*)
{
    auto* folder = GlobalChild<KfOoCategoryFolder>(*this);
    if (!folder) {
        AddLog(KfLogError, Tr("[ReLink] Not found CategoryFolder"));
        return false;
    }
    const std::string folderPath = folder->GetPath();
    std::map<std::string, KfOoCategory*> categories;
    for (KfOoCategory* category : FindChildObjects<KfOoCategory>(folder, true, false))
        categories.emplace(DropFront(category->GetPath(), folderPath.size() + 1), category);

    // Most holders name one of a few categories: the stored paths resolved
    // last are compared before the table is searched.
    RecentTargets<KfOoCategory> recent;
    const auto resolveSlot = [&](KfOoCategoryHolder* holder, int slot) {
        KfOoCategory* reference = holder->GetCategoryAt(slot);
        // Only a placeholder's name is a stored path.
        if (Classify(reference) != Held::Placeholder)
            return;
        KfOoCategory* found = recent.Find(reference->GetName());
        if (!found && (found = ResolveCategoryReference(*this, folderPath, categories, holder, reference)))
            recent.Note(reference->GetName(), found);
        if (found)
            StoreAndFree(reference, found, [&](KfOoCategory* category) { holder->SetCategoryAt(slot, category); });
    };
    std::vector<int> readSlots;
    for (int slot = 0; slot < KfOoCategoryHolder::kCategoryCount; ++slot)
        if (MayHold({kCategorySlotKeys[slot]}))
            readSlots.push_back(slot);
    // A preset without a cue leaves a null entry; the walk goes past it.
    if (!readSlots.empty())
        for (KfOoCueSynth* synth : cueSynths)
            if (synth)
                for (int slot : readSlots)
                    resolveSlot(synth, slot);
    auto* instruments = Selka::FindChildOf<KfOoSoundInstrumentFolder>(GetRootObject());
    for (KfOoCategoryHolder* holder : FindBelow<KfOoCategoryHolder>(instruments, true))
        for (int slot = 0; slot < KfOoCategoryHolder::kCategoryCount; ++slot)
            resolveSlot(holder, slot);
    return true;
}

bool KfProjectReLink::ReLinkBookMark()
{
    Selka2Object* root = GetRootObject();
    auto* folder = Selka::FindChildOf<KfOoBookMarkFolder>(root);
    if (!folder)
        return true;
    // Each work unit's load runs this pass: the lists are made only for a
    // mark that still holds a stored path.
    std::vector<KfOoWorkUnit*> workUnits;
    std::vector<KfOoMaterialInfoFile*> files;
    bool listed = false;
    for (Selka2Object* child = folder->GetFirstChild(); child; child = child->GetNextSibling()) {
        auto* mark = dynamic_cast<KfOoBookMark*>(child);
        KfOoBase* reference = mark ? mark->GetBookMarkObject() : nullptr;
        if (!IsPlaceholder(reference))
            continue;
        const std::string path = StoredPathTail(reference);
        auto* found = dynamic_cast<KfOoBase*>(Selka::FindObjectByUniquePath(root, path));
        if (!found && !listed) {
            workUnits = KfSearchObjectUtility::GetAllWorkUnits(root);
            files = KfSearchObjectUtility::GetWorkUnitMaterialInfoFiles(root);
            listed = true;
        }
        if (!found) {
            const std::string workUnit = WorkUnitNameOfStoredPath(path);
            if (!workUnit.empty())
                found = ResolveBelowOwner(FirstNamed(workUnits, workUnit), path);
            else if (const std::string owner = OwnerNameBeforeMaterialRoot(path); !owner.empty())
                found = ResolveBelowOwner(FirstNamed(files, owner), path);
        }
        if (found)
            StoreAndFree(reference, found, [mark](KfOoBase* target) { mark->SetBookMarkObject(target); });
    }
    return true;
}

bool KfProjectReLink::ReLinkEncodeJob(const std::vector<KfOoCueSynthWaveform*>& regions, KfOoMaterialInfoFile* file)
{
    if (!file) {
        AddLog(KfLogError, Tr("[ReLink] Not found MaterialInfo. Cannot Search encode job."));
        return false;
    }
    if (!MayHold({"EncodeJob"}))
        return true;
    std::map<std::string, KfOoEncodeJob*> jobs;
    for (KfOoEncodeJob* job : FindBelow<KfOoEncodeJob>(file, true))
        jobs.emplace(MaterialKeyOf(job->GetPath()), job);
    bool result = true;
    for (KfOoCueSynthWaveform* region : regions) {
        KfOoEncodeJob* reference = region ? region->GetEncodeJob() : nullptr;
        const Held held = Classify(reference);
        if (held == Held::Unnamed)
            result = false;
        if (held != Held::Placeholder)
            continue;
        std::string key = MaterialKeyOf(reference->GetName());
        if (FollowsMovedMaterials())
            key = FollowMovedMaterials(key);
        if (auto it = jobs.find(key); it != jobs.end()) {
            StoreAndFree(reference, it->second, [region](KfOoEncodeJob* job) { region->SetEncodeJob(job); });
            continue;
        }
        AddLog(KfLogError, TrQuoted("[ReLink] Not found Reffered encode job ", key) + " from " +
                               Quoted(LocalPathOf(region)));
        result = false;
    }
    return result;
}

bool KfProjectReLink::ReLinkLanguageSetting()
{
    auto* folder = GlobalChild<KfOoLanguageSettingFolder>(*this);
    bool result = true;
    for (KfOoLanguageSetting* language : FindChildObjects<KfOoLanguageSetting>(folder, true, false)) {
        // An unresolved replacement is reported but does not fail the pass.
        if (ReLinkFromRoot(*this, language->GetReplaceLanguage(), "[ReLink] Not found ReplaceLanguage ",
                           [language](KfOoLanguageSetting* found) { language->SetReplaceLanguage(found); }) ==
            Outcome::Unnamed)
            result = false;
    }
    return result;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
