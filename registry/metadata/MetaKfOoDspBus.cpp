#include "registry/metadata/MetaKfOoDspBus.h"

#include <vector>

#include "model/KfOoBusMap.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoDspFxBuiltin.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoTaven.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"
#include "registry/metadata/MetaKfOoInterfaceRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

// One effect that can be created under a bus. The script API's add-effect
// command matches the effect name; an entry without one is never matched.
struct EffectEntry {
    const TypeInfo& (*type)();
    const char* menuText;
    const char* effectName;
};

const EffectEntry kEffectEntries[] = {
    {&TypeInfoOf<KfOoDspFxBandpass>, "Bandpass", ""},
    {&TypeInfoOf<KfOoDspFxBiquad>, "Biquad", ""},
    {&TypeInfoOf<KfOoDspFxLimiter>, "Limiter", "QIVTONE/Limiter"},
    {&TypeInfoOf<KfOoDspFxComp>, "Compressor", "QIVTONE/Compressor"},
    {&TypeInfoOf<KfOoDspFxDelay>, "Delay", ""},
    {&TypeInfoOf<KfOoDspFxEcho>, "Echo", ""},
    {&TypeInfoOf<KfOoDspFxPitchShifter>, "PitchShifter", ""},
    {&TypeInfoOf<KfOoDspFxReverb>, "Reverb", ""},
    {&TypeInfoOf<KfOoDspFxEQ>, "3-Bands EQ", ""},
    {&TypeInfoOf<KfOoDspFx32BandEQ>, "32-Bands EQ", "QIVTONE/32BandsEqualizer"},
    {&TypeInfoOf<KfOoDspFxChannelSplitEQ>, "ChannelSplit EQ", "QIVTONE/ChannelSplitEqualizer"},
    {&TypeInfoOf<KfOoDspFxChorus>, "Chorus", ""},
    {&TypeInfoOf<KfOoDspFxFlanger>, "Flanger", ""},
    {&TypeInfoOf<KfOoDspFxDistortion>, "Distortion", ""},
    {&TypeInfoOf<KfOoDspFxAmplitudeAnalyzer>, "AmplitudeAnalyzer", ""},
    {&TypeInfoOf<KfOoDspFxSurrounder>, "Surrounder", "QIVTONE/Surrounder"},
    {&TypeInfoOf<KfOoDspFxI3DL2Reverb>, "I3DL2 Reverb", ""},
    {&TypeInfoOf<KfOoDspFxMultiTapDelay>, "MultiTapDelay", ""},
    {&TypeInfoOf<KfOoDspFxMatrix>, "Matrix", "QIVTONE/Matrix"},
    {&TypeInfoOf<KfOoDspFxMatrix16>, "Matrix16", "QIVTONE/Matrix16"},
    {&TypeInfoOf<KfOoDspFxPhaser>, "Phaser", ""},
    {&TypeInfoOf<KfOoDspFxBitCrusher>, "Bit Crusher", ""},
    {&TypeInfoOf<KfOoDspFxHeadphoneVirtualSurround>, "Headphone Virtual Surround", ""},
    {&TypeInfoOf<KfOoDspFxIRReverb>, "IR Reverb", "QIVTONE/IRReverb"},
};

// The submenu of the sound renderer's effects; not a translated text.
constexpr const char* kRendererGroup = "Kesto Sound Renderer(KSR)";
constexpr int kBusChildGroup = 64;

std::vector<TypeInfo> EffectTargets()
{
    return {TypeInfoOf<KfOoTargetConfigAndroid>(), TypeInfoOf<KfOoTargetConfigiPhone>(),
            TypeInfoOf<KfOoTargetConfigMacOSX>(),  TypeInfoOf<KfOoTargetConfigPc>(),
            TypeInfoOf<KfOoTargetConfigPs4>(),     TypeInfoOf<KfOoTargetConfigPublic>(),
            TypeInfoOf<KfOoTargetConfigSwitch>(),  TypeInfoOf<KfOoTargetConfigWebGl>(),
            TypeInfoOf<KfOoTargetConfigXboxOne>()};
}

// The effect entries of a bus's create menu, each with its own target list.
template <class C>
void AddEffectEntries(KfClassRegistration<C>& meta)
{
    for (const EffectEntry& entry : kEffectEntries) {
        meta.ClassAttributes(KfCreateAttribute::NewGrouped(entry.type(), meta.Tr(entry.menuText), kRendererGroup,
                                                           entry.effectName, kBusChildGroup, EffectTargets()));
    }
}

} // namespace

void MetaKfOoDspBus_Register()
{
    using C = KfOoDspBus;
    KfClassRegistration<C> meta(MetaKfOoDspBus::kTranslationContext);
    // Stored and read like the others, but neither shown nor settable by script.
    meta.Field("VolumeEnableFlag", &C::GetVolumeEnableFlag, &C::SetVolumeEnableFlag, SavedOmitDefault);
    meta.Field("Volume", &C::GetVolume, &C::SetVolume, SavedOmitDefault,
               Display(1001, 64, FieldType::Volume_0_1, "Volume", "Volume (0.00-1.00)"));
    meta.Field("PanEnableFlag", &C::GetPanEnableFlag, &C::SetPanEnableFlag, SavedOmitDefault);
    meta.Field("PanAngle", &C::GetPanAngle, &C::SetPanAngle, SavedOmitDefault,
               Display(1201, 100, FieldType::Angle_M180_180, "Pan Angle",
                       "Defines the Pan Angle (-180 - 180 [degree])"));
    meta.Field("PanDistance", &C::GetPanDistance, &C::SetPanDistance, SavedOmitDefault,
               Display(1204, 100, FieldType::Float_0_1, "Pan Interior Distance",
                       "Defines the Pan Interior Distance (0.00 - 1.00)"));
    meta.Field("PanVolume", &C::GetPanVolume, &C::SetPanVolume, SavedOmitDefault,
               Display(1205, 100, FieldType::Volume_0_1, "Pan Volume", "Pan Volume (L/R/sL/sR volume) (0.00-1.00)"));
    AddColorFields(meta);
    meta.Field("AppliedSnapshot", &C::GetAppliedSnapshot, &C::SetAppliedSnapshot, SavedOmitDefault);

    meta.Bases<KfOoBase, IKfOoColor>();
    meta.ClassAttributes(new KfDragDropAttribute(56),
                         KfCreateAttribute::New(TypeInfoOf<KfOoDspBusLink>(), meta.Tr("BusSend"), kBusChildGroup,
                                                true, true));
    AddEffectEntries(meta);
    meta.ClassAttributes(
        new KfLinkedFieldAttribute(256, TypeInfoOf<KfOoDspBusLink>(), false, {"BusSend"}, 5, 0),
        new KfLinkedFieldAttribute(256, TypeInfoOf<KfOoDspFxSideChainInput>(), true, {"SideChainInputBus"}, 3, 0),
        new KfLinkedFieldAttribute(16, TypeInfoOf<KfOoMixerTavenGraph>(), false, {"Bus"}, 2, 0),
        new KfLinkedFieldAttribute(16, TypeInfoOf<KfOoMixerTavenGraph>(), false, {"DstBus"}, 2, 0),
        new KfPreviewUpdateObjectCreateProcessingAttribute(1),
        new KfPreviewUpdateObjectDeleteProcessingAttribute(1),
        new KfPreviewUpdateObjectMoveProcessingAttribute(1));
    meta.Register();
}

void MetaKfOoDspBusMaster_Register()
{
    KfClassRegistration<KfOoDspBusMaster> meta(MetaKfOoDspBusMaster::kTranslationContext);
    // Its own record, so that its prototype's colour decides what is left out.
    meta.Field("ObjectColor", &IKfOoColor::GetObjectColor, &IKfOoColor::SetObjectColor, SavedOmitDefault);

    meta.Bases<KfOoDspBus, KfOoBase, IKfOoColor>();
    meta.ClassAttributes(new KfDragDropAttribute(57));
    AddEffectEntries(meta);
    meta.Register();
}

void MetaKfOoDspBusLink_Register()
{
    using C = KfOoDspBusLink;
    KfClassRegistration<C> meta(MetaKfOoDspBusLink::kTranslationContext);
    meta.Enum<C::enumBusSendType>(
        {{0, "PreVolume", "Pre Fader"}, {1, "PostVolume", "Post Fader"}, {2, "PostPan", "PostPan"}});
    meta.Field("BusSend", &C::GetBusSend, &C::SetBusSend, SavedOmitDefault);
    // Written even while they hold their defaults.
    meta.Field("BusSendType", &C::GetBusSendType, &C::SetBusSendType, Saved,
               Display(101, 200, FieldType::Enum, "Bus Send Type", "Type of Bus Sending"));
    meta.Field("BusSendLevel", &C::GetBusSendLevel, &C::SetBusSendLevel, Saved,
               Display(102, 200, FieldType::Float_0_1, "Send Level", "Send Level (0.00 - 1.00)"));
    meta.Field("BusSendName", &C::GetBusSendName, &C::SetBusSendName, SavedOmitDefault,
               Display(100, 200, FieldType::PopOnly, "Send Bus Name", "The name of the bus to output."));

    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText("BusSend"),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(1),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(1),
                         new KfPreviewUpdateObjectMoveProcessingAttribute(1),
                         new KfLinkedFieldAttribute(16, TypeInfoOf<KfOoMixerTavenGraph>(), false, {"BusLink"}, 2, 0));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
