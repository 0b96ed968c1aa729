#include "registry/metadata/MetaKfOoMaterial.h"

#include "model/KfOoMaterial.h"
#include "model/KfOoSoundProgram.h"
#include "model/KfOoTrack.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"
#include "registry/metadata/MetaKfOoEncodeRows.h"
#include "registry/metadata/MetaKfOoFileInfoRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

void MetaKfOoMaterial_Register()
{
    KfClassRegistration<KfOoMaterial> meta(MetaKfOoMaterial::kTranslationContext);
    meta.Bases<KfOoWaveformEncodeParam, KfOoWaveformEncodeParamCommon, KfOoBase, IKfOoTom>();
    meta.Register();
}

void MetaKfOoMaterialInfoFile_Register()
{
    using File = KfOoMaterialInfoFile;
    KfClassRegistration<File> meta(MetaKfOoMaterialInfoFile::kTranslationContext);
    AddFileVersionRows(meta);
    meta.Field("MaterialInfoPath", &File::GetMaterialInfoPath, &File::SetMaterialInfoPath, Saved);
    meta.Getter("MaterialInfoPathAbsolutePath", &File::GetMaterialInfoPathAbsolutePath,
                Category(98), Display(10, 200, FieldType::PopOnly, "Absolute MaterialInfoFile Path",
                                      "MaterialInfoFile absolute path on local"));
    meta.Field("MaterialRootPath", &File::GetMaterialRootPath, &File::SetMaterialRootPath, Saved,
               Category(98), Display(803, 200, FieldType::DirPath, "Material Root Folder",
                                     "Material Root Folder Path (specify an absolute path or a relative path from "
                                     "the Material Info file)"));
    meta.Getter("MaterialRootAbsolutePath", &File::GetMaterialRootAbsolutePath,
                Category(98), Display(804, 200, FieldType::PopOnly, "Material Root Folder Absolute Path",
                                      "The absolute path to the Material Root folder"));
    AddFileStateRows(meta);
    // View state of the material tree, kept per user elsewhere.
    meta.Field("TreeSortTypeMulti", &File::GetTreeSortTypeMulti, &File::SetTreeSortTypeMulti, NotSaved);
    meta.Field("TreeSortOrderMulti", &File::GetTreeSortOrderMulti, &File::SetTreeSortOrderMulti, NotSaved);

    meta.Bases<KfOoBase, IKfOoVersionControl, IKfOoFileInfo>();
    meta.ClassAttributes(LocalizeText("MaterialInfoFile"),
                         ObjectDisplay(177, 100, "MaterialInfoFile", ""),
                         new KfDragDropAttribute(54),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoWaveformFolder>()}),
                         new KfCategoryDisplayAttribute(98),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(3),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(0),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(6));
    meta.Register();
}

void MetaKfOoMaterialInfoFolder_Register()
{
    KfClassRegistration<KfOoMaterialInfoFolder> meta(MetaKfOoMaterialInfoFolder::kTranslationContext);
    meta.Bases<KfOoBaseFolder, KfOoBase, IKfOoFolder>();
    meta.ClassAttributes(LocalizeText("MaterialInfoFolder"),
                         ObjectDisplay(173, 100, "MaterialInfoFolder", ""),
                         new KfDragDropAttribute(70),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoMaterialInfoFile>()}));
    meta.Register();
}

void MetaKfOoMaterialSoundGenerator_Register()
{
    using Generator = KfOoMaterialSoundGenerator;
    using Param = KfOoWaveformEncodeParam;
    KfClassRegistration<Generator> meta(MetaKfOoMaterialSoundGenerator::kTranslationContext);
    meta.Field("Enabled", &Generator::GetEnabled, &Generator::SetEnabled, Saved);
    // The oscillator child holds and saves them.
    meta.Field("Wave", &Generator::GetWave, &Generator::SetWave, OmitDefault,
               Category(39), Display(100, 80, FieldType::Enum, "Wave", "Base Wave"));
    meta.Field("Frequency", &Generator::GetFrequency, &Generator::SetFrequency, OmitDefault,
               Category(39), Display(100, 80, FieldType::Rate_Osc_20_12000, "Frequency(Hz)", ""));

    // Encode settings mean nothing for a generated sound: registered again
    // here, they are never written and never shown.
    const Display hidden(0, 0, FieldType::None, "", "");
    AddHiddenEncodeCommonRows(meta);
    meta.Field("XpaCutOffFrequency", &Param::GetXpaCutOffFrequency, &Param::SetXpaCutOffFrequency, OmitDefault,
               hidden);
    meta.Field("ResamplingRate", &Param::GetResamplingRate, &Param::SetResamplingRate, OmitDefault, hidden);
    meta.Field("ReloopEnableFlag", &Param::GetReloopEnableFlag, &Param::SetReloopEnableFlag, OmitDefault, hidden);
    meta.Field("ReloopType", &Param::GetReloopType, &Param::SetReloopType, OmitDefault, hidden);
    meta.Field("ReloopStart", &Param::GetReloopStart, &Param::SetReloopStart, OmitDefault, hidden);
    meta.Field("ReloopEnd", &Param::GetReloopEnd, &Param::SetReloopEnd, OmitDefault, hidden);
    meta.Getter("ReloopDuration", &Param::GetReloopDuration, hidden);
    meta.Field("EncodeVolume", &Param::GetEncodeVolume, &Param::SetEncodeVolume, OmitDefault, hidden);

    meta.Bases<KfOoMaterial, Param, KfOoWaveformEncodeParamCommon, KfOoBase, IKfOoTom>();
    meta.ClassAttributes(ObjectDisplay(178, 100, "Material SoundGenerator", ""),
                         new KfDragDropAttribute(73),
                         new KfListDisplayAttribute({TypeInfoOf<Generator>()}),
                         new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoCueSynthSoundGenerator>(), false,
                                                    {"LinkMaterial"}, 2, 0),
                         new KfCategoryDisplayAttribute(39));
    meta.Register();
}

void MetaKfOoOscillator_Register()
{
    KfClassRegistration<KfOoOscillator> meta(MetaKfOoOscillator::kTranslationContext);
    meta.Field("Enabled", &KfOoOscillator::GetEnabled, &KfOoOscillator::SetEnabled, Saved);
    meta.Field("Wave", &KfOoOscillator::GetWave, &KfOoOscillator::SetWave, SavedOmitDefault,
               Display(100, 80, FieldType::Enum, "Wave", "Base Wave"));
    meta.Field("Frequency", &KfOoOscillator::GetFrequency, &KfOoOscillator::SetFrequency, SavedOmitDefault,
               Display(100, 80, FieldType::Rate_0_24000, "Frequency", ""));

    meta.Bases<KfOoBase>();
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
