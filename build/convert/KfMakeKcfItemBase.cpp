#include "build/convert/KfMakeKcfItemBase.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem {

KfMakeKcfItemBase::~KfMakeKcfItemBase() = default;

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem
