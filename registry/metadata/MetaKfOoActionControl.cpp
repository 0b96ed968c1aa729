#include "registry/metadata/MetaKfOoActionControl.h"

#include "model/KfOoAction.h"
#include "model/KfOoTaven.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/metadata/MetaKfOoActionRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

void MetaKfOoActionPlayerFader_Register()
{
    using C = KfOoActionPlayerFader;
    KfClassRegistration<C> meta(MetaKfOoActionPlayerFader::kTranslationContext);
    meta.Field("CurveType", &C::GetCurveType, &C::SetCurveType, SavedOmitDefault,
               Category(41), Display(11, 120, FieldType::Enum, "Curve Type", "Fading Curve Type"));
    // Another key of the fade-in time, still read from older files; the next
    // save writes the value under FadeinTime.
    meta.Field("MusicTransitionFadeinTime", &C::GetMusicTransitionFadeinTime, &C::SetMusicTransitionFadeinTime,
               OmitDefault);
    meta.Field("FadeinTime", &C::GetFadeinTime, &C::SetFadeinTime, SavedOmitDefault,
               Category(41), Display(12, 120, FieldType::TimeMs60000, "Fade-in Time", "Fade-in Time (0 - 60000 [msec])"));
    meta.Field("FadeoutTime", &C::GetFadeoutTime, &C::SetFadeoutTime, SavedOmitDefault,
               Category(41), Display(13, 120, FieldType::TimeMs60000, "Fade-out Time",
                                     "Fade-out Time (0 - 60000 [msec])"));
    meta.Bases<KfOoPlayerActionBase, KfOoActionBase, KfOoBase, IKfOoColor>();
    meta.ClassAttributes(LocalizeText("Player Fader"),
                         ObjectDisplay(125, 100, "Player Fader", ""),
                         new KfDragDropAttribute(19),
                         new KfCategoryDisplayAttribute(41));
    meta.Register();
}

void MetaKfOoActionResume_Register()
{
    using C = KfOoActionResume;
    KfClassRegistration<C> meta(MetaKfOoActionResume::kTranslationContext);
    AddFadeTime(meta, &C::GetFadeTime, &C::SetFadeTime);
    AddGetterOnlyObjectColor(meta);
    meta.Bases<KfOoActionBase, KfOoBase, IKfOoColor>();
    meta.ClassAttributes(LocalizeText("Resume"),
                         ObjectDisplay(126, 100, "Resume", ""),
                         new KfDragDropAttribute(17),
                         new KfCategoryDisplayAttribute(24));
    meta.Register();
}

void MetaKfOoActionSetGlobalReferenceLabel_Register()
{
    using C = KfOoActionSetGlobalReferenceLabel;
    KfClassRegistration<C> meta(MetaKfOoActionSetGlobalReferenceLabel::kTranslationContext);
    AddGetterOnlyObjectColor(meta);
    meta.Field("GlobalLabel", &C::GetGlobalReferenceLabel, &C::SetGlobalReferenceLabel, Saved,
               Category(24), Display(100, 70, FieldType::KfOoSelectorLabel, "Global Reference Label",
                                     "Global Reference Label set up by Action."));
    meta.Bases<KfOoActionSelectorBase, KfOoActionBase, KfOoBase, IKfOoColor>();
    meta.ClassAttributes(LocalizeText("Set Global Reference Label"),
                         ObjectDisplay(135, 100, "Set Global Reference Label", ""),
                         new KfDragDropAttribute(78),
                         new KfCategoryDisplayAttribute(24));
    meta.Register();
}

void MetaKfOoActionSetSelectorLabel_Register()
{
    using C = KfOoActionSetSelectorLabel;
    KfClassRegistration<C> meta(MetaKfOoActionSetSelectorLabel::kTranslationContext);
    AddGetterOnlyObjectColor(meta);
    meta.Field("SelectorLabel", &C::GetSelectorLabel, &C::SetSelectorLabel, Saved,
               Category(25), Display(100, 70, FieldType::KfOoSelectorLabel, "Selector Label",
                                     "SelectorLabel set up by Action."));
    meta.Bases<KfOoActionBase, KfOoBase, IKfOoColor>();
    meta.ClassAttributes(LocalizeText("Set Selector Label"),
                         ObjectDisplay(127, 100, "Set Selector Label", ""),
                         new KfDragDropAttribute(17),
                         new KfCategoryDisplayAttribute(25));
    meta.Register();
}

void MetaKfOoActionStart_Register()
{
    using C = KfOoActionStart;
    KfClassRegistration<C> meta(MetaKfOoActionStart::kTranslationContext);
    meta.Field("StartBlock", &C::GetStartBlock, &C::SetStartBlock, SavedOmitDefault,
               Category(24), Display(20, 160, FieldType::KfOoBaseObject, "Start Block",
                                     "Block specified at playback start"));
    meta.Getter("StartBlockIndex", &C::GetStartBlockIndex);
    // Saved and settable by key, but never shown.
    meta.Field(kActionFadeTime, &C::GetFadeTime, &C::SetFadeTime, SavedOmitDefault);
    AddGetterOnlyObjectColor(meta);
    meta.Bases<KfOoActionBase, KfOoBase, IKfOoColor>();
    meta.ClassAttributes(LocalizeText("Start"),
                         ObjectDisplay(128, 100, "Start", ""),
                         new KfDragDropAttribute(17),
                         new KfCategoryDisplayAttribute(24));
    meta.Register();
}

void MetaKfOoActionStop_Register()
{
    using C = KfOoActionStop;
    KfClassRegistration<C> meta(MetaKfOoActionStop::kTranslationContext);
    AddFadeTime(meta, &C::GetFadeTime, &C::SetFadeTime);
    AddGetterOnlyObjectColor(meta);
    meta.Bases<KfOoActionBase, KfOoBase, IKfOoColor>();
    meta.ClassAttributes(LocalizeText("Stop"),
                         ObjectDisplay(129, 100, "Stop", ""),
                         new KfDragDropAttribute(17),
                         new KfCategoryDisplayAttribute(41));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
