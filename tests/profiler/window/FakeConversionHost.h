#pragma once
// A view manager's side of the item converters, with a start time of 1000 µs.
#include "profiler/core/PlaybackManager.h"
#include "profiler/window/ViewItems.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace QivProfilerTest {

class FakeConversionHost : public Qivx::Zel2::Profiler::ItemConversionHost {
public:
    using TimeRange = Qivx::Zel2::Profiler::TimeRange;

    Qivx::Zel2::Profiler::StringPool& GetStringPool() override { return pool; }
    std::uint64_t ToRelativeTime(std::uint64_t time) const override { return time < start ? 0 : time - start; }
    TimeRange ToRelativeRange(TimeRange range) const override
    {
        return {range.first == ~0ULL ? 0 : ToRelativeTime(range.first),
                range.second == ~0ULL ? ~0ULL : ToRelativeTime(range.second)};
    }
    const TimeRange* GetCurrentRange() const override { return &current; }
    std::shared_ptr<Qivx::Zel2::Profiler::PlaybackManager> GetPlaybackManager() const override { return playbacks; }
    std::string GetCategoryName(int id) const override
    {
        const auto found = categories.find(id);
        return found != categories.end() ? found->second : std::string();
    }
    bool IsFilteredOut(int itemKind, const std::string& name) const override
    {
        return filteredOut.contains({itemKind, name});
    }
    bool SetLastStreamingMbps(float mbps) override
    {
        if (mbps - lastMbps <= 1.1920929e-7F && lastMbps - mbps <= 1.1920929e-7F)
            return false;
        lastMbps = mbps;
        return true;
    }

    Qivx::Zel2::Profiler::StringPool pool;
    std::uint64_t start = 1000;
    TimeRange current{0, ~0ULL};
    std::shared_ptr<Qivx::Zel2::Profiler::PlaybackManager> playbacks =
        std::make_shared<Qivx::Zel2::Profiler::PlaybackManager>();
    std::map<int, std::string> categories;
    // The (item kind, name) pairs the item filter leaves out.
    std::set<std::pair<int, std::string>> filteredOut;
    float lastMbps = -1.0F;
};

} // namespace QivProfilerTest
