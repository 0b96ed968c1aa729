#pragma once

#include <string>

#include "model/KfOoBase.h"

// TAVEN control curves, game variables, selectors, KAVUN and parameter objects.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoTaven : public KfOoBase, public IKfOoBusMapReferenceObject {
    QIV_SELKA_OBJECT(KfOoTaven, "Qivx.QivKestoForge.KfCore.KfOoTaven")
public:
    KfOoBusMap* GetInheritedBusMap() const override;
};

class KfOoTavenGraph : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoTavenGraph, "Qivx.QivKestoForge.KfCore.KfOoTavenGraph")
};

class KfOoTavenPoint : public KfOoBase, public IKfOoOwnerBlock {
    QIV_SELKA_OBJECT(KfOoTavenPoint, "Qivx.QivKestoForge.KfCore.KfOoTavenPoint")
};

class KfOoTavenLink : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoTavenLink, "Qivx.QivKestoForge.KfCore.KfOoTavenLink")
};

class KfOoTavenControl : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoTavenControl, "Qivx.QivKestoForge.KfCore.KfOoTavenControl")
};

class KfOoTavenControlFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoTavenControlFolder, "Qivx.QivKestoForge.KfCore.KfOoTavenControlFolder")
};

class KfOoMixerTaven : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoMixerTaven, "Qivx.QivKestoForge.KfCore.KfOoMixerTaven")
};

class KfOoMixerTavenGraph : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoMixerTavenGraph, "Qivx.QivKestoForge.KfCore.KfOoMixerTavenGraph")
};

class KfOoGlobalTavenFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoGlobalTavenFolder, "Qivx.QivKestoForge.KfCore.KfOoGlobalTavenFolder")
};

class KfOoReferenceTavenFolder : public KfOoGlobalTavenFolder {
    QIV_SELKA_OBJECT(KfOoReferenceTavenFolder, "Qivx.QivKestoForge.KfCore.KfOoReferenceTavenFolder")
};

class KfOoSwitchVariable : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoSwitchVariable, "Qivx.QivKestoForge.KfCore.KfOoSwitchVariable")
};

class KfOoGameVariable : public KfOoSwitchVariable {
    QIV_SELKA_OBJECT(KfOoGameVariable, "Qivx.QivKestoForge.KfCore.KfOoGameVariable")
};

class KfOoGameVariableFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoGameVariableFolder, "Qivx.QivKestoForge.KfCore.KfOoGameVariableFolder")
};

class KfOoSelector : public KfOoSwitchVariable {
    QIV_SELKA_OBJECT(KfOoSelector, "Qivx.QivKestoForge.KfCore.KfOoSelector")
};

class KfOoSelectorLabel : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoSelectorLabel, "Qivx.QivKestoForge.KfCore.KfOoSelectorLabel")
};

class KfOoSelectorFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoSelectorFolder, "Qivx.QivKestoForge.KfCore.KfOoSelectorFolder")
};

class KfOoKavun : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoKavun, "Qivx.QivKestoForge.KfCore.KfOoKavun")
};

class KfOoKavunFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoKavunFolder, "Qivx.QivKestoForge.KfCore.KfOoKavunFolder")
};

class KfOoParamPallet : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoParamPallet, "Qivx.QivKestoForge.KfCore.KfOoParamPallet")
};

class KfOoParamBase : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoParamBase, "Qivx.QivKestoForge.KfCore.KfOoParamBase")
};

class KfOoParam : public KfOoParamBase {
    QIV_SELKA_OBJECT(KfOoParam, "Qivx.QivKestoForge.KfCore.KfOoParam")
};

class KfOoParamOutputKsrRackNum : public KfOoParamBase {
    QIV_SELKA_OBJECT(KfOoParamOutputKsrRackNum, "Qivx.QivKestoForge.KfCore.KfOoParamOutputKsrRackNum")
};

class KfOoParamPlayerFader : public KfOoParamBase {
    QIV_SELKA_OBJECT(KfOoParamPlayerFader, "Qivx.QivKestoForge.KfCore.KfOoParamPlayerFader")
};

class KfOoParamSoundRendererBase : public KfOoParamBase {
    QIV_SELKA_OBJECT(KfOoParamSoundRendererBase, "Qivx.QivKestoForge.KfCore.KfOoParamSoundRendererBase")
};

class KfOoParamSoundRenderer : public KfOoParamSoundRendererBase {
    QIV_SELKA_OBJECT(KfOoParamSoundRenderer, "Qivx.QivKestoForge.KfCore.KfOoParamSoundRenderer")
};

class KfOoParamNativeSoundRenderer : public KfOoParamSoundRendererBase {
    QIV_SELKA_OBJECT(KfOoParamNativeSoundRenderer, "Qivx.QivKestoForge.KfCore.KfOoParamNativeSoundRenderer")
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
