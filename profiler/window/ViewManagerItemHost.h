#pragma once
// The item converters' view of a view manager, for the panes whose loader
// threads convert records: the hub's time base, filter and playbacks, the
// window's string pool, and a streaming-rate memory that loader threads may
// share.
#include "profiler/window/ProfilerViewManager.h"
#include "profiler/window/ViewItems.h"

#include <atomic>

namespace Qivx::Zel2::Profiler {

class ViewManagerItemHost : public ItemConversionHost {
public:
    ViewManagerItemHost(ProfilerViewManager& viewManager, StringPool& pool) : viewManager_(viewManager), pool_(pool) {}

    StringPool& GetStringPool() override { return pool_; }
    std::uint64_t ToRelativeTime(std::uint64_t time) const override { return viewManager_.ToRelativeTime(time); }
    TimeRange ToRelativeRange(TimeRange range) const override { return viewManager_.ToRelativeRange(range); }
    const TimeRange* GetCurrentRange() const override { return viewManager_.GetCurrentRange(); }
    std::shared_ptr<PlaybackManager> GetPlaybackManager() const override { return viewManager_.GetPlaybackManager(); }
    std::string GetCategoryName(int id) const override { return viewManager_.GetCategoryName(id); }
    bool IsFilteredOut(int itemKind, const std::string& name) const override
    {
        return viewManager_.IsFilteredOut(itemKind, name);
    }
    bool SetLastStreamingMbps(float mbps) override
    {
        float last = lastMbps_.load();
        do {
            if (mbps - last <= 1.1920929e-7F && last - mbps <= 1.1920929e-7F)
                return false;
        } while (!lastMbps_.compare_exchange_weak(last, mbps));
        return true;
    }
    void ResetStreamingMbps() { lastMbps_.store(-1.0F); }

    ProfilerViewManager& ViewManager() { return viewManager_; }

private:
    ProfilerViewManager& viewManager_;
    StringPool& pool_;
    std::atomic<float> lastMbps_{-1.0F};
};

} // namespace Qivx::Zel2::Profiler
