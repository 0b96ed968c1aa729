#include "preview/KfPreviewCallbacks.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "preview/KfPreviewManager.h"
#include "preview/client/QivKestoPreviewOperations.h"

namespace Qivx::Zel2::QivKestoForge::KfPreview {

namespace {

std::atomic<KfPreviewManager*> gManager{nullptr};

// A peer may send messages without end: the queue keeps this many between
// two polls and counts the rest.
constexpr std::size_t kMaxQueuedTexts = 256;

std::recursive_mutex gCallbackMutex;
std::vector<std::string> gErrorTexts;
std::size_t gDroppedErrorTexts = 0;
std::recursive_mutex gSequenceMutex;
std::vector<std::string> gSequenceTexts;
std::recursive_mutex gSnapshotMutex;
std::vector<KfPreviewSnapshotReport> gSnapshots;

struct InstrumentEntry {
    std::uint16_t pluginIndex = 0;
    void* record = nullptr;
};
std::mutex gInstrumentMutex;
std::vector<InstrumentEntry> gInstruments;
// Written before the callbacks are installed.
KfPreviewInstrumentContext gInstrumentContext;

std::string Copy(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// Control characters of a peer's text would reach the console as they are.
std::string Printable(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F)
            out.push_back(c);
    }
    const std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

template <class T>
std::vector<T> TakeOver(std::recursive_mutex& mutex, std::vector<T>& queue)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    std::vector<T> taken;
    taken.swap(queue);
    return taken;
}

} // namespace

void RegisterPreviewManager(KfPreviewManager* manager) { gManager.store(manager); }

KfPreviewManager* GetRegisteredPreviewManager() { return gManager.load(); }

void OnTargetErrorText(std::uint32_t, const char* text) { QueueTargetErrorText(Copy(text)); }

void QueueTargetErrorText(std::string text)
{
    std::string clean = Printable(text);
    std::lock_guard<std::recursive_mutex> lock(gCallbackMutex);
    if (gErrorTexts.size() >= kMaxQueuedTexts) {
        ++gDroppedErrorTexts;
        return;
    }
    gErrorTexts.push_back(std::move(clean));
}

std::size_t TakeDroppedTargetErrorCount()
{
    std::lock_guard<std::recursive_mutex> lock(gCallbackMutex);
    const std::size_t dropped = gDroppedErrorTexts;
    gDroppedErrorTexts = 0;
    return dropped;
}

void OnTargetSequenceCallback(std::uint32_t, std::int64_t position, std::int32_t callbackId, const char* tag)
{
    std::string text = "position: " + std::to_string(static_cast<std::uint64_t>(position)) +
                       "ms id: " + std::to_string(static_cast<std::uint32_t>(callbackId)) + " tag: " + Printable(Copy(tag));
    std::lock_guard<std::recursive_mutex> lock(gSequenceMutex);
    if (gSequenceTexts.size() < kMaxQueuedTexts)
        gSequenceTexts.push_back(std::move(text));
}

void OnTargetMixerSnapshotApplied(std::uint32_t, const char* dspSettingName, const char* snapshotName,
                                  std::int32_t value)
{
    KfPreviewSnapshotReport report{Copy(dspSettingName), Copy(snapshotName), value};
    std::lock_guard<std::recursive_mutex> lock(gSnapshotMutex);
    if (gSnapshots.size() < kMaxQueuedTexts)
        gSnapshots.push_back(std::move(report));
}

void OnInstrumentInstanceRequest(void* connectionIdAddress, std::int32_t kind, const void* description, std::uint64_t,
                                 std::uint64_t, void* player)
{
    const KfPreviewInstrumentContext& context = gInstrumentContext;
    if (context.client == nullptr || kind != 0 || description == nullptr)
        return;
    // The id current at the time of the request.
    const std::int32_t id =
        connectionIdAddress != nullptr ? static_cast<std::atomic<std::int32_t>*>(connectionIdAddress)->load() : 0;
    std::uint16_t pluginIndex = 0;
    std::memcpy(&pluginIndex, description, sizeof pluginIndex);
    void* record = nullptr;
    {
        std::lock_guard<std::mutex> lock(gInstrumentMutex);
        std::int32_t layout = 0;
        // The record is an address of this program: only the runtime linked
        // into it may be given one (the layout is known only there).
        if (qivKestoPreview_GetRackChannelLayout(context.client, id, 0, &layout) != 1) {
            if (KfPreviewManager* manager = gManager.load())
                manager->SendMessage(2, "DEBUG#The instrument instance of plug-in " + std::to_string(pluginIndex) +
                                    " is not sent: its address is valid only in this program.");
            return;
        }
        if (context.makeRecord)
            record = context.makeRecord(pluginIndex, layout);
        if (record != nullptr)
            gInstruments.push_back({pluginIndex, record});
    }
    if (record != nullptr)
        qivKestoPreview_AttachInstrumentInstance(context.client, id, player, record);
}

std::int32_t OnProfilerRecord(std::uint32_t connectionId, const std::uint8_t* record)
{
    KfPreviewManager* manager = gManager.load();
    if (manager == nullptr || !manager->recordHandler)
        return 0;
    manager->recordHandler(static_cast<std::int32_t>(connectionId), record);
    return 1;
}

void ReleaseInstrumentInstance(std::uint32_t, std::uint16_t pluginIndex)
{
    std::lock_guard<std::mutex> lock(gInstrumentMutex);
    for (auto at = gInstruments.begin(); at != gInstruments.end(); ++at) {
        if (at->pluginIndex == pluginIndex) {
            gInstruments.erase(at);
            return;
        }
    }
}

std::vector<std::string> TakeTargetErrorTexts() { return TakeOver(gCallbackMutex, gErrorTexts); }
std::vector<std::string> TakeSequenceCallbackTexts() { return TakeOver(gSequenceMutex, gSequenceTexts); }
std::vector<KfPreviewSnapshotReport> TakeSnapshotReports() { return TakeOver(gSnapshotMutex, gSnapshots); }

void SetInstrumentContext(KfPreviewInstrumentContext context) { gInstrumentContext = std::move(context); }

std::vector<std::uint16_t> GetInstrumentInstanceIndexes()
{
    std::lock_guard<std::mutex> lock(gInstrumentMutex);
    std::vector<std::uint16_t> indexes;
    for (const InstrumentEntry& entry : gInstruments)
        indexes.push_back(entry.pluginIndex);
    return indexes;
}

void KfPreviewProfilerLink::Attach(KfPreviewManager* manager)
{
    manager_ = manager;
    RegisterPreviewManager(manager);
}

void KfPreviewProfilerLink::Detach() { RegisterPreviewManager(nullptr); }

bool KfPreviewProfilerLink::Start(std::uint32_t logMode)
{
    return manager_ != nullptr &&
           qivKestoPreview_StartProfiling(manager_->GetClient(), manager_->GetConnectionId(), logMode) == 1;
}

std::int32_t KfPreviewProfilerLink::Stop()
{
    return manager_ != nullptr ? qivKestoPreview_StopProfiling(manager_->GetClient(), manager_->GetConnectionId()) : -1;
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
