#include "model/KfOoVoiceParam.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

KfOoBusMap* KfOoVoiceParam::GetInheritedBusMap() const
{
    return FindInheritedBusMap(*this);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
