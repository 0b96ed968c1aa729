#include "registry/metadata/MetaKfOoOutputPort.h"

#include "model/KfOoBusMap.h"
#include "model/KfOoTrack.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

void MetaKfOoOutputPort_Register()
{
    constexpr int kBuild = 6;
    KfClassRegistration<KfOoOutputPort> meta(MetaKfOoOutputPort::kTranslationContext);
    meta.Enum<KfOoOutputPort::OutputPortType>({{0, "Audio", "Audio"}, {1, "Vibration", "Vibration"}});
    meta.Enum<KfOoOutputPort::Fallback>({{0, "NoPlayback", "No Playback"},
                                         {1, "FallbackToMainOutput", "Fallback to Main Output"},
                                         {2, "FallbackToDedicatedOutput", "Fallback to Dedicated Output"}});
    // No field has this type; it names the kinds of reserved port names.
    meta.Enum<KfOoOutputPort::ReservedNameType>({{0, "None"},
                                                 {1, "Ambisonics"},
                                                 {2, "7_1_4", KfText::Verbatim("7.1.4")},
                                                 {3, "ObjectBasedAudio", KfText::Verbatim("Object-Based Audio")},
                                                 {4, "PassThrough", "Pass Through"},
                                                 {5, "Vorlex"}});

    meta.Field("OutputPortType", &KfOoOutputPort::GetOutputPortType, &KfOoOutputPort::SetOutputPortType,
               SavedOmitDefault,
               Category(kBuild), Display(102, 120, 7, "Type",
                                         "Handle the waveform of the track as audio or as vibration."));
    meta.Field("OutputPortEnableMonauralMix", &KfOoOutputPort::GetOutputPortEnableMonauralMix,
               &KfOoOutputPort::SetOutputPortEnableMonauralMix, SavedOmitDefault,
               Category(kBuild), Display(103, 120, 7, "Enable Monaural Mix", "Handle this setting as Monaural Mix"));
    meta.Field("UseDedicatedMixer", &KfOoOutputPort::GetUseDedicatedMixer, &KfOoOutputPort::SetUseDedicatedMixer,
               SavedOmitDefault,
               Category(kBuild), Display(104, 120, 6, "Use Dedicated Mixer",
                                         "When enabled, outputs from the dedicated mixer (KSR Rack)."));
    meta.Field("EnablePrioritizePlatformFeatures", &KfOoOutputPort::GetEnablePrioritizePlatformFeatures,
               &KfOoOutputPort::SetEnablePrioritizePlatformFeatures, SavedOmitDefault,
               Category(kBuild), Display(105, 120, 0, KfText::Verbatim("Prioritize platform-assisted playback"),
                                         KfText::Verbatim("If hardware playback is supported by the platform, "
                                                          "playback is hardware-capable.")));
    meta.Field("Fallback", &KfOoOutputPort::GetFallback, &KfOoOutputPort::SetFallbackt, SavedOmitDefault,
               Category(kBuild), Display(106, 120, 6, "Behavior at fallback",
                                         "In OBA playback, set the behavior for fallback when the environment is not "
                                         "ready for OBA playback or when the pronunciation limit is reached.\n"
                                         "No playback\nFallback playback on main output\n"
                                         "Fallback playback on dedicated outputs"));
    // Another key of the dedicated-mixer flag (misspelt so), still read from
    // older files; the next save writes the value under UseDedicatedMixer.
    meta.Field("IsOutputPortForChannelConfigragion", &KfOoOutputPort::GetUseDedicatedMixer,
               &KfOoOutputPort::SetUseDedicatedMixer, OmitDefault);
    meta.Field("DefaultMixer", &IKfOoDefaultDspSetting::GetDefaultMixer, &IKfOoDefaultDspSetting::SetDefaultMixer,
               SavedOmitDefault,
               Category(kBuild), Display(107, 100, 58, "Default Mixer",
                                         "Mixer used for playback via output port.\n"
                                         "If a Default Mixer is specified, playback via the output port is processed "
                                         "by the specified mixer for mixing.\n"
                                         "*Due to preview limitations in QIV Kesto Forge, it is not possible to set "
                                         "up the same mixer as the preview mixer.\n"
                                         " The setup requires at least two mixers in the project."));

    meta.Bases<KfOoBase, IKfOoDefaultDspSetting>();
    meta.ClassAttributes(ObjectDisplay(6, 100, "OutputPort", ""),
                         new KfDragDropAttribute(75),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoOutputPort>()}),
                         new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoCueSynthTrack>(), false, {"OutputPort"}, 3, 0),
                         new KfCategoryDisplayAttribute(kBuild),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(3),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(6),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(3));
    meta.Register();
}

void MetaKfOoOutputPortFolder_Register()
{
    KfClassRegistration<KfOoOutputPortFolder> meta(MetaKfOoOutputPortFolder::kTranslationContext);
    meta.Bases<KfOoBaseFolder, KfOoBase>();
    meta.ClassAttributes(LocalizeText("OutputPorts"),
                         ObjectDisplay(5, 100, "OutputPorts", ""),
                         new KfDragDropAttribute(76),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoOutputPort>()}),
                         KfCreateAttribute::New(TypeInfoOf<KfOoOutputPort>(), meta.Tr("Create OutputPort..."), 1, true,
                                                true));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
