#include "registry/metadata/MetaKfOoTaven.h"

#include "model/KfOoBusMap.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoTaven.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

void MetaKfOoTaven_Register()
{
    KfClassRegistration<KfOoTaven> meta(MetaKfOoTaven::kTranslationContext);
    meta.Enum<TavenActionType>(
        {{0, "Manual", "Off"}, {1, "AutoModulation", "Auto Modulation"}, {2, "Random", "Random"}});
    meta.Enum<TavenReferenceType>({{0, "CueLocal", "Local Cue"},
                                   {1, "Global", "Global"},
                                   {2, "Reference", "Reference"},
                                   {3, "Category", "Category"}});
    meta.Enum<ModulationType>({{0, "Loop", "Loop"}, {1, "OneShot", "OneShot"}});
    meta.Enum<ModulationTriggerType>({{0, "Play", "Playback"}, {1, "Key", "Key"}});

    meta.Field("TavenType", &KfOoTaven::GetTavenType, &KfOoTaven::SetTavenType, SavedOmitDefault);
    meta.Field("TavenActionType", &KfOoTaven::GetTavenActionType, &KfOoTaven::SetTavenActionType, SavedOmitDefault,
               Category(18), Display(39, 100, FieldType::Enum, "Control Type", "Type of TAVEN Control"));
    meta.Field("TavenControl", &KfOoTaven::GetTavenControl, &KfOoTaven::SetTavenControl, Saved);
    meta.Getter("TavenControlName", &KfOoTaven::GetTavenControlName,
                Category(18), Display(100, 60, FieldType::None, "TAVEN Control Name", "TAVEN Control Name"));
    meta.Getter("TavenControlId", &KfOoTaven::GetTavenControlId);
    meta.Field("RandomRange", &KfOoTaven::GetRandomRange, &KfOoTaven::SetRandomRange, SavedOmitDefault,
               Category(18), Display(100, 100, FieldType::Float_0_2, "Random Range",
                                     "Random range of the TAVEN control when the TAVEN control type is set to the "
                                     "[Random] mode. (0.0 - 2.0)"));
    meta.Getter("TavenReferenceType", &KfOoTaven::GetTavenReferenceType);
    meta.Field("ModulationType", &KfOoTaven::GetModulationType, &KfOoTaven::SetModulationType, SavedOmitDefault,
               Category(18), Display(40, 80, FieldType::Enum, "Type",
                                     "Type of TAVEN Modulation\nDefines the TAVEN behaviour when there is modulation. "
                                     "If set to [Loop], it will keep repeating the variation between 0.0 and 1.0.\n"
                                     "If set to [OneShot] it will go from 0.0 to 1.0 only once."));
    meta.Field("ModulationStepTimeMS", &KfOoTaven::GetModulationStepTimeMS, &KfOoTaven::SetModulationStepTimeMS,
               SavedOmitDefault, Category(18), Display(41, 80, FieldType::TimeMs600000, "Time [msec]",
                                                       "Step Time for TAVEN Modulation (0 - 600000 [msec])"));
    meta.Field("ModulationTriggerType", &KfOoTaven::GetModulationTriggerType, &KfOoTaven::SetModulationTriggerType,
               SavedOmitDefault,
               Category(18), Display(50, 100, FieldType::Enum, "Trigger Type", "Trigger Type of TAVEN Modulation "));
    meta.Field("ModulationTriggerKey", &KfOoTaven::GetModulationTriggerKey, &KfOoTaven::SetModulationTriggerKey,
               SavedOmitDefault, Category(18), Display(60, 100, FieldType::UInt_16bit, "Trigger Key",
                                                       "Trigger Key of TAVEN Modulation (0 - 65535)"));
    meta.Field("DefaultControlValueFlag", &KfOoTaven::GetDefaultControlValueFlag,
               &KfOoTaven::SetDefaultControlValueFlag, SavedOmitDefault,
               Category(18), Display(70, 40, FieldType::OnOff, "Default Control Value Enable",
                                     "This is a flag to enable or disable the default control values"));
    meta.Field("DefaultControlValue", &KfOoTaven::GetDefaultControlValue, &KfOoTaven::SetDefaultControlValue,
               SavedOmitDefault,
               Category(18), Display(80, 120, FieldType::Float_0_1, "Default Control Value",
                                     "Automatically assigned TAVEN Control value when the [TAVEN Control Type] is "
                                     "set of [Off] (0.00 - 1.00)"),
               NumericEditor("{0:F3}", false, 1.0, 0.0, 0.001f, 3, 1.0, 0.0, 0.0, false));
    meta.Field("GlobalTavenControl", &KfOoTaven::GetGlobalTavenControl, &KfOoTaven::SetGlobalTavenControl,
               SavedOmitDefault);
    meta.Field("BusMap", &IKfOoBusMapReferenceObject::GetBusMap, &IKfOoBusMapReferenceObject::SetBusMap, NotSaved);

    meta.Bases<KfOoBase, IKfOoBusMapReferenceObject>();
    meta.ClassAttributes(LocalizeText(KfText::Verbatim("TAVEN")),
                         ObjectDisplay(160, 100, "TAVEN", ""),
                         new KfDragDropAttribute(31),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoTavenGraph>()}),
                         KfCreateAttribute::NewWithLimit(TypeInfoOf<KfOoTavenGraph>(), meta.Tr(""), 0, -1, true, false),
                         new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoTavenLink>(), false, {"LinkTaven"}, 2, 2),
                         new KfCategoryDisplayAttribute(18),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(128));
    meta.Register();
}

void MetaKfOoTavenControl_Register()
{
    KfClassRegistration<KfOoTavenControl> meta(MetaKfOoTavenControl::kTranslationContext);
    meta.Field("ControlId", &KfOoTavenControl::GetControlId, &KfOoTavenControl::SetControlId, Saved,
               Category(7), Display(20, 120, FieldType::NumericPopOnly, "Control ID", "TAVEN Control ID"));
    meta.Field("ControlValue", &KfOoTavenControl::GetControlValue, &KfOoTavenControl::SetControlValue, NotSaved);

    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText("TAVEN-Control"),
                         ObjectDisplay(80, 100, "TAVEN-Control", ""),
                         new KfDragDropAttribute(30),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoTaven>()}),
                         new KfLinkedFieldAttribute(3, TypeInfoOf<KfOoTaven>(), false, {"TavenControl"}, 1, 2),
                         new KfLinkedFieldAttribute(1, TypeInfoOf<KfOoMixerTaven>(), false, {"TavenControl"}, 1, 2),
                         new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoCueSynthCue>(), false,
                                                    {"Pos3dDistanceTavenControl",
                                                     "Pos3dListenerBasedAzimuthAngleTavenControl",
                                                     "Pos3dSoundSourceBasedAzimuthAngleTavenControl",
                                                     "Pos3dListenerBasedElevationAngleTavenControl",
                                                     "Pos3dSoundSourceBasedElevationAngleTavenControl"},
                                                    1, 2),
                         new KfLinkedFieldAttribute(1, TypeInfoOf<KfOoKavun>(), false, {"ChangeParameter"}, 1, 0),
                         new KfCategoryDisplayAttribute(7),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(1),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(3),
                         new KfPreviewUpdateObjectMoveProcessingAttribute(1),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(1));
    meta.Register();
}

void MetaKfOoTavenControlFolder_Register()
{
    KfClassRegistration<KfOoTavenControlFolder> meta(MetaKfOoTavenControlFolder::kTranslationContext);
    meta.Bases<KfOoBaseFolder, KfOoBase>();
    meta.ClassAttributes(LocalizeText("TAVEN-Controls"),
                         ObjectDisplay(79, 100, "TAVEN-Controls", ""),
                         new KfDragDropAttribute(29),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoTavenControl>()}),
                         KfCreateAttribute::NewWithLimit(TypeInfoOf<KfOoTavenControl>(),
                                                         meta.Tr("Create TAVEN Control"), 1, 256, true, true),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(1),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(3),
                         new KfPreviewUpdateObjectMoveProcessingAttribute(1),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(1));
    meta.Register();
}

void MetaKfOoTavenGraph_Register()
{
    KfClassRegistration<KfOoTavenGraph> meta(MetaKfOoTavenGraph::kTranslationContext);
    // Saved and read like any field; edits of it are refused.
    meta.Field("ControlDestinationType", &KfOoTavenGraph::GetControlDestinationType,
               &KfOoTavenGraph::SetControlDestinationType, Saved,
               Category(18), Display(100, 200, FieldType::Enum, "Control Destination Type", "Control Destination Type"),
               Editor(7, "", false, true));

    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText("TavenGraph"),
                         ObjectDisplay(161, 100, "TavenGraph", ""),
                         new KfDragDropAttribute(42),
                         KfCreateAttribute::NewWithLimit(TypeInfoOf<KfOoTavenPoint>(), meta.Tr(""), 0, -1, true, false),
                         new KfCategoryDisplayAttribute(18),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(128),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(128));
    meta.Register();
}

void MetaKfOoTavenLink_Register()
{
    KfClassRegistration<KfOoTavenLink> meta(MetaKfOoTavenLink::kTranslationContext);
    meta.Field("LinkTaven", &KfOoTavenLink::GetLinkTaven, &KfOoTavenLink::SetLinkTaven, Saved,
               Category(18), Display(100, 200, FieldType::LinkTAVEN, "Link TAVEN", "Link TAVEN"));

    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText("Link TAVEN"),
                         ObjectDisplay(162, 100, "Link TAVEN", ""),
                         new KfDragDropAttribute(34),
                         new KfCategoryDisplayAttribute(18),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(128),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(128));
    meta.Register();
}

void MetaKfOoTavenPoint_Register()
{
    KfClassRegistration<KfOoTavenPoint> meta(MetaKfOoTavenPoint::kTranslationContext);
    meta.Field("ControlValue", &KfOoTavenPoint::GetControlValue, &KfOoTavenPoint::SetControlValue, Saved,
               Category(18), Display(100, 200, FieldType::Float, "TAVEN Value", "TAVEN Value"),
               NumericEditor("{0:F3}", true, 1.0, 0.0, 0.01f, 3, 1.0, 0.0, 0.0, false));
    meta.Field("DestinationValue", &KfOoTavenPoint::GetDestinationValue, &KfOoTavenPoint::SetDestinationValue, Saved,
               Category(18), Display(101, 200, FieldType::Float, "TAVEN Destination Value", "TAVEN Destination Value"),
               NumericEditor("{0:F3}", true, 1.0, 0.0, 0.001f, 4, 1.0, 0.0, 0.0, false));
    meta.Field("OwnerBlock", &IKfOoOwnerBlock::GetOwnerBlock, &IKfOoOwnerBlock::SetOwnerBlock, NotSaved);
    meta.Getter("TavenType", &KfOoTavenPoint::GetTavenType);
    meta.Field("CurveType", &KfOoTavenPoint::GetCurveType, &KfOoTavenPoint::SetCurveType, SavedOmitDefault,
               Category(41), Display(104, 200, FieldType::Enum, "Curve Type", "Curve Type"));
    meta.Field("CurveStrength", &KfOoTavenPoint::GetCurveStrength, &KfOoTavenPoint::SetCurveStrength,
               SavedOmitDefault,
               Category(41), Display(105, 200, FieldType::Float_0_2, "Curve Strength", "Curve Strength"));

    meta.Bases<KfOoBase, IKfOoOwnerBlock>();
    meta.ClassAttributes(LocalizeText("Point"),
                         ObjectDisplay(163, 100, "Point", ""),
                         new KfDragDropAttribute(43),
                         new KfCategoryDisplayAttribute(18),
                         new KfCategoryDisplayAttribute(41),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(128),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(1024));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
