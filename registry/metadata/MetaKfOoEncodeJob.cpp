#include "registry/metadata/MetaKfOoEncodeJob.h"

#include "model/KfOoEncodeJob.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoWaveformRegion.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

// The class attributes every step shares; the kinds that can be created add
// their display texts before them.
template <class Step>
void AddStepAttributes(KfClassRegistration<Step>& meta)
{
    meta.ClassAttributes(new KfDragDropAttribute(72),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoWaveform>()}),
                         new KfCategoryDisplayAttribute(36));
}

// The two insert-silence steps differ only in their class and texts.
template <class Step>
void RegisterInsertSilence(const char* translationContext, const char* displayName, int displayOrder)
{
    KfClassRegistration<Step> meta(translationContext);
    meta.Field("SilenceSamples", &Step::GetSilenceSamples, &Step::SetSilenceSamples, SavedOmitDefault,
               Category(36), Display(31, 120, FieldType::UInt_32bit, "Silence Samples", "Silence Samples"));
    meta.template Bases<KfOoEncodeJobParamBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText(displayName), ObjectDisplay(displayOrder, 100, displayName, ""));
    AddStepAttributes(meta);
    meta.Register();
}

} // namespace

void MetaKfOoEncodeJob_Register()
{
    KfClassRegistration<KfOoEncodeJob> meta(MetaKfOoEncodeJob::kTranslationContext);
    // Assigned by each build; a project file never holds them.
    meta.Field("KwbId_Memory", &KfOoEncodeJob::GetKwbId_Memory, &KfOoEncodeJob::SetKwbId_Memory, OmitDefault);
    meta.Field("KwbId_Stream", &KfOoEncodeJob::GetKwbId_Stream, &KfOoEncodeJob::SetKwbId_Stream, OmitDefault);

    meta.Bases<KfOoBase, IKfOoTom>();
    meta.ClassAttributes(
        LocalizeText("Encode Job"),
        ObjectDisplay(181, 100, "Encode Job", ""),
        new KfDragDropAttribute(71),
        new KfListDisplayAttribute({TypeInfoOf<KfOoWaveform>()}),
        KfCreateAttribute::NewWithLimit(TypeInfoOf<KfOoEncodeJobParamInsertSilenceIntro>(),
                                        meta.Tr("Create Encode Job Parameter(InsertSilence-Intro)"), 1, 1, true, true),
        KfCreateAttribute::NewWithLimit(TypeInfoOf<KfOoEncodeJobParamInsertSilenceOutro>(),
                                        meta.Tr("Create Encode Job Parameter(InsertSilence-Outro)"), 1, 1, true, true),
        new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoCueSynthWaveform>(), false, {"EncodeJob"}, 3, 0),
        new KfPreviewUpdateObjectCreateProcessingAttribute(12),
        new KfPreviewUpdateObjectDeleteProcessingAttribute(8),
        new KfPreviewUpdateObjectMoveProcessingAttribute(12),
        new KfPreviewUpdateObjectParameChangeProcessingAttribute(2060));
    meta.Register();
}

void MetaKfOoEncodeJobParamBase_Register()
{
    KfClassRegistration<KfOoEncodeJobParamBase> meta(MetaKfOoEncodeJobParamBase::kTranslationContext);
    meta.Enum<EncodeJobParamType>({{0, "InsertSilenceIntro"}, {1, "InsertSilenceOutro"}, {2, "Trim"}});
    // Each step's constructor decides its type.
    meta.Getter("ParamType", &KfOoEncodeJobParamBase::GetParamType);
    meta.Field("Enable", &KfOoEncodeJobParamBase::GetEnable, &KfOoEncodeJobParamBase::SetEnable, Saved);

    meta.Bases<KfOoBase>();
    meta.ClassAttributes(new KfDragDropAttribute(72),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoWaveform>()}),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(12),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(8),
                         new KfPreviewUpdateObjectMoveProcessingAttribute(12),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(2060));
    meta.Register();
}

void MetaKfOoEncodeJobParamInsertSilenceIntro_Register()
{
    RegisterInsertSilence<KfOoEncodeJobParamInsertSilenceIntro>(
        MetaKfOoEncodeJobParamInsertSilenceIntro::kTranslationContext, "Encode Job Parameter(InsertSilence-Intro)",
        183);
}

void MetaKfOoEncodeJobParamInsertSilenceOutro_Register()
{
    RegisterInsertSilence<KfOoEncodeJobParamInsertSilenceOutro>(
        MetaKfOoEncodeJobParamInsertSilenceOutro::kTranslationContext, "Encode Job Parameter(InsertSilence-Outro)",
        184);
}

void MetaKfOoEncodeJobParamTrim_Register()
{
    KfClassRegistration<KfOoEncodeJobParamTrim> meta(MetaKfOoEncodeJobParamTrim::kTranslationContext);
    meta.Field("StartPosition", &KfOoEncodeJobParamTrim::GetStartPosition, &KfOoEncodeJobParamTrim::SetStartPosition,
               SavedOmitDefault,
               Category(36), Display(31, 120, FieldType::UInt_32bit, "Start Position", "Trim Start Position"));

    meta.Bases<KfOoEncodeJobParamBase, KfOoBase>();
    // Not offered for creation, so it has no display texts.
    AddStepAttributes(meta);
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
