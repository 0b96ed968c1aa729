#include "build/convert/KfMakeKcbStages.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

KfMakeKcbStages& KfMakeKcbStages::Installed()
{
    static KfMakeKcbStages stages;
    return stages;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
