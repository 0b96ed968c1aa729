#include "model/KfOoCueSheet.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

KfOoBusMap* KfOoCueSheet::GetInheritedBusMap() const
{
    return FindInheritedBusMap(*this);
}

KfOoBusMap* KfOoCueSheetFolder::GetInheritedBusMap() const
{
    return FindInheritedBusMap(*this);
}

KfOoBusMap* KfOoCueFolder::GetInheritedBusMap() const
{
    return FindInheritedBusMap(*this);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
