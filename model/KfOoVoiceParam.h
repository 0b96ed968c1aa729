#pragma once

#include <string>

#include "model/KfOoBase.h"

// Voice parameters, categories, voice pools and voice limits.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoCategoryHolder : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoCategoryHolder, "Qivx.QivKestoForge.KfCore.KfOoCategoryHolder")
};

class KfOoVoiceParam : public KfOoCategoryHolder, public IKfOoBusMapReferenceObject {
    QIV_SELKA_OBJECT(KfOoVoiceParam, "Qivx.QivKestoForge.KfCore.KfOoVoiceParam")
public:
    KfOoBusMap* GetInheritedBusMap() const override;
};

class KfOoCategory : public KfOoBase, public IKfOoColor {
    QIV_SELKA_OBJECT(KfOoCategory, "Qivx.QivKestoForge.KfCore.KfOoCategory")
};

class KfOoCategoryGroup : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoCategoryGroup, "Qivx.QivKestoForge.KfCore.KfOoCategoryGroup")
};

class KfOoVoiceLimitGroup : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoVoiceLimitGroup, "Qivx.QivKestoForge.KfCore.KfOoVoiceLimitGroup")
};

class KfOoVoicePool : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoVoicePool, "Qivx.QivKestoForge.KfCore.KfOoVoicePool")
};

class KfOoCategoryFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoCategoryFolder, "Qivx.QivKestoForge.KfCore.KfOoCategoryFolder")
};

class KfOoVoicePoolFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoVoicePoolFolder, "Qivx.QivKestoForge.KfCore.KfOoVoicePoolFolder")
};

class KfOoVoiceLimitGroupFolder : public KfOoBaseFolder {
    QIV_SELKA_OBJECT(KfOoVoiceLimitGroupFolder, "Qivx.QivKestoForge.KfCore.KfOoVoiceLimitGroupFolder")
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
