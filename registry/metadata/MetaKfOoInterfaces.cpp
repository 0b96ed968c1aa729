#include "registry/metadata/MetaKfOoInterfaces.h"

#include "model/KfOoBase.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoVoiceParam.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfTranslationContext.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/metadata/MetaKfOoFileInfoRows.h"
#include "registry/metadata/MetaKfOoInterfaceRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

// An interface without fields: its record lets type tests and base lists name it.
template <class I>
void RegisterMarker()
{
    KfClassRegistration<I> meta(kGenericTranslationContext);
    meta.Register();
}

} // namespace

void MetaIKfOoBusMapReferenceObject_Register()
{
    using I = IKfOoBusMapReferenceObject;
    KfClassRegistration<I> meta(kGenericTranslationContext);
    meta.Field("BusMap", &I::GetBusMap, &I::SetBusMap, SavedOmitDefault);
    meta.Register();
}

void MetaIKfOoColor_Register()
{
    KfClassRegistration<IKfOoColor> meta(kGenericTranslationContext);
    AddColorFields(meta);
    meta.Register();
}

void MetaIKfOoDefaultDspSetting_Register()
{
    using I = IKfOoDefaultDspSetting;
    KfClassRegistration<I> meta(kGenericTranslationContext);
    meta.Field("DefaultMixer", &I::GetDefaultMixer, &I::SetDefaultMixer, SavedOmitDefault);
    meta.Register();
}

void MetaIKfOoFileInfo_Register()
{
    KfClassRegistration<IKfOoFileInfo> meta(kGenericTranslationContext);
    AddFileVersionRows(meta);
    AddIsEditedRow(meta, NotSaved);
    meta.Register();
}

void MetaIKfOoFolder_Register()
{
    RegisterMarker<IKfOoFolder>();
}

void MetaIKfOoLinkObjectState_Register()
{
    RegisterMarker<IKfOoLinkObjectState>();
}

void MetaIKfOoOmitable_Register()
{
    using I = IKfOoOmitable;
    KfClassRegistration<I> meta(MetaIKfOoOmitable::kTranslationContext);
    meta.Field("Omit", &I::GetOmit, &I::SetOmit, SavedOmitDefault,
               Category(6), Display(1, 120, FieldType::OnOff, "Not include in build",
                                    "When set to True, Not include in build."));
    meta.ClassAttributes(new KfCategoryDisplayAttribute(6));
    meta.Register();
}

void MetaIKfOoOwnerBlock_Register()
{
    using I = IKfOoOwnerBlock;
    KfClassRegistration<I> meta(kGenericTranslationContext);
    meta.Field("OwnerBlock", &I::GetOwnerBlock, &I::SetOwnerBlock, NotSaved);
    meta.Register();
}

void MetaIKfOoTimebaseParam_Register()
{
    using I = IKfOoTimebaseParam;
    KfClassRegistration<I> meta(kGenericTranslationContext);
    meta.Field("Timebase", &I::GetTimebase, &I::SetTimebase, SavedOmitDefault);
    meta.Field("Bpm", &I::GetBpm, &I::SetBpm, SavedOmitDefault);
    meta.Field("BeatNumerator", &I::GetBeatNumerator, &I::SetBeatNumerator, SavedOmitDefault);
    meta.Field("BeatDenominator", &I::GetBeatDenominator, &I::SetBeatDenominator, SavedOmitDefault);
    meta.Register();
}

void MetaIKfOoTom_Register()
{
    RegisterMarker<IKfOoTom>();
}

void MetaIKfOoVersionControl_Register()
{
    using I = IKfOoVersionControl;
    KfClassRegistration<I> meta(kGenericTranslationContext);
    meta.Getter("FileManagedByVersionControl", &I::GetFileManagedByVersionControl);
    meta.Register();
}

void MetaIKfOoTimelineParam_Register()
{
    using I = IKfOoTimelineParam;
    KfClassRegistration<I> meta(kGenericTranslationContext);
    meta.Field("IsExpandSubTrack", &I::GetIsExpandSubTrack, &I::SetIsExpandSubTrack, SavedOmitDefault);
    meta.Field("EnableSubTrack", &I::GetEnableSubTrack, &I::SetEnableSubTrack, SavedOmitDefault);
    meta.Field("Height", &I::GetHeight, &I::SetHeight, SavedOmitDefault);
    meta.Register();
}

void MetaKfOoCategoryHolder_Register()
{
    using C = KfOoCategoryHolder;
    KfClassRegistration<C> meta(kGenericTranslationContext);
    // Each set slot is written as the category's tree path; an empty one is left out.
#define QIV_KF_SLOT_ROW(N) meta.Field("Category" #N, &C::GetCategory##N, &C::SetCategory##N, SavedOmitDefault);
    QIV_KF_SLOT_ROW(0)
    QIV_KF_SLOT_ROW(1)
    QIV_KF_SLOT_ROW(2)
    QIV_KF_SLOT_ROW(3)
    QIV_KF_SLOT_ROW(4)
    QIV_KF_SLOT_ROW(5)
    QIV_KF_SLOT_ROW(6)
    QIV_KF_SLOT_ROW(7)
    QIV_KF_SLOT_ROW(8)
    QIV_KF_SLOT_ROW(9)
    QIV_KF_SLOT_ROW(10)
    QIV_KF_SLOT_ROW(11)
    QIV_KF_SLOT_ROW(12)
    QIV_KF_SLOT_ROW(13)
    QIV_KF_SLOT_ROW(14)
    QIV_KF_SLOT_ROW(15)
#undef QIV_KF_SLOT_ROW
    // The list view of the same slots, for editing and scripts.
    meta.Field("CategoryObjects", &C::GetCategoryObjects, &C::SetCategoryObjects, OmitDefault);
    meta.Field("EnableDependedParent", &C::GetEnableDependedParent, &C::SetEnableDependedParent, SavedOmitDefault);
    meta.Field("DependingParent", &C::GetDependingParent, &C::SetDependingParent, SavedOmitDefault);
    meta.Bases<KfOoBase>();
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
