#include "build/convert/KfMakeKcfCategory.h"

#include <string>

#include "build/convert/KfKcfTree.h"
#include "build/convert/KfMakeKcfCommand.h"
#include "build/convert/KfMakeKcfParamPalette.h"
#include "build/convert/KfMakeKcfTaven.h"
#include "model/KfOoTaven.h"
#include "model/KfOoVoiceParam.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem {

using namespace KfCore;
using namespace KfTomObjects;
using namespace KcfTree;
namespace BuildMessage = KfLocalize::KfLocalizeBuilds::BuildMessage;

namespace {

constexpr std::int32_t kCodeVolume = 146;
constexpr std::int32_t kCodeCueLimit = 73;
constexpr std::int32_t kCodeCueLimitPriority = 129;
constexpr std::int32_t kCodeProhibitionTime = 120;
constexpr std::int32_t kCueLimitNodesMax = 65535;
constexpr std::int16_t kNoKey = -1;

std::int32_t KeptCurveType(CurveType type)
{
    const int value = static_cast<int>(type);
    return value >= 1 && value <= 4 ? value : 0;
}

KfTomCategory* FindCategoryByName(const KfTomCategory::List& categories, const std::string& name)
{
    for (KfTomCategory* category : categories) {
        if (category != nullptr && category->GetName() == name) {
            return category;
        }
    }
    return nullptr;
}

} // namespace

void KfMakeKcfTomCategoryList::Convert(Selka::Selka2Object* globalFolder)
{
    const auto groups = ChildrenOf<KfOoCategoryGroup>(FirstChildOf<KfOoCategoryFolder>(globalFolder));
    if (groups.empty()) {
        return;
    }
    KfTomCategory::List categories;
    KfTomCategoryName::List names;
    auto& byId = GetProperties()->CategoriesById;
    for (std::size_t group = 0; group < groups.size(); ++group) {
        for (KfOoCategory* category : ChildrenOf<KfOoCategory>(groups[group])) {
            const std::string key = std::to_string(category->GetCategoryId());
            if (byId.count(key) != 0) {
                GetProperties()->Succeeded = 0;
                ReportMessageWithArgs(BuildMessage::DuplicatedCategoryId, {key});
            }
            KfTomCategory* tom = ConvertCategory(*category, static_cast<std::int16_t>(group));
            categories.push_back(tom);
            auto* name = NewBuildObject<KfTomCategoryName>();
            name->SetTarget(tom);
            name->SetName(category->GetName());
            names.push_back(name);
            byId[key] = tom;
        }
    }
    GetConfig()->SetCategories(std::move(categories));
    GetConfig()->SetCategoryNames(std::move(names));
}

KfTomCategory* KfMakeKcfTomCategoryList::ConvertCategory(KfOoCategory& category, std::int16_t groupIndex)
{
    KfTomCategory* tom = NewTomCategory();
    tom->SetName(category.GetName());
    tom->SetId(static_cast<std::int32_t>(category.GetCategoryId()));
    tom->SetGroupIndex(groupIndex);
    tom->SetCommands(MakeCategoryCommands(category));

    auto& work = GetProperties()->CategoryWork;
    work.assign(ConfigItem::KfMakeTomTaven::kControlMapBytes, 0);
    KfTomTaven::List tavens;
    std::vector<const KfOoTaven*> own;
    for (KfOoTaven* taven : ChildrenOf<KfOoTaven>(&category)) {
        own.push_back(taven);
    }
    if (!own.empty()) {
        ConfigItem::KfMakeTomTaven maker(*this);
        tavens = maker.MakeKcfTavens(GetConfig(), own);
        if (maker.GetMakerSucceeded() == 0) {
            GetProperties()->Succeeded = 0;
        }
        maker.MakeControlUsageMap(work, GetConfig(), own);
    }
    ConvertTavenLinks(category, tavens);
    tom->SetTavens(std::move(tavens));
    tom->SetTavenControlMap(work);

    KfTomCommand::List pallet = tom->GetParameterPallet();
    ConfigItem::KfMakeTomParameterPallet::ConvertPallets(*this, category, pallet);
    tom->SetParameterPallet(std::move(pallet));
    return tom;
}

KfTomCommand::List KfMakeKcfTomCategoryList::MakeCategoryCommands(const KfOoCategory& category)
{
    KfTomCommand::List commands;
    auto add = [&](std::int32_t code) {
        KfTomCommand* command = ConfigItem::NewTomCommand(*this);
        command->SetCode(code);
        commands.push_back(command);
        return command;
    };
    KfTomCommand* volume = add(kCodeVolume);
    volume->SetFloatParams({category.GetVolume()});
    volume->SetValue1(0.0f);
    if (category.GetCueLimitEnableFlag()) {
        KfTomConfig& config = *GetConfig();
        add(kCodeCueLimit)->SetIntParams({static_cast<std::int32_t>(category.GetCueLimits()),
                                          static_cast<std::int32_t>(config.GetNumCueLimitListWorks())});
        config.SetNumCueLimitListWorks(static_cast<std::uint16_t>(config.GetNumCueLimitListWorks() + 1));
        const std::int64_t nodes =
            static_cast<std::int64_t>(config.GetNumCueLimitNodeWorks()) + category.GetCueLimits();
        config.SetNumCueLimitNodeWorks(static_cast<std::int32_t>(nodes));
        if (nodes > kCueLimitNodesMax) {
            GetProperties()->Succeeded = 0;
            ReportMessageId(BuildMessage::CategoryCueLimitsOverMaximum);
        }
        add(kCodeCueLimitPriority)->SetIntParams({category.GetCueLimitShortDistancePriorityFlag() ? 1 : 0});
    }
    add(kCodeProhibitionTime)->SetIntParams({category.GetMultiplePlaybackProhibitionTime()});
    return commands;
}

void KfMakeKcfTomCategoryList::ConvertTavenLinks(const KfOoCategory& category, KfTomTaven::List& tavens)
{
    for (KfOoTavenLink* link : ChildrenOf<KfOoTavenLink>(&category)) {
        const KfOoTaven* linked = link->GetLinkTaven();
        if (linked == nullptr) {
            continue;
        }
        for (KfTomTaven* global : GetConfig()->GetGlobalTavens()) {
            if (global != nullptr && global->GetGuid() == linked->GetOoUniqId()) {
                tavens.push_back(global);
                ConfigItem::KfMakeTomTaven maker(*this);
                maker.ConvertReferences(*linked, GetProperties()->CategoryWork, GetConfig(), nullptr);
                break;
            }
        }
    }
}

void KfMakeKcfTomCategoryList::UpdateCategory(KfOoCategory& category)
{
    KfTomCategory* tom = NewTomCategory();
    tom->SetName(category.GetName());
    tom->SetId(static_cast<std::int32_t>(category.GetCategoryId()));
    tom->SetCommands(MakeCategoryCommands(category));
    KfTomCommand::List pallet = tom->GetParameterPallet();
    ConfigItem::KfMakeTomParameterPallet::ConvertPallets(*this, category, pallet);
    tom->SetParameterPallet(std::move(pallet));
    KfTomCategory::List categories = GetConfig()->GetCategories();
    categories.push_back(tom);
    GetConfig()->SetCategories(std::move(categories));
}

void KfMakeKcfTomKavunList::Convert(Selka::Selka2Object* globalFolder)
{
    KfTomKavun::List list;
    for (KfOoKavun* kavun : ChildrenOf<KfOoKavun>(FirstChildOf<KfOoKavunFolder>(globalFolder))) {
        if (KfTomKavun* tom = ConvertKavun(*kavun)) {
            list.push_back(tom);
        }
    }
    GetConfig()->SetKavuns(std::move(list));
}

bool KfMakeKcfTomKavunList::HasValidCategories(const KfOoKavun& kavun) const
{
    const KfOoCategory* source = kavun.GetSourceCategory();
    const KfOoCategory* dest = kavun.GetDestCategory();
    return source != nullptr && dest != nullptr &&
           FindCategoryByName(GetConfig()->GetCategories(), source->GetName()) != nullptr &&
           FindCategoryByName(GetConfig()->GetCategories(), dest->GetName()) != nullptr;
}

KfTomKavun* KfMakeKcfTomKavunList::ConvertKavun(const KfOoKavun& kavun)
{
    if (!HasValidCategories(kavun)) {
        return nullptr;
    }
    auto* tom = NewBuildObject<KfTomKavun>();
    // A copy: the project's name may change before the tables are written.
    tom->SetName(kavun.GetName());
    tom->SetSource(FindCategoryByName(GetConfig()->GetCategories(), kavun.GetSourceCategory()->GetName()));
    tom->SetDest(FindCategoryByName(GetConfig()->GetCategories(), kavun.GetDestCategory()->GetName()));
    auto setHold = [&] {
        tom->SetHoldType(static_cast<std::int32_t>(kavun.GetHoldType()));
        tom->SetHoldTime(kavun.GetHoldTime());
        tom->SetCountPausingCue(kavun.GetUsePauseFlag() == KfOoKavun::UsePauseFlag::On ? 1 : 0);
    };
    switch (kavun.GetKavunType()) {
    case KavunType::Dacker:
        tom->SetDecrementTime(static_cast<std::int16_t>(kavun.GetDecrementTime()));
        tom->SetIncrementTime(static_cast<std::int16_t>(kavun.GetIncrementTime()));
        tom->SetLevel(kavun.GetLevel());
        setHold();
        if (const KfOoTavenControl* control = kavun.GetChangeParameter()) {
            tom->SetParameterId(static_cast<std::int16_t>(control->GetControlId()));
            tom->SetTargetType(1);
        } else {
            tom->SetParameterId(0);
            tom->SetTargetType(0);
        }
        tom->SetStartCurveType(KeptCurveType(kavun.GetDecrementCurveType()));
        tom->SetStartCurveStrength(kavun.GetDecrementCurveStrength());
        tom->SetEndCurveType(KeptCurveType(kavun.GetIncrementCurveType()));
        tom->SetEndCurveStrength(kavun.GetIncrementCurveStrength());
        break;
    case KavunType::Trigger:
        tom->SetDecrementTime(kavun.GetDecrementTavenModKeyFlag()
                                  ? static_cast<std::int16_t>(kavun.GetDecrementTavenModKey())
                                  : kNoKey);
        tom->SetIncrementTime(kavun.GetIncrementTavenModKeyFlag()
                                  ? static_cast<std::int16_t>(kavun.GetIncrementTavenModKey())
                                  : kNoKey);
        setHold();
        tom->SetParameterId(kNoKey);
        break;
    default:
        break;
    }
    return tom;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem
