#include "runtime/data/QivKestoCueLimitWork.h"

#include "runtime/base/QivAlign.h"

#include <cstring>

std::int64_t qivKestoCueLimitWork_CalculateSize(std::int32_t numGroups, std::int32_t numNodes)
{
    if (numGroups < 0 || numNodes < 0)
        return -1;
    return qivAlign_Up8(static_cast<std::int64_t>(sizeof(QivKestoCueLimitWork))) +
           qivAlign_Up8(static_cast<std::int64_t>(numGroups) *
                        static_cast<std::int64_t>(sizeof(QivKestoCueLimitGroup))) +
           static_cast<std::int64_t>(numNodes) * static_cast<std::int64_t>(sizeof(QivKestoCueLimitNode)) + 8;
}

QivKestoCueLimitWork* qivKestoCueLimitWork_Create(std::int32_t numGroups, std::int32_t numNodes, void* work,
                                                  std::int64_t workSize)
{
    const std::int64_t needed = qivKestoCueLimitWork_CalculateSize(numGroups, numNodes);
    if (work == nullptr || needed < 0 || workSize < needed)
        return nullptr;
    std::memset(work, 0, static_cast<std::size_t>(workSize));
    auto cursor = qivAlign_Up8(reinterpret_cast<std::intptr_t>(work));
    auto* w = reinterpret_cast<QivKestoCueLimitWork*>(cursor);
    cursor += qivAlign_Up8(static_cast<std::int64_t>(sizeof(QivKestoCueLimitWork)));
    w->groups = reinterpret_cast<QivKestoCueLimitGroup*>(cursor);
    w->numGroups = numGroups;
    cursor +=
        qivAlign_Up8(static_cast<std::int64_t>(numGroups) * static_cast<std::int64_t>(sizeof(QivKestoCueLimitGroup)));
    auto* nodes = reinterpret_cast<QivKestoCueLimitNode*>(cursor);
    for (std::int32_t i = numNodes; i-- > 0;) {
        nodes[i].next = w->pool;
        w->pool = &nodes[i];
    }
    w->poolCount = numNodes;
    return w;
}
