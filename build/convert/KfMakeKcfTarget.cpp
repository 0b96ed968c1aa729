#include "build/convert/KfMakeKcfTarget.h"

#include "build/convert/KfKcfTree.h"
#include "build/convert/KfMakeKcfTaven.h"
#include "build/tom/KfTomConfig.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoTaven.h"
#include "model/KfOoVoiceParam.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem {

using namespace KfCore;
using namespace KfTomObjects;
using namespace KcfTree;
namespace BuildMessage = KfLocalize::KfLocalizeBuilds::BuildMessage;

namespace {

template <class T>
bool Is(const KfOoTargetConfigBase* target)
{
    return dynamic_cast<const T*>(target) != nullptr;
}

// 0 for a target class without a platform code.
std::int32_t PlatformCode(const KfOoTargetConfigBase* target)
{
    if (Is<KfOoTargetConfigPc>(target)) return 1;
    if (Is<KfOoTargetConfigPs4>(target)) return 14;
    if (Is<KfOoTargetConfigXboxOne>(target)) return 15;
    if (Is<KfOoTargetConfigiPhone>(target)) return 7;
    if (Is<KfOoTargetConfigAndroid>(target)) return 17;
    if (Is<KfOoTargetConfigPublic>(target)) return 11;
    if (Is<KfOoTargetConfigSwitch>(target)) return 18;
    if (Is<KfOoTargetConfigWebGl>(target)) return 16;
    return 0;
}

} // namespace

void KfMakeKcfTomConfigTargetType::Convert(KfOoTargetConfigBase* target)
{
    if (target == nullptr) {
        ReportMessageId(BuildMessage::CurrentConfigNotFound);
        return;
    }
    const std::int32_t code = PlatformCode(target);
    if (code == 0) {
        GetProperties()->Succeeded = 0;
        ReportMessageWithArgs(BuildMessage::TargetTypeNotImplemented, {target->GetPath()});
        return;
    }
    GetConfig()->SetTargetType(code);
}

void KfMakeKcfTomVoiceLimitGroupList::Convert(Selka::Selka2Object* globalFolder)
{
    const auto groups = ChildrenOf<KfOoVoiceLimitGroup>(FirstChildOf<KfOoVoiceLimitGroupFolder>(globalFolder));
    if (groups.empty()) {
        return;
    }
    KfTomVoiceLimitGroup::List list;
    for (KfOoVoiceLimitGroup* group : groups) {
        auto* tom = NewBuildObject<KfTomVoiceLimitGroup>();
        tom->SetGroupName(group->GetName());
        tom->SetMaxNumbers(group->GetVoiceLimitNum());
        list.push_back(tom);
    }
    GetConfig()->SetVoiceLimitGroups(std::move(list));
}

void KfMakeKcfTomTavenControlList::Convert(Selka::Selka2Object* globalFolder)
{
    const auto controls = ChildrenOf<KfOoTavenControl>(FirstChildOf<KfOoTavenControlFolder>(globalFolder));
    if (controls.empty()) {
        return;
    }
    KfTomTavenControl::List list;
    for (KfOoTavenControl* control : controls) {
        auto* tom = NewBuildObject<KfTomTavenControl>();
        tom->SetName(control->GetName());
        tom->SetControlId(static_cast<std::uint16_t>(control->GetControlId()));
        list.push_back(tom);
    }
    GetConfig()->SetTavenControlsByName(list);
    GetConfig()->SetTavenControlsById(std::move(list));
}

void KfMakeKcfTomGlobalTavenList::Convert(Selka::Selka2Object* globalFolder)
{
    const auto tavens = ChildrenOf<KfOoTaven>(FirstChildOf<KfOoGlobalTavenFolder>(globalFolder));
    if (tavens.empty()) {
        return;
    }
    KfTomTaven::List globals = GetConfig()->GetGlobalTavens();
    KfTomTavenName::List names;
    ConfigItem::KfMakeTomTaven maker(*this);
    for (KfOoTaven* taven : tavens) {
        KfTomTaven* tom = maker.MakeKcfTaven(globals, *taven, GetConfig());
        if (tom == nullptr) {
            continue;
        }
        auto* name = NewBuildObject<KfTomTavenName>();
        name->SetTaven(tom);
        name->SetName(taven->GetName());
        names.push_back(name);
    }
    GetConfig()->SetGlobalTavens(std::move(globals));
    GetConfig()->SetTavenNames(std::move(names));
}

void KfMakeKcfTomGameVariableList::Convert(Selka::Selka2Object* globalFolder)
{
    const auto variables = ChildrenOf<KfOoGameVariable>(FirstChildOf<KfOoGameVariableFolder>(globalFolder));
    if (variables.empty()) {
        return;
    }
    KfTomGameVariable::List list;
    KfTomGameVariableName::List names;
    for (KfOoGameVariable* variable : variables) {
        auto* tom = NewBuildObject<KfTomGameVariable>();
        // Ids above the 16-bit range keep their low bits, as the column holds.
        tom->SetId(static_cast<std::int16_t>(static_cast<std::uint16_t>(variable->GetVariableId())));
        tom->SetDefaultValue(variable->GetInitValue());
        list.push_back(tom);
        auto* name = NewBuildObject<KfTomGameVariableName>();
        name->SetName(variable->GetName());
        name->SetTarget(tom);
        names.push_back(name);
    }
    GetConfig()->SetGameVariables(std::move(list));
    GetConfig()->SetGameVariableNames(std::move(names));
}

void KfMakeKcfTomSelectorList::Convert(Selka::Selka2Object* globalFolder)
{
    const auto selectors = ChildrenOf<KfOoSelector>(FirstChildOf<KfOoSelectorFolder>(globalFolder));
    if (selectors.empty()) {
        return;
    }
    KfTomSelector::List list = GetConfig()->GetSelectors();
    std::vector<KfTomStringValue*> strings = GetConfig()->GetStringValues();
    for (KfOoSelector* selector : selectors) {
        auto* tom = NewBuildObject<KfTomSelector>();
        tom->SetName(selector->GetName());
        std::vector<KfTomStringValue*> labels;
        for (KfOoSelectorLabel* label : ChildrenOf<KfOoSelectorLabel>(selector)) {
            auto* value = NewBuildObject<KfTomStringValue>();
            value->SetStringValue(label->GetName());
            strings.push_back(value);
            labels.push_back(value);
        }
        if (!labels.empty()) {
            if (const KfOoSelectorLabel* fallback = selector->GetDefaultSelectorLabel()) {
                for (KfTomStringValue* label : labels) {
                    if (label->GetStringValue() == fallback->GetName()) {
                        tom->SetGlobalLabel(label);
                        break;
                    }
                }
            }
            tom->SetLabels(std::move(labels));
        }
        list.push_back(tom);
    }
    GetConfig()->SetStringValues(std::move(strings));
    GetConfig()->SetSelectors(std::move(list));
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem
