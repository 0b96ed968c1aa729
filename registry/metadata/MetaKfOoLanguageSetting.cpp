#include "registry/metadata/MetaKfOoLanguageSetting.h"

#include "model/KfOoProject.h"
#include "model/KfOoUserSettings.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

void MetaKfOoLanguageSetting_Register()
{
    constexpr int kBuild = 6;
    KfClassRegistration<KfOoLanguageSetting> meta(MetaKfOoLanguageSetting::kTranslationContext);
    // Files name the reference folder by this key.
    meta.Field("ReplaceFolderName", &KfOoLanguageSetting::GetReferenceFolderName,
               &KfOoLanguageSetting::SetReferenceFolderName, SavedOmitDefault,
               Category(kBuild), Display(101, 120, 2, "Reference Folder Name",
                                         "The folder name of refer to material by Language settings (example: en)\n"
                                         "replaced with the same name of the material in this folder. If you use a "
                                         "prefix or suffix to replace the material of the name that granted "
                                         "respectively."));
    meta.Field("OutputFolderName", &KfOoLanguageSetting::GetOutputFolderName, &KfOoLanguageSetting::SetOutputFolderName,
               SavedOmitDefault,
               Category(kBuild), Display(102, 120, 2, "Output Folder Name",
                                         "Output Folder Name of Language Build. (example: en) \n"
                                         "KWB and KCB will be output to the build root If you blank."));
    meta.Field("ReplaceLanguage", &KfOoLanguageSetting::GetReplaceLanguage, &KfOoLanguageSetting::SetReplaceLanguage,
               SavedOmitDefault,
               Category(kBuild), Display(103, 120, 61, "Replace Language Name",
                                         "Replace the waveform of the language that you specify here if the language "
                                         "file is not found.\n"
                                         "(For example, if you want to build and to compensate for the development "
                                         "middle version in a different language.)"),
               Editor(8, "", false));
    meta.Field("Prefix", &KfOoLanguageSetting::GetPrefix, &KfOoLanguageSetting::SetPrefix, SavedOmitDefault,
               Category(kBuild), Display(104, 110, 2, "Prefix",
                                         "Specifies the prefix  characters (example: en_)\n"
                                         "localized for management folder QivLanguages/(Reference Folder Name)/"
                                         "en_(Common File Name)"));
    meta.Field("Suffix", &KfOoLanguageSetting::GetSuffix, &KfOoLanguageSetting::SetSuffix, SavedOmitDefault,
               Category(kBuild), Display(105, 110, 2, "Suffix",
                                         "Specifies the Suffix  characters (example: _en)\n"
                                         "localized for management folder QivLanguages/(Reference Folder Name)/"
                                         "(Common File Name)_en"));
    meta.Field("IgnoredSuffix", &KfOoLanguageSetting::GetIgnoredSuffix, &KfOoLanguageSetting::SetIgnoredSuffix,
               SavedOmitDefault,
               Category(kBuild), Display(106, 120, 2, "Ignored Suffix",
                                         "Specifies the Ignored Suffix characters (example: _male[space]_female)\n"
                                         "localized for management folder QivLanguages/(Reference Folder Name)/"
                                         "(Common File Name)_male"),
               Editor(2, "%1", true, false));
    meta.Field("OutputPrefix", &KfOoLanguageSetting::GetOutputPrefix, &KfOoLanguageSetting::SetOutputPrefix,
               SavedOmitDefault,
               Category(kBuild), Display(110, 130, 2, "Prefix of Output File Name",
                                         "Specifies the Prefix characters of Output File Name when Language "
                                         "Build(example: en_)\n/(Output Folder Name)/en_(CueSheet Name)"));
    meta.Field("OutputSuffix", &KfOoLanguageSetting::GetOutputSuffix, &KfOoLanguageSetting::SetOutputSuffix,
               SavedOmitDefault,
               Category(kBuild), Display(111, 130, 2, "Suffix of Output File Name",
                                         "Specifies the Suffix characters of Output File Name when Language "
                                         "Build(example: _en)\n/(Output Folder Name)/(CueSheet Name)_en"));
    meta.Field("LocaleBCP47", &KfOoLanguageSetting::GetLocaleBCP47, &KfOoLanguageSetting::SetLocaleBCP47,
               SavedOmitDefault);
    meta.Field("DefaultBuildFlag", &KfOoLanguageSetting::GetDefaultBuildFlag, &KfOoLanguageSetting::SetDefaultBuildFlag,
               NotSaved);

    meta.Bases<KfOoBase>();
    meta.ClassAttributes(
        ObjectDisplay(35, 100, "LanguageSetting", ""),
        new KfDragDropAttribute(68),
        new KfListDisplayAttribute({TypeInfoOf<KfOoLanguageSetting>()}),
        new KfLinkedFieldAttribute(4, TypeInfoOf<KfOoUserSettings>(), false, {"CurrentLanguageSetting"}, 4, 1),
        new KfLinkedFieldAttribute(16, TypeInfoOf<KfOoLanguageSetting>(), false, {"ReplaceLanguage"}, 3, 0),
        new KfCategoryDisplayAttribute(kBuild),
        new KfPreviewUpdateObjectCreateProcessingAttribute(3),
        new KfPreviewUpdateObjectDeleteProcessingAttribute(6),
        new KfPreviewUpdateObjectParameChangeProcessingAttribute(3));
    meta.Register();
}

void MetaKfOoLanguageSettingFolder_Register()
{
    KfClassRegistration<KfOoLanguageSettingFolder> meta(MetaKfOoLanguageSettingFolder::kTranslationContext);
    meta.Bases<KfOoBaseFolder, KfOoBase>();
    meta.ClassAttributes(LocalizeText("LanguageSettings"),
                         ObjectDisplay(34, 100, "LanguageSettings", ""),
                         new KfDragDropAttribute(69),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoLanguageSetting>()}),
                         KfCreateAttribute::New(TypeInfoOf<KfOoLanguageSetting>(),
                                                meta.Tr("Create LanguageSettings..."), 1, true, true));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
