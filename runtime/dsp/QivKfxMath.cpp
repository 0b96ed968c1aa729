#include "runtime/dsp/QivKfxMath.h"

#include "runtime/codec/QivKestoPan.h"

std::int32_t qivkfx_vbap_pan(std::int32_t mode, float x, float y, float z, std::int32_t speakers[4], float gains[4])
{
    QivKestoPanGain found[4];
    const std::int32_t ok = qivKestoPan_VectorBase(mode, x, y, z, found);
    for (int k = 0; k < 4; ++k) {
        speakers[k] = ok != 0 ? static_cast<std::int32_t>(found[k].id) : 0;
        gains[k] = ok != 0 ? found[k].gain : 0.0F;
    }
    return ok;
}
