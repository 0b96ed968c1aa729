// The timeline pane over a ten-minute session of the game program's kind,
// written by the runtime's own record writer: 40 players, a cue started
// every 100 ms on one of them (each with one to three voices, playing 0.5 to
// 4 s), and a performance sample and a loudness sample every frame. The
// windowed profiler opens the session offscreen; the pane shows the whole
// session zoomed out, then a 10 s window, and each is painted into an image
// of the pane's size. Each paint time is printed as a multiple of a floor
// measured in the same run: the same image filled with the pane's background
// and its track rows and headers, no items. The time to decode the session's
// records is printed beside them, and the 16.7 ms of a frame at 60 Hz as the
// aim. It exits with 2 when the whole session's paint takes more than 20
// times its floor.
//
//   timeline_bench [minutes] [runs]     (10 and 20 by default)
#include "bench/BenchResult.h"
#include "bench/profiler/panes/PaneBench.h"
#include "bench/WorkingFolders.h"
#include "profiler/objects/CommandFactory.h"
#include "profiler/timeline/ProfilerSequencerManager.h"
#include "profiler/timeline/ProfilerTimeline.h"
#include "profiler/timeline/ProfilerTimelineOverview.h"
#include "profiler/timeline/ProfilerTimelineSequencer.h"
#include "profiler/timeline/ProfilerTimelineTrackArea.h"
#include "profiler/window/ProfilerViewManager.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/log/QivKestoLogRecord.h"
#include "tests/profiler/RuntimeRecordMix.h"
#include "tests/runtime/LogCapture.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include "framework/utilities/HelpOption.h"

namespace {

using namespace Qivx::Zel2::Profiler;

constexpr std::uint64_t kFrameUs = 16'667;
constexpr std::uint64_t kCueEveryUs = 100'000;
constexpr int kPlayers = 40;
constexpr std::uint64_t kFirstTime = 1'000'000;
constexpr double kWholeSessionGoal = 20.0;
constexpr double kFrameAimMs = 16.7;

constexpr std::uint8_t kPlayerCategory = 1;
constexpr std::uint8_t kVoiceCategory = 7;
const char* const kCueNames[] = {"BGM_Field", "BGM_Battle", "SE_Step", "SE_Sword", "SE_Hit", "SE_Magic",
                                 "VO_Hero", "VO_Enemy", "AMB_Wind", "AMB_Rain", "UI_Select", "UI_Cancel"};

const void* Player(int index) { return reinterpret_cast<const void*>(std::uintptr_t(0x7F3A10000000) + 0x400 * index); }

// A voice or a playback that ends at `time`.
struct Ending {
    std::uint64_t time;
    bool voice;
    std::int64_t playback;
    std::int64_t voiceId;
};

// The session's records, frame by frame as the runtime's server writes
// them: every record of a frame carries the frame's time stamp.
std::vector<std::uint8_t> WriteSession(std::uint64_t minutes)
{
    std::uint64_t now = kFirstTime;
    qivKestoLog_SetTimerCallback([](void* clock) { return *static_cast<std::uint64_t*>(clock); }, &now);
    qivKestoLog_UpdateTimeStamp();
    std::vector<std::uint8_t> bytes;
    {
        LogCapture log(0xFFFFFFFFU, true);
        for (int p = 0; p < kPlayers; ++p)
            QivKestoLogRecord(kPlayerCategory)
                .Int("MaxTavens", 4)
                .Int("max_path", 256)
                .Int("max_path_strings", 16)
                .Pointer("QivKestoExPlayerHn", Player(p))
                .Write("ExPlayer_Create_Success");
        const std::uint64_t end = kFirstTime + minutes * 60'000'000;
        std::uint64_t nextCue = kFirstTime + kFrameUs;
        std::int64_t cues = 0, voices = 0;
        std::vector<Ending> endings;
        for (std::uint64_t frame = 0; now < end; ++frame) {
            now = kFirstTime + frame * kFrameUs;
            qivKestoLog_UpdateTimeStamp();
            for (auto it = endings.begin(); it != endings.end();) {
                if (it->time > now) {
                    ++it;
                    continue;
                }
                if (it->voice)
                    QivKestoLogRecord(kVoiceCategory)
                        .Int("QivKestoSoundVoiceId_unique64", it->voiceId)
                        .Int("ExPlaybackId_unique64", it->playback)
                        .Int("VoiceStopReason", 3)
                        .Write("qivkestosoundvoice_FreeVoice");
                else
                    QivKestoLogRecord(kPlayerCategory)
                        .Int("QivKestoExPlaybackId", it->playback)
                        .Int("ExPlaybackId_unique64", 1'000'000 + it->playback)
                        .Write("ExPlaybackInfo_FreeInfo");
                it = endings.erase(it);
            }
            for (; nextCue <= now; nextCue += kCueEveryUs, ++cues) {
                const int player = int(cues % kPlayers);
                const std::int64_t unique = 1'000'000 + cues;
                QivKestoLogRecord(kPlayerCategory).Pointer("QivKestoExPlayerHn", Player(player)).Write("ExPlayer_Start");
                QivKestoLogRecord(kPlayerCategory)
                    .Int("QivKestoExPlaybackId", cues)
                    .Int("parent QivKestoExPlaybackId", -1)
                    .Pointer("QivKestoExPlayerHn", Player(player))
                    .Int("ExPlayback_AllocateModule", 2)
                    .Int("ExPlaybackId_unique64", unique)
                    .Text("cue_name", kCueNames[std::size_t(cues * 7 % 12)])
                    .Text("Kcb Name", cues % 3 == 0 ? "Music" : "Sound")
                    .Write("ExPlaybackId");
                const std::uint64_t length = 500'000 + std::uint64_t(cues * 7919 % 3500) * 1000;
                for (int v = 0; v <= int(cues % 3); ++v, ++voices) {
                    QivKestoLogRecord(kVoiceCategory)
                        .Int("QivKestoSoundVoiceId_unique64", 5'000'000 + voices)
                        .Int("ExPlaybackId_unique64", unique)
                        .Int("StreamType", 1)
                        .Int("Result3dPos", 0)
                        .Int("RackId", 0)
                        .Pointer("QivKestoEx3dSourceHn", nullptr)
                        .Write("SoundVoice_Allocate");
                    endings.push_back({now + length - 20'000, true, unique, 5'000'000 + voices});
                }
                endings.push_back({now + length, false, cues, 0});
            }
            QivProfilerTest::WritePerformanceSample(kVoiceCategory, 10.0 + double(frame % 50) * 0.5,
                                                    std::int64_t(endings.size()));
            QivKestoLogRecord(kVoiceCategory)
                .Int("RackId", 0)
                .Float("MomentaryValue", -20.0 + double(frame % 40) * 0.25)
                .Float("ShortTermValue", -22.0 + double(frame % 90) * 0.1)
                .Float("IntegratedValue", -23.0)
                .Write("LoudnessInfoWithRackId");
            if (frame % 64 == 63) {
                const std::vector<std::uint8_t> batch = QivProfilerTest::TakeMonitorBytes();
                bytes.insert(bytes.end(), batch.begin(), batch.end());
            }
        }
        const std::vector<std::uint8_t> batch = QivProfilerTest::TakeMonitorBytes();
        bytes.insert(bytes.end(), batch.begin(), batch.end());
    }
    qivKestoLog_SetTimerCallback(nullptr, nullptr);
    return bytes;
}

// What the pane draws with no items: its background, the strip and the
// shown tracks' rows and headers.
void PaintFloor(QImage& image, const ProfilerTimelineTrackArea& area)
{
    QPainter painter(&image);
    painter.fillRect(image.rect(), QApplication::palette().color(QPalette::Window));
    const auto& group = area.TrackType() == ProfilerTimelineTrackArea::kCueTracks ? area.CueTracks() : area.PlayerTracks();
    for (const ProfilerTimelineTrack* track : group.tracks) {
        if (!track->geometry.intersects(image.rect()))
            continue;
        painter.fillRect(track->geometry, track->GetBackgroundColor());
        const QRect header(track->geometry.left(), track->geometry.top(), area.GetHeaderWidth(), track->geometry.height());
        painter.fillRect(header, track->GetHeaderColor());
        painter.setPen(QPen(track->GetHeaderColor().darker(200), 2));
        painter.drawRect(header);
        painter.setPen(QColor(0xFEFEFE));
        painter.drawText(header.translated(2, 2), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, track->name);
    }
    painter.fillRect(QRect(0, 0, image.width(), ProfilerTimelineTrackArea::kStripHeight),
                     QApplication::palette().color(QPalette::Window));
}

struct Paint {
    double seconds = 0;
    double floor = 0;
    std::size_t boxes = 0;
};

Paint Measure(ProfilerViewManager& hub, ProfilerTimelineTrackArea& area, TimeRange range, int runs)
{
    const auto manager = hub.GetSequencerManager();
    manager->SetAutoScroll(false);
    manager->SetShowRange(range);
    emit manager->updateShowRange(ProfilerSequencerManager::Drag);
    QCoreApplication::processEvents();
    Paint paint;
    for (const ProfilerTimelineTrack* track : area.CueTracks().tracks)
        paint.boxes += track->SlotCount();
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    // The paint and its floor take turns, so that the machine's other work
    // falls on both; each is the fastest of its runs.
    paint.seconds = paint.floor = 1e30;
    for (int i = 0; i < runs; ++i) {
        paint.seconds = std::min(paint.seconds, QivPaneBench::FastestSeconds(1, [&] { area.render(&image); }));
        paint.floor = std::min(paint.floor, QivPaneBench::FastestSeconds(1, [&] { PaintFloor(image, area); }));
    }
    return paint;
}

} // namespace

int main(int argc, char** argv)
{
    if (const int answer = Qivx::SprockQt::AnswerHelpOrUnknownOption(
            argc, argv, "usage: timeline_bench [minutes] [runs]\n");
        answer >= 0)
        return answer;
    const std::uint64_t minutes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root(QDir::currentPath() + "/timeline_bench-XXXXXX");
    const QivBench::RemovedOnInterrupt removed(root.path().toStdString());
    if (!root.isValid() || minutes == 0) {
        std::fprintf(stderr, "timeline_bench: no temporary folder in %s\n", QDir::currentPath().toLocal8Bit().data());
        return 1;
    }
    const std::vector<std::vector<std::uint8_t>> records = QivPaneBench::LogRecords(WriteSession(minutes));
    std::vector<std::uint8_t> joined;
    for (const auto& record : records)
        joined.insert(joined.end(), record.begin(), record.end());
    // The objects of a run are released outside its time.
    std::size_t decoded = 0;
    double decode = 1e30;
    for (int i = 0; i < runs; ++i) {
        const QivPaneBench::Clock::time_point start = QivPaneBench::Clock::now();
        std::vector<Objects::CommandBaseObjectPtr> objects = Objects::CommandFactory::CreateList(joined);
        decode = std::min(decode, QivPaneBench::SecondsSince(start));
        decoded = objects.size();
    }
    const std::string rootPath = root.path().toStdString();
    if (QivPaneBench::RecordLogFolder(rootPath, "session", records).empty()) {
        std::fprintf(stderr, "timeline_bench: the session could not be recorded below %s\n", rootPath.c_str());
        return 1;
    }

    QivPaneBench::OffscreenProfiler profiler(rootPath);
    View::ProfilerWindow& window = profiler.Window();
    window.resize(1600, 1000);
    window.show();
    auto* timeline = profiler.Dock<ProfilerTimeline>("Timeline");
    auto* overview = profiler.Dock<ProfilerTimelineOverview>("OverView");
    if (timeline == nullptr || overview == nullptr) {
        std::fprintf(stderr, "timeline_bench: the window has no timeline or overview pane\n");
        return 1;
    }
    // The timeline as a user gives it room: a window of its own.
    for (QDockWidget* dock : window.GetDocks())
        if (dock->objectName() == "Timeline") {
            dock->setFloating(true);
            dock->resize(1600, 900);
        }
    QCoreApplication::processEvents();
    profiler.Open("session");
    overview->WaitForWorker();
    QCoreApplication::processEvents();
    ProfilerViewManager& hub = window.GetViewManager();
    ProfilerTimelineTrackArea& area = *timeline->Sequencer()->Area();
    const TimeRange log = hub.GetSequencerManager()->GetLogRange();
    if (log.second <= log.first + 10'000'000) {
        std::fprintf(stderr, "timeline_bench: the session opened with a log range of %llu us\n",
                     (unsigned long long)(log.second - log.first));
        return 1;
    }
    const Paint whole = Measure(hub, area, log, runs);
    const std::uint64_t middle = log.first + (log.second - log.first) / 2;
    const Paint window10 = Measure(hub, area, {middle, middle + 10'000'000}, runs);

    std::printf("session: %llu minutes, %zu records (%.1f MB), %zu cue tracks; pane %dx%d\n",
                (unsigned long long)minutes, records.size(), double(joined.size()) / 1e6, area.CueTracks().tracks.size(),
                area.width(), area.height());
    std::printf("decode of the same records: %.1f ms (%zu objects)\n", decode * 1e3, decoded);
    const auto print = [](const char* label, const Paint& p) {
        std::printf("%s: paint %.2f ms, floor %.3f ms, ratio %.1f, %zu boxes loaded (aim: a frame, %.1f ms)\n", label,
                    p.seconds * 1e3, p.floor * 1e3, p.floor > 0 ? p.seconds / p.floor : 0.0, p.boxes, kFrameAimMs);
    };
    print("whole session zoomed out", whole);
    print("10 s window", window10);
    const double wholeRatio = whole.floor > 0 ? whole.seconds / whole.floor : 0.0;
    const bool met = wholeRatio <= kWholeSessionGoal;
    std::printf("goal: the whole session's paint at most %.0f times its floor: %s\n", kWholeSessionGoal,
                met ? "met" : "MISSED");
    QivBench::PrintResult("timeline.whole", "ratio", wholeRatio, {"<=", kWholeSessionGoal}, met);
    QivBench::PrintResult("timeline.window", "ms", window10.seconds * 1e3);
    return met ? 0 : 2;
}
