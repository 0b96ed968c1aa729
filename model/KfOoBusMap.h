#pragma once

#include <array>
#include <string>

#include "model/KfOoBase.h"

// Bus maps, DSP settings and snapshots, buses, output ports and speaker settings.
namespace Qivx::Zel2::QivKestoForge::KfCore {

// Names the DSP buses that the eight bus-send indexes of cues, tracks, TAVEN
// objects and actions address.
class KfOoBusMap : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoBusMap, "Qivx.QivKestoForge.KfCore.KfOoBusMap")
public:
    static constexpr int kBusNameCount = 8;

    KfOoBusMap();

    // The field key of a bus-send index: "DspBusName0" to "DspBusName7";
    // empty for any other index.
    static std::string GetDspBusNameKey(int index);
    // The bus name of a key or index; null for a key or index that names no
    // bus-send index, or for no map.
    static const std::string* GetBusNameByKey(const KfOoBusMap* map, const std::string& key);
    static const std::string* GetBusNameByIndex(const KfOoBusMap* map, int index);
    // An index outside 0 to 7 leaves the map unchanged.
    static void SetBusNameByIndex(KfOoBusMap* map, int index, std::string name);

#define QIV_KF_BUS_NAME(N)                                                                        \
    virtual const std::string& GetDspBusName##N() const { return mDspBusNames[N]; }               \
    virtual void SetDspBusName##N(std::string name) { mDspBusNames[N] = std::move(name); }
    QIV_KF_BUS_NAME(0)
    QIV_KF_BUS_NAME(1)
    QIV_KF_BUS_NAME(2)
    QIV_KF_BUS_NAME(3)
    QIV_KF_BUS_NAME(4)
    QIV_KF_BUS_NAME(5)
    QIV_KF_BUS_NAME(6)
    QIV_KF_BUS_NAME(7)
#undef QIV_KF_BUS_NAME

private:
    std::array<std::string, kBusNameCount> mDspBusNames;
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
