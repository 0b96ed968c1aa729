#include "editing/KfCategoryDrop.h"

#include <string>

#include <QCoreApplication>

#include "editing/KfCategorySlotChanges.h"
#include "editing/KfCreationShared.h"
#include "editing/KfDropQuestions.h"
#include "editing/KfEditingUtility.h"
#include "model/KfObjectTreeQuery.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

using Selka::Selka2Object;

namespace {

constexpr int kDefaultMaxCategories = KfOoCategoryHolder::kCategoryCount;

std::string TrText(const char* text)
{
    return QCoreApplication::translate("Utils", text).toStdString();
}

// " <Word> : "<name>"" as the log lines name things.
std::string Named(const char* word, const std::string& name)
{
    std::string text(" ");
    text.append(TrText(word)).append(" : \"").append(name).append("\"");
    return text;
}

std::string AlreadySetLine(const KfOoCategory* category, const Selka2Object* cue)
{
    return TrText("Specified Category is already set.") + Named("Category", category->GetName()) +
           Named("Cue", cue->GetName());
}

std::string LimitLine(int maximum, const Selka2Object* cue)
{
    return QCoreApplication::translate("Utils", "Cannot add category more than %1.").arg(maximum).toStdString() +
           Named("Cue", cue->GetName());
}

std::vector<KfOoCategory*> SetCategories(const KfOoCategoryHolder* holder)
{
    std::vector<KfOoCategory*> set;
    for (int slot = 0; slot < KfOoCategoryHolder::kCategoryCount; ++slot) {
        KfOoCategory* category = holder->GetCategoryAt(slot);
        if (!category)
            break;
        set.push_back(category);
    }
    return set;
}

bool Holds(const std::vector<KfOoCategory*>& set, const KfOoCategory* category)
{
    for (const KfOoCategory* held : set) {
        if (held == category)
            return true;
    }
    return false;
}

} // namespace

int GetMaxCategoriesPerCue(Selka2Object* object)
{
    Selka2Object* root = object;
    while (root && root->GetParent())
        root = root->GetParent();
    if (!root)
        return kDefaultMaxCategories;
    const KfOoGlobalFolder* global = KfSearchObjectUtility::GetGlobalFolder(root);
    return global ? global->GetNumMaxCategories() : kDefaultMaxCategories;
}

bool CheckCategoryDrop(const std::vector<Selka2Object*>& cues, KfOoCategory* category, KfCoreManager* coreManager,
                       Core::ComponentBase* sender)
{
    if (!category)
        return false;
    bool anyLine = false;
    bool limitReached = false;
    bool confirmationDue = false;
    const auto log = [&](const std::string& line) {
        anyLine = true;
        coreManager->SendLogs(sender, KfLogError, line);
    };
    for (Selka2Object* object : cues) {
        if (!IsExactly<KfOoCueSynthCue>(object) && !IsExactly<KfOoSoundProgramBank>(object))
            continue;
        const auto* holder = dynamic_cast<const KfOoCategoryHolder*>(object);
        if (!holder)
            continue;
        const std::vector<KfOoCategory*> set = SetCategories(holder);
        if (Holds(set, category)) {
            log(AlreadySetLine(category, object));
            continue;
        }
        const int maximum = GetMaxCategoriesPerCue(object);
        if (static_cast<int>(set.size()) >= maximum) {
            log(LimitLine(maximum, object));
            limitReached = true;
        }
        for (const KfOoCategory* held : set) {
            if (held->GetParent() != category->GetParent())
                continue;
            const std::string groupName = category->GetParent() ? category->GetParent()->GetName() : std::string();
            log(TrText("Already a Category in the same Category Group is set.") + Named("Category Group", groupName) +
                Named("Category", held->GetName()) + Named("Cue", object->GetName()));
            break;
        }
        confirmationDue = true;
    }
    if (!anyLine)
        return true;
    if (limitReached) {
        WarnCategoryLimit(coreManager);
        return false;
    }
    return confirmationDue && ConfirmSwitchCategory(coreManager) == kStandardOk;
}

bool AddCategoryToCue(Selka2Object* cue, KfOoCategory* category, KfCoreManager* coreManager,
                      Core::ComponentBase* sender)
{
    auto* holder = dynamic_cast<KfOoCategoryHolder*>(cue);
    if (!holder || !category)
        return false;
    const std::vector<KfOoCategory*> set = SetCategories(holder);
    if (Holds(set, category)) {
        coreManager->SendLogs(sender, KfLogError, AlreadySetLine(category, cue));
        return false;
    }
    const int maximum = GetMaxCategoriesPerCue(cue);
    if (static_cast<int>(set.size()) >= maximum) {
        coreManager->SendLogs(sender, KfLogError, LimitLine(maximum, cue));
        return false;
    }
    std::vector<KfOoCategory*> updated = set;
    KfOoCategory* replaced = nullptr;
    for (KfOoCategory*& held : updated) {
        if (held->GetParent() == category->GetParent()) {
            replaced = held;
            held = category;
        }
    }
    if (replaced) {
        for (const Core::UpdateObjectData& change :
             MakeCategorySlotChanges(cue, updated, holder->GetDependingParent()))
            coreManager->SetFieldValue(change, sender);
        coreManager->SendLogs(sender, KfLogInfo,
                              TrText("Change Category.") + Named("Category", replaced->GetName()) +
                                  Named("to", category->GetName()));
        return true;
    }
    const std::string key = "Category" + std::to_string(set.size());
    return coreManager->SetFieldValue(ObjectPointerFieldChange(cue, key, category, nullptr), sender);
}

void SetVoiceLimitGroup(KfCoreManager* coreManager, Selka2Object* object, KfOoVoiceLimitGroup* group,
                        Core::ComponentBase* sender)
{
    if (!object)
        return;
    const std::vector<Selka2Object*> regions = CollectChildObjects(object, ChildKind::WaveformRegions, true);
    coreManager->BeginUpdate("Set Voice Limit Group");
    UpdateGroupGuard close(coreManager);
    for (Selka2Object* region : regions) {
        auto* waveform = dynamic_cast<KfOoCueSynthWaveform*>(region);
        if (!waveform)
            continue;
        coreManager->SetFieldValue(
            ObjectPointerFieldChange(region, "VoiceLimitGroup", group, waveform->GetVoiceLimitGroup()), sender);
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore::Utils
