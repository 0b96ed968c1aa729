#include "profiler/timeline/ProfilerSequencerRuler.h"

#include "profiler/timeline/ProfilerSequencerManager.h"
#include "profiler/timeline/ProfilerSequencerProperties.h"

#include <QResizeEvent>

#include <utility>

namespace Qivx::Zel2::Profiler {

ProfilerSequencerRuler::ProfilerSequencerRuler(std::shared_ptr<ProfilerSequencerManager> manager,
                                               std::shared_ptr<ProfilerSequencerProperties> props)
    : SprockQt::RulerView(nullptr), sequencerManager_(std::move(manager)), properties_(std::move(props))
{
}

ProfilerSequencerRuler::~ProfilerSequencerRuler()
{
    properties_.reset();
    sequencerManager_.reset();
}

void ProfilerSequencerRuler::paintEvent(QPaintEvent* event)
{
    const ProfilerTimeClass shown = properties_->GetShowRange();
    SetRangeStart(shown.first);
    SetRangeEnd(shown.second);
    SetScale(properties_->GetUsPerPixel());
    SetCursorValue(sequencerManager_->GetSelectedTime());
    if (layoutDirty_) {
        layoutDirty_ = false;
        UpdateScaleMarks();
        ++layoutCount_;
    }
    SprockQt::RulerView::paintEvent(event);
}

void ProfilerSequencerRuler::resizeEvent(QResizeEvent* event)
{
    SprockQt::RulerView::resizeEvent(event);
    layoutDirty_ = true;
}

} // namespace Qivx::Zel2::Profiler
