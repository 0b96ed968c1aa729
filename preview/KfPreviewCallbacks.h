#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct QivKestoPreviewInterface;

namespace Qivx::Zel2::QivKestoForge::KfCore {
class EffectPluginManager;
}

// What a standing preview connection reports back, on the client's or the
// runtime's threads. Each report is copied into a process-wide queue under
// the queue's own mutex and taken over by the manager's periodic update on
// the main thread; nothing of the project changes on a reporting thread.
namespace Qivx::Zel2::QivKestoForge::KfPreview {

class KfPreviewManager;

struct KfPreviewSnapshotReport {
    std::string dspSettingName;
    std::string snapshotName;
    std::int32_t value = 0;
};

// The registered manager: set by its construction, cleared by its
// destruction.
void RegisterPreviewManager(KfPreviewManager* manager);
KfPreviewManager* GetRegisteredPreviewManager();

// The callbacks the connection installs (each copies what it is given).
void OnTargetErrorText(std::uint32_t connectionId, const char* text);
// Queues "position: <position>ms id: <id> tag: <tag>".
void OnTargetSequenceCallback(std::uint32_t connectionId, std::int64_t position, std::int32_t callbackId,
                              const char* tag);
void OnTargetMixerSnapshotApplied(std::uint32_t connectionId, const char* dspSettingName, const char* snapshotName,
                                  std::int32_t value);
// The runtime asks for an instrument plug-in instance for a player and
// waits for it: answered at once. Kind 0 is a request; the description
// starts with the plug-in's 16-bit index.
void OnInstrumentInstanceRequest(void* connectionIdAddress, std::int32_t kind, const void* description, std::uint64_t,
                                 std::uint64_t, void* player);
// 1 when the registered manager's record handler took the record, else 0.
std::int32_t OnProfilerRecord(std::uint32_t connectionId, const std::uint8_t* record);
void ReleaseInstrumentInstance(std::uint32_t connectionId, std::uint16_t pluginIndex);

// Appends a text as a target report would, for the manager's own checks;
// white space around it and control characters go, and a full queue drops
// it and counts it.
void QueueTargetErrorText(std::string text);
std::size_t TakeDroppedTargetErrorCount();
// The queues taken over whole.
std::vector<std::string> TakeTargetErrorTexts();
std::vector<std::string> TakeSequenceCallbackTexts();
std::vector<KfPreviewSnapshotReport> TakeSnapshotReports();

// Where instrument requests find the effect plug-in manager and the client.
// `makeRecord` makes the effect plug-in manager's preview record for a
// plug-in index and a channel layout (null when none can be made).
struct KfPreviewInstrumentContext {
    KfCore::EffectPluginManager* plugins = nullptr;
    QivKestoPreviewInterface* client = nullptr;
    std::function<void*(std::uint16_t pluginIndex, std::int32_t layout)> makeRecord;
};
void SetInstrumentContext(KfPreviewInstrumentContext context);
// The plug-in indexes of the instances made, in order.
std::vector<std::uint16_t> GetInstrumentInstanceIndexes();

// Starts and stops profiling on the manager's connection and makes the
// manager the receiver of profiler records.
class KfPreviewProfilerLink {
public:
    void Attach(KfPreviewManager* manager);
    void Detach();
    bool Start(std::uint32_t logMode);
    std::int32_t Stop();

private:
    KfPreviewManager* manager_ = nullptr;
};

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
