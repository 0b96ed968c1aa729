#pragma once

#include "runtime/plugin/PluginPreviewRecords.h"

#include <cstdint>

// The registry of the records (runtime/plugin/PluginPreviewRecords.h)
// through which the tool's plug-in host hands live plug-ins to the
// runtime's bridge effects ("QIVTONE/VST2_4BridgeForPreviewer" and
// "QIVTONE/VST3BridgeForPreviewer"). The host builds one per live
// instance, registers it here, and has the runtime put it in place of the
// bridge's own handle in a bus slot (`qivKestoExKsrRack_SetDspObjectByName`,
// which refuses a record nobody registered). It unregisters the record
// before the plug-in goes; unregistering waits for a bridge call on it to
// end, and from then on the bridge leaves the record alone.

using QivKfxVst2BridgeRecord = Qivx::PluginPreview::PluginPreviewRecordVst2;
using QivKfxVst3BridgeRecord = Qivx::PluginPreview::PluginPreviewRecordVst3;

// 1 when registered (or already registered), 0 when the table is full.
std::int32_t qivKfxBridge_RegisterRecord(const void* record);
void qivKfxBridge_UnregisterRecord(const void* record);
bool qivKfxBridge_IsRegisteredRecord(const void* record);

// A bridge's hold on a record for one call: while it is held, the record
// cannot be unregistered.
class QivKfxBridgeUse {
public:
    explicit QivKfxBridgeUse(const void* record);
    ~QivKfxBridgeUse();
    QivKfxBridgeUse(const QivKfxBridgeUse&) = delete;
    QivKfxBridgeUse& operator=(const QivKfxBridgeUse&) = delete;
    bool Live() const { return slot_ >= 0; }

private:
    std::int32_t slot_ = -1;
};
