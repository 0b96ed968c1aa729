#include "model/KfOoEncodeJob.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

const std::string& KfOoEncodeJobParamBase::Describe(const char* word, unsigned int value, std::string& cache)
{
    cache = word;
    cache += std::to_string(value);
    return cache;
}

KfOoEncodeJobParamInsertSilenceIntro::KfOoEncodeJobParamInsertSilenceIntro()
{
    SetParamType(static_cast<int>(EncodeJobParamType::InsertSilenceIntro));
}

KfOoEncodeJobParamInsertSilenceOutro::KfOoEncodeJobParamInsertSilenceOutro()
{
    SetParamType(static_cast<int>(EncodeJobParamType::InsertSilenceOutro));
}

KfOoEncodeJobParamTrim::KfOoEncodeJobParamTrim()
{
    SetParamType(static_cast<int>(EncodeJobParamType::Trim));
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
