#include "registry/metadata/MetaKfOoDspSetting.h"

#include "model/KfOoAction.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoTaven.h"
#include "model/KfOoUserSettings.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"
#include "registry/metadata/MetaKfOoInterfaceRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

// The create command for a bus, the same under a mixer and a snapshot.
template <class C>
KfCreateAttribute* CreateDspBus(const KfClassRegistration<C>& meta)
{
    return KfCreateAttribute::New(TypeInfoOf<KfOoDspBus>(), meta.Tr("Create DSP Bus"), 64, true, true);
}

} // namespace

void MetaKfOoDspSetting_Register()
{
    KfClassRegistration<KfOoDspSetting> meta(MetaKfOoDspSetting::kTranslationContext);
    meta.Bases<KfOoBase>();
    // A mixer named as a default cannot be deleted; the current one passes to
    // a neighbour; a mixer action track loses its target.
    meta.ClassAttributes(
        new KfDragDropAttribute(3),
        new KfListDisplayAttribute({TypeInfoOf<KfOoDspSetting>()}),
        KfCreateAttribute::New(TypeInfoOf<KfOoDspSettingSnapshot>(), meta.Tr("Create Snapshot"), 2, true, true),
        CreateDspBus(meta),
        KfCreateAttribute::New(TypeInfoOf<KfOoMixerTaven>(), meta.Tr("Create Mixer TAVEN"), 2, true, true),
        new KfLinkedFieldAttribute(1, TypeInfoOf<KfOoGlobalFolder>(), false, {"DefaultMixer"}, 1, 0),
        new KfLinkedFieldAttribute(1, TypeInfoOf<KfOoTargetConfigBase>(), true, {"DefaultMixer"}, 1, 0),
        new KfLinkedFieldAttribute(1, TypeInfoOf<KfOoOutputPort>(), false, {"DefaultMixer"}, 1, 0),
        new KfLinkedFieldAttribute(4, TypeInfoOf<KfOoUserSettings>(), false, {"CurrentDspSetting"}, 4, 0),
        new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoCueSynthMixerActionTrack>(), false, {"TargetObject"}, 3, 0),
        new KfPreviewUpdateObjectCreateProcessingAttribute(1),
        new KfPreviewUpdateObjectDeleteProcessingAttribute(1),
        new KfPreviewUpdateObjectMoveProcessingAttribute(1),
        new KfPreviewUpdateObjectParameChangeProcessingAttribute(1));
    meta.Register();
}

void MetaKfOoDspSettingFolder_Register()
{
    KfClassRegistration<KfOoDspSettingFolder> meta(MetaKfOoDspSettingFolder::kTranslationContext);
    meta.Bases<KfOoBaseFolder, KfOoBase>();
    meta.ClassAttributes(
        LocalizeText("MixerFolder"),
        new KfDragDropAttribute(2),
        KfCreateAttribute::New(TypeInfoOf<KfOoDspSetting>(), meta.Tr("Create Mixer"), 1, true, true));
    meta.Register();
}

void MetaKfOoDspSettingSnapshot_Register()
{
    KfClassRegistration<KfOoDspSettingSnapshot> meta(MetaKfOoDspSettingSnapshot::kTranslationContext);
    AddColorFields(meta);

    meta.Bases<IKfOoColor, KfOoBase>();
    // Deleting a snapshot clears the references of the user settings and the
    // buses, deletes the actions that apply it and makes the preview apply
    // the current mixer and snapshot again.
    meta.ClassAttributes(
        new KfDragDropAttribute(52),
        new KfListDisplayAttribute({TypeInfoOf<KfOoDspSettingSnapshot>()}),
        CreateDspBus(meta),
        new KfLinkedFieldAttribute(4, TypeInfoOf<KfOoUserSettings>(), false, {"CurrentDspSettingSnapshot"}, 3, 0),
        new KfLinkedFieldAttribute(1, TypeInfoOf<KfOoDspBus>(), true, {"AppliedSnapshot"}, 3, 0),
        new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoActionApplyDspBusSnapshot>(), false, {"Snapshot"}, 2, 0),
        new KfPreviewUpdateObjectCreateProcessingAttribute(1),
        new KfPreviewUpdateObjectDeleteProcessingAttribute(512),
        new KfPreviewUpdateObjectMoveProcessingAttribute(1),
        new KfPreviewUpdateObjectParameChangeProcessingAttribute(1));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
