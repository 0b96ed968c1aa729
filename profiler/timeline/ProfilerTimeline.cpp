#include "profiler/timeline/ProfilerTimeline.h"

#include "profiler/timeline/ProfilerTimelinePropertiesViewer.h"
#include "profiler/timeline/ProfilerTimelineSequencer.h"
#include "profiler/timeline/ProfilerTimelineVoiceDetail.h"
#include "profiler/window/ProfilerViewManager.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace Qivx::Zel2::Profiler {

ProfilerTimeline::ProfilerTimeline(ProfilerViewManager* viewManager, QWidget* parent)
    : QWidget(parent), viewManager_(viewManager), sequencer_(new ProfilerTimelineSequencer(viewManager, this)),
      propertiesViewer_(new ProfilerTimelinePropertiesViewer(viewManager, &sequencer_->Pool(), this)), splitter_(new QSplitter(Qt::Horizontal, this))
{
    setObjectName("ProfilerTimeline");
    viewManager_->AddListener(sequencer_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(splitter_);

    auto* column = new QWidget(this);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(sequencer_);
    toggle_ = new QToolButton(this);
    toggle_->setText(tr("Voice Detail"));
    toggle_->setArrowType(Qt::RightArrow);
    toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    toggle_->setFixedHeight(int(QFontMetricsF(toggle_->font()).height() * 1.2));
    toggle_->setStyleSheet(QString("background-color: %1;").arg(palette().color(QPalette::Button).name()));
    columnLayout->addWidget(toggle_);
    voiceDetail_ = new ProfilerTimelineVoiceDetail(viewManager, viewManager->GetSequencerManager(),
                                                   sequencer_->properties, this);
    voiceDetail_->hide();
    columnLayout->addWidget(voiceDetail_);
    splitter_->addWidget(column);
    splitter_->addWidget(propertiesViewer_);
    splitter_->setStretchFactor(0, 4);
    propertiesViewer_->hide();
    setMinimumSize(80, 1);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

    connect(toggle_, &QToolButton::clicked, this, [this] {
        voiceDetail_->setVisible(voiceDetail_->isHidden());
        toggle_->setArrowType(voiceDetail_->isHidden() ? Qt::RightArrow : Qt::DownArrow);
    });
    connect(sequencer_, &ProfilerTimelineSequencer::SwitchPropertiesView, this,
            [this] { propertiesViewer_->setVisible(propertiesViewer_->isHidden()); });
    connect(sequencer_, &ProfilerTimelineSequencer::SendDataOnSelectedTime, propertiesViewer_,
            &ProfilerTimelinePropertiesViewer::SetData);
    connect(sequencer_, &ProfilerTimelineSequencer::OnVoiceDataSelected, voiceDetail_,
            [this](const TimelineLogItem& item) { voiceDetail_->LoadVoice(item.voiceId); });
    connect(sequencer_, &ProfilerTimelineSequencer::RequestUpdateVoiceDetailView, voiceDetail_,
            &ProfilerTimelineVoiceDetail::UpdateView);
    connect(sequencer_, &ProfilerTimelineSequencer::ClearVoiceDetail, voiceDetail_, &ProfilerTimelineVoiceDetail::Clear);
    connect(sequencer_, &ProfilerTimelineSequencer::ChangeVoiceDetailMessage_Profiling, voiceDetail_,
            [this] { voiceDetail_->ShowMessage(ProfilerTimelineVoiceDetail::AfterRecording); });
    connect(sequencer_, &ProfilerTimelineSequencer::ChangeVoiceDetailMessage_Disable, voiceDetail_,
            [this] { voiceDetail_->ShowMessage(ProfilerTimelineVoiceDetail::NotSelected); });
    connect(viewManager->GetSequencerManager().get(), &ProfilerSequencerManager::updateValue, voiceDetail_,
            &ProfilerTimelineVoiceDetail::UpdateView);
}

void ProfilerTimeline::Unregister() { viewManager_->RemoveListener(sequencer_); }

} // namespace Qivx::Zel2::Profiler
