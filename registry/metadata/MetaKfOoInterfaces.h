#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// The omission switch's texts; the other interfaces and the category holder
// translate in the generic "QObject" context.
class MetaIKfOoOmitable {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaIKfOoOmitable")
};

// The mix-in interfaces, for objects reached as the interface: classes that
// implement one register its keys again among their own.
void MetaIKfOoBusMapReferenceObject_Register();
void MetaIKfOoColor_Register();
void MetaIKfOoDefaultDspSetting_Register();
// The version texts that every project file's version check reads.
void MetaIKfOoFileInfo_Register();
void MetaIKfOoFolder_Register();
void MetaIKfOoLinkObjectState_Register();
void MetaIKfOoOmitable_Register();
void MetaIKfOoOwnerBlock_Register();
void MetaIKfOoTimebaseParam_Register();
void MetaIKfOoTom_Register();
void MetaIKfOoVersionControl_Register();
void MetaIKfOoTimelineParam_Register();

// The sixteen category slots (the saved form), their list view and the two
// parent-dependency switches.
void MetaKfOoCategoryHolder_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
