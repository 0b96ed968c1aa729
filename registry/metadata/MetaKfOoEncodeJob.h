#pragma once

#include "registry/KfTranslationContext.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Translation contexts of the encode job's and its steps' texts.
class MetaKfOoEncodeJob {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoEncodeJob")
};
class MetaKfOoEncodeJobParamBase {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoEncodeJobParamBase")
};
class MetaKfOoEncodeJobParamInsertSilenceIntro {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoEncodeJobParamInsertSilenceIntro")
};
class MetaKfOoEncodeJobParamInsertSilenceOutro {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoEncodeJobParamInsertSilenceOutro")
};
class MetaKfOoEncodeJobParamTrim {
    QIV_TRANSLATION_CONTEXT("Qivx::Zel2::QivKestoForge::KfObjects::Metas::MetaKfOoEncodeJobParamTrim")
};

// The encode job: its wave-bank ids stay in memory; it creates the two
// insert-silence steps.
void MetaKfOoEncodeJob_Register();
// The step base with the step-type enumeration and the shared "Enable".
void MetaKfOoEncodeJobParamBase_Register();
void MetaKfOoEncodeJobParamInsertSilenceIntro_Register();
void MetaKfOoEncodeJobParamInsertSilenceOutro_Register();
void MetaKfOoEncodeJobParamTrim_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
