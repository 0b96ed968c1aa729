#include "registry/metadata/MetaKfOoWaveMarkerTagSetting.h"

#include "model/KfOoPreset.h"
#include "model/KfOoProject.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfDisplayAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

void MetaKfOoWaveMarkerTagSetting_Register()
{
    using C = KfOoWaveMarkerTagSetting;
    KfClassRegistration<C> meta(MetaKfOoWaveMarkerTagSetting::kTranslationContext);
    meta.Field("UseEventGenerationFromMarker", &C::GetUseEventGenerationFromMarker,
               &C::SetUseEventGenerationFromMarker, SavedOmitDefault);
    meta.Field("LoopStartMarkerLabel", &C::GetLoopStartMarkerLabel, &C::SetLoopStartMarkerLabel, SavedOmitDefault);
    meta.Field("LoopEndMarkerLabel", &C::GetLoopEndMarkerLabel, &C::SetLoopEndMarkerLabel, SavedOmitDefault);
    meta.Field("SequenceStartLabel", &C::GetSequenceStartLabel, &C::SetSequenceStartLabel, SavedOmitDefault);
    meta.Field("SequenceEndLabel", &C::GetSequenceEndLabel, &C::SetSequenceEndLabel, SavedOmitDefault);
    meta.Field("CallbackLabel", &C::GetCallbackLabel, &C::SetCallbackLabel, SavedOmitDefault);
    meta.Field("EventNameLabel", &C::GetEventNameLabel, &C::SetEventNameLabel, SavedOmitDefault);
    meta.Field("EventloopsLabel", &C::GetEventloopsLabel, &C::SetEventloopsLabel, SavedOmitDefault);
    meta.Field("EventIdLabel", &C::GetEventIdLabel, &C::SetEventIdLabel, SavedOmitDefault);
    meta.Field("EventTagLabel", &C::GetEventTagLabel, &C::SetEventTagLabel, SavedOmitDefault);
    meta.Field("UseEventLabelForName", &C::GetUseEventLabelForName, &C::SetUseEventLabelForName, SavedOmitDefault);
    meta.Field("UseEventLabelForEventTag", &C::GetUseEventLabelForEventTag, &C::SetUseEventLabelForEventTag,
               SavedOmitDefault);
    meta.Field("ResyncLocalFiles", &C::GetResyncLocalFiles, &C::SetResyncLocalFiles, SavedOmitDefault);

    meta.Bases<KfOoBase>();
    meta.ClassAttributes(ObjectDisplay(195, 100, "WaveFileMarkerTagSetting", ""),
                         new KfLinkedFieldAttribute(0, TypeInfoOf<KfOoProjectV2>(), false,
                                                    {"WaveFileMarkerTagSetting"}, 0, 0));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
