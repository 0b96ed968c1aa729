#include "model/KfOoEncodeJob.h"

#include "model/KfCachedValue.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

const std::string& KfOoEncodeJobParamBase::Describe(const char* word, unsigned int value, std::string& cache)
{
    return StoreCachedValue(cache, word + std::to_string(value));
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
