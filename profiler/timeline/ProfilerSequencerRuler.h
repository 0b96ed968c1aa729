#pragma once
// The time ruler above a sequencer frame's tracks. It pulls the shown range,
// the zoom and the selected time from the pane's shared objects at every
// paint, so it always matches the tracks below it.
#include "profiler/meters/RulerView.h"

#include <memory>

class QPaintEvent;
class QResizeEvent;

namespace Qivx::Zel2::Profiler {

class ProfilerSequencerManager;
class ProfilerSequencerProperties;

class ProfilerSequencerRuler : public SprockQt::RulerView {
public:
    ProfilerSequencerRuler(std::shared_ptr<ProfilerSequencerManager> manager,
                           std::shared_ptr<ProfilerSequencerProperties> props);
    ~ProfilerSequencerRuler() override;

    void SetProperties(std::shared_ptr<ProfilerSequencerProperties> props) { properties_ = std::move(props); }
    // How often the ticks and labels were laid out.
    int LayoutCount() const { return layoutCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<ProfilerSequencerManager> sequencerManager_;
    std::shared_ptr<ProfilerSequencerProperties> properties_;
    int layoutCount_ = 0;
};

} // namespace Qivx::Zel2::Profiler
