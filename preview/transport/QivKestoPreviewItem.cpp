#include "preview/transport/QivKestoPreviewItem.h"

#include <atomic>
#include <new>

namespace {

// One counter per kind, shared by every connector of the process.
std::atomic<std::uint32_t> gCounters[3] = {0, 0, 0};

std::atomic<std::uint32_t>& CounterOf(QivKestoPreviewItemKind kind)
{
    return gCounters[static_cast<int>(kind) - 1];
}

// Counter + 1, where 0 (after 0xFFFFFFFF) gives 1: no item is ever 0.
std::uint32_t NextId(QivKestoPreviewItemKind kind)
{
    std::atomic<std::uint32_t>& counter = CounterOf(kind);
    std::uint32_t current = counter.load();
    std::uint32_t next;
    do {
        next = current + 1 == 0 ? 1 : current + 1;
    } while (!counter.compare_exchange_weak(current, next));
    return next;
}

} // namespace

QivKestoPreviewItem* QivKestoPreviewItem::Create(QivKestoPreviewItemKind kind)
{
    if (kind != QivKestoPreviewItemKind::VoicePool && kind != QivKestoPreviewItemKind::Player &&
        kind != QivKestoPreviewItemKind::Data)
        return nullptr;
    auto* item = new (std::nothrow) QivKestoPreviewItem;
    if (item == nullptr)
        return nullptr;
    if (!item->Initialize()) {
        item->Release();
        return nullptr;
    }
    item->kind = kind;
    item->id = NextId(kind);
    switch (kind) {
    case QivKestoPreviewItemKind::VoicePool: item->poolId = item->id; break;
    case QivKestoPreviewItemKind::Player: item->playerId = item->id; break;
    case QivKestoPreviewItemKind::Data: item->dataId = item->id; break;
    }
    return item;
}

void QivKestoPreviewItem::SetCounterForTest(QivKestoPreviewItemKind kind, std::uint32_t value)
{
    CounterOf(kind).store(value);
}

QivKestoExMonitor_AutoModulationControl* QivKestoExMonitor_AutoModulationControl::Create()
{
    auto* entry = new (std::nothrow) QivKestoExMonitor_AutoModulationControl;
    if (entry == nullptr)
        return nullptr;
    if (!entry->Initialize()) {
        delete entry;
        return nullptr;
    }
    return entry;
}

void QivKestoExMonitor_AutoModulationControl::Release()
{
    Finalize();
    delete this;
}

void QivKestoExMonitor_AutoModulationControl::Unlock()
{
    if (lock_ != nullptr)
        qivCs_Leave(lock_);
}

bool QivKestoExMonitor_AutoModulationControl::Initialize()
{
    lock_ = qivCs_Create(lockArea_, sizeof lockArea_);
    if (lock_ == nullptr) {
        Finalize();
        return false;
    }
    return true;
}

void QivKestoExMonitor_AutoModulationControl::Finalize()
{
    if (lock_ != nullptr)
        qivCs_Destroy(lock_);
    lock_ = nullptr;
}
