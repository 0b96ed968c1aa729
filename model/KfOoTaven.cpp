#include "model/KfOoTaven.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

KfOoBusMap* KfOoTaven::GetInheritedBusMap() const
{
    return FindInheritedBusMap(*this);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
