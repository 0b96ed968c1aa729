#include "registry/metadata/MetaKfOoTargetPreview.h"

#include "model/KfOoPreset.h"
#include "model/KfOoTargetConfig.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

// A platform kind: the default kind's address, shown under the platform's
// name, which is the same in every language.
template <class C>
void RegisterPlatformKind(const char* translationContext, int displayOrder, const char* displayName)
{
    KfClassRegistration<C> meta(translationContext);
    meta.template Bases<KfOoTargetPreviewSettingDefault, KfOoTargetPreviewSettingBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText(KfText::Verbatim(displayName)), ObjectDisplay(displayOrder, 100, displayName, ""));
    meta.Register();
}

// A kind that may preview through the internal previewer: its own address
// and the choice between the two.
template <class C>
void RegisterInternalPreviewerKind(const char* translationContext, int displayOrder, const char* displayName)
{
    using Default = KfOoTargetPreviewSettingDefault;
    KfClassRegistration<C> meta(translationContext);
    meta.Field("IpAddress", &Default::GetIpAddress, &Default::SetIpAddress, SavedOmitDefault);
    meta.Field("IsConnectInteriorLibrary", &C::GetIsConnectInteriorLibrary, &C::SetIsConnectInteriorLibrary,
               SavedOmitDefault);
    meta.template Bases<KfOoTargetPreviewSettingDefault, KfOoTargetPreviewSettingBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText(KfText::Verbatim(displayName)), ObjectDisplay(displayOrder, 100, displayName, ""));
    meta.Register();
}

// The folders hold presets or maps and show only their display name.
template <class C>
void RegisterFolder(const char* translationContext, int displayOrder, const char* displayName)
{
    KfClassRegistration<C> meta(translationContext);
    meta.template Bases<KfOoBase>();
    meta.ClassAttributes(ObjectDisplay(displayOrder, 100, displayName, ""));
    meta.Register();
}

} // namespace

void MetaKfOoTargetPreviewSettingAndroid_Register()
{
    RegisterPlatformKind<KfOoTargetPreviewSettingAndroid>(MetaKfOoTargetPreviewSettingAndroid::kTranslationContext,
                                                          18, "Android");
}

void MetaKfOoTargetPreviewSettingBase_Register()
{
    using C = KfOoTargetPreviewSettingBase;
    KfClassRegistration<C> meta(MetaKfOoTargetPreviewSettingBase::kTranslationContext);
    // A type record has no text in a file: the loader assigns it again.
    meta.Field("TargetConfigType", &C::GetTargetConfigType, &C::SetTargetConfigType, SavedOmitDefault);
    meta.Field("OoUniqId", &KfOoBase::GetOoUniqId, &KfOoBase::SetOoUniqId, Saved);
    meta.Bases<KfOoBase>();
    meta.ClassAttributes(ObjectDisplay(19, 100, "TargetPreviewSettingBase", ""),
                         new KfLinkedFieldAttribute(4, TypeInfoOf<KfOoTargetPreviewSettingMap>(), false,
                                                    {"PreviewSettings"}, 0, 0),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(9),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(9));
    meta.Register();
}

void MetaKfOoTargetPreviewSettingDefault_Register()
{
    using C = KfOoTargetPreviewSettingDefault;
    KfClassRegistration<C> meta(MetaKfOoTargetPreviewSettingDefault::kTranslationContext);
    meta.Field("IpAddress", &C::GetIpAddress, &C::SetIpAddress, SavedOmitDefault);
    meta.Bases<KfOoTargetPreviewSettingBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText(KfText::Verbatim("Default")), ObjectDisplay(20, 100, "Default", ""));
    meta.Register();
}

void MetaKfOoTargetPreviewSettingFolder_Register()
{
    RegisterFolder<KfOoTargetPreviewSettingFolder>(MetaKfOoTargetPreviewSettingFolder::kTranslationContext, 21,
                                                   "TargetPreviewSettingFolder");
}

void MetaKfOoTargetPreviewSettingiPhone_Register()
{
    RegisterPlatformKind<KfOoTargetPreviewSettingiPhone>(MetaKfOoTargetPreviewSettingiPhone::kTranslationContext, 22,
                                                         "iPhone");
}

void MetaKfOoTargetPreviewSettingMap_Register()
{
    using C = KfOoTargetPreviewSettingMap;
    KfClassRegistration<C> meta(MetaKfOoTargetPreviewSettingMap::kTranslationContext);
    meta.Getter("TargetConfigType", &C::GetTargetConfigType);
    meta.Field("TargetConfig", &C::GetTargetConfig, &C::SetTargetConfig, NotSaved);
    meta.Field("TargetConfigUniqId", &C::GetTargetConfigUniqId, &C::SetTargetConfigUniqId, Saved);
    meta.Field("PreviewSettings", &C::GetPreviewSettings, &C::SetPreviewSettings, NotSaved);
    meta.Field("PreviewSettingsUniqId", &C::GetPreviewSettingsUniqId, &C::SetPreviewSettingsUniqId, Saved);
    meta.Bases<KfOoBase>();
    meta.ClassAttributes(ObjectDisplay(23, 100, "TargetPreviewSettingMap", ""),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(9),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(9));
    meta.Register();
}

void MetaKfOoTargetPreviewSettingMapFolder_Register()
{
    RegisterFolder<KfOoTargetPreviewSettingMapFolder>(MetaKfOoTargetPreviewSettingMapFolder::kTranslationContext, 24,
                                                      "TargetPreviewSettingMapFolder");
}

void MetaKfOoTargetPreviewSettingPc_Register()
{
    RegisterInternalPreviewerKind<KfOoTargetPreviewSettingPc>(MetaKfOoTargetPreviewSettingPc::kTranslationContext,
                                                              25, "PC");
}

void MetaKfOoTargetPreviewSettingPs4_Register()
{
    RegisterPlatformKind<KfOoTargetPreviewSettingPs4>(MetaKfOoTargetPreviewSettingPs4::kTranslationContext, 26,
                                                      "PS4/PS5");
}

void MetaKfOoTargetPreviewSettingPublic_Register()
{
    RegisterInternalPreviewerKind<KfOoTargetPreviewSettingPublic>(
        MetaKfOoTargetPreviewSettingPublic::kTranslationContext, 27, "Public");
}

void MetaKfOoTargetPreviewSettingSwitch_Register()
{
    RegisterPlatformKind<KfOoTargetPreviewSettingSwitch>(MetaKfOoTargetPreviewSettingSwitch::kTranslationContext, 28,
                                                         "Switch");
}

void MetaKfOoTargetPreviewSettingWebGl_Register()
{
    RegisterPlatformKind<KfOoTargetPreviewSettingWebGl>(MetaKfOoTargetPreviewSettingWebGl::kTranslationContext, 29,
                                                        "Web GL");
}

void MetaKfOoTargetPreviewSettingXboxOne_Register()
{
    RegisterPlatformKind<KfOoTargetPreviewSettingXboxOne>(MetaKfOoTargetPreviewSettingXboxOne::kTranslationContext,
                                                          30, "Xbox One/Series");
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
