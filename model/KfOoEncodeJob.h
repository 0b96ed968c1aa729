#pragma once

#include <string>

#include "model/KfOoBase.h"

// Encode jobs and their processing steps.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoEncodeJob : public KfOoBase, public IKfOoTom {
    QIV_SELKA_OBJECT(KfOoEncodeJob, "Qivx.QivKestoForge.KfCore.KfOoEncodeJob")
};

class KfOoEncodeJobParamBase : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoEncodeJobParamBase, "Qivx.QivKestoForge.KfCore.KfOoEncodeJobParamBase")
};

class KfOoEncodeJobParamInsertSilenceIntro : public KfOoEncodeJobParamBase {
    QIV_SELKA_OBJECT(KfOoEncodeJobParamInsertSilenceIntro, "Qivx.QivKestoForge.KfCore.KfOoEncodeJobParamInsertSilenceIntro")
};

class KfOoEncodeJobParamInsertSilenceOutro : public KfOoEncodeJobParamBase {
    QIV_SELKA_OBJECT(KfOoEncodeJobParamInsertSilenceOutro, "Qivx.QivKestoForge.KfCore.KfOoEncodeJobParamInsertSilenceOutro")
};

class KfOoEncodeJobParamTrim : public KfOoEncodeJobParamBase {
    QIV_SELKA_OBJECT(KfOoEncodeJobParamTrim, "Qivx.QivKestoForge.KfCore.KfOoEncodeJobParamTrim")
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
