#include "model/KfOoAction.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

KfOoBusMap* KfOoActionPlaybackParam::GetInheritedBusMap() const
{
    return FindInheritedBusMap(*this);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
