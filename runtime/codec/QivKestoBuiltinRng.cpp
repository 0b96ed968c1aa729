#include "runtime/codec/QivKestoBuiltinRng.h"

#include "runtime/base/QivWorkArea.h"

QivKestoBuiltinRng* qivKestoBuiltinRng_Create(void* work, std::size_t workSize)
{
    if (work == nullptr)
        return nullptr;
    QivWorkArea area;
    qivWorkArea_Initialize(work, workSize, &area);
    void* start = qivWorkArea_Allocate(&area, sizeof(QivKestoBuiltinRng), 8);
    if (start == nullptr)
        return nullptr;
    auto* generator = static_cast<QivKestoBuiltinRng*>(start);
    *generator = QivKestoBuiltinRng{123456789u, 362436069u, 521288629u, 88675123u};
    return generator;
}

std::uint32_t qivKestoBuiltinRng_Next(QivKestoBuiltinRng* generator)
{
    const std::uint32_t t = generator->x ^ (generator->x << 11);
    generator->x = generator->y;
    generator->y = generator->z;
    generator->z = generator->w;
    generator->w = generator->w ^ (generator->w >> 19) ^ t ^ (t >> 8);
    return generator->w;
}
