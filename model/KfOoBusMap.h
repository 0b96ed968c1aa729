#pragma once

#include <string>

#include "model/KfOoBase.h"

// Bus maps, DSP settings and snapshots, buses, output ports and speaker settings.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoBusMap : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoBusMap, "Qivx.QivKestoForge.KfCore.KfOoBusMap")
};

class KfOoBusMapTavenGraph : public KfOoBusMap {
    QIV_SELKA_OBJECT(KfOoBusMapTavenGraph, "Qivx.QivKestoForge.KfCore.KfOoBusMapTavenGraph")
};

class KfOoBusMapCustom : public KfOoBusMap {
    QIV_SELKA_OBJECT(KfOoBusMapCustom, "Qivx.QivKestoForge.KfCore.KfOoBusMapCustom")
};

class KfOoBusMapOld : public KfOoBusMap {
    QIV_SELKA_OBJECT(KfOoBusMapOld, "Qivx.QivKestoForge.KfCore.KfOoBusMapOld")
};

class KfOoBusMapFolder : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoBusMapFolder, "Qivx.QivKestoForge.KfCore.KfOoBusMapFolder")
};

class KfOoBusMapRootFolder : public KfOoBusMapFolder {
    QIV_SELKA_OBJECT(KfOoBusMapRootFolder, "Qivx.QivKestoForge.KfCore.KfOoBusMapRootFolder")
};

class KfOoDspSetting : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoDspSetting, "Qivx.QivKestoForge.KfCore.KfOoDspSetting")
};

class KfOoDspSettingFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoDspSettingFolder, "Qivx.QivKestoForge.KfCore.KfOoDspSettingFolder")
};

class KfOoDspSettingSnapshot : public KfOoBase, public IKfOoColor {
    QIV_SELKA_OBJECT(KfOoDspSettingSnapshot, "Qivx.QivKestoForge.KfCore.KfOoDspSettingSnapshot")
};

class KfOoDspBus : public KfOoBase, public IKfOoColor {
    QIV_SELKA_OBJECT(KfOoDspBus, "Qivx.QivKestoForge.KfCore.KfOoDspBus")
};

class KfOoDspBusMaster : public KfOoDspBus {
    QIV_SELKA_OBJECT(KfOoDspBusMaster, "Qivx.QivKestoForge.KfCore.KfOoDspBusMaster")
};

class KfOoDspBusLink : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoDspBusLink, "Qivx.QivKestoForge.KfCore.KfOoDspBusLink")
};

class KfOoOutputPort : public KfOoBase, public IKfOoDefaultDspSetting {
    QIV_SELKA_OBJECT(KfOoOutputPort, "Qivx.QivKestoForge.KfCore.KfOoOutputPort")
};

class KfOoOutputPortFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoOutputPortFolder, "Qivx.QivKestoForge.KfCore.KfOoOutputPortFolder")
};

class KfOoSpeakerSetting : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoSpeakerSetting, "Qivx.QivKestoForge.KfCore.KfOoSpeakerSetting")
};

class KfOoSpeakerSettingFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoSpeakerSettingFolder, "Qivx.QivKestoForge.KfCore.KfOoSpeakerSettingFolder")
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
