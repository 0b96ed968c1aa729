#pragma once

#include "model/KfOoMaterial.h"
#include "registry/KfClassRegistration.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// The encode settings of every material, registered again by classes for
// which they mean nothing: never written and never shown.
template <class C>
void AddHiddenEncodeCommonRows(KfClassRegistration<C>& meta)
{
    using Common = KfCore::KfOoWaveformEncodeParamCommon;
    const Display hidden(0, 0, FieldType::None, KfText::Verbatim(""), KfText::Verbatim(""));
    meta.Field("StreamType", &Common::GetStreamType, &Common::SetStreamType, OmitDefault, hidden);
    meta.Field("EncodeType", &Common::GetEncodeType, &Common::SetEncodeType, OmitDefault, hidden);
    meta.Field("XpaQuality", &Common::GetXpaQuality, &Common::SetXpaQuality, OmitDefault, hidden);
    meta.Field("InputChannelType", &Common::GetInputChannelType, &Common::SetInputChannelType, OmitDefault, hidden);
    meta.Field("LoopInterpretation", &Common::GetLoopInterpretation, &Common::SetLoopInterpretation, NotSaved,
               hidden);
    meta.Field("BatchConvertEnableFlag", &Common::GetBatchConvertEnableFlag, &Common::SetBatchConvertEnableFlag,
               OmitDefault, hidden);
    meta.Field("BatchConvertFile", &Common::GetBatchConvertFile, &Common::SetBatchConvertFile, OmitDefault, hidden);
    meta.Field("PrefetchTime", &Common::GetPrefetchTime, &Common::SetPrefetchTime, OmitDefault, hidden);
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
