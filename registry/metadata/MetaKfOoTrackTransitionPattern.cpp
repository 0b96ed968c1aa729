#include "registry/metadata/MetaKfOoTrackTransitionPattern.h"

#include "model/KfOoCueSynth.h"
#include "model/KfOoTrack.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

void MetaKfOoTrackTransitionPattern_Register()
{
    using C = KfOoTrackTransitionPattern;
    KfClassRegistration<C> meta(MetaKfOoTrackTransitionPattern::kTranslationContext);
    meta.Field("SourceTrack", &C::GetSourceTrack, &C::SetSourceTrack, SavedOmitDefault);
    meta.Field("DestinationTrack", &C::GetDestinationTrack, &C::SetDestinationTrack, SavedOmitDefault);
    meta.Field("TrackTransitionType", &C::GetTrackTransitionType, &C::SetTrackTransitionType, SavedOmitDefault);
    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText(KfText::Verbatim("TrackTransitionTypePattern")),
                         ObjectDisplay(193, 100, "TrackTransitionTypePattern", ""),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(6),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(6),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(6));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
