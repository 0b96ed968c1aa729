#pragma once
// The timeline pane: the sequencer over its tracks, a "Voice Detail" toggle
// and the places of the voice detail and the properties viewer.
#include <QWidget>

class QSplitter;
class QToolButton;

namespace Qivx::Zel2::Profiler {

class ProfilerTimelineSequencer;
class ProfilerViewManager;

class ProfilerTimeline : public QWidget {
    Q_OBJECT
public:
    ProfilerTimeline(ProfilerViewManager* viewManager, QWidget* parent = nullptr);

    // Takes the sequencer off the hub's listeners; the window calls it
    // before the pane goes.
    void Unregister();

    ProfilerTimelineSequencer* Sequencer() const { return sequencer_; }
    QWidget* VoiceDetail() const { return voiceDetail_; }
    QWidget* PropertiesViewer() const { return propertiesViewer_; }
    QToolButton* VoiceDetailToggle() const { return toggle_; }

private:
    ProfilerViewManager* viewManager_;
    ProfilerTimelineSequencer* sequencer_;
    // Filled by the detail views when they come.
    QWidget* propertiesViewer_;
    QWidget* voiceDetail_;
    QSplitter* splitter_;
    QToolButton* toggle_;
};

} // namespace Qivx::Zel2::Profiler
