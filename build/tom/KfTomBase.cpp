#include "build/tom/KfTomBase.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {

KfTomBase::~KfTomBase() = default;

} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects
