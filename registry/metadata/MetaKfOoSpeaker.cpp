#include "registry/metadata/MetaKfOoSpeaker.h"

#include "model/KfOoBusMap.h"
#include "model/KfOoTargetConfig.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "registry/KfPreviewUpdateAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

void MetaKfOoSpeakerSetting_Register()
{
    using S = KfOoSpeakerSetting;
    KfClassRegistration<S> meta(MetaKfOoSpeakerSetting::kTranslationContext);
    meta.Enum<S::SpeakerMapping>({{0, "FiveDotOne", "5.1 Channel"},
                                  {1, "SevenDotOne", "7.1 Channel"},
                                  {2, "FiveDotOneDotTwo", "5.1.2 Channel"},
                                  {3, "SevenDotOneDotFour", "7.1.4 Channel"},
                                  {4, "_7_1_4_4", "7.1.4.4 Channel", {new KfEnumDisplayAttribute(0)}}});

    meta.Field("SpeakerMapping", &S::GetSpeakerMapping, &S::SetSpeakerMapping, SavedOmitDefault);
    // Files hold the angles as text only, under the key below.
    meta.Field("SpeakerAngles", &S::GetSpeakerAngles, &S::SetSpeakerAngles, OmitDefault);
    meta.Field("SpeakerAnglesStr", &S::GetSpeakerAnglesStr, &S::SetSpeakerAnglesStr, SavedOmitDefault);
    meta.Field("OutputChannels", &S::GetOutputChannels, &S::SetOutputChannels, SavedOmitDefault);
    meta.Field("IncludeCenterInSurroundPan", &S::GetIncludeCenterInSurroundPan, &S::SetIncludeCenterInSurroundPan,
               SavedOmitDefault);
    meta.Field("HeadphoneMode", &S::GetHeadphoneMode, &S::SetHeadphoneMode, SavedOmitDefault);
    meta.Field("EnableBinauralizer", &S::GetEnableBinauralizer, &S::SetEnableBinauralizer, SavedOmitDefault);
    meta.Field("EnableSpatialAudio", &S::GetEnableSpatialAudio, &S::SetEnableSpatialAudio, SavedOmitDefault);
    meta.Field("SpatializerType", &S::GetSpatializerType, &S::SetSpatializerType, SavedOmitDefault);

    meta.Bases<KfOoBase>();
    meta.ClassAttributes(ObjectDisplay(33, 100, "SpeakerSetting", ""),
                         new KfLinkedFieldAttribute(1, TypeInfoOf<KfOoTargetConfigBase>(), true, {"SpeakerSetting"}, 0,
                                                    1),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(9),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(9),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(1));
    meta.Register();
}

void MetaKfOoSpeakerSettingFolder_Register()
{
    KfClassRegistration<KfOoSpeakerSettingFolder> meta(MetaKfOoSpeakerSettingFolder::kTranslationContext);
    meta.Bases<KfOoBaseFolder, KfOoBase>();
    meta.ClassAttributes(LocalizeText("SpeakerSettings"), ObjectDisplay(32, 100, "SpeakerSettings", ""));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
