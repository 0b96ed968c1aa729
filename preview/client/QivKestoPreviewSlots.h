#pragma once

#include "preview/client/QivKestoPreviewInterface.h"
#include "runtime/base/QivCs.h"

#include <cstdint>

// What the client's source files share about its slots; not for callers of
// the client.
namespace QivKestoPreviewDetail {

bool Initialized(QivKestoPreviewInterface* iface);
std::uint32_t ConnectionIdOf(const QivKestoPreviewSlot* slot);
// The slot whose connector carries the id; null when the interface is not
// initialised or no slot carries it.
QivKestoPreviewSlot* FindSlot(QivKestoPreviewInterface* iface, std::int32_t id);

struct SlotGuard {
    explicit SlotGuard(QivKestoPreviewSlot* slot) : lock(slot->lock) { qivCs_Enter(lock); }
    ~SlotGuard() { qivCs_Leave(lock); }
    SlotGuard(const SlotGuard&) = delete;
    SlotGuard& operator=(const SlotGuard&) = delete;
    QivCs* lock;
};

// Runs f on the connection's slot and connector under the slot lock, so a
// receive pass cannot drop the connector meanwhile; the result of f, or
// `none` when no slot carries the id.
template <typename R, typename F>
R WithConnector(QivKestoPreviewInterface* iface, std::int32_t id, F&& f, R none)
{
    QivKestoPreviewSlot* slot = FindSlot(iface, id);
    if (slot == nullptr)
        return none;
    SlotGuard guard(slot);
    if (slot->connector == nullptr)
        return none;
    return f(slot, slot->connector);
}

// Runs f(slot configuration, connector) for the connection; `none` when no
// slot carries the id. On the thread of the connection's own request job
// the connector is reached without the slot lock: a closing connection
// holds that lock while it waits for the job, and the connector outlives
// the job.
template <typename R, typename F>
R WithTarget(QivKestoPreviewInterface* iface, std::int32_t id, F&& f, R none)
{
    if (!Initialized(iface) || id <= 0)
        return none;
    HostConnector* current = HostConnector::GetCurrentRequestConnector();
    if (current != nullptr && current->GetConnectionId() == static_cast<std::uint32_t>(id))
        return f(current->GetConfig(), current);
    return WithConnector(
        iface, id, [&](QivKestoPreviewSlot* slot, HostConnector* c) { return f(slot->config, c); }, none);
}

} // namespace QivKestoPreviewDetail
