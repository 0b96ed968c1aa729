#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewManagerImpl.h"
#include "preview/KfPreviewTexts.h"
#include "preview/client/QivKestoPreviewOperations.h"
#include "project/core/KfCoreEventArgs.h"

namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;

namespace {

// The in-process previewer writes the bounce where this process can; its
// folder must exist, or the bounce would silently record nothing.
bool BounceFolderExists(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(path, error).parent_path();
    return !error && std::filesystem::is_directory(folder, error);
}

} // namespace

bool KfPreviewManager::StartBounce(const std::string& path, std::int32_t channels)
{
    // A connection attempt that runs is not doubled.
    if (NeedsConnect() && !IsConnecting())
        EnsureConnected();
    // The request runs again once its connection attempt has ended.
    if (IsAttemptParked())
        return true;
    if (connected.load() && pImpl->useInternalPreviewer == 1 && !BounceFolderExists(path)) {
        SendMessage(4, Args(PreviewText("[Bounce]The bounce file cannot be created: %1"), {path}));
        return false;
    }
    if (qivKestoPreview_StartBounce(&client_, connectionId.load(), path.c_str(), channels) != 1) {
        SendMessage(4, PreviewText("[Bounce]The previewer is not connected. Please "
                                   "playback a cue first before "
                                   "starting a bounce"));
        return false;
    }
    return true;
}

bool KfPreviewManager::StopBounce() { return qivKestoPreview_StopBounce(&client_, connectionId.load()) == 1; }

bool KfPreviewManager::StartProfiling(std::int32_t logMode)
{
    if (profilingActive.load())
        return true;
    if (!connected.load()) {
        KfEventTextRecord record(PreviewText("In-Game preview is required for profiling. Please select "
                                             "to [Preview] > "
                                             "[Start In-Game Preview] to preview in-game before "
                                             "starting profiling."),
                                 "");
        const KfCommonEventArgs event(12, nullptr, record);
        std::lock_guard<std::recursive_mutex> lock(listenersMutex_);
        for (KfPreviewManagerListener* listener : listeners_)
            listener->OnCommonEventArgs(event);
        return false;
    }
    SendMessage(2, "LogMode : " + std::to_string(logMode));
    const bool started = profilerLink.Start(static_cast<std::uint32_t>(logMode));
    if (!started)
        SendMessage(4, PreviewText("Profiling could not be started."));
    profilingActive.exchange(started);
    return started;
}

bool KfPreviewManager::StopProfiling()
{
    if (!profilingActive.load())
        return false;
    SendMessage(0, PreviewText("Stop profiling."));
    profilerLink.Stop();
    profilingActive.exchange(false);
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
