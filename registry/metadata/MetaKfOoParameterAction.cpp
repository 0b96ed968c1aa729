#include "registry/metadata/MetaKfOoParameterAction.h"

#include "model/KfOoParameterAction.h"
#include "model/KfOoTaven.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfTranslationContext.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

constexpr int kParameterActionCategory = 47;
constexpr int kStopActionCategory = 48;

// The rows both kinds of action share; each names its target and switch its own way.
template <class C>
void AddActionRows(KfClassRegistration<C>& meta, int category, KfText enableDescription, const char* targetKey,
                   KfOoBase* const& (C::*getTarget)() const, void (C::*setTarget)(KfOoBase*))
{
    meta.Field("Enable", &C::GetEnable, &C::SetEnable, SavedOmitDefault,
               Category(category), Display(100, 100, FieldType::OnOff, "Enable", enableDescription),
               Editor(5, "", false));
    meta.Field(targetKey, getTarget, setTarget, SavedOmitDefault,
               Category(category), Display(110, 200, FieldType::KfOoBaseObject, "Target Object", "Target Object"),
               Editor(8, "", false));
    meta.Field("ActionType", &C::GetActionType, &C::SetActionType, SavedOmitDefault,
               Category(category), Display(111, 200, FieldType::Enum, "Action Type", "Action Type"),
               Editor(7, "", false));
    meta.Field("ScopeType", &C::GetScopeType, &C::SetScopeType, SavedOmitDefault,
               Category(category), Display(112, 200, FieldType::Enum, "Scope Type", "Scope Type"),
               Editor(7, "", false));
}

} // namespace

void MetaKfOoParameterAction_Register()
{
    using C = KfOoParameterAction;
    KfClassRegistration<C> meta(kGenericTranslationContext);
    AddActionRows(meta, kParameterActionCategory, "Enable Parameter-triggered Action", "ParameterActionTarget",
                  &C::GetParameterActionTarget, &C::SetParameterActionTarget);
    meta.Field("ResetOutOfRange", &C::GetResetOutOfRange, &C::SetResetOutOfRange, SavedOmitDefault,
               Category(kParameterActionCategory),
               Display(113, 100, FieldType::OnOff, "Out-of-bounds Reset",
                       "When turned ON, it resets when trigger conditions are not met."),
               Editor(5, "", false));
    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText("Parameter-triggered Action"),
                         KfCreateAttribute::New(TypeInfoOf<KfOoParameterActionCondition>(),
                                                meta.Tr("Create Condition"), 1, true, true),
                         ObjectDisplay(214, 100, "Parameter-triggered Action", ""),
                         new KfCategoryDisplayAttribute(kParameterActionCategory));
    meta.Register();
}

void MetaKfOoParameterActionCondition_Register()
{
    using C = KfOoParameterActionCondition;
    KfClassRegistration<C> meta(kGenericTranslationContext);
    meta.Enum<OperatorType>({{0, "Greater", "is Greater Than"},
                             {1, "Greater_or_Equal", "is Grather Than or Equal"},
                             {2, "Equal", "Equal to"},
                             {3, "Less", "is Less Than"},
                             {4, "Less_or_Equal", "is Less Than or Equal"}});
    meta.Enum<LogicalType>({{0, "AND", "and"}, {1, "OR", "or"}});
    meta.Enum<CondType>({{0, "Trigger", "Trigger"}, {1, "Reset", "Reset"}});
    // Every value is written, defaults included.
    meta.Field("ObserveObject", &C::GetObserveObject, &C::SetObserveObject, Saved);
    meta.Field("ObserveValueType", &C::GetObserveValueType, &C::SetObserveValueType, Saved);
    meta.Field("Value", &C::GetValue, &C::SetValue, Saved);
    meta.Field("Operator", &C::GetOperator, &C::SetOperator, Saved);
    meta.Field("Logic", &C::GetLogic, &C::SetLogic, Saved);
    meta.Field("CondType", &C::GetCondType, &C::SetCondType, Saved);
    meta.Bases<KfOoBase>();
    meta.Register();
}

void MetaKfOoStopAction_Register()
{
    using C = KfOoStopAction;
    KfClassRegistration<C> meta(kGenericTranslationContext);
    AddActionRows(meta, kStopActionCategory, "Enable On Stop Action", "StopActionTarget", &C::GetStopActionTarget,
                  &C::SetStopActionTarget);
    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText("OnStopAction"),
                         ObjectDisplay(217, 100, "OnStopAction", ""),
                         new KfCategoryDisplayAttribute(kStopActionCategory));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
