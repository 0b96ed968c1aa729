#pragma once

// Actions that fire on their own: when conditions on playback parameters
// hold, and when playback stops.
namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Switch, target, kind of action, scope and the reset when out of range.
void MetaKfOoParameterAction_Register();
// Observed object and value, comparison, and how it joins the others; with
// the condition's own enumerations.
void MetaKfOoParameterActionCondition_Register();
// Switch, target, kind of action and scope.
void MetaKfOoStopAction_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
