#include "build/tom/KfTomConfig.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {

std::int64_t KfTomIRReverbItem::CountBlocks(std::int64_t numSamples, std::int64_t blockSize)
{
    if (blockSize <= 0 || numSamples <= 0) {
        return 0;
    }
    return (numSamples + blockSize - 1) / blockSize;
}

} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects
