#pragma once
// The timeline pane: the sequencer over its tracks, the voice detail under a
// "Voice Detail" toggle, and the properties viewer beside them.
#include <QWidget>

class QSplitter;
class QToolButton;

namespace Qivx::Zel2::Profiler {

class ProfilerTimelinePropertiesViewer;
class ProfilerTimelineSequencer;
class ProfilerTimelineVoiceDetail;
class ProfilerViewManager;

class ProfilerTimeline : public QWidget {
    Q_OBJECT
public:
    ProfilerTimeline(ProfilerViewManager* viewManager, QWidget* parent = nullptr);

    // Takes the sequencer off the hub's listeners; the window calls it
    // before the pane goes.
    void Unregister();

    ProfilerTimelineSequencer* Sequencer() const { return sequencer_; }
    ProfilerTimelineVoiceDetail* VoiceDetail() const { return voiceDetail_; }
    ProfilerTimelinePropertiesViewer* PropertiesViewer() const { return propertiesViewer_; }
    QToolButton* VoiceDetailToggle() const { return toggle_; }

private:
    ProfilerViewManager* viewManager_;
    ProfilerTimelineSequencer* sequencer_;
    ProfilerTimelinePropertiesViewer* propertiesViewer_;
    ProfilerTimelineVoiceDetail* voiceDetail_;
    QSplitter* splitter_;
    QToolButton* toggle_;
};

} // namespace Qivx::Zel2::Profiler
