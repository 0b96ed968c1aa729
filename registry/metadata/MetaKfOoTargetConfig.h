#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the target configurations' texts.
class MetaKfOoTargetConfigBase {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoTargetConfigBase")
};
class MetaKfOoTargetConfigFolder {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoTargetConfigFolder")
};
class MetaKfOoTargetConfigAndroid {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoTargetConfigAndroid")
};
class MetaKfOoTargetConfigiPhone {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoTargetConfigiPhone")
};
class MetaKfOoTargetConfigMacOSX {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoTargetConfigMacOSX")
};
class MetaKfOoTargetConfigPc {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoTargetConfigPc")
};
class MetaKfOoTargetConfigPs4 {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoTargetConfigPs4")
};
class MetaKfOoTargetConfigPublic {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoTargetConfigPublic")
};
class MetaKfOoTargetConfigSwitch {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoTargetConfigSwitch")
};
class MetaKfOoTargetConfigWebGl {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoTargetConfigWebGl")
};
class MetaKfOoTargetConfigXboxOne {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoTargetConfigXboxOne")
};

// The settings every build target shares, with its three enumerations.
void MetaKfOoTargetConfigBase_Register();
// The platforms register again only the keys whose saving, offered codecs or
// texts differ from the base's; every other key is the base's.
void MetaKfOoTargetConfigAndroid_Register();
void MetaKfOoTargetConfigiPhone_Register();
void MetaKfOoTargetConfigMacOSX_Register();
void MetaKfOoTargetConfigPc_Register();
void MetaKfOoTargetConfigPs4_Register();
void MetaKfOoTargetConfigPublic_Register();
void MetaKfOoTargetConfigSwitch_Register();
void MetaKfOoTargetConfigWebGl_Register();
void MetaKfOoTargetConfigXboxOne_Register();
// The folder, which offers every platform but macOS for creation.
void MetaKfOoTargetConfigFolder_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
