#include "registry/metadata/MetaKfOoVoicePool.h"

#include "model/KfOoVoiceParam.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "registry/KfPreviewUpdateAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

// Voice pool numbers are shown as integers with a spin box, whose value type
// has no editor of its own.
constexpr int kSpinValueType = 16;

Attribute* IntegerRange(double maximum, double minimum)
{
    return NumericEditor("{0}", true, maximum, minimum, 1, 0, false);
}

} // namespace

void MetaKfOoVoicePool_Register()
{
    using C = KfOoVoicePool;
    KfClassRegistration<C> meta(kVoicePoolTranslationContext);
    meta.Enum<C::VoicePoolCodecType>({{0, "Standard", "Standard", {new KfEnumDisplayAttribute(0)}},
                                      {1, "ZEL", {}, {new KfEnumDisplayAttribute(0)}},
                                      {2, "XPA"},
                                      {3, "Wave", {}, {new KfEnumDisplayAttribute(0)}}});
    meta.Enum<C::VoicePoolStreamType>(
        {{0, "Memory", "Memory"}, {1, "MemoryAndStream", "Memory And Stream"}, {2, "Stream", "Stream"}});

    meta.Field("VoicePoolCodecType", &C::GetVoicePoolCodecType, &C::SetVoicePoolCodecType, SavedOmitDefault,
               Category(49), Display(10, 120, FieldType::Enum, "Codec Type", "The codec handled by the Voice Pool."));
    meta.Field("VoicePoolStreamType", &C::GetVoicePoolStreamType, &C::SetVoicePoolStreamType, SavedOmitDefault,
               Category(49), Display(20, 120, FieldType::Enum, "Streaming Type",
                                     "The streaming type of the Voice Pool."));
    meta.Field("NumVoices", &C::GetNumVoices, &C::SetNumVoices, SavedOmitDefault,
               Category(49), Display(30, 120, kSpinValueType, "Voices",
                                     "The number of playback voices handled by the Voice Pool.When the number of "
                                     "voices is exceeded, voice limit processing is performed, and the voices with "
                                     "lower priority are erased."),
               IntegerRange(10000, 1));
    meta.Field("MinChannels", &C::GetMinChannels, &C::SetMinChannels, SavedOmitDefault,
               Category(49), Display(40, 120, kSpinValueType, "Min Channels",
                                     "The minimum number of channels for voices handled by the Voice Pool."),
               IntegerRange(16, 1));
    meta.Field("MaxChannels", &C::GetMaxChannels, &C::SetMaxChannels, SavedOmitDefault,
               Category(49), Display(50, 120, kSpinValueType, "Max Channels",
                                     "The maximum number of voice channels handled by the Voice Pool."),
               IntegerRange(16, 1));
    meta.Field("MaxSamplingRate", &C::GetMaxSamplingRate, &C::SetMaxSamplingRate, SavedOmitDefault,
               Category(49), Display(60, 120, kSpinValueType, "Max Sampling Rate",
                                     "The maximum sampling frequency the Voice Pool can handle."),
               IntegerRange(192000, 4000));

    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText("Voice Pool"),
                         ObjectDisplay(216, 100, "Voice Pool", ""),
                         new KfDragDropAttribute(93),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoVoicePool>()}),
                         new KfCategoryDisplayAttribute(49),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(1),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(3),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(1));
    meta.Register();
}

void MetaKfOoVoicePoolFolder_Register()
{
    KfClassRegistration<KfOoVoicePoolFolder> meta(MetaKfOoVoicePoolFolder::kTranslationContext);
    meta.Bases<KfOoBaseFolder, KfOoBase>();
    meta.ClassAttributes(LocalizeText("Voice Pool"),
                         ObjectDisplay(215, 100, "VoicePoolFolder", ""),
                         new KfDragDropAttribute(92),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoVoicePool>()}),
                         KfCreateAttribute::New(TypeInfoOf<KfOoVoicePool>(), meta.Tr("Create Voice Pool"), 1, true,
                                                true));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
