#include "build/convert/KfMakeKcfCommand.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::ConfigItem {

KfTomObjects::KfTomCommand* NewTomCommand(const KfMakeBinaryItemBase& item)
{
    return item.NewBuildObject<KfTomObjects::KfTomCommand>();
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::ConfigItem
