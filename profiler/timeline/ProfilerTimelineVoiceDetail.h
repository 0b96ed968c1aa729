#pragma once
// The strip under the timeline's tracks that plots one selected voice's
// volume over its life, on the tracks' time axis. The volume records are
// read from the log by one joinable worker; a new voice cancels and joins
// the running one first, and so does the destructor.
#include "profiler/core/PlaybackManager.h"
#include "profiler/meters/GraphViewer.h"
#include "profiler/timeline/ProfilerSequencerManager.h"
#include "profiler/timeline/ProfilerSequencerProperties.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QPaintEvent;
class QResizeEvent;
class QShowEvent;

namespace Qivx::Zel2::Profiler {

class ProfilerViewManager;

class ProfilerTimelineVoiceDetail : public SprockQt::GraphViewer, public SequencerHierarchicalParametersBase {
    Q_OBJECT
public:
    enum MessageType { NotSelected = 0, AfterRecording = 1, Loading = 2, Canceled = 3, Graph = 4 };
    Q_ENUM(MessageType)

    static constexpr int kHeight = 120;

    ProfilerTimelineVoiceDetail(ProfilerViewManager* viewManager, std::shared_ptr<ProfilerSequencerManager> manager,
                                std::shared_ptr<ProfilerSequencerProperties> props, QWidget* parent = nullptr);
    ~ProfilerTimelineVoiceDetail() override;

    // Starts loading the volume of a voice; a voice the log's book does not
    // know, or the one loading now, changes nothing.
    void LoadVoice(std::uint64_t voiceId);

    MessageType State() const { return MessageType(state_.load()); }
    bool IsLoading() const { return loading_.load(); }
    const Series& Points() const { return points_; }
    double YMaximum() const { return yMax_; }
    double XMinimum() const { return xMin_; }
    double XMaximum() const { return xMax_; }
    // Joins a running load and hands its result over, for tests.
    void WaitForWorker();

    const Series& GetGraphData(unsigned index) override;

public slots:
    void ShowMessage(Qivx::Zel2::Profiler::ProfilerTimelineVoiceDetail::MessageType type);
    void UpdateView();
    void Clear();
    void resizeTimelineTrackHeaderArea();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Request {
        std::uint64_t generation = 0;
        std::uint64_t voiceId = 0;
        PlaybackInfo voice;
        // The absolute time the axis starts at (all ones: not known).
        std::uint64_t timeBase = 0;
        // Where a voice still playing ends: the log's end on the axis.
        std::uint64_t loggedEnd = 0;
    };
    void Run(const Request& request);
    void Finish(std::uint64_t generation, Series points, bool aboveTwo);
    void StopWorker();
    Q_INVOKABLE void TakeFinished();

    ProfilerViewManager* viewManager_;
    Series points_;
    std::atomic<int> state_{NotSelected};
    std::atomic<bool> loading_{false};
    std::atomic<bool> cancel_{false};
    std::atomic<std::uint64_t> currentVoice_{0};
    // Results of a load that a later one replaced are dropped (GUI thread).
    std::uint64_t generation_ = 0;
    // A load's result, handed from the worker to the GUI thread.
    struct Finished {
        std::uint64_t generation = 0;
        Series points;
        bool aboveTwo = false;
    };
    std::mutex finishedMutex_;
    std::vector<Finished> finished_;
    std::thread worker_;
};

} // namespace Qivx::Zel2::Profiler
