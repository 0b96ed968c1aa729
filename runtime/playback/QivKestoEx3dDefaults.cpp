#include "runtime/playback/QivKestoEx3dDefaults.h"

#include <bit>

namespace {

QivKestoEx3dAttributes Defaults()
{
    auto f = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    constexpr float pi = 3.1415927F;
    return QivKestoEx3dAttributes{{f(1.0F), f(pi), f(pi), f(0.0F), f(0.0F), f(0.0F), f(0.0F), f(0.0F),
                                   f(0.0F), 2U, 0U, 0U}};
}

QivKestoEx3dAttributes g_defaults = Defaults();
QivKestoEx3dAttributes g_listDefaults = Defaults();

} // namespace

void qivKestoEx3d_ResetDefaults()
{
    g_defaults = Defaults();
    g_listDefaults = Defaults();
}

const QivKestoEx3dAttributes* qivKestoEx3d_GetDefaultAttributes() { return &g_defaults; }

void qivKestoEx3d_CopyDefaultAttributes(QivKestoEx3dAttributes* out)
{
    if (out != nullptr)
        *out = g_defaults;
}

void qivKestoEx3d_CopyListDefaultAttributes(QivKestoEx3dAttributes* out)
{
    if (out != nullptr)
        *out = g_listDefaults;
}
