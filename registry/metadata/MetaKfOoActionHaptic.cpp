#include "registry/metadata/MetaKfOoActionHaptic.h"

#include "model/KfOoAction.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/metadata/MetaKfOoActionRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

void MetaKfOoActionVibrelBase_Register()
{
    KfClassRegistration<KfOoActionVibrelBase> meta(MetaKfOoActionVibrelBase::kTranslationContext);
    AddGetterOnlyObjectColor(meta);
    meta.Bases<KfOoActionBase, KfOoBase, IKfOoColor>();
    meta.Register();
}

void MetaKfOoActionVibrelEffectBase_Register()
{
    using C = KfOoActionVibrelEffectBase;
    KfClassRegistration<C> meta(MetaKfOoActionVibrelEffectBase::kTranslationContext);
    // The priority type of cues and cue sheets, which the effect actions share.
    meta.Enum<KfOoCueSynth::PriorityType>({{0, "LastPriority", "Last Priority"}, {1, "FirstPriority", "First Priority"}});
    meta.Getter("EffectName", &C::GetEffectName);
    meta.Field("DisplayEffectName", &C::GetDisplayEffectName, &C::SetDisplayEffectName, SavedOmitDefault,
               Category(24), Display(10, 64, FieldType::StringSelector, "Haptic Effect type", ""));
    meta.Field("VibrelTypeName", &C::GetVibrelTypeName, &C::SetVibrelTypeName, SavedOmitDefault);
    // Shown only, although saved and settable by key.
    meta.Field("Duration", &C::GetDuration, &C::SetDuration, SavedOmitDefault,
               Category(33), Display(30, 200, FieldType::PopOnly, "Duration Time", "Duration (msec)"));
    // A float edited as a whole number from 0 to 255.
    meta.Field("VoicePriority", &C::GetVoicePriority, &C::SetVoicePriority, SavedOmitDefault,
               Category(19), Display(40, 120, FieldType::Int_0_255, "Voice Priority", "Voice Priority (0 - 255)"));
    meta.Field("VoicePriorityType", &C::GetVoicePriorityType, &C::SetVoicePriorityType, SavedOmitDefault,
               Category(19), Display(41, 140, FieldType::Enum, "Voice Priority Type", "Voice Priority Type"));
    meta.Bases<KfOoActionVibrelBase, KfOoActionBase, KfOoBase, IKfOoColor>();
    meta.ClassAttributes(new KfCategoryDisplayAttribute(19),
                         new KfCategoryDisplayAttribute(24),
                         new KfCategoryDisplayAttribute(33));
    meta.Register();
}

void MetaKfOoActionVibrelEffect_Register()
{
    KfClassRegistration<KfOoActionVibrelEffect> meta(MetaKfOoActionVibrelEffect::kTranslationContext);
    AddGetterOnlyObjectColor(meta);
    meta.Bases<KfOoActionVibrelEffectBase, KfOoActionVibrelBase, KfOoActionBase, KfOoBase, IKfOoColor>();
    meta.ClassAttributes(LocalizeText("Vibrel Effect Action"),
                         ObjectDisplay(141, 100, "Vibrel Effect Action", ""),
                         new KfDragDropAttribute(21));
    meta.Register();
}

void MetaKfOoActionHapticTsEffect_Register()
{
    KfClassRegistration<KfOoActionHapticTsEffect> meta(MetaKfOoActionHapticTsEffect::kTranslationContext);
    AddGetterOnlyObjectColor(meta);
    meta.Bases<KfOoActionVibrelEffectBase, KfOoActionVibrelBase, KfOoActionBase, KfOoBase, IKfOoColor>();
    meta.ClassAttributes(LocalizeText("TouchSense Effect Action"),
                         ObjectDisplay(139, 100, "TouchSense Effect Action", ""),
                         new KfDragDropAttribute(21));
    meta.Register();
}

void MetaKfOoActionVibrelStop_Register()
{
    // No field of its own: the colour, too, comes from the haptic base.
    KfClassRegistration<KfOoActionVibrelStop> meta(MetaKfOoActionVibrelStop::kTranslationContext);
    meta.Bases<KfOoActionVibrelBase, KfOoActionBase, KfOoBase, IKfOoColor>();
    meta.ClassAttributes(LocalizeText("Vibrel Effect Stop Action"),
                         ObjectDisplay(143, 100, "Vibrel Effect Stop Action", ""),
                         new KfDragDropAttribute(21));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
