#include "registry/metadata/MetaKfOoPalette.h"

#include "model/KfOoTargetConfig.h"
#include "model/KfOoTaven.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "registry/KfPreviewUpdateAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

using RendererType = KfOoParamSoundRendererBase::RendererType;

// A sound-renderer parameter that offers only its own renderer type.
template <class C>
void RegisterSoundRenderer(const char* translationContext, int rendererType, KfText className, int displayNumber)
{
    KfClassRegistration<C> meta(translationContext);
    meta.Field("SoundRenderType", &KfOoParamSoundRendererBase::GetSoundRenderType,
               &KfOoParamSoundRendererBase::SetSoundRenderType, SavedOmitDefault,
               new KfEnumDisplayAttribute(1, {rendererType}));
    meta.template Bases<KfOoParamSoundRendererBase, KfOoParamBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText(className), ObjectDisplay(displayNumber, 100, className, ""));
    meta.Register();
}

} // namespace

void MetaKfOoParamBase_Register()
{
    KfClassRegistration<KfOoParamBase> meta(MetaKfOoParamBase::kTranslationContext);
    meta.Enum<KfOoParamBase::ParamType>({{0, "None", "None"},
                                         {1, "DeviceSend0", "Device Send 0"},
                                         {2, "DeviceSend1", "Device Send 1"},
                                         {3, "DeviceSend2", "Device Send 2"},
                                         {4, "PlayerFader", "Player Fader"},
                                         {5, "FrontBypass", "Front Bypass"},
                                         {6, "OutputKsrRackId", "KSR Rack Output Number"},
                                         {7, "ObjectBasedAudioSoundRendererType",
                                          "Object-Based Audio Sound Renderer Type"},
                                         {8, "NativeSoundRendererType", "Native Sound Renderer Type"}});
    meta.Field("ParamType", &KfOoParamBase::GetParamType, &KfOoParamBase::SetParamType, Saved,
               Display(100, 150, 8, "Param", "Param"));
    meta.Field("ParamEnableFlag", &KfOoParamBase::GetParamEnableFlag, &KfOoParamBase::SetParamEnableFlag, Saved,
               Display(103, 100, 6, "Param Enable Flag", "Param Enable Flag"));
    meta.Bases<KfOoBase>();
    meta.Register();
}

void MetaKfOoParam_Register()
{
    KfClassRegistration<KfOoParam> meta(MetaKfOoParam::kTranslationContext);
    // The range is told, not enforced.
    meta.Field("ParamValue", &KfOoParam::GetParamValue, &KfOoParam::SetParamValue, Saved,
               Display(101, 100, 27, "Param Value", "Param Value (0.00 - 1.00)"));
    meta.Bases<KfOoParamBase, KfOoBase>();
    meta.ClassAttributes(ObjectDisplay(164, 100, "Param", ""),
                         new KfDragDropAttribute(53),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoParamBase>()}));
    meta.Register();
}

void MetaKfOoParamPlayerFader_Register()
{
    KfClassRegistration<KfOoParamPlayerFader> meta(MetaKfOoParamPlayerFader::kTranslationContext);
    meta.Field("FaderStatue", &KfOoParamPlayerFader::GetFaderStatue, &KfOoParamPlayerFader::SetFaderStatue, Saved);
    meta.Bases<KfOoParamBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText("PlayerFader"), ObjectDisplay(170, 100, "PlayerFader", ""));
    meta.Register();
}

void MetaKfOoParamOutputKsrRackNum_Register()
{
    KfClassRegistration<KfOoParamOutputKsrRackNum> meta(MetaKfOoParamOutputKsrRackNum::kTranslationContext);
    meta.Field("RackId", &KfOoParamOutputKsrRackNum::GetRackId, &KfOoParamOutputKsrRackNum::SetRackId, Saved);
    meta.Bases<KfOoParamBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText("OutputKSRRackNumber"), ObjectDisplay(168, 100, "OutputKSRRackNumber", ""));
    meta.Register();
}

void MetaKfOoParamSoundRendererBase_Register()
{
    KfClassRegistration<KfOoParamSoundRendererBase> meta(MetaKfOoParamSoundRendererBase::kTranslationContext);
    // The two forms each offer only their own renderer type.
    meta.Enum<RendererType>({{0, "None", KfText::Verbatim("None")},
                             {1, "KSR", KfText::Verbatim("KSR")},
                             {2, "ObjectBasedAudio", KfText::Verbatim("Object-Based Audio"),
                              {new KfEnumDisplayAttribute(0)}},
                             {3, "Native", KfText::Verbatim("Native"), {new KfEnumDisplayAttribute(0)}}});
    meta.Field("SoundRenderType", &KfOoParamSoundRendererBase::GetSoundRenderType,
               &KfOoParamSoundRendererBase::SetSoundRenderType, SavedOmitDefault);
    meta.Bases<KfOoParamBase, KfOoBase>();
    meta.Register();
}

void MetaKfOoParamSoundRenderer_Register()
{
    RegisterSoundRenderer<KfOoParamSoundRenderer>(MetaKfOoParamSoundRenderer::kTranslationContext, 2,
                                                  "Object-Based Audio SoundRendererType", 171);
}

void MetaKfOoParamNativeSoundRenderer_Register()
{
    RegisterSoundRenderer<KfOoParamNativeSoundRenderer>(MetaKfOoParamNativeSoundRenderer::kTranslationContext, 3,
                                                        "Native SoundRendererType", 167);
}

void MetaKfOoParamPallet_Register()
{
    KfClassRegistration<KfOoParamPallet> meta(MetaKfOoParamPallet::kTranslationContext);
    meta.Bases<KfOoBase>();
    // The kind each command gives is the created parameter's own type.
    meta.ClassAttributes(
        LocalizeText("ParamPallet"),
        ObjectDisplay(169, 100, "ParamPallet", ""),
        new KfDragDropAttribute(53),
        new KfListDisplayAttribute({TypeInfoOf<KfOoParamBase>()}),
        KfCreateAttribute::NewWithKindAndLimit(TypeInfoOf<KfOoParamPlayerFader>(),
                                               meta.Tr("Create Player Fader parameter"), 4, 1, 1, true, true),
        KfCreateAttribute::NewWithKind(TypeInfoOf<KfOoParamOutputKsrRackNum>(),
                                       meta.Tr("Create Output KSR Rack ID parameter"), 6, 1, true, true),
        KfCreateAttribute::NewWithKindTypesAndLimit(TypeInfoOf<KfOoParamSoundRenderer>(),
                                                    meta.Tr("Create Sound Renderer Type parameter"), 7, 1,
                                                    {TypeInfoOf<KfOoTargetConfigPs4>()}, 1, true, true),
        KfCreateAttribute::NewWithKindTypesAndLimit(TypeInfoOf<KfOoParamNativeSoundRenderer>(),
                                                    meta.Tr("Create Sound Renderer Type parameter"), 8, 1,
                                                    {TypeInfoOf<KfOoTargetConfigAndroid>()}, 1, true, true),
        new KfPreviewUpdateObjectMoveProcessingAttribute(9));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
