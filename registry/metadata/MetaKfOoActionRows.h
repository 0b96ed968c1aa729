#pragma once

#include "model/KfOoBase.h"
#include "registry/KfClassRegistration.h"

// Rows that several action registrations share, each in one form.
namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

inline constexpr const char* kActionObjectColor = "ObjectColor";
inline constexpr const char* kActionDelayTimeMS = "DelayTimeMS";
inline constexpr const char* kActionFadeTime = "FadeTime";

// The colour of an action is fixed by its class: readable by key, never saved
// and refused when set. Registered by a class, it hides the settable colour
// field of the action base.
template <class C>
void AddGetterOnlyObjectColor(KfClassRegistration<C>& meta)
{
    meta.Getter(kActionObjectColor, &KfCore::IKfOoColor::GetObjectColor);
}

// The fade time of the pause, resume, stop and mute actions, whole
// milliseconds or not.
template <class C, class T, class G, class S>
void AddFadeTime(KfClassRegistration<C>& meta, const T& (G::*getter)() const, void (S::*setter)(T))
{
    meta.Field(kActionFadeTime, getter, setter, SavedOmitDefault, Category(41),
               Display(140, 120, FieldType::TimeMs60000, "Fade Time", "Fade Time (0 - 60000 [msec])"));
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
