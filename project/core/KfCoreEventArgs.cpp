#include "project/core/KfCoreEventArgs.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

KfCommonEventArgs::KfCommonEventArgs(int code, Selka::Selka2Object* payload, KfEventTextRecord& record)
    : KfCoreEventArgs(code), payload_(payload), record_(std::move(record))
{
    record = KfEventTextRecord();
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
