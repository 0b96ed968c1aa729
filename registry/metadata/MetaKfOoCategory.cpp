#include "registry/metadata/MetaKfOoCategory.h"

#include "model/KfOoActionTrack.h"
#include "model/KfOoCueSynth.h"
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

void MetaKfOoCategory_Register()
{
    KfClassRegistration<KfOoCategory> meta(MetaKfOoCategory::kTranslationContext);
    meta.Field("CategoryId", &KfOoCategory::GetCategoryId, &KfOoCategory::SetCategoryId, SavedOmitDefault,
               Category(7), Display(20, 65, FieldType::CueId, "Category ID", "ID for Category"));
    meta.Field("Volume", &KfOoCategory::GetVolume, &KfOoCategory::SetVolume, SavedOmitDefault,
               Category(11), Display(1001, 108, FieldType::Volume_0_5, "Volume", "Volume in Category (0.00-5.00)"));
    meta.Field("CueLimitEnableFlag", &KfOoCategory::GetCueLimitEnableFlag, &KfOoCategory::SetCueLimitEnableFlag,
               SavedOmitDefault,
               Category(19), Display(22, 140, FieldType::OnOff, "Category Cue Limit flag",
                                     "Flag to enable / disable Cue Limits (i.e. the maximum number of Cues from the "
                                     "same Category that can play back simultaneously)."));
    meta.Field("CueLimits", &KfOoCategory::GetCueLimits, &KfOoCategory::SetCueLimits, SavedOmitDefault,
               Category(19), Display(23, 130, FieldType::Int_1_8bit, "Cue Limits for the Category",
                                     "Max number of Cues from the same Category that can play simultaneously "
                                     "(1 - 255)"));
    // Shown with the enum editor, unlike the cue-limit flag.
    meta.Field("CueLimitShortDistancePriorityFlag", &KfOoCategory::GetCueLimitShortDistancePriorityFlag,
               &KfOoCategory::SetCueLimitShortDistancePriorityFlag, SavedOmitDefault,
               Category(19), Display(24, 160, FieldType::Enum, "Cue Priority Short Distance Priority Flag",
                                     "Prioritize short-distance Cue playing when several Cues have the same priority "
                                     "in a Category and the Cue limits have been reached."));
    meta.Field("MultiplePlaybackProhibitionTime", &KfOoCategory::GetMultiplePlaybackProhibitionTime,
               &KfOoCategory::SetMultiplePlaybackProhibitionTime, SavedOmitDefault,
               Category(8), Display(25, 100, FieldType::TimeMs60000, "Multiple Playback Prohibition Time",
                                    "Multiple Playback Prohibition Time. (0 - 60000 [msec])"));
    meta.Field("ObjectColor", &IKfOoColor::GetObjectColor, &IKfOoColor::SetObjectColor, SavedOmitDefault);
    meta.Getter("CanEditColor", &IKfOoColor::GetCanEditColor);

    meta.Bases<KfOoBase, IKfOoColor>();
    meta.ClassAttributes(
        LocalizeText("Category"),
        ObjectDisplay(74, 100, "Category", ""),
        new KfDragDropAttribute(6),
        KfCreateAttribute::NewWithKind(TypeInfoOf<KfOoTaven>(), meta.Tr("Create TAVEN..."), 1, 1, true, true),
        KfCreateAttribute::NewWithLimit(TypeInfoOf<KfOoParamPallet>(), meta.Tr("Create Param Palette"), 1, 1, true,
                                        true),
        new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoCueSynthCue>(), false,
                                   {"Category0", "Category1", "Category2", "Category3", "Category4", "Category5",
                                    "Category6", "Category7", "Category8", "Category9", "Category10", "Category11",
                                    "Category12", "Category13", "Category14", "Category15"},
                                   3, 2),
        new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoCueSynthActionTrack>(), false, {"TargetObject"}, 3, 0),
        new KfLinkedFieldAttribute(1, TypeInfoOf<KfOoKavun>(), false, {"SourceCategory", "DestCategory"}, 1, 0),
        new KfCategoryDisplayAttribute(7),
        new KfCategoryDisplayAttribute(8),
        new KfCategoryDisplayAttribute(11),
        new KfCategoryDisplayAttribute(19),
        new KfPreviewUpdateObjectCreateProcessingAttribute(1),
        new KfPreviewUpdateObjectDeleteProcessingAttribute(1),
        new KfPreviewUpdateObjectMoveProcessingAttribute(1));
    meta.Register();
}

void MetaKfOoCategoryFolder_Register()
{
    KfClassRegistration<KfOoCategoryFolder> meta(MetaKfOoCategoryFolder::kTranslationContext);
    meta.Bases<KfOoBaseFolder, KfOoBase>();
    meta.ClassAttributes(LocalizeText("Categories"),
                         ObjectDisplay(72, 100, "Categories", ""),
                         new KfDragDropAttribute(4),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoCategory>()}),
                         KfCreateAttribute::New(TypeInfoOf<KfOoCategoryGroup>(), meta.Tr("Create CategoryGroup"), 1,
                                                true, true));
    meta.Register();
}

void MetaKfOoCategoryGroup_Register()
{
    KfClassRegistration<KfOoCategoryGroup> meta(MetaKfOoCategoryGroup::kTranslationContext);
    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText("CategoryGroup"),
                         ObjectDisplay(73, 100, "CategoryGroup", ""),
                         new KfDragDropAttribute(5),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoCategory>()}),
                         KfCreateAttribute::New(TypeInfoOf<KfOoCategory>(), meta.Tr("Create Category"), 1, true, true),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(3),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(1),
                         new KfPreviewUpdateObjectMoveProcessingAttribute(1),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(3));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
