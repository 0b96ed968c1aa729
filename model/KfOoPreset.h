#pragma once

#include <string>

#include "model/KfOoBase.h"

// Presets, wave-marker tags, the preview configuration and the target preview settings.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoBasePreset : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoBasePreset, "Qivx.QivKestoForge.KfCore.KfOoBasePreset")
};

class KfOoDefaultValuePreset : public KfOoBasePreset, public IKfOoFileInfo {
    QIV_SELKA_OBJECT(KfOoDefaultValuePreset, "Qivx.QivKestoForge.KfCore.KfOoDefaultValuePreset")
};

class KfOoBasePresetFolder : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoBasePresetFolder, "Qivx.QivKestoForge.KfCore.KfOoBasePresetFolder")
};

class KfOoWaveMarkerTagSetting : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoWaveMarkerTagSetting, "Qivx.QivKestoForge.KfCore.KfOoWaveMarkerTagSetting")
};

class KfOoPreviewConfig : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoPreviewConfig, "Qivx.QivKestoForge.KfCore.KfOoPreviewConfig")
};

class KfOoTargetPreviewSettingBase : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingBase, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingBase")
};

class KfOoTargetPreviewSettingDefault : public KfOoTargetPreviewSettingBase {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingDefault, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingDefault")
};

class KfOoTargetPreviewSettingPc : public KfOoTargetPreviewSettingDefault {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingPc, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingPc")
};

class KfOoTargetPreviewSettingPublic : public KfOoTargetPreviewSettingDefault {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingPublic, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingPublic")
};

class KfOoTargetPreviewSettingAndroid : public KfOoTargetPreviewSettingDefault {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingAndroid, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingAndroid")
};

class KfOoTargetPreviewSettingiPhone : public KfOoTargetPreviewSettingDefault {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingiPhone, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingiPhone")
};

class KfOoTargetPreviewSettingXboxOne : public KfOoTargetPreviewSettingDefault {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingXboxOne, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingXboxOne")
};

class KfOoTargetPreviewSettingPs4 : public KfOoTargetPreviewSettingDefault {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingPs4, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingPs4")
};

class KfOoTargetPreviewSettingSwitch : public KfOoTargetPreviewSettingDefault {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingSwitch, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingSwitch")
};

class KfOoTargetPreviewSettingWebGl : public KfOoTargetPreviewSettingDefault {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingWebGl, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingWebGl")
};

class KfOoTargetPreviewSettingMap : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingMap, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingMap")
};

class KfOoTargetPreviewSettingFolder : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingFolder, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingFolder")
};

class KfOoTargetPreviewSettingMapFolder : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoTargetPreviewSettingMapFolder, "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingMapFolder")
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
