#include "script/commands/ApiColorCategoryCommands.h"

#include <algorithm>

#include <QCoreApplication>

#include "editing/KfCategorySlotChanges.h"
#include "editing/KfColor.h"
#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiArguments.h"
#include "script/KfApiJson.h"
#include "script/KfApiJsonWriter.h"
#include "script/KfApiMessage.h"
#include "script/KfApiObjectTable.h"
#include "script/KfApiValueTexts.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

using KfCore::KfOoCategory;
using KfCore::KfOoCueSynthCue;
using Selka::Selka2Object;

namespace {

// A cue holds at most this many categories when the project has no global
// settings.
constexpr int kDefaultMaxCategories = 16;

Selka2Object* TopOf(Selka2Object* object)
{
    while (object && object->GetParent())
        object = object->GetParent();
    return object;
}

KfCore::KfOoGlobalFolder* GlobalFolderOf(Selka2Object* object)
{
    return Selka::FindChildOf<KfCore::KfOoGlobalFolder>(TopOf(object));
}

// The "Max Number Categories" of the project's global settings, never more
// than a cue has slots.
int MaxCategoriesOf(Selka2Object* object)
{
    const KfCore::KfOoGlobalFolder* global = GlobalFolderOf(object);
    return std::min(global ? global->GetNumMaxCategories() : kDefaultMaxCategories,
                    static_cast<int>(KfCore::KfOoCategoryHolder::kCategoryCount));
}

std::string CategoryLimitText(int maximum)
{
    return QCoreApplication::translate("KfApiMessage", "Cannot add category more than %1.").arg(maximum).toStdString();
}

// Every category of the project, depth first from the category folder.
std::vector<KfOoCategory*> CollectProjectCategories(Selka2Object* anyObject)
{
    std::vector<KfOoCategory*> categories;
    auto* folder = Selka::FindChildOf<KfCore::KfOoCategoryFolder>(GlobalFolderOf(anyObject));
    if (!folder)
        return categories;
    Selka::NodeList found;
    Selka::CollectChildrenByType(folder, found, TypeInfoOf<KfOoCategory>(), true, false);
    for (Selka2Object* each : found)
        categories.push_back(static_cast<KfOoCategory*>(each));
    return categories;
}

// A category named by its id, else by the first equal name.
KfOoCategory* FindCategory(KfApiObjectTable& table, const std::vector<KfOoCategory*>& categories,
                           const std::string& entry)
{
    if (auto* byId = dynamic_cast<KfOoCategory*>(table.FindObject(entry));
        byId && byId->GetTypeInfo() == TypeInfoOf<KfOoCategory>())
        return byId;
    for (KfOoCategory* category : categories)
        if (category->GetName() == entry)
            return category;
    return nullptr;
}

std::string CategoryNotFound(const std::string& entry)
{
    return KfApiMessage::NotFound(TypeInfoOf<KfOoCategory>()) + " " + entry;
}

Selka2Object* GroupOf(Selka2Object* category)
{
    return Selka::FindAncestorByType(category, TypeInfoOf<KfCore::KfOoCategoryGroup>(), false, false);
}

// A cue named by the id, with the cue commands' refusals.
KfOoCueSynthCue* ResolveCue(KfApiObjectTable& table, const std::string& id, std::string& error)
{
    return GetExactObject<KfOoCueSynthCue>(table.FindObject(id), error);
}

// All changes as one undo step without a name.
void ApplyChanges(KfCore::KfCoreManager& manager, const std::vector<Core::UpdateObjectData>& changes,
                  Core::ComponentBase* sender)
{
    if (changes.empty())
        return;
    manager.BeginUpdate("");
    try {
        for (const Core::UpdateObjectData& change : changes)
            manager.SetFieldValue(change, sender);
    } catch (...) {
        manager.EndUpdate();
        throw;
    }
    manager.EndUpdate();
}

std::vector<std::string> GetListOrSingle(const KfApiJsonObject& arguments, const char* list, const char* single)
{
    std::vector<std::string> entries = GetJsonStringList(arguments, list);
    if (entries.empty())
        entries = GetJsonStringList(arguments, single);
    return entries;
}

} // namespace

void ApiGetColor::Reset()
{
    target_ = nullptr;
    color_.clear();
}

bool ApiGetColor::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    target_ = table.FindObject(GetJsonString(arguments, "target"));
    if (target_)
        return true;
    SetErrorMessage(KfApiMessage::TargetNotFound());
    return false;
}

bool ApiGetColor::Execute(Core::ComponentBase*, KfCore::KfCoreManager&)
{
    const auto* colored = dynamic_cast<const KfCore::IKfOoColor*>(target_);
    if (!colored || !KfCore::Utils::IsColorEditable(target_)) {
        SetErrorMessage(KfApiMessage::CannotEditColor());
        return false;
    }
    color_ = ColorToText(colored->GetObjectColor());
    return true;
}

bool ApiGetColor::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", color_);
    return true;
}

void ApiSetColor::Reset()
{
    target_ = nullptr;
    color_.clear();
}

bool ApiSetColor::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    target_ = table.FindObject(GetJsonString(arguments, "target"));
    if (!target_) {
        SetErrorMessage(KfApiMessage::TargetNotFound());
        return false;
    }
    color_ = GetJsonString(arguments, "value");
    if (color_.empty()) {
        SetErrorMessage(KfApiMessage::NotSpecified(KfApiMessage::LabelColor()));
        return false;
    }
    return true;
}

bool ApiSetColor::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    bool ok = false;
    const Graphics::QivColor color = TextToColor(color_, ok);
    if (!ok) {
        SetErrorMessage(KfApiMessage::FailedToParse(KfApiMessage::LabelColorArgument()));
        return false;
    }
    KfCore::Utils::SetColor(target_, color, &manager, sender);
    return true;
}

bool ApiSetColor::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    return true;
}

ApiUnsetColor::ApiUnsetColor() { KfCore::Utils::BuildDefaultColorTable(); }

bool ApiUnsetColor::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    target_ = table.FindObject(GetJsonString(arguments, "target"));
    if (target_)
        return true;
    SetErrorMessage(KfApiMessage::TargetNotFound());
    return false;
}

bool ApiUnsetColor::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    KfCore::Utils::SetColor(target_, KfCore::Utils::GetDefaultColor(target_), &manager, sender);
    return true;
}

bool ApiUnsetColor::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    return true;
}

void ApiGetCategories::Reset()
{
    cue_ = nullptr;
    categories_.clear();
}

bool ApiGetCategories::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    std::string error;
    cue_ = ResolveCue(table, GetJsonString(arguments, "cue"), error);
    if (!cue_)
        SetErrorMessage(error);
    return cue_ != nullptr;
}

bool ApiGetCategories::Execute(Core::ComponentBase*, KfCore::KfCoreManager&)
{
    categories_ = cue_->GetCategoryObjects();
    return true;
}

bool ApiGetCategories::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    if (IsTooManyResponseObjects(static_cast<long long>(categories_.size())))
        return false;
    WriteSuccess(writer);
    writer.BeginArray("data");
    for (KfOoCategory* category : categories_)
        writer.WriteArrayItem(table.GetObjectId(category));
    writer.EndArray();
    return true;
}

void ApiSetCategories::Reset()
{
    cue_ = nullptr;
    categories_.clear();
}

bool ApiSetCategories::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    std::string error;
    cue_ = ResolveCue(table, GetJsonString(arguments, "cue"), error);
    if (!cue_) {
        SetErrorMessage(error);
        return false;
    }
    const std::vector<KfOoCategory*> all = CollectProjectCategories(cue_);
    std::vector<Selka2Object*> groups;
    for (const std::string& entry : GetListOrSingle(arguments, "category_list", "category")) {
        if (entry.empty())
            continue;
        KfOoCategory* category = FindCategory(table, all, entry);
        if (!category) {
            SetErrorMessage(CategoryNotFound(entry));
            return false;
        }
        Selka2Object* group = GroupOf(category);
        for (Selka2Object* taken : groups)
            if (taken == group) {
                SetErrorMessage(KfApiMessage::SeveralCategoriesInGroup());
                return false;
            }
        groups.push_back(group);
        categories_.push_back(category);
    }
    return true;
}

bool ApiSetCategories::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    // A longer list than the project allows is refused rather than cut.
    const int maximum = MaxCategoriesOf(cue_);
    if (static_cast<int>(categories_.size()) > maximum) {
        SetErrorMessage(CategoryLimitText(maximum));
        return false;
    }
    ApplyChanges(manager, KfCore::Utils::MakeCategorySlotChanges(cue_, categories_, false), sender);
    return true;
}

bool ApiSetCategories::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    return true;
}

void ApiAddCategoryToCues::Reset()
{
    category_ = nullptr;
    cues_.clear();
}

bool ApiAddCategoryToCues::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    std::string error;
    for (const std::string& id : GetListOrSingle(arguments, "cue_list", "cue")) {
        KfOoCueSynthCue* cue = ResolveCue(table, id, error);
        if (!cue) {
            SetErrorMessage(error);
            return false;
        }
        cues_.push_back(cue);
    }
    if (cues_.empty()) {
        SetErrorMessage(KfApiMessage::NotFound(TypeInfoOf<KfOoCueSynthCue>()));
        return false;
    }
    const std::string entry = GetJsonString(arguments, "category");
    if (entry.empty()) {
        SetErrorMessage(KfApiMessage::NotFound(TypeInfoOf<KfOoCategory>()));
        return false;
    }
    category_ = FindCategory(table, CollectProjectCategories(cues_.front()), entry);
    if (!category_) {
        SetErrorMessage(CategoryNotFound(entry));
        return false;
    }
    return true;
}

bool ApiAddCategoryToCues::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    Selka2Object* group = GroupOf(category_);
    std::vector<Core::UpdateObjectData> changes;
    for (KfOoCueSynthCue* cue : cues_) {
        const std::vector<KfOoCategory*>& current = cue->GetCategoryObjects();
        bool holdsIt = false;
        for (KfOoCategory* held : current) {
            if (held == category_) {
                holdsIt = true;
                break;
            }
            if (GroupOf(held) == group) {
                SetErrorMessage(KfApiMessage::CategoryGroupTaken(cue->GetName(), group ? group->GetName() : ""));
                return false;
            }
        }
        if (holdsIt)
            continue;
        // A full cue refuses the whole command instead of dropping the
        // category silently.
        const int maximum = MaxCategoriesOf(cue);
        if (static_cast<int>(current.size()) >= maximum) {
            SetErrorMessage(CategoryLimitText(maximum));
            return false;
        }
        std::vector<KfOoCategory*> wanted = current;
        wanted.push_back(category_);
        for (Core::UpdateObjectData& change : KfCore::Utils::MakeCategorySlotChanges(cue, wanted, false))
            changes.push_back(std::move(change));
    }
    ApplyChanges(manager, changes, sender);
    return true;
}

bool ApiAddCategoryToCues::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
