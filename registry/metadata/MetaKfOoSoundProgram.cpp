#include "registry/metadata/MetaKfOoSoundProgram.h"

#include "model/KfOoMaterial.h"
#include "model/KfOoSoundProgram.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfTranslationContext.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"
#include "registry/metadata/MetaKfOoCueSynthRows.h"
#include "registry/metadata/MetaKfOoFileInfoRows.h"
#include "registry/metadata/MetaKfOoInterfaceRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

constexpr int kSoundProgramBank = 44;
constexpr int kSoundProgram = 45;
constexpr int kKeyGroup = 46;

template <class C>
KfCreateAttribute* CreateEntry(const KfClassRegistration<C>& meta, const TypeInfo& type, const char* menuText)
{
    return KfCreateAttribute::New(type, meta.Tr(menuText), 1, true, true);
}

template <class C>
void AddCategoryList(KfClassRegistration<C>& meta, int category, const char* description)
{
    meta.Field("CategoryObjects", &KfOoCategoryHolder::GetCategoryObjects, &KfOoCategoryHolder::SetCategoryObjects,
               NotSaved, Category(category), Display(102, 120, FieldType::Category, "Category", description));
}

} // namespace

void MetaKfOoSoundProgram_Register()
{
    using C = KfOoSoundProgram;
    KfClassRegistration<C> meta(kGenericTranslationContext);
    meta.Field("ProgramIndex", &C::GetProgramIndex, &C::SetProgramIndex, SavedOmitDefault,
               Category(kSoundProgram), Display(80, 70, FieldType::Int_0_127, "Program Index", "Program Index"));
    meta.Field("Volume", &C::GetVolume, &C::SetVolume, SavedOmitDefault,
               Category(kSoundProgram), Display(81, 70, FieldType::Volume_0_5, "Volume", "Volume"));
    AddCategoryList(meta, kSoundProgram, "Category of SoundProgram");
    meta.Field("Omit", &IKfOoOmitable::GetOmit, &IKfOoOmitable::SetOmit, SavedOmitDefault);
    AddColorFields(meta);
    meta.Bases<KfOoBase, KfOoCategoryHolder, IKfOoColor, IKfOoOmitable>();
    meta.ClassAttributes(LocalizeText("SoundProgram"),
                         new KfDragDropAttribute(86),
                         ObjectDisplay(209, 100, "SoundProgram", ""),
                         new KfCategoryDisplayAttribute(kSoundProgram));
    meta.Register();
}

void MetaKfOoSoundProgramFolder_Register()
{
    using C = KfOoSoundProgramFolder;
    KfClassRegistration<C> meta(kGenericTranslationContext);
    meta.Bases<KfOoBaseFolder, KfOoBase>();
    meta.ClassAttributes(LocalizeText("SoundProgramFolder"),
                         ObjectDisplay(211, 100, "SoundProgramFolder", ""),
                         new KfDragDropAttribute(84),
                         new KfCategoryDisplayAttribute(kSoundProgramBank),
                         CreateEntry(meta, TypeInfoOf<KfOoSoundProgram>(), "Create SoundProgram"),
                         CreateEntry(meta, TypeInfoOf<KfOoSoundProgramFolder>(), "Create SoundProgram Folder"),
                         new KfPreviewUpdateObjectMoveProcessingAttribute(0x1));
    meta.Register();
}

void MetaKfOoSoundProgramBank_Register()
{
    using C = KfOoSoundProgramBank;
    KfClassRegistration<C> meta(kGenericTranslationContext);
    AddFileVersionRows(meta);
    AddIsEditedRow(meta, NotSaved);
    meta.Field("DisplayName", &KfOoBase::GetDisplayName, &KfOoBase::SetDisplayName, Saved,
               Category(0), Display(1, 200, FieldType::String_C, "Name", "Name"), Editor(1, "", false));
    meta.Field("Volume", &C::GetVolume, &C::SetVolume, SavedOmitDefault,
               Category(kSoundProgramBank), Display(79, 70, FieldType::Volume_0_5, "Volume", "Volume"));
    // Written also while it equals the prototype's.
    meta.Field("BankIndex", &C::GetBankIndex, &C::SetBankIndex, Saved,
               Category(kSoundProgramBank),
               Display(80, 70, FieldType::SoundProgramBankIndex, "Bank Index", "Bank Index"));
    // The halves follow the bank index; setting one changes nothing.
    meta.IgnoredSet("BankIndexMSB", &C::GetBankIndexMSB,
                    Category(kSoundProgramBank), Display(81, 160, FieldType::PopThousandsSeparatorOnly,
                                                         "Bank Index(MSB)", "Bank Index(MSB 0\uff5e127) "));
    meta.IgnoredSet("BankIndexLSB", &C::GetBankIndexLSB,
                    Category(kSoundProgramBank), Display(82, 160, FieldType::PopThousandsSeparatorOnly,
                                                         "Bank Index(LSB)", "Bank Index(LSB 0\uff5e127)"));
    AddCategoryList(meta, kSoundProgramBank, "Category of SoundProgram Bank");
    meta.Field("Expand", &KfOoBase::GetExpand, &KfOoBase::SetExpand, SavedOmitDefault);
    meta.Bases<KfOoBase, KfOoCategoryHolder, IKfOoFileInfo>();
    meta.ClassAttributes(LocalizeText("Sound Program Bank"),
                         ObjectDisplay(210, 100, KfText::Verbatim("SoundProgramBank"), ""),
                         new KfDragDropAttribute(83),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoSoundProgramBank>()}),
                         new KfCategoryDisplayAttribute(kSoundProgramBank),
                         CreateEntry(meta, TypeInfoOf<KfOoSoundProgram>(), "Create SoundProgram"),
                         CreateEntry(meta, TypeInfoOf<KfOoSoundProgramFolder>(), "Create SoundProgram Folder"));
    meta.Register();
}

void MetaKfOoSoundProgramKeyGroup_Register()
{
    using C = KfOoSoundProgramKeyGroup;
    KfClassRegistration<C> meta(kGenericTranslationContext);
    meta.Field("GroupNumber", &C::GetGroupNumber, &C::SetGroupNumber, SavedOmitDefault);
    meta.Field("MinNoteNumber", &C::GetMinNoteNumber, &C::SetMinNoteNumber, SavedOmitDefault,
               Category(kKeyGroup), Display(80, 70, FieldType::Int_0_127, "Min Note Number", "Minimum Note Number"));
    meta.Field("MaxNoteNumber", &C::GetMaxNoteNumber, &C::SetMaxNoteNumber, SavedOmitDefault,
               Category(kKeyGroup), Display(81, 70, FieldType::Int_0_127, "Max Note Number", "Max Note Number"));
    meta.Field("CentralNoteNumber", &C::GetCentralNoteNumber, &C::SetCentralNoteNumber, SavedOmitDefault,
               Category(kKeyGroup),
               Display(82, 70, FieldType::Int_0_127, "Central Note Number", "Central Note Number"));
    meta.Field("RefWaveforms", &C::GetRefWaveform, &C::SetRefWaveform, Saved);
    // Written also while it equals the prototype's.
    meta.Field("Volume", &C::GetVolume, &C::SetVolume, Saved,
               Category(11), Display(2000, 64, FieldType::Volume_0_5, "Volume",
                                     "Set Playback volume. The actual volume is the result of the multiplication of "
                                     "the volumes of the Waveform, Track and Cue. (0.00 - 5.00)"));
    AddEnvelopeRowsOf<C>(meta);
    meta.Getter("ReferenceWaveformName", &C::GetRefWaveformName,
                Category(kKeyGroup), Display(70, 100, FieldType::ToolPath, "Reference Waveform Name",
                                             "The waveform name of the referenced material.", true));
    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText("Sound Program Key Group"),
                         ObjectDisplay(209, 100, "Sound Program Key Group", ""),
                         new KfDragDropAttribute(6),
                         new KfCategoryDisplayAttribute(11),
                         new KfCategoryDisplayAttribute(31),
                         new KfCategoryDisplayAttribute(kKeyGroup));
    meta.Register();
}

void MetaKfOoSoundProgramBankFolder_Register()
{
    using C = KfOoSoundProgramBankFolder;
    KfClassRegistration<C> meta(kGenericTranslationContext);
    // The base object keeps the expanded state out of files; a bank folder saves it.
    meta.Field("Expand", &KfOoBase::GetExpand, &KfOoBase::SetExpand, SavedOmitDefault);
    meta.Bases<KfOoBaseFolder, KfOoBase>();
    meta.ClassAttributes(LocalizeText("SoundProgramBankFolder"),
                         ObjectDisplay(213, 100, "SoundProgramBankFolder", ""),
                         new KfDragDropAttribute(85),
                         new KfCategoryDisplayAttribute(kSoundProgramBank),
                         CreateEntry(meta, TypeInfoOf<KfOoSoundProgramBank>(), "Create SoundProgramBank"),
                         new KfPreviewUpdateObjectMoveProcessingAttribute(0x1));
    meta.Register();
}

void MetaKfOoSoundInstrumentFolder_Register()
{
    using C = KfOoSoundInstrumentFolder;
    KfClassRegistration<C> meta(kGenericTranslationContext);
    AddFileVersionRows(meta);
    AddIsEditedRow(meta, NotSaved);
    meta.Bases<KfOoBaseFolder, IKfOoFileInfo, KfOoBase>();
    meta.ClassAttributes(LocalizeText("SoundInstrumentsFolder"),
                         ObjectDisplay(212, 100, "SoundInstrumentsFolder", ""),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoBase>()}),
                         new KfDragDropAttribute(82),
                         CreateEntry(meta, TypeInfoOf<KfOoSoundProgramBank>(), "Create SoundProgramBank"),
                         CreateEntry(meta, TypeInfoOf<KfOoSoundProgramBankFolder>(), "Create SoundProgramBankFolder"));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
