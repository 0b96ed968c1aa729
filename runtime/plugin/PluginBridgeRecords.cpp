#include "runtime/plugin/PluginBridgeRecords.h"

#include <array>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

constexpr std::int32_t kRecords = 256;

// Records are found without a lock on the rendering thread; an entry's use
// count keeps its record registered while a bridge calls through it.
struct Entry {
    std::atomic<const void*> record{nullptr};
    std::atomic<std::int32_t> users{0};
};

struct Table {
    std::array<Entry, kRecords> entries;
    std::atomic<std::int32_t> highWater{0};
    std::mutex changes;
};

Table& TheTable()
{
    static Table table;
    return table;
}

std::int32_t Find(const Table& t, const void* record)
{
    if (record == nullptr)
        return -1;
    const std::int32_t end = t.highWater.load();
    for (std::int32_t i = 0; i < end; ++i)
        if (t.entries[std::size_t(i)].record.load() == record)
            return i;
    return -1;
}

} // namespace

std::int32_t qivKfxBridge_RegisterRecord(const void* record)
{
    if (record == nullptr)
        return 0;
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.changes);
    if (Find(t, record) >= 0)
        return 1;
    for (std::int32_t i = 0; i < kRecords; ++i) {
        Entry& e = t.entries[std::size_t(i)];
        if (e.record.load() == nullptr && e.users.load() == 0) {
            e.record.store(record);
            if (i >= t.highWater.load())
                t.highWater.store(i + 1);
            return 1;
        }
    }
    return 0;
}

void qivKfxBridge_UnregisterRecord(const void* record)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.changes);
    const std::int32_t i = Find(t, record);
    if (i < 0)
        return;
    Entry& e = t.entries[std::size_t(i)];
    e.record.store(nullptr);
    // A bridge call that took the record before it went ends first.
    while (e.users.load() != 0)
        std::this_thread::yield();
}

bool qivKfxBridge_IsRegisteredRecord(const void* record) { return Find(TheTable(), record) >= 0; }

QivKfxBridgeUse::QivKfxBridgeUse(const void* record)
{
    Table& t = TheTable();
    const std::int32_t i = Find(t, record);
    if (i < 0)
        return;
    Entry& e = t.entries[std::size_t(i)];
    e.users.fetch_add(1);
    // Unregistered meanwhile: no hold.
    if (e.record.load() != record) {
        e.users.fetch_sub(1);
        return;
    }
    slot_ = i;
}

QivKfxBridgeUse::~QivKfxBridgeUse()
{
    if (slot_ >= 0)
        TheTable().entries[std::size_t(slot_)].users.fetch_sub(1);
}
