#include "registry/metadata/MetaKfOoDspFxBase.h"

#include "model/KfOoBusMap.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoTaven.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"
#include "registry/metadata/MetaKfOoDspFxRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

void MetaKfOoDspFxBase_Register()
{
    using C = KfOoDspFxBase;
    KfClassRegistration<C> meta(MetaKfOoDspFxBase::kTranslationContext);
    // One bit per target; a set of several has no name of its own.
    meta.Enum<DspFxTargetTypes>({{1, "PC"},
                                 {2, "PSP2"},
                                 {4, "_3DS"},
                                 {8, "PS4"},
                                 {16, "XboxOne"},
                                 {32, "Switch"},
                                 {64, "iOS"},
                                 {128, "Android"},
                                 {256, "Public"},
                                 {512, "Xbox360"},
                                 {1024, "PS3"},
                                 {2048, "Wii"},
                                 {4096, "PSP"},
                                 {8192, "WiiU"}});
    meta.Enum<DspFxBypassType>({{0, "Off"}, {1, "On"}});

    // Only the bypass and the display index are saved; the name reaches the
    // file as the element's own attribute.
    meta.Field("SelkaName", &C::GetSelkaName, &C::SetSelkaName, NotSaved);
    meta.Getter("TargetType", &C::GetTargetType);
    // The effect's own display name, not the tree name; shown, never edited.
    meta.Field("DisplayName", &C::GetDisplayName, &C::SetDisplayName, NotSaved,
               Display(0, 200, FieldType::PopOnly, "Effect Name", "Effect Name"));
    meta.Field("EffectName", &C::GetEffectName, &C::SetEffectName, NotSaved);
    meta.Field("VendorName", &C::GetVendorName, &C::SetVendorName, NotSaved);
    meta.Field("Bypass", &C::GetBypass, &C::SetBypass, SavedOmitDefault,
               Display(9899, 200, FieldType::Enum, "Bypass",
                       "Flag to bypass the signal processing (unavailable for some specific effects)"));
    meta.Field("Pin", &C::GetPin, &C::SetPin, NotSaved);
    meta.Field("Display", &C::GetDisplay, &C::SetDisplay, NotSaved);
    meta.Field("PluginFileHash", &C::GetPluginFileHash, &C::SetPluginFileHash, NotSaved);
    meta.Field("DisplayIndex", &C::GetDisplayIndex, &C::SetDisplayIndex, SavedOmitDefault);

    meta.Bases<KfOoBase>();
    // A mixer TAVEN graph that drives a deleted effect goes with it.
    meta.ClassAttributes(new KfDragDropAttribute(58),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(1),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(1),
                         new KfPreviewUpdateObjectMoveProcessingAttribute(1),
                         new KfLinkedFieldAttribute(16, TypeInfoOf<KfOoMixerTavenGraph>(), true, {"Effect"}, 2, 0));
    meta.Register();
}

void MetaKfOoDspFxSideChainInput_Register()
{
    using C = KfOoDspFxSideChainInput;
    KfClassRegistration<C> meta(MetaKfOoDspFxSideChainInput::kTranslationContext);
    meta.Field("SideChainInputBus", &C::GetSideChainInputBus, &C::SetSideChainInputBus, SavedOmitDefault,
               Display(106, 200, FieldType::KfOoBaseObject, "Side Chain Input",
                       "*To use the Side Chain, it is required to set the Amplitude Analyzer on the input bus. "
                       "This value affects work size in runtime."));
    meta.Bases<KfOoDspFxBase, KfOoBase>();
    meta.Register();
}

void MetaKfOoDspFxCustomPlugin_Register()
{
    using C = KfOoDspFxCustomPlugin;
    KfClassRegistration<C> meta(MetaKfOoDspFxCustomPlugin::kTranslationContext);
    meta.Enum<DspFxPluginType>({{0, "Unknown"}, {1, "UDSP"}, {2, "VST"}, {3, "VST3"}, {4, "QivKFXPlugin"}});
    // A plug-in's names come from the plug-in, so they are saved.
    meta.Field("EffectName", &C::GetEffectName, &C::SetEffectName, SavedOmitDefault);
    meta.Field("VendorName", &C::GetVendorName, &C::SetVendorName, SavedOmitDefault);
    meta.Field("ConfigParameters", &C::GetConfigParameters, &C::SetConfigParameters, SavedOmitDefault);
    meta.Field("Parameters", &C::GetParameters, &C::SetParameters, SavedOmitDefault);
    meta.Field("PresetName", &C::GetPresetName, &C::SetPresetName, SavedOmitDefault);
    meta.Field("ProgramIndex", &C::GetProgramIndex, &C::SetProgramIndex, SavedOmitDefault);
    meta.Field("DspFxPluginType", &C::GetDspFxPluginType, &C::SetDspFxPluginType, SavedOmitDefault);
    // Given afresh to each running instance.
    meta.Field("FxInstanceID", &C::GetFxInstanceID, &C::SetFxInstanceID, OmitDefault);
    meta.Bases<KfOoDspFxSideChainInput, KfOoDspFxBase, KfOoBase>();
    meta.Register();
}

void MetaKfOoDspFxCustomPluginKsr_Register()
{
    using C = KfOoDspFxCustomPluginKsr;
    KfClassRegistration<C> meta(MetaKfOoDspFxCustomPluginKsr::kTranslationContext);
    // The typed fields of the derived effects are saved instead of the list;
    // setting the list still updates them.
    AddReadOnlyVendorName(meta);
    meta.Getter("DspFxPluginType", &KfOoDspFxCustomPlugin::GetDspFxPluginType);
    meta.Field("Parameters", &C::GetParameters, &C::SetParameters, OmitDefault);
    meta.Bases<KfOoDspFxCustomPlugin, KfOoDspFxSideChainInput, KfOoDspFxBase, KfOoBase>();
    meta.Register();
}

void MetaKfOoDspFxParamBase_Register()
{
    using C = KfOoDspFxParamBase;
    KfClassRegistration<C> meta(MetaKfOoDspFxParamBase::kTranslationContext);
    // Hide the object base's comment and name: never saved, no texts shown.
    meta.Field("Comment", &C::GetComment, &C::SetComment, NotSaved, Display(9900, 0, FieldType::None, "", ""));
    meta.Field("DisplayName", &C::GetDisplayName, &C::SetDisplayName, NotSaved,
               Display(0, 0, FieldType::None, "", ""));
    meta.Bases<KfOoBase>();
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
