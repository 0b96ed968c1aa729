#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "preview/KfPreviewConnection.h"
#include "preview/KfPreviewManager.h"
#include "project/core/KfCoreEventArgs.h"
#include "tests/build/orchestration/SampleBuildTestSupport.h"
#include "tests/preview/PreviewTestSupport.h"

namespace QivPreviewManagerTest {

using QivPreviewTest::Bytes;

// What the manager told its listener, and on which thread.
class RecordingListener : public Qivx::Zel2::QivKestoForge::KfPreview::KfPreviewManagerListener {
public:
    struct Line {
        std::int32_t level;
        std::string text;
        std::thread::id thread;
    };
    void OnLog(std::int32_t level, std::string text) override;
    void OnProgress(const Qivx::Zel2::QivKestoForge::KfCore::KfProgressEventArgs& progress) override;
    void OnPreviewEvent(const Qivx::Zel2::QivKestoForge::KfCore::KfPreviewEventArgs& event) override;
    void OnPreviewCode(std::int32_t code) override;

    std::vector<Line> Lines();
    // Whether a line of the level holds the text (after "[Preview]").
    bool Has(std::int32_t level, const std::string& text);
    std::size_t Count(const std::string& text);
    std::vector<std::pair<std::int32_t, std::string>> Progress();
    std::vector<std::int32_t> Codes();
    std::vector<std::int32_t> Events();
    void Clear();

private:
    std::mutex lock_;
    std::vector<Line> lines_;
    std::vector<std::pair<std::int32_t, std::string>> progress_;
    std::vector<std::int32_t> codes_;
    std::vector<std::int32_t> events_;
};

// The sample project with a preview manager over its core manager, a
// listener, a reachability check that counts instead of pinging, and the
// PC target previewed at 127.0.0.9 (where a fake target may listen).
class PreviewManagerTest : public QivBuildTest::SampleBuildTest {
protected:
    static constexpr const char* kRemoteAddress = "127.0.0.9";

    void SetUp() override;
    void TearDown() override;

    Qivx::Zel2::QivKestoForge::KfCore::KfOoUserSettings* Settings();
    void SetMode(Qivx::Zel2::QivKestoForge::KfCore::ConnectionMode mode);
    // A sound-program bank with the index and one program, "<name>Program",
    // in the project's instrument folder (made with the first bank).
    Qivx::Zel2::QivKestoForge::KfCore::KfOoSoundProgramBank* AddSoundProgramBank(const std::string& name,
                                                                                std::int32_t index);
    // Every connector of the manager's connections connects to the target.
    void RouteTo(QivPreviewTest::FakeTarget& target);
    // Waits for the condition, running the steps the manager queued for
    // this (the main) thread meanwhile.
    bool WaitServing(const std::function<bool()>& condition);
    // Waits until every packet the manager sent so far has reached the
    // target: a version request sent after them arrives after them.
    bool WaitUntilSentPacketsArrived(QivPreviewTest::FakeTarget& target);

    std::unique_ptr<Qivx::Zel2::QivKestoForge::KfPreview::KfPreviewManager> manager_;
    RecordingListener listener_;
    std::atomic<int> pings_{0};
};

// An integer item of a packet; -1 when it has none.
std::int64_t IntegerOf(const Bytes& packet, std::uint16_t id);

// The kinds and codes of a target's packets: kind, or kind * 10000 + code
// for preview commands.
std::vector<int> KindsAndCodes(const std::vector<Bytes>& packets);

} // namespace QivPreviewManagerTest
