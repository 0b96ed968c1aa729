#include "runtime/voice/QivKestoCuePlayConfig.h"

#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"

#include <cstring>

namespace {

struct Pool {
    QivCs* lock = nullptr;
    QivKestoCuePlayConfig* records = nullptr;
    std::int32_t count = 0;
    // Records from this index on were never handed out.
    std::int32_t fresh = 0;
    QivKestoCuePlayConfig* freeHead = nullptr;
    QivKestoCuePlayConfig* pendingHead = nullptr;
    QivKestoCuePlayConfig* pendingTail = nullptr;
    std::int32_t pending = 0;
};

Pool g_pool;

// Pending records go back in the order they were released.
QivKestoCuePlayConfig* PopPending()
{
    QivKestoCuePlayConfig* record = g_pool.pendingHead;
    if (record == nullptr)
        return nullptr;
    g_pool.pendingHead = record->next;
    if (g_pool.pendingHead == nullptr)
        g_pool.pendingTail = nullptr;
    --g_pool.pending;
    return record;
}

} // namespace

std::size_t qivKestoCuePlayConfig_CalculateWorkSize(std::int32_t count)
{
    return QIV_CS_WORK_SIZE + 8 +
           static_cast<std::size_t>(count > 0 ? count : 0) * sizeof(QivKestoCuePlayConfig);
}

std::int32_t qivKestoCuePlayConfig_InitializePool(std::int32_t count, void* work, std::size_t size)
{
    if (count < 0 || work == nullptr || size < qivKestoCuePlayConfig_CalculateWorkSize(count))
        return -1;
    QivCs* lock = qivCs_Create(work, QIV_CS_WORK_SIZE + 8);
    if (lock == nullptr)
        return -1;
    auto* after = static_cast<unsigned char*>(work) + QIV_CS_WORK_SIZE + 8;
    const auto address = reinterpret_cast<std::uintptr_t>(after);
    auto* records = reinterpret_cast<QivKestoCuePlayConfig*>((address + 7) & ~std::uintptr_t{7});
    if (reinterpret_cast<unsigned char*>(records + count) > static_cast<unsigned char*>(work) + size) {
        qivCs_Destroy(lock);
        return -1;
    }
    g_pool = Pool{};
    g_pool.lock = lock;
    g_pool.records = records;
    g_pool.count = count;
    return 0;
}

void qivKestoCuePlayConfig_FinalizePool()
{
    if (g_pool.lock != nullptr)
        qivCs_Destroy(g_pool.lock);
    g_pool = Pool{};
}

QivKestoCuePlayConfig* qivKestoCuePlayConfig_Allocate()
{
    if (g_pool.lock == nullptr)
        return nullptr;
    qivCs_Enter(g_pool.lock);
    QivKestoCuePlayConfig* record = g_pool.freeHead;
    if (record != nullptr)
        g_pool.freeHead = record->next;
    else if (g_pool.fresh < g_pool.count)
        record = &g_pool.records[g_pool.fresh++];
    if (record != nullptr)
        std::memset(static_cast<void*>(record), 0, sizeof(*record));
    qivCs_Leave(g_pool.lock);
    if (record == nullptr)
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2018110504:Failed to allocate QivKestoCuePlayConfig. (Increase "
                                           "max_sequences of QivKestoExConfig.)");
    return record;
}

void qivKestoCuePlayConfig_Release(QivKestoCuePlayConfig* record)
{
    if (record == nullptr || g_pool.lock == nullptr)
        return;
    qivCs_Enter(g_pool.lock);
    record->next = nullptr;
    if (g_pool.pendingTail != nullptr)
        g_pool.pendingTail->next = record;
    else
        g_pool.pendingHead = record;
    g_pool.pendingTail = record;
    ++g_pool.pending;
    qivCs_Leave(g_pool.lock);
}

std::int32_t qivKestoCuePlayConfig_GetNumPending()
{
    if (g_pool.lock == nullptr)
        return 0;
    qivCs_Enter(g_pool.lock);
    const std::int32_t pending = g_pool.pending;
    qivCs_Leave(g_pool.lock);
    return pending;
}

void qivKestoCuePlayConfig_Recycle(std::int32_t n)
{
    if (g_pool.lock == nullptr)
        return;
    qivCs_Enter(g_pool.lock);
    for (std::int32_t i = 0; i < n; ++i) {
        QivKestoCuePlayConfig* record = PopPending();
        if (record == nullptr)
            break;
        std::memset(static_cast<void*>(record), 0, sizeof(*record));
        record->next = g_pool.freeHead;
        g_pool.freeHead = record;
    }
    qivCs_Leave(g_pool.lock);
}
