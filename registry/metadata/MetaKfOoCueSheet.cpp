#include "registry/metadata/MetaKfOoCueSheet.h"

#include <vector>

#include "model/KfOoActionTrack.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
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

namespace {

constexpr const char* kBusMapDescription =
    "BusMap managing the list of names of sub DSP Buses which is to be sent output";
constexpr const char* kStartCueIdDescription =
    "The free Cue ID search start number of the Cue ID to be set in a new Cue.";
constexpr const char* kEncryptionKeyTypeDescription =
    "Set to \"On\", encryption is performed using both encryption key and data hash value.";
constexpr const char* kKeyCodeDescription =
    "Key Code. Range (1 - 18446744073709551615, 0 : Key of the higher setting (folder or project) is referenced.)";

// The cue entries of a create menu, in menu order, which is not the order of
// the synth types they give the new cue.
template <class C>
std::vector<Attribute*> CueCreateEntries(const KfClassRegistration<C>& meta)
{
    struct Entry {
        const char* menuText;
        KfOoCueSynth::SynthType synthType;
    };
    using Synth = KfOoCueSynth::SynthType;
    static const Entry kEntries[] = {
        {"Create Cue \"Polyphonic\"", Synth::SynthPolyphonic},
        {"Create Cue \"Sequential\"", Synth::SynthSequential},
        {"Create Cue \"Random\"", Synth::SynthRandom},
        {"Create Cue \"Random No Repeat\"", Synth::SynthRandomNoRepeat},
        {"Create Cue \"Switch\"", Synth::SynthSwitch},
        {"Create Cue \"Shuffle Cue\"", Synth::SynthShuffle},
        {"Create Cue \"Combo Sequential\"", Synth::ComboSequential},
        {"Create Cue \"Track Transition by Selector\"", Synth::TrackTransition},
    };
    std::vector<Attribute*> entries;
    for (const Entry& entry : kEntries)
        entries.push_back(KfCreateAttribute::NewWithKind(TypeInfoOf<KfOoCueSynthCue>(), meta.Tr(entry.menuText),
                                                         static_cast<int>(entry.synthType), 1, true, true));
    return entries;
}

template <class C>
Attribute* CreateEntry(const KfClassRegistration<C>& meta, const TypeInfo& type, const char* menuText)
{
    return KfCreateAttribute::New(type, meta.Tr(menuText), 1, true, true);
}

template <class C>
Attribute* ParamPaletteEntry(const KfClassRegistration<C>& meta)
{
    return KfCreateAttribute::NewWithLimit(TypeInfoOf<KfOoParamPallet>(), meta.Tr("Create Param Palette"), 1, 1,
                                           true, true);
}

template <class C>
void AddBusMapField(KfClassRegistration<C>& meta)
{
    meta.Field("BusMap", &IKfOoBusMapReferenceObject::GetBusMap, &IKfOoBusMapReferenceObject::SetBusMap,
               SavedOmitDefault, Category(20), Display(37, 200, FieldType::BusMap, "BusMap", kBusMapDescription));
}

// The key is the user's secret: its rows carry no value of it, and the
// field is stored and read as a whole 64-bit number.
template <class C>
void AddEncryptionFields(KfClassRegistration<C>& meta)
{
    meta.Field("EncryptionKeyType", &C::GetEncryptionKeyType, &C::SetEncryptionKeyType, SavedOmitDefault,
               Category(35), Display(10, 200, FieldType::Enum, "Combine data hash values",
                                     kEncryptionKeyTypeDescription));
    meta.Field("KeyCode", &C::GetKeyCode, &C::SetKeyCode, SavedOmitDefault,
               Category(35), Display(11, 200, FieldType::KeyCode, "Encryption Key", kKeyCodeDescription));
}

} // namespace

void MetaKfOoCueSheet_Register()
{
    using Sheet = KfOoCueSheet;
    KfClassRegistration<Sheet> meta(MetaKfOoCueSheet::kTranslationContext);
    meta.Enum<Sheet::PriorityType>({{0, "LastPriority", "Last Priority"}, {1, "FirstPriority", "First Priority"}});
    // Files store these names, spaces included.
    meta.Enum<Sheet::InGamePreviewMaxSizeReservationType>(
        {{0, "Automatic adjustment", "Automatic adjustment"}, {1, "Manual Setting", "Manual Setting"}});

    meta.Field("OoUniqId", &KfOoBase::GetOoUniqId, &KfOoBase::SetOoUniqId, Saved,
               Category(6), Display(10010, 250, FieldType::PopOnly, "KCB GUID", "KCB GUID"));
    meta.Field("Volume", &Sheet::GetVolume, &Sheet::SetVolume, SavedOmitDefault,
               Category(11), Display(1001, 64, FieldType::Volume_0_5, "Volume", "Volume (0.00-5.00)"));
    meta.Field("PlaybackLimitEnableFlag", &Sheet::GetPlaybackLimitEnableFlag, &Sheet::SetPlaybackLimitEnableFlag,
               SavedOmitDefault,
               Category(19), Display(21, 100, FieldType::OnOff, "Cue Limit flag",
                                     "Cue Limit flag of CueSheet.Flag to limit or not the number of Cues of a "
                                     "Category that can play simultaneously."));
    meta.Field("PlaybackLimits", &Sheet::GetPlaybackLimits, &Sheet::SetPlaybackLimits, SavedOmitDefault,
               Category(19), Display(22, 90, FieldType::Int_1_8bit, "Cue Limits",
                                     "Cue Limits of CueSheet.This is the maximum number of Cues from the same "
                                     "Category that can play back simultaneously. Once this number is reached, if an "
                                     "attempt is made to start a new Cue, playback limitation is done according to "
                                     "the [Cue Priority Type] parameter. (1 - 255)"));
    meta.Field("CuePriorityType", &Sheet::GetCuePriorityType, &Sheet::SetCuePriorityType, SavedOmitDefault,
               Category(19), Display(23, 160, FieldType::Enum, "Cue Priority Type",
                                     "Cue Priority Type of CueSheet.Specifies the Cue playback priority type. \n"
                                     "It is used when several Cues have the same priority and the Cue limits have "
                                     "been reached. \n"
                                     "First comer priority: when the limit is reached, the Cue already playing "
                                     "continue to play and new Cue is ignored.\n"
                                     "Last comer priority: when the limit is reached, the Cue which is already "
                                     "playing is stopped and the new Cue is played."));
    meta.Field("StartCueId", &Sheet::GetStartCueId, &Sheet::SetStartCueId, Saved,
               Category(7), Display(50, 100, FieldType::CueId, "Start Cue Id", kStartCueIdDescription));
    meta.Field("KcbOutputDirectory", &Sheet::GetKcbOutputDirectory, &Sheet::SetKcbOutputDirectory, OmitDefault,
               Category(6), Display(10000, 200, FieldType::FilePath_PopOnly, "KCB Output Directory",
                                    "Output KCB (Kesto CueSheet Binary) Directory"));
    meta.Field("KwbOutputPath", &Sheet::GetKwbOutputPath, &Sheet::SetKwbOutputPath, OmitDefault,
               Category(6), Display(10001, 200, FieldType::FilePath_PopOnly, "KWB Output Path",
                                    "Output KWB (Kesto Waveform Bank) Path"));
    meta.Field("KwbStreamFilePath", &Sheet::GetKwbStreamFilePath, &Sheet::SetKwbStreamFilePath, OmitDefault,
               Category(6), Display(10002, 201, FieldType::FilePath_PopOnly, "Output KWB Stream Directory",
                                    "Output KWB Stream Directory"));
    meta.Field("KwbHash", &Sheet::GetKwbHash, &Sheet::SetKwbHash, SavedOmitDefault);
    meta.Field("SkipKwbBuild", &Sheet::GetSkipKwbBuild, &Sheet::SetSkipKwbBuild, OmitDefault);
    AddEncryptionFields(meta);
    meta.Field("IncludesCueNameToKcb", &Sheet::GetIncludesCueNameToKcb, &Sheet::SetIncludesCueNameToKcb,
               SavedOmitDefault,
               Category(6), Display(1100, 160, FieldType::OnOff, "Cue name information of KCB",
                                    "The presence or absence of the Cue name information of KCB file."));
    meta.Field("EmbedLinkCue", &Sheet::GetEmbedLinkCue, &Sheet::SetEmbedLinkCue, SavedOmitDefault,
               Category(6), Display(1101, 160, FieldType::OnOff, "Embed external cue link",
                                    "Embed external cue link destination cue information in this CueSheet."));
    meta.Field("LastOutputCueSheetSize", &Sheet::GetLastOutputCueSheetSize, &Sheet::SetLastOutputCueSheetSize,
               SavedOmitDefault,
               Category(6), Display(1102, 200, FieldType::PopOnly, "Last Outputted CueSheet Size",
                                    "Size of the latest CueSheet outputted"));
    meta.Field("IngamePreviewUpdateFlag", &Sheet::GetIngamePreviewUpdateFlag, &Sheet::SetIngamePreviewUpdateFlag,
               SavedOmitDefault,
               Category(3), Display(1103, 160, FieldType::OnOff, "Update preview data during in-game",
                                    "Update cue sheet data during in-game preview."));
    meta.Field("InGamePreviewMaxSizeReservationType", &Sheet::GetInGamePreviewMaxSizeReservationType,
               &Sheet::SetInGamePreviewMaxSizeReservationType, SavedOmitDefault,
               Category(3), Display(1107, 200, FieldType::Enum, "Size reservation type for updates",
                                    "Size reservation type (InGame Preview)"));
    meta.Field("Divisor4RoundUpSetting", &Sheet::GetDivisor4RoundUpSetting, &Sheet::SetDivisor4RoundUpSetting,
               SavedOmitDefault,
               Category(3), Display(1108, 200, FieldType::Divisor4RoundUpSetting,
                                    "Value used for automatic adjustment",
                                    "Fractional processing is performed according to the Kcb file size and this "
                                    "value, and the size of the remainder rounded up is reserved as the updateable "
                                    "size for ingame preview. (adjust a multiple of 32)"));
    meta.Field("MaxSize4ManualSetting", &Sheet::GetMaxSize4ManualSetting, &Sheet::SetMaxSize4ManualSetting,
               SavedOmitDefault,
               Category(3), Display(1109, 200, FieldType::MaxSize4ManualSetting, "File size for manual setting",
                                    "Reserve a size for a set value as the updateable size during ingame preview, "
                                    "regardless of the Kcb file size. (adjust a multiple of 2048)"));
    meta.Field("ObjectColor", &IKfOoColor::GetObjectColor, &IKfOoColor::SetObjectColor, SavedOmitDefault);
    meta.Getter("CanEditColor", &IKfOoColor::GetCanEditColor);
    meta.Field("SortType", &Sheet::GetSortType, &Sheet::SetSortType, SavedOmitDefault);
    AddBusMapField(meta);
    meta.Field("CueSheetLimitSize", &Sheet::GetCueSheetLimitSize, &Sheet::SetCueSheetLimitSize, OmitDefault);
    meta.Field("CueSheetPaddingSizeEnableFlag", &Sheet::GetCueSheetPaddingSizeEnableFlag,
               &Sheet::SetCueSheetPaddingSizeEnableFlag, OmitDefault);
    meta.Field("CueSheetPaddingSize", &Sheet::GetCueSheetPaddingSize, &Sheet::SetCueSheetPaddingSize, OmitDefault);

    meta.Bases<KfOoBase, IKfOoFolder, IKfOoColor, IKfOoBusMapReferenceObject>();
    meta.ClassAttributes(LocalizeText("CueSheet"),
                         ObjectDisplay(101, 100, "CueSheet", ""),
                         new KfDragDropAttribute(10),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoCueSynth>()}),
                         CueCreateEntries(meta),
                         CreateEntry(meta, TypeInfoOf<KfOoCueFolder>(), "Create CueFolder"),
                         CreateEntry(meta, TypeInfoOf<KfOoCueFolderPrivate>(), "Create Private CueFolder"),
                         new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoCueSynthExternalSynthLink>(), false,
                                                    {"LinkCueSheet"}, 2, 0),
                         new KfCategoryDisplayAttribute(3),
                         new KfCategoryDisplayAttribute(6),
                         new KfCategoryDisplayAttribute(7),
                         new KfCategoryDisplayAttribute(11),
                         new KfCategoryDisplayAttribute(19),
                         new KfCategoryDisplayAttribute(20),
                         new KfCategoryDisplayAttribute(35),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(6),
                         new KfPreviewUpdateObjectMoveProcessingAttribute(1),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(6));
    meta.Register();
}

void MetaKfOoCueFolder_Register()
{
    KfClassRegistration<KfOoCueFolder> meta(MetaKfOoCueFolder::kTranslationContext);
    meta.Field("StartCueId", &KfOoCueFolder::GetStartCueId, &KfOoCueFolder::SetStartCueId, Saved,
               Category(7), Display(21, 100, FieldType::CueId, "Start Cue Id", kStartCueIdDescription));
    meta.Field("ObjectColor", &IKfOoColor::GetObjectColor, &IKfOoColor::SetObjectColor, SavedOmitDefault);
    meta.Getter("CanEditColor", &IKfOoColor::GetCanEditColor);
    AddBusMapField(meta);

    meta.Bases<KfOoBase, IKfOoFolder, IKfOoColor, IKfOoBusMapReferenceObject>();
    meta.ClassAttributes(LocalizeText("CueFolder"),
                         ObjectDisplay(102, 100, "CueFolder", ""),
                         new KfDragDropAttribute(11),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoCueSynth>()}),
                         CueCreateEntries(meta),
                         CreateEntry(meta, TypeInfoOf<KfOoCueFolder>(), "Create CueFolder"),
                         CreateEntry(meta, TypeInfoOf<KfOoCueFolderPrivate>(), "Create Private CueFolder"),
                         ParamPaletteEntry(meta),
                         new KfCategoryDisplayAttribute(7),
                         new KfCategoryDisplayAttribute(20),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(6),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(6),
                         new KfPreviewUpdateObjectMoveProcessingAttribute(1));
    meta.Register();
}

void MetaKfOoCueFolderPrivate_Register()
{
    KfClassRegistration<KfOoCueFolderPrivate> meta(MetaKfOoCueFolderPrivate::kTranslationContext);
    meta.Bases<KfOoCueFolder, KfOoBase, IKfOoFolder, IKfOoColor, IKfOoBusMapReferenceObject>();
    // No "Create CueFolder": a private folder holds only private folders.
    meta.ClassAttributes(LocalizeText("PrivateCueFolder"),
                         ObjectDisplay(103, 100, "PrivateCueFolder", ""),
                         new KfDragDropAttribute(12),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoCueSynth>()}),
                         CueCreateEntries(meta),
                         CreateEntry(meta, TypeInfoOf<KfOoCueFolderPrivate>(), "Create Private CueFolder"),
                         ParamPaletteEntry(meta));
    meta.Register();
}

void MetaKfOoCueSheetFolder_Register()
{
    KfClassRegistration<KfOoCueSheetFolder> meta(MetaKfOoCueSheetFolder::kTranslationContext);
    AddEncryptionFields(meta);
    AddBusMapField(meta);

    meta.Bases<KfOoBaseFolder, KfOoBase, IKfOoFolder, IKfOoBusMapReferenceObject>();
    meta.ClassAttributes(LocalizeText("CueSheetFolder"),
                         ObjectDisplay(99, 100, "CueSheetFolder", ""),
                         new KfDragDropAttribute(9),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoCueSheet>()}),
                         CreateEntry(meta, TypeInfoOf<KfOoCueSheet>(), "Create CueSheet"),
                         CreateEntry(meta, TypeInfoOf<KfOoCueSheetSubFolder>(), "Create CueSheet Folder"),
                         new KfCategoryDisplayAttribute(20),
                         new KfCategoryDisplayAttribute(35),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(6));
    meta.Register();
}

void MetaKfOoCueSheetSubFolder_Register()
{
    KfClassRegistration<KfOoCueSheetSubFolder> meta(MetaKfOoCueSheetSubFolder::kTranslationContext);
    meta.Bases<KfOoCueSheetFolder, KfOoBaseFolder, KfOoBase, IKfOoFolder, IKfOoBusMapReferenceObject>();
    // The class name reads the same in every interface language.
    meta.ClassAttributes(LocalizeText(KfText::Verbatim("CueSheet Folder")),
                         ObjectDisplay(100, 100, "CueSheet Folder", ""),
                         new KfDragDropAttribute(35),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoCueSheet>()}),
                         CreateEntry(meta, TypeInfoOf<KfOoCueSheet>(), "Create CueSheet"),
                         CreateEntry(meta, TypeInfoOf<KfOoCueSheetSubFolder>(), "Create CueSheet Folder"),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(0),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(6),
                         new KfPreviewUpdateObjectMoveProcessingAttribute(1));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
