#include "runtime/voice/QivKestoSlotInfo.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivMem.h"

#include <cstddef>
#include <cstring>

struct QivKestoSlotInfoPool {
    QivKestoSlotInfo* records = nullptr;
    std::int32_t recordCount = 0;
    QivKestoSlotInfo* freeHead = nullptr;
    QivKestoSlotInfo* freeTail = nullptr;
    std::int32_t freeCount = 0;
    QivCs* lock = nullptr;
    alignas(8) unsigned char lockWork[QIV_CS_WORK_SIZE];
};

namespace {

static_assert(sizeof(QivKestoSlotInfo) == QIV_KESTO_SLOT_INFO_SIZE);

QivKestoSlotInfoPool pool_;

void ResetPayload(QivKestoSlotInfo* record)
{
    std::uint8_t* at = record->payload;
    std::memset(at, 0, 48);
    at += 48;
    const std::int32_t words[] = {-1, 0, 1};
    std::memcpy(at, words, sizeof words);
    at += sizeof words + 4; // the fourth word keeps its value
    const std::int32_t more[] = {0, 1, 0, 24000};
    std::memcpy(at, more, sizeof more);
    at += sizeof more;
    std::memset(at, 0, 24);
    at += 24;
    const std::int32_t last = 65535;
    std::memcpy(at, &last, sizeof last);
}

} // namespace

std::int32_t qivKestoSlotInfo_CalculateWorkSize(std::int32_t count)
{
    const std::int64_t size = std::int64_t{count} * QIV_KESTO_SLOT_INFO_SIZE + 8;
    return count < 0 || size > INT32_MAX ? -1 : static_cast<std::int32_t>(size);
}

std::int32_t qivKestoSlotInfo_Initialize(std::int32_t count, void* work, std::int32_t workSize)
{
    if (count < 0 || workSize < 0)
        return 0;
    auto* records = static_cast<QivKestoSlotInfo*>(
        qivAlign_Pointer(work, static_cast<std::size_t>(workSize), 8,
                         static_cast<std::size_t>(count) * QIV_KESTO_SLOT_INFO_SIZE));
    if (records == nullptr && count > 0)
        return 0;
    pool_ = QivKestoSlotInfoPool{};
    pool_.lock = qivCs_Create(pool_.lockWork, sizeof pool_.lockWork);
    if (count > 0)
        qivMem_Clear(records, static_cast<std::size_t>(count) * QIV_KESTO_SLOT_INFO_SIZE);
    pool_.records = records;
    pool_.recordCount = count;
    for (std::int32_t i = 0; i < count; ++i) {
        QivKestoSlotInfo* record = &records[i];
        record->self = record;
        record->pool = &pool_;
        record->next = i + 1 < count ? &records[i + 1] : nullptr;
    }
    pool_.freeHead = count > 0 ? &records[0] : nullptr;
    pool_.freeTail = count > 0 ? &records[count - 1] : nullptr;
    pool_.freeCount = count;
    return 1;
}

QivKestoSlotInfo* qivKestoSlotInfo_Allocate(QivKestoSlotInfoPool* pool)
{
    if (pool == nullptr)
        pool = &pool_;
    if (pool->lock == nullptr)
        return nullptr;
    qivCs_Enter(pool->lock);
    QivKestoSlotInfo* record = pool->freeHead;
    if (record != nullptr) {
        pool->freeHead = record->next;
        if (pool->freeHead == nullptr)
            pool->freeTail = nullptr;
        --pool->freeCount;
        record->next = nullptr;
    }
    qivCs_Leave(pool->lock);
    if (record == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2009120702:Cannot allocate slot_info. (Increase max_virtual_voices of QivKestoExConfig.)");
        return nullptr;
    }
    ResetPayload(record);
    return record;
}

void qivKestoSlotInfo_Free(QivKestoSlotInfo* record)
{
    if (record == nullptr || record->pool == nullptr || record->pool->lock == nullptr)
        return;
    QivKestoSlotInfoPool* pool = record->pool;
    qivCs_Enter(pool->lock);
    record->next = nullptr;
    if (pool->freeTail != nullptr)
        pool->freeTail->next = record;
    else
        pool->freeHead = record;
    pool->freeTail = record;
    ++pool->freeCount;
    qivCs_Leave(pool->lock);
}

void qivKestoSlotInfo_Finalize()
{
    if (pool_.lock == nullptr)
        return;
    QivCs* lock = pool_.lock;
    if (pool_.freeCount != pool_.recordCount) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010031602:Remove all players before finalizing library.");
        pool_.lock = nullptr;
    } else {
        pool_.freeHead = nullptr;
        pool_.freeTail = nullptr;
        pool_.freeCount = 0;
        pool_.records = nullptr;
        pool_.recordCount = 0;
        pool_.lock = nullptr;
    }
    qivCs_Destroy(lock);
}
