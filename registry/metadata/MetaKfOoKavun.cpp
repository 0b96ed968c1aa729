#include "registry/metadata/MetaKfOoKavun.h"

#include "model/KfOoProject.h"
#include "model/KfOoTaven.h"
#include "model/KfOoVoiceParam.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

void MetaKfOoKavun_Register()
{
    constexpr int kKavun = 17;
    KfClassRegistration<KfOoKavun> meta(MetaKfOoKavun::kTranslationContext);
    // Files keep the misspelt name of the ducker.
    meta.Enum<KavunType>({{0, "Dacker", "Ducker"}, {1, "Trigger", "TAVEN Mod Trigger"}});
    meta.Enum<KavunHoldType>({{0, "WhilePlaying", "WhilePlaying"}, {1, "FixedTime", "FixedTime"}});
    meta.Enum<KfOoKavun::UsePauseFlag>({{0, "Off"}, {1, "On"}});

    meta.Field("KavunType", &KfOoKavun::GetKavunType, &KfOoKavun::SetKavunType, SavedOmitDefault,
               Category(kKavun), Display(103, 120, 7, "KAVUN Type",
                                         "KAVUN Type (Ducker or TAVEN Mod Trigger)\n"
                                         "If Ducker: ducks the volume of TAVEN to the specified value\n"
                                         "If TAVEN Mod Trigger: OneShot TAVEN modulation"));
    meta.Field("DestCategory", &KfOoKavun::GetDestCategory, &KfOoKavun::SetDestCategory, Saved,
               Category(kKavun), Display(101, 80, 111, "Changing Category",
                                         "The category to change during the KAVUN operation"));
    meta.Field("SourceCategory", &KfOoKavun::GetSourceCategory, &KfOoKavun::SetSourceCategory, Saved,
               Category(kKavun), Display(102, 80, 111, "Trigger Category",
                                         "The Category to trigger the Changing category"));
    meta.Field("DecrementTime", &KfOoKavun::GetDecrementTime, &KfOoKavun::SetDecrementTime, SavedOmitDefault,
               Category(kKavun), Display(109, 120, 74, "Change Time",
                                         "Time(ms). The amount of time it takes to KAVUN to reach its maximum "
                                         "effect. (0 - 32767 [msec])"));
    meta.Field("DecrementCurveType", &KfOoKavun::GetDecrementCurveType, &KfOoKavun::SetDecrementCurveType,
               SavedOmitDefault,
               Category(kKavun), Display(110, 100, 7, "Change Curve Type", "Curve type when changing"));
    meta.Field("DecrementCurveStrength", &KfOoKavun::GetDecrementCurveStrength,
               &KfOoKavun::SetDecrementCurveStrength, SavedOmitDefault,
               Category(kKavun), Display(111, 100, 29, "Change Curve Strength",
                                         "Curve strength when changing (0.0 - 2.0)"));
    meta.Field("HoldType", &KfOoKavun::GetHoldType, &KfOoKavun::SetHoldType, SavedOmitDefault,
               Category(kKavun), Display(120, 80, 7, "Hold Type",
                                         "Hold Type (WhilePlaying or FixedTime) \n"
                                         "  If set to [WhilePlaying], the value (e.g. volume) is maintained lower "
                                         "while the trigger category is playing. \n"
                                         " If set to [FixedTime], the value (e.g. volume) goes back to its original "
                                         "level after the specified time."));
    meta.Field("HoldTime", &KfOoKavun::GetHoldTime, &KfOoKavun::SetHoldTime, SavedOmitDefault,
               Category(kKavun), Display(125, 100, 74, "Hold Time",
                                         "Hold Time(ms). If [Hold Type] is set to [FixedTime], this value is the "
                                         "duration during which the lower value is maintained.\n"
                                         "If [Hold Type] is set to [WhilePlaying] the lower value will be maintained "
                                         "during this time after the trigger sound stops. (0 - 32767 [msec])"));
    meta.Field("IncrementTime", &KfOoKavun::GetIncrementTime, &KfOoKavun::SetIncrementTime, SavedOmitDefault,
               Category(kKavun), Display(130, 80, 74, "Return Time",
                                         "Return Time(ms). This is the time it takes to KAVUN to go back to the "
                                         "original value. (0 - 32767 [msec])"));
    meta.Field("IncrementCurveType", &KfOoKavun::GetIncrementCurveType, &KfOoKavun::SetIncrementCurveType,
               SavedOmitDefault,
               Category(kKavun), Display(131, 100, 7, "Return Curve Type", "Curve type when the value returning"));
    meta.Field("IncrementCurveStrength", &KfOoKavun::GetIncrementCurveStrength,
               &KfOoKavun::SetIncrementCurveStrength, SavedOmitDefault,
               Category(kKavun), Display(132, 100, 29, "Return Curve Strength",
                                         "Curve strength when the value returning (0.0 - 2.0)"));
    meta.Field("ChangeParameter", &KfOoKavun::GetChangeParameter, &KfOoKavun::SetChangeParameter, Saved,
               Category(kKavun), Display(150, 100, 112, "Change Parameter",
                                         "Change Parameter(Volume or TAVEN Control)"));
    meta.Field("Level", &KfOoKavun::GetLevel, &KfOoKavun::SetLevel, SavedOmitDefault,
               Category(kKavun), Display(160, 100, 27, "Change Level Value",
                                         "Change Level Value (change from 1.0 up to this value)"));
    meta.Field("DecrementTavenModKeyFlag", &KfOoKavun::GetDecrementTavenModKeyFlag,
               &KfOoKavun::SetDecrementTavenModKeyFlag, SavedOmitDefault,
               Category(kKavun), Display(180, 120, 6, "Change TAVEN Mod Key Enable",
                                         "Flag to enable or disable the Change TAVEN Mod Key (when the KAVUN Type is "
                                         "\"TAVEN Mod trigger\")"));
    meta.Field("DecrementTavenModKey", &KfOoKavun::GetDecrementTavenModKey, &KfOoKavun::SetDecrementTavenModKey,
               SavedOmitDefault,
               Category(kKavun), Display(181, 150, 51, "Change TAVEN Mod Key",
                                         "TAVEN Modulation Key for the trigger to Change (when the KAVUN Type is "
                                         "\"TAVEN Mod trigger\")(0 - 65535)"));
    meta.Field("IncrementTavenModKeyFlag", &KfOoKavun::GetIncrementTavenModKeyFlag,
               &KfOoKavun::SetIncrementTavenModKeyFlag, SavedOmitDefault,
               Category(kKavun), Display(190, 120, 6, "Return TAVEN Mod Key Enable",
                                         "Flag to enable or disable the Return TAVEN Mod Key (when the KAVUN Type is "
                                         "\"TAVEN Mod trigger\")"));
    meta.Field("IncrementTavenModKey", &KfOoKavun::GetIncrementTavenModKey, &KfOoKavun::SetIncrementTavenModKey,
               SavedOmitDefault,
               Category(kKavun), Display(191, 150, 51, "Return TAVEN Mod Key",
                                         "TAVEN Modulation Key for the trigger to Return (when the KAVUN Type is "
                                         "\"TAVEN Mod trigger\")(0 - 65535)"));
    meta.Field("UsePauseFlag", &KfOoKavun::GetUsePauseFlag, &KfOoKavun::SetUsePauseFlag, SavedOmitDefault,
               Category(kKavun), Display(200, 130, 7, "Includes cue in pause",
                                         "Indicates if a Cue from the Trigger Category can trigger even during the "
                                         "pause."));

    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText(KfText::Verbatim("KAVUN")),
                         ObjectDisplay(76, 100, "KAVUN", ""),
                         new KfDragDropAttribute(41),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoKavun>()}),
                         new KfCategoryDisplayAttribute(kKavun),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(1),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(1),
                         new KfPreviewUpdateObjectMoveProcessingAttribute(1),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(1));
    meta.Register();
}

void MetaKfOoKavunFolder_Register()
{
    KfClassRegistration<KfOoKavunFolder> meta(MetaKfOoKavunFolder::kTranslationContext);
    meta.Bases<KfOoBaseFolder, KfOoBase>();
    meta.ClassAttributes(LocalizeText(KfText::Verbatim("KAVUN")),
                         ObjectDisplay(75, 100, "KAVUN", ""),
                         new KfDragDropAttribute(40),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoKavun>()}),
                         KfCreateAttribute::New(TypeInfoOf<KfOoKavun>(), meta.Tr("Create KAVUN"), 1, true, true));
    meta.Register();
}

void MetaKfOoReferenceTavenFolder_Register()
{
    KfClassRegistration<KfOoReferenceTavenFolder> meta(MetaKfOoReferenceTavenFolder::kTranslationContext);
    meta.Bases<KfOoGlobalTavenFolder, KfOoBaseFolder, KfOoBase>();
    meta.ClassAttributes(LocalizeText(KfText::Verbatim("TAVEN")),
                         ObjectDisplay(98, 100, "TAVEN", ""),
                         new KfDragDropAttribute(47),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoTaven>()}),
                         KfCreateAttribute::NewWithKind(TypeInfoOf<KfOoTaven>(), meta.Tr("Create TAVEN..."), 1, 1, true,
                                                        true));
    meta.Register();
}

void MetaKfOoReferenceFolder_Register()
{
    KfClassRegistration<KfOoReferenceFolder> meta(MetaKfOoReferenceFolder::kTranslationContext);
    meta.Bases<KfOoBaseFolder, KfOoBase>();
    meta.ClassAttributes(LocalizeText("References"),
                         ObjectDisplay(97, 100, "References", ""),
                         new KfDragDropAttribute(48),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoBaseFolder>()}));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
