#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the target preview settings' texts.
#define QIV_TARGET_PREVIEW_CONTEXT(Meta) \
    class Meta {                          \
        QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::" #Meta) \
    };
QIV_TARGET_PREVIEW_CONTEXT(MetaKfOoTargetPreviewSettingAndroid)
QIV_TARGET_PREVIEW_CONTEXT(MetaKfOoTargetPreviewSettingBase)
QIV_TARGET_PREVIEW_CONTEXT(MetaKfOoTargetPreviewSettingDefault)
QIV_TARGET_PREVIEW_CONTEXT(MetaKfOoTargetPreviewSettingFolder)
QIV_TARGET_PREVIEW_CONTEXT(MetaKfOoTargetPreviewSettingiPhone)
QIV_TARGET_PREVIEW_CONTEXT(MetaKfOoTargetPreviewSettingMap)
QIV_TARGET_PREVIEW_CONTEXT(MetaKfOoTargetPreviewSettingMapFolder)
QIV_TARGET_PREVIEW_CONTEXT(MetaKfOoTargetPreviewSettingPc)
QIV_TARGET_PREVIEW_CONTEXT(MetaKfOoTargetPreviewSettingPs4)
QIV_TARGET_PREVIEW_CONTEXT(MetaKfOoTargetPreviewSettingPublic)
QIV_TARGET_PREVIEW_CONTEXT(MetaKfOoTargetPreviewSettingSwitch)
QIV_TARGET_PREVIEW_CONTEXT(MetaKfOoTargetPreviewSettingWebGl)
QIV_TARGET_PREVIEW_CONTEXT(MetaKfOoTargetPreviewSettingXboxOne)
#undef QIV_TARGET_PREVIEW_CONTEXT

// How the program reaches each target platform's previewer: the common
// base, the default kind with its address, one kind per platform, their
// folder, and the map from target configurations to them.
void MetaKfOoTargetPreviewSettingAndroid_Register();
void MetaKfOoTargetPreviewSettingBase_Register();
void MetaKfOoTargetPreviewSettingDefault_Register();
void MetaKfOoTargetPreviewSettingFolder_Register();
void MetaKfOoTargetPreviewSettingiPhone_Register();
// Stored as the two unique ids alone; the references follow from them.
void MetaKfOoTargetPreviewSettingMap_Register();
void MetaKfOoTargetPreviewSettingMapFolder_Register();
// The PC and Public kinds may use the internal previewer instead of an address.
void MetaKfOoTargetPreviewSettingPc_Register();
void MetaKfOoTargetPreviewSettingPs4_Register();
void MetaKfOoTargetPreviewSettingPublic_Register();
void MetaKfOoTargetPreviewSettingSwitch_Register();
void MetaKfOoTargetPreviewSettingWebGl_Register();
void MetaKfOoTargetPreviewSettingXboxOne_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
