#include "profiler/timeline/ProfilerSequencer.h"

#include "profiler/timeline/ProfilerSequencerRuler.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace Qivx::Zel2::Profiler {

ProfilerSequencerTimelineBase::ProfilerSequencerTimelineBase(std::shared_ptr<ProfilerSequencerManager> manager,
                                                             std::shared_ptr<ProfilerSequencerProperties> props,
                                                             QWidget* parent)
    : QWidget(parent), SequencerHierarchicalParametersBase(std::move(manager), std::move(props))
{
}

void ProfilerSequencerTimelineBase::ChangeMousePosition(QMouseEvent* event)
{
    const auto time = PixelToSelectedTime(event->pos().x(), width(), properties->GetUsPerPixel(),
                                          GetTrackHeaderWidth(), properties->GetShowRange().first);
    if (time)
        emit SetSelectedTime(*time);
}

void ProfilerSequencerTimelineBase::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (GetDrawWidth() > 0) {
        const double scale = double(RangeLength(properties->GetShowRange())) / GetDrawWidth();
        if (scale != 0.0)
            properties->SetUsPerPixel(scale);
    }
}

void ProfilerSequencerTimelineBase::DrawTimeCursors(QPainter& painter,
                                                    const std::shared_ptr<ProfilerSequencerManager>& manager,
                                                    const std::shared_ptr<ProfilerSequencerProperties>& props,
                                                    const QRect& rect)
{
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double u = props->GetUsPerPixel();
    const int h = props->GetTrackHeaderWidth();
    const profiler_time_t start = props->GetShowRange().first;
    if (const auto x = LogEndLineX(manager->GetLogEndTime(), u, h, start, rect.width())) {
        painter.setPen(QPen(Qt::gray));
        painter.drawLine(*x, 0, *x, rect.height());
    }
    if (const auto x = SelectedTimeLineX(manager->GetSelectedTime(), u, h, start, rect.width())) {
        painter.setPen(QPen(QColor::fromHsv(50, 240, 255, 255)));
        painter.drawLine(*x, 0, *x, rect.height());
    }
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

ProfilerSequencerVerticalScrollBar::ProfilerSequencerVerticalScrollBar(QWidget* parent)
    : QWidget(parent), bar_(new QScrollBar(Qt::Vertical, this)), plus_(new QToolButton(this)),
      minus_(new QToolButton(this))
{
    plus_->setText("+");
    minus_->setText("-");
    plus_->setFixedSize(18, 18);
    minus_->setFixedSize(18, 18);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar_, 1);
    layout->addWidget(plus_);
    layout->addWidget(minus_);
    setFixedWidth(18);
}

ProfilerSequencer::ProfilerSequencer(std::shared_ptr<ProfilerSequencerManager> manager,
                                     std::shared_ptr<ProfilerSequencerProperties> props, QWidget* parent)
    : QWidget(parent), SequencerHierarchicalParametersBase(std::move(manager), std::move(props))
{
    if (objectName().isEmpty())
        setObjectName("ProfilerSequencer");
    resize(192, 120);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setMinimumSize(1, 80);

    ruler_ = new ProfilerSequencerRuler(sequencerManager, properties);
    ruler_->SetCursorVisible(false);
    ruler_->setFixedHeight(48);
    area_ = new ProfilerSequencerTimelineBase(sequencerManager, properties, this);

    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName("verticalLayout");
    vertical->setSpacing(0);
    vertical->setContentsMargins(0, 0, 0, 0);
    rulerLayout_ = new QHBoxLayout();
    rulerLayout_->setObjectName("rulerAreaLayout");
    rulerLayout_->setSpacing(0);
    rulerLayout_->addItem(new QSpacerItem(16, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    rulerLayout_->insertWidget(0, ruler_, 1);
    trackLayout_ = new QHBoxLayout();
    trackLayout_->setObjectName("trackAreaLayout");
    trackLayout_->setSpacing(0);
    trackLayout_->insertWidget(0, area_, 1);
    sliderLayout_ = new QHBoxLayout();
    sliderLayout_->setObjectName("HScrollAreaLayout");
    sliderLayout_->setSpacing(0);
    sliderLayout_->addItem(new QSpacerItem(80, 10, QSizePolicy::Fixed, QSizePolicy::Minimum));
    slider_ = new ProfilerTimelineScrollBar(this);
    slider_->setObjectName("HScrollBarTimeUs");
    slider_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    minus_ = new QToolButton(this);
    minus_->setObjectName("HScrollMinus");
    minus_->setText("-");
    plus_ = new QToolButton(this);
    plus_->setObjectName("HScrollPlus");
    plus_->setText("+");
    for (QToolButton* button : {minus_, plus_}) {
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setMaximumSize(16777215, 16);
    }
    sliderLayout_->addWidget(slider_);
    sliderLayout_->addWidget(minus_);
    sliderLayout_->addWidget(plus_);
    sliderLayout_->addItem(new QSpacerItem(16, 16, QSizePolicy::Fixed, QSizePolicy::Minimum));
    vertical->addLayout(rulerLayout_);
    vertical->addLayout(trackLayout_, 1);
    vertical->addLayout(sliderLayout_);

    slider_->SetSingleStep(1);
    slider_->SetBounds(0, kSliderMaximum);
    slider_->setRange(0, kSliderMaximum);
    slider_->SetMinimumSpan(kSliderMinimumSpan);
    slider_->setFixedHeight(18);
    properties->SetNoVerticalScrollBar(true);
    setMouseTracking(true);

    connect(plus_, &QToolButton::clicked, this, [this] { Zoom(0.9, 0.5); });
    connect(minus_, &QToolButton::clicked, this, [this] { Zoom(1.1, 0.5); });
    connect(slider_, &RangeSlider::startEndRangeChange, this, &ProfilerSequencer::OnSliderRangeChange);
    connect(slider_, &RangeSlider::startEndRangeChanged, this, [this] {
        if (area_)
            area_->TrimToLoadedRange();
    });
    connect(slider_, &RangeSlider::rangeMove, this, &ProfilerSequencer::OnSliderRangeMove);
    connect(ruler_, &SprockQt::RulerView::RulerMouseReleased, this, &ProfilerSequencer::OnRulerReleased);
    connect(sequencerManager.get(), &ProfilerSequencerManager::updateShowRange, this,
            &ProfilerSequencer::OnManagerShowRange);
    connect(sequencerManager.get(), &ProfilerSequencerManager::moveShowRange, this,
            &ProfilerSequencer::OnManagerShowRange);
}

void ProfilerSequencer::SetTimelineArea(ProfilerSequencerTimelineBase* area)
{
    if (area_ != nullptr) {
        trackLayout_->removeWidget(area_);
        if (area_->parent() == this && area_ != area)
            area_->deleteLater();
    }
    area_ = area;
    trackLayout_->insertWidget(0, area_, 1);
    connect(area_, &ProfilerSequencerTimelineBase::SetSelectedTime, this, &ProfilerSequencer::OnAreaSelectedTime);
    UpdateUsPerPixel();
    UpdateWidgets();
}

void ProfilerSequencer::SetVerticalScrollBar(ProfilerSequencerVerticalScrollBar* bar)
{
    verticalBar_ = bar;
    if (bar == nullptr) {
        properties->SetNoVerticalScrollBar(true);
        return;
    }
    properties->SetNoVerticalScrollBar(false);
    connect(bar->ScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (area_)
            area_->ScrollVertically(value);
    });
    const auto step = [this](std::int16_t value) {
        properties->SetTrackHeightStep(value);
        if (area_)
            area_->ApplyTrackHeightStep();
    };
    connect(bar->PlusButton(), &QToolButton::clicked, this, [step] { step(2); });
    connect(bar->MinusButton(), &QToolButton::clicked, this, [step] { step(-2); });
    trackLayout_->addWidget(bar);
}

void ProfilerSequencer::SetHeaderWidget(QWidget* widget)
{
    if (header_ != nullptr) {
        rulerLayout_->removeWidget(header_);
        delete header_;
    }
    header_ = widget;
    ApplyHeaderWidth(area_ ? area_->GetTrackHeaderWidth() : properties->GetTrackHeaderWidth());
}

void ProfilerSequencer::ApplyHeaderWidth(int width)
{
    if (auto* spacer = sliderLayout_->itemAt(0)->spacerItem()) {
        spacer->changeSize(width, 18, QSizePolicy::Fixed, QSizePolicy::Minimum);
        sliderLayout_->invalidate();
    }
    if (header_ != nullptr) {
        rulerLayout_->removeWidget(header_);
        header_->setFixedWidth(width);
        rulerLayout_->insertWidget(0, header_, 1);
    }
    if (area_)
        area_->SetTrackHeaderWidth(width);
    update();
}

void ProfilerSequencer::SetProperties(std::shared_ptr<ProfilerSequencerProperties> props)
{
    SequencerHierarchicalParametersBase::SetProperties(std::move(props));
    ruler_->SetProperties(properties);
    ApplyHeaderWidth(area_ ? area_->GetTrackHeaderWidth() : properties->GetTrackHeaderWidth());
    SyncSlider();
}

void ProfilerSequencer::SyncSlider()
{
    const TimeRange log = sequencerManager->GetLogRange();
    if (log.second <= log.first)
        return;
    const bool blocked = slider_->blockSignals(true);
    slider_->SetBounds(log.first, log.second);
    const TimeRange shown = properties->GetShowRange();
    slider_->setRange(shown.first, shown.second);
    slider_->blockSignals(blocked);
}

void ProfilerSequencer::UpdateUsPerPixel()
{
    ruler_->update();
    if (area_ && area_->GetDrawWidth() > 0) {
        properties->SetUsPerPixel(double(RangeLength(properties->GetShowRange())) / area_->GetDrawWidth());
        area_->RefreshView();
    }
    update();
}

void ProfilerSequencer::UpdateWidgets()
{
    SyncSlider();
    ruler_->update();
    if (area_)
        area_->RefreshView();
    update();
}

void ProfilerSequencer::UpdateSliderRange(profiler_time_t min, profiler_time_t max)
{
    if (min == max)
        return;
    properties->SetShowRange({min, max});
    UpdateUsPerPixel();
    update();
}

void ProfilerSequencer::MoveSliderPosition(profiler_time_t min, profiler_time_t max)
{
    if (min == max)
        return;
    properties->SetShowRange({min, max});
    update();
}

void ProfilerSequencer::Zoom(double factor, double anchor)
{
    const auto zoomed = ZoomRange(properties->GetShowRange(), factor, anchor);
    if (!zoomed)
        return;
    properties->SetShowRange(*zoomed);
    if (area_ && area_->GetDrawWidth() > 0)
        properties->SetUsPerPixel(std::max(double(RangeLength(*zoomed)) / area_->GetDrawWidth(), 16.0));
    UpdateWidgets();
}

void ProfilerSequencer::RequestLoad(ProfilerTimeClass range, ProfilerSequencerManager::ScrollDirection direction)
{
    if (!area_)
        return;
    switch (LoadRequestFor(range, {area_->loadedFront, area_->loadedBack}, direction,
                           sequencerManager->IsAutoScroll())) {
    case LoadRequest::Front: emit area_->RequestLoadForFront(); break;
    case LoadRequest::Back: emit area_->RequestLoadForBack(); break;
    case LoadRequest::Expand: emit area_->ExpandShowRange(); break;
    case LoadRequest::Shrink: emit area_->ShrinkShowRange(); break;
    case LoadRequest::Range: emit area_->LoadRange(range); break;
    case LoadRequest::None: break;
    }
}

void ProfilerSequencer::OnSliderRangeChange(quint64 start, quint64 end, RangeSlider::Direction direction)
{
    if (start != end) {
        properties->SetShowRange({start, end});
        UpdateUsPerPixel();
        update();
    }
    if (area_) {
        RequestLoad(properties->GetShowRange(), static_cast<ProfilerSequencerManager::ScrollDirection>(int(direction)));
        area_->RefreshView();
    }
}

void ProfilerSequencer::OnSliderRangeMove(quint64 start, quint64 end, RangeSlider::Direction direction)
{
    if (start != end) {
        properties->SetShowRange({start, end});
        update();
    }
    ruler_->update();
    sequencerManager->SetAutoScroll(false);
    if (area_) {
        RequestLoad(properties->GetShowRange(), static_cast<ProfilerSequencerManager::ScrollDirection>(int(direction)));
        area_->RefreshView();
    }
}

void ProfilerSequencer::OnManagerShowRange(ProfilerSequencerManager::ScrollDirection direction)
{
    properties->SetShowRange(sequencerManager->GetShowRange());
    if (area_ && area_->GetDrawWidth() > 0) {
        properties->SetUsPerPixel(double(RangeLength(properties->GetShowRange())) / area_->GetDrawWidth());
        RequestLoad(properties->GetShowRange(), direction);
    }
    UpdateWidgets();
}

void ProfilerSequencer::OnAreaSelectedTime(double timeUs)
{
    sequencerManager->SetSelectedTime(ToProfilerTime(timeUs));
    emit sequencerManager->updateSelectTime();
    emit SelectedTime(timeUs);
}

void ProfilerSequencer::OnRulerReleased(double timeUs)
{
    sequencerManager->SetSelectedTime(ToProfilerTime(timeUs));
    emit sequencerManager->updateSelectTime();
    if (area_)
        area_->RefreshView();
}

void ProfilerSequencer::SyncWithManager()
{
    if (sequencerManager->IsAutoScroll())
        properties->SetShowRange(sequencerManager->GetShowRange());
    SyncSlider();
    const std::uint64_t length = RangeLength(properties->GetShowRange());
    if (length != lastShownLength_) {
        UpdateUsPerPixel();
        lastShownLength_ = length;
    }
    if (area_)
        area_->RefreshView();
    ruler_->update();
    update();
}

void ProfilerSequencer::wheelEvent(QWheelEvent* event)
{
    const TimeRange log = sequencerManager->GetLogRange();
    if (log.second <= log.first || event->angleDelta().isNull()) {
        event->ignore();
        return;
    }
    bool zoom = false;
    if (event->source() == Qt::MouseEventNotSynthesized) {
        if (event->angleDelta().x() + event->angleDelta().y() == 0) {
            event->ignore();
            return;
        }
        zoom = (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
    }
    const int dx = std::clamp(event->angleDelta().x(), -1080, 1080);
    if (dx != 0 || zoom) {
        if (area_ && area_->GetDrawWidth() > 0) {
            const double anchor =
                std::clamp(double(event->position().x() - area_->GetTrackHeaderWidth()) / area_->GetDrawWidth(), 0.0, 1.0);
            const int delta = dx != 0 ? dx : event->angleDelta().y();
            if (zoom)
                Zoom(delta < 0 ? 1.1 : 0.9, anchor);
            else
                QCoreApplication::sendEvent(slider_, event);
        }
        return;
    }
    if (verticalBar_ != nullptr && verticalBar_->isVisible()) {
        const int dy = std::clamp(event->angleDelta().y(), -1080, 1080);
        if (dy != 0)
            verticalBar_->ScrollBar()->setValue(int(verticalBar_->ScrollBar()->value() - dy / 12.0));
    }
}

void ProfilerSequencer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (area_)
        area_->setFixedSize(event->size().width() - properties->GetVerticalScrollBarWidth(),
                            std::max(0, event->size().height() - ruler_->height() - slider_->height()));
    const QRect now = geometry();
    if (now.width() == lastGeometry_.width())
        return;
    // The range stays and the scale follows the width: the overview's box
    // marks the shared range, which a pane must not leave by growing.
    UpdateUsPerPixel();
    lastGeometry_ = now;
}

} // namespace Qivx::Zel2::Profiler
