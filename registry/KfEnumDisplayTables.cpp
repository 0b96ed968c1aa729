#include "registry/KfEnumDisplayTables.h"

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

void RegisterEnumMemberLists()
{
}

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
