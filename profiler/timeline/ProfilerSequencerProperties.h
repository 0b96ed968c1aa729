#pragma once
// The view state a sequencer frame, its timeline area and its tracks share:
// the pane's own properties record and the window's sequencer manager.
#include "profiler/timeline/ProfilerSequencerManager.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace Qivx::Zel2::Profiler {

class ProfilerSequencerProperties {
public:
    static constexpr double kDefaultUsPerPixel = 1600.0;
    static constexpr double kMinimumUsPerPixel = 16.0;
    static constexpr int kVerticalScrollBarWidth = 18;

    std::int16_t GetTrackHeaderWidth() const { return trackHeaderWidth_; }
    void SetTrackHeaderWidth(std::int16_t width) { trackHeaderWidth_ = width; }
    std::int16_t GetTrackHeightStep() const { return trackHeightStep_; }
    void SetTrackHeightStep(std::int16_t step) { trackHeightStep_ = step; }
    bool HasNoVerticalScrollBar() const { return noVerticalScrollBar_; }
    void SetNoVerticalScrollBar(bool none) { noVerticalScrollBar_ = none; }
    int GetVerticalScrollBarWidth() const { return noVerticalScrollBar_ ? 0 : kVerticalScrollBarWidth; }
    double GetUsPerPixel() const { return usPerPixel_; }
    // A scale of (practically) zero would make every time map to one pixel.
    void SetUsPerPixel(double usPerPixel)
    {
        if (!(usPerPixel > 2.220446049250313e-16))
            usPerPixel = kDefaultUsPerPixel;
        usPerPixel_ = usPerPixel < kMinimumUsPerPixel ? kMinimumUsPerPixel : usPerPixel;
    }
    ProfilerTimeClass GetShowRange() const { return showRange_; }
    void SetShowRange(ProfilerTimeClass range) { showRange_ = range; }
    void ResetView()
    {
        usPerPixel_ = kDefaultUsPerPixel;
        showRange_ = {0, ProfilerSequencerManager::kDefaultShowEnd};
    }

private:
    std::int16_t trackHeaderWidth_ = 180;
    std::int16_t trackHeightStep_ = 1;
    bool noVerticalScrollBar_ = false;
    double usPerPixel_ = kDefaultUsPerPixel;
    ProfilerTimeClass showRange_{0, ProfilerSequencerManager::kDefaultShowEnd};
};

class SequencerGlobalParametersBase {
public:
    explicit SequencerGlobalParametersBase(std::shared_ptr<ProfilerSequencerManager> manager)
        : sequencerManager(std::move(manager))
    {
    }
    virtual ~SequencerGlobalParametersBase() = default;

    std::shared_ptr<ProfilerSequencerManager> sequencerManager;
};

class SequencerHierarchicalParametersBase : public SequencerGlobalParametersBase {
public:
    SequencerHierarchicalParametersBase(std::shared_ptr<ProfilerSequencerManager> manager,
                                        std::shared_ptr<ProfilerSequencerProperties> props)
        : SequencerGlobalParametersBase(std::move(manager)), properties(std::move(props))
    {
    }
    ~SequencerHierarchicalParametersBase() override { properties.reset(); }

    virtual void SetProperties(std::shared_ptr<ProfilerSequencerProperties> props) { properties = std::move(props); }

    std::shared_ptr<ProfilerSequencerProperties> properties;
};

class SequencerHierarchicalParametersDeliver {
public:
    virtual ~SequencerHierarchicalParametersDeliver() = default;
    virtual void DeliverProperties(std::shared_ptr<ProfilerSequencerProperties> props) = 0;
};

} // namespace Qivx::Zel2::Profiler
