// The windowed profiler started as a new user starts it (a fresh HOME and
// XDG folders, offscreen), against the game program, through the probe that
// runs the program's start-up and reports what the window shows.
#include "framework/utilities/StringUtility.h"
#include "profiler/core/LogFolder.h"
#include "profiler/core/LogVocabulary.h"
#include "profiler/core/PlaybackManager.h"
#include "profiler/core/ProfilerConnector.h"
#include "profiler/core/ProfilerCsvLog.h"
#include "profiler/core/ProfilerImpl.h"
#include "profiler/core/ProfilerManager.h"
#include "profiler/objects/generated/PlayerCommands.h"
#include "profiler/textlog/TextLogRows.h"
#include "profiler/window/IPAddressSetting.h"
#include "profiler/window/ProfilerProgram.h"
#include "profiler/window/ProfilerWindow.h"
#include "tests/profiler/window/GameProgram.h"
#include "tests/profiler/window/ProfilerHubSupport.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"
#include "tests/profiler/window/WidgetShot.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"
#include "tests/support/Patience.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/SignalProcess.h"
#include "tests/support/fake_monitor/FakeMonitor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Qivx::Zel2::Profiler;

using Game = QivProfilerTest::GameProgram;

struct ProbeRun {
    int exitCode = -1;
    QStringList lines;
    QString Value(const QString& key) const
    {
        for (const QString& line : lines)
            if (line.startsWith(key + " "))
                return line.mid(key.size() + 1);
        return {};
    }
    // Every line of `key`, without it.
    QStringList All(const QString& key) const
    {
        QStringList values;
        for (const QString& line : lines)
            if (line.startsWith(key + " "))
                values << line.mid(key.size() + 1);
        return values;
    }
    int Boxes(int icon) const
    {
        int count = 0;
        for (const QString& line : lines)
            count += line.startsWith(QString("BOX %1 ").arg(icon)) ? 1 : 0;
        return count;
    }
};

// How long the probe waits for a log's name in the title before it reports
// what it shows anyway: a limit only a hang reaches.
constexpr int kTitlePatienceMs = static_cast<int>(std::chrono::milliseconds(QivTest::kPatience).count());

// The environment of a new user with `home`, offscreen.
QProcessEnvironment NewUserEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// The probe started as a new user with `home` starts the profiler; `extra`
// adds to its environment.
ProbeRun RunProbe(const QString& home, const QString& name, const QStringList& arguments, const char* until,
                  int waitMs, const QProcessEnvironment& extra = {})
{
    QProcessEnvironment env = NewUserEnvironment(home);
    env.insert("QIV_SCREENSHOT_DIR", QivTest::ScreenshotFolder());
    env.insert("QIV_PROBE_NAME", name);
    env.insert("QIV_PROBE_UNTIL", until);
    env.insert("QIV_PROBE_WAIT_MS", QString::number(waitMs));
    env.insert(extra);
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QIV_PROFILER_PROBE_PATH, arguments);
    ProbeRun run;
    // Its own wait, then the panes' loads.
    if (!process.waitForFinished(waitMs + kTitlePatienceMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << name.toStdString() << " did not end";
        return run;
    }
    run.exitCode = process.exitCode();
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return run;
}

QString LogRootOf(const QString& home) { return home + "/Documents/QIVTONE/Profiler"; }

// A log folder `name` below the root, recorded with a start record and
// `errors` error records.
void StoreLog(const QString& root, const std::string& name, std::uint64_t errors)
{
    QDir().mkpath(root);
    ProfilerImpl_v1_2 instance;
    std::string where = root.toStdString();
    instance.Notify(8, {where.data()});
    std::int32_t mode = -1;
    std::string folder = name;
    ASSERT_TRUE(instance.Notify(0, {&mode, folder.data()}));
    std::vector<std::vector<std::uint8_t>> records{QivProfilerTest::Hub::StartRecord(1, 5'000'000)};
    for (std::uint64_t id = 2; id < 2 + errors; ++id)
        records.push_back(QivProfilerTest::Hub::ErrorRecord(id, 5'000'000 + id, "W:" + name));
    for (const auto& record : records) {
        const auto* header = reinterpret_cast<const QivTcpLogHeader*>(record.data());
        instance.PushRecords(&header, 1);
    }
    instance.GetCore().Flush();
    instance.Notify(1, {});
}

class ProfilerProgramTest : public ::testing::Test {
protected:
    QString LogRoot() const { return LogRootOf(home.path()); }

    ProbeRun Probe(const QString& name, const QStringList& arguments, const char* until = "time", int waitMs = 1000)
    {
        return RunProbe(home.path(), name, arguments, until, waitMs);
    }

    // The window as drawn: dark, with title bars and buttons on it, the tool
    // bar and eight docks shown, Location hidden.
    static void ExpectDrawnWindow(const ProbeRun& run)
    {
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.Value("TOOLBAR"), "1");
        EXPECT_EQ(run.Value("DOCKS"), "8");
        EXPECT_EQ(run.Value("LOCATION"), "hidden");
        const QImage shot(run.Value("SHOT"));
        ASSERT_FALSE(shot.isNull()) << run.Value("SHOT").toStdString();
        bool background = false;
        const QImage pixels = shot.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < pixels.height() && !background; ++y)
            for (int x = 0; x < pixels.width() && !background; ++x)
                background = pixels.pixel(x, y) == qRgb(32, 32, 34);
        EXPECT_TRUE(background);
        EXPECT_GT(QivTest::DistinctColours(shot), 8);
    }

    QTemporaryDir home;
};

TEST_F(ProfilerProgramTest, WithoutArgumentsTheWindowOpensAndNothingIsAttempted)
{
    const ProbeRun run = Probe("no-arguments", {});
    ExpectDrawnWindow(run);
    EXPECT_EQ(run.Value("TITLE"), "Profiler QE Ver.2.0.3");
    EXPECT_EQ(run.Value("STATE"), QString::number(Disconnected));
    EXPECT_EQ(run.Boxes(QMessageBox::Critical), 0);
    // The script client is found below the program.
    EXPECT_EQ(run.Boxes(QMessageBox::Information), 0);
    EXPECT_FALSE(QDir(LogRoot()).exists());
}

TEST_F(ProfilerProgramTest, AMissingScriptClientShowsOneInformationBoxAndTheProfilerRunsOn)
{
    qputenv("QIV_PROBE_SCRIPT_CLIENT", QDir(home.path()).filePath("QivKfApiClient").toUtf8());
    const ProbeRun run = Probe("no-script-client", {"--scriptServerIP", "127.0.0.1", "--scriptServerPort", "9"});
    qunsetenv("QIV_PROBE_SCRIPT_CLIENT");
    ExpectDrawnWindow(run);
    EXPECT_EQ(run.Boxes(QMessageBox::Information), 1);
    EXPECT_EQ(run.Boxes(QMessageBox::Critical), 0);
}

TEST_F(ProfilerProgramTest, AnAddressConnectsToTheGameAndLogsIntoANewFolder)
{
    Game game;
    const ProbeRun run =
        Probe("connected", {"--ip", "127.0.0.1", "--port", QString::number(game.port)}, "title", kTitlePatienceMs);
    ExpectDrawnWindow(run);
    EXPECT_EQ(run.Value("STATE"), QString::number(Connected));
    EXPECT_EQ(run.Value("LOGGING"), "1");
    const QString title = run.Value("TITLE");
    ASSERT_TRUE(title.startsWith("[Log")) << title.toStdString();
    const QString folder = title.mid(1, title.indexOf(']') - 1);
    EXPECT_TRUE(QDir(LogRoot() + "/" + folder).exists()) << folder.toStdString();
    EXPECT_TRUE(QFile::exists(LogRoot() + "/" + folder + "/header.profhd"));
}

TEST_F(ProfilerProgramTest, AnAddressWithOpenOnlyConnects)
{
    Game game;
    const ProbeRun run = Probe("connected-open",
                               {"--ip", "127.0.0.1", "--port", QString::number(game.port), "--open", "stored"},
                               "title", kTitlePatienceMs);
    EXPECT_TRUE(run.Value("TITLE").startsWith("[Log")) << run.Value("TITLE").toStdString();
    EXPECT_EQ(run.Value("STATE"), QString::number(Connected));
}

TEST_F(ProfilerProgramTest, AFailedAutomaticConnectionShowsOneCriticalBox)
{
    const QivTest::RefusingPort nobody;
    const ProbeRun run = Probe("not-connected", {"--ip", "127.0.0.1", "--port", QString::number(nobody.Port())});
    ExpectDrawnWindow(run);
    EXPECT_EQ(run.Boxes(QMessageBox::Critical), 1);
    EXPECT_TRUE(run.lines.contains(QString("BOX %1 Connection Error | Attempted to auto-connect to IP:127.0.0.1 but failed.")
                                       .arg(int(QMessageBox::Critical))))
        << run.lines.join('\n').toStdString();
    EXPECT_EQ(run.Value("STATE"), QString::number(Disconnected));
}

TEST_F(ProfilerProgramTest, OpenLoadsARecordedFolder)
{
    QivProfilerTest::WindowHost recorder;
    StoreLog(LogRoot(), "stored", 6);
    const ProbeRun run = Probe("opened", {"--open", "stored"});
    ExpectDrawnWindow(run);
    EXPECT_EQ(run.Value("TITLE"), "[stored] - Profiler QE Ver.2.0.3");
    EXPECT_EQ(run.Value("COUNT"), "7");
    EXPECT_EQ(run.Value("LOGGING"), "0");
}

TEST_F(ProfilerProgramTest, OpenOfAFolderWithoutALogSaysWhyInTheWindow)
{
    const ProbeRun run = Probe("open-missing", {"--open", "missing"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.Boxes(QMessageBox::Warning), 1);
    const QStringList boxes = run.All("BOX");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("The log could not be opened. | ")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].endsWith("/missing does not exist")) << boxes[0].toStdString();
}

TEST_F(ProfilerProgramTest, TheStoredLanguageChoosesTheCatalogueAtStart)
{
    const ProbeRun english = Probe("english", {});
    EXPECT_EQ(english.Value("MENUS"), "Capture|View");
    QSettings stored(home.path() + "/data/QIVTONE/Zel2/QivKestoForge/Profiler/ProfilerApp.ini", QSettings::IniFormat);
    stored.setValue("language", 1);
    stored.sync();
    const ProbeRun japanese = Probe("japanese", {});
    ExpectDrawnWindow(japanese);
    EXPECT_EQ(japanese.Value("MENUS"), "キャプチャ|表示");
}

// The game program playing the built sample, recorded live by the profiler
// started with its address until the log holds what the tests read, then
// the folder it wrote opened by another start with --open; once per test
// program run.
struct GameSession {
    QTemporaryDir home;
    std::string failure;
    ProbeRun live;
    ProbeRun opened;
    QString folder;

    GameSession()
    {
        const QivTest::SampleProjectBuild& build = QivTest::SampleProjectBuild::Get();
        if (!build.ok) {
            failure = "the sample did not build: " + build.log;
            return;
        }
        {
            Game game({"--play", QString::fromStdString(build.outputs.string())}, "playing ");
            QProcessEnvironment extra;
            extra.insert("QIV_PROBE_LIVE", "1");
            extra.insert("QIV_PROBE_RECORDS", "200");
            extra.insert("QIV_PROBE_VOICES", "4");
            // What the text log test compares: the mix of records a game
            // sends moves with the machine's speed.
            extra.insert("QIV_PROBE_TEXT_ROWS", "60");
            live = RunProbe(home.path(), "game-live", {"--ip", "127.0.0.1", "--port", QString::number(game.port)},
                            "recorded", kTitlePatienceMs, extra);
        }
        const QString title = live.Value("TITLE");
        if (!title.startsWith("[Log")) {
            failure = "nothing was recorded: " + live.lines.join('\n').toStdString();
            return;
        }
        folder = title.mid(1, title.indexOf(']') - 1);
        QProcessEnvironment extra;
        extra.insert("QIV_PROBE_PANES", "1");
        opened = RunProbe(home.path(), "game-opened", {"--open", folder}, "title", kTitlePatienceMs, extra);
    }
    QString Path() const { return LogRootOf(home.path()) + "/" + folder; }

    static const GameSession& Get()
    {
        static const GameSession session;
        return session;
    }
};

// The stored log as the core reads it, with its CSV export beside it.
struct StoredLog {
    ProfilerManager core;
    QTemporaryDir output;
    // One record can give several rows (a cue and the cue its link starts),
    // all with the record's log id.
    std::map<std::uint64_t, std::vector<QStringList>> csv;

    explicit StoredLog(const QString& folder)
    {
        EXPECT_TRUE(core.OpenLog(folder.toStdString()).has_value()) << folder.toStdString();
        CsvExportRequest request;
        request.outputFolder = output.path().toStdString();
        const std::optional<std::string> written = ExportLogToCsv(core, request);
        EXPECT_TRUE(written.has_value());
        QFile file(QString::fromStdString(written.value_or("")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QTextStream in(&file);
        in.readLine();
        while (!in.atEnd()) {
            const QStringList cells = in.readLine().split(',');
            csv[cells[0].toULongLong()].push_back(cells);
        }
    }
};

constexpr std::uint32_t kPlayerHandleCommand = 81;
// The monitor's logging start: the timeline begins at it.
constexpr std::uint32_t kStartLoggingCommand = 141;

// How many colours the part of the shot a dock covers holds.
int DockColours(const ProbeRun& run, const QString& dock)
{
    const QImage shot(run.Value("SHOT"));
    for (const QString& line : run.All("DOCK")) {
        const QStringList f = line.split(' ');
        if (f[0] == dock)
            return QivTest::DistinctColours(shot.copy(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt()));
    }
    ADD_FAILURE() << dock.toStdString() << " is not shown";
    return 0;
}

TEST(ProfilerProgramGameTest, RecordingLiveAddsTracksWhileTheViewFollowsTheLatestTime)
{
    const GameSession& session = GameSession::Get();
    ASSERT_TRUE(session.failure.empty()) << session.failure;
    EXPECT_EQ(session.live.exitCode, 0);
    EXPECT_EQ(session.live.Value("LOGGING"), "1");
    // elapsed, cue tracks, player tracks, shown start, shown end, log end,
    // following; the first as logging begins, then every 0.5 s.
    std::vector<std::vector<quint64>> samples;
    for (const QString& line : session.live.All("LIVE")) {
        std::vector<quint64> sample;
        for (const QString& field : line.split(' '))
            sample.push_back(field.toULongLong());
        samples.push_back(sample);
    }
    ASSERT_GE(samples.size(), 8u) << session.live.lines.join('\n').toStdString();
    EXPECT_EQ(samples.front()[1] + samples.front()[2], 0u);
    EXPECT_GT(samples.back()[1], 0u) << "cue tracks appeared";
    EXPECT_GT(samples.back()[2], 0u) << "player tracks appeared";
    // Once the log has a time the view follows it.
    std::erase_if(samples, [](const auto& s) { return s[5] == 0; });
    ASSERT_GE(samples.size(), 4u);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto& s = samples[i];
        EXPECT_EQ(s[6], 1u) << "following at " << s[0] << " ms";
        EXPECT_EQ(s[4], s[5]) << "the shown range ends at the latest time at " << s[0] << " ms";
        if (i > 0) {
            EXPECT_GE(s[5], samples[i - 1][5]);
        }
    }
    EXPECT_GT(samples.back()[5], samples.front()[5]);
}

TEST(ProfilerProgramGameTest, OpenShowsTheTextLogAsTheCsvExportAndTheFolderSize)
{
    const GameSession& session = GameSession::Get();
    ASSERT_TRUE(session.failure.empty()) << session.failure;
    const ProbeRun& run = session.opened;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.Value("TITLE"), "[" + session.folder + "] - Profiler QE Ver.2.0.3");
    StoredLog log(session.Path());
    ASSERT_GT(log.csv.size(), 100u);

    // Every row the pane holds, shown or ready for scrolling.
    const QStringList rows = run.All("ROW");
    int shown = 0;
    int compared = 0;
    for (const QString& row : rows) {
        const QStringList cells = row.split('\t');
        ASSERT_EQ(cells.size(), 2 + kTextLogColumnCount) << row.toStdString();
        shown += cells[0].toInt();
        // The export leaves out the start-of-logging row the pane shows.
        if (cells[1].toInt() == kLogItemStartLogging)
            continue;
        const auto found = log.csv.find(cells[2].toULongLong());
        ASSERT_NE(found, log.csv.end()) << row.toStdString();
        // The export writes commas and line breaks as blanks.
        const std::string pane =
            cells.mid(2).join(" | ").replace(QRegularExpression("[,\r\n]"), " ").toStdString();
        // LogID, Time, Type, Name, Action, Value, Thread ID against log id,
        // time, item type, action, command, name, value, thread id.
        bool exported = false;
        std::string rowsOfRecord;
        for (const QStringList& csv : found->second) {
            const std::string line =
                QStringList{csv[0], csv[1], csv[2], csv[5], csv[3], csv[6], csv[7]}.join(" | ").toStdString();
            exported = exported || line == pane;
            rowsOfRecord += "\n" + line;
        }
        EXPECT_TRUE(exported) << pane << "\nis none of its record's exported rows:" << rowsOfRecord;
        ++compared;
    }
    EXPECT_GE(shown, 5);
    EXPECT_GT(compared, 50);

    const auto header = log.core.GetLogHeader();
    ASSERT_TRUE(header);
    EXPECT_EQ(run.Value("SUMMARY 13"),
              QString::fromStdString(Qivx::SprockQt::StringUtility::FormatByteSize(header->folderSize, 0)));
    EXPECT_GT(DockColours(run, "TextLog"), 8) << run.Value("SHOT").toStdString();
    EXPECT_GT(DockColours(run, "Summary"), 4);
}

TEST(ProfilerProgramGameTest, OpenShowsABoxForEveryPlaybackAndVoiceOfTheFolder)
{
    const GameSession& session = GameSession::Get();
    ASSERT_TRUE(session.failure.empty()) << session.failure;
    const ProbeRun& run = session.opened;
    StoredLog log(session.Path());
    // (playback or voice key, start time) of every entry, by kind.
    std::multiset<std::pair<quint64, quint64>> cues, voices;
    std::map<quint64, quint64> owners;
    for (const PlaybackInfo& entry : log.core.GetPlaybackManager()->GetPlaybackRecords()) {
        if (entry.kind == kPlaybackKindCue) {
            cues.insert({entry.playbackId, entry.startTime});
            owners[entry.playbackId] = entry.ownerHandle;
        } else if (entry.kind == kPlaybackKindVoice) {
            voices.insert({entry.key, entry.startTime});
        }
    }
    std::set<quint64> players;
    quint64 logStart = ~quint64{0};
    for (const auto& record : log.core.GetAllLogs()) {
        if (record->GetCommandId() == kStartLoggingCommand)
            logStart = std::min<quint64>(logStart, record->GetTimeStamp());
        if (record->GetCommandId() == kPlayerHandleCommand)
            players.insert(static_cast<const Objects::ExPlayerObject&>(*record).playerHn);
    }
    // What already played when logging started (the game starts before the
    // profiler connects) is drawn from the start of the timeline.
    const auto shownFrom = [logStart](std::multiset<std::pair<quint64, quint64>> entries) {
        std::multiset<std::pair<quint64, quint64>> shown;
        for (const auto& [key, start] : entries)
            shown.insert({key, std::max(start, logStart)});
        return shown;
    };
    cues = shownFrom(cues);
    voices = shownFrom(voices);
    ASSERT_GT(voices.size(), 3u);
    ASSERT_FALSE(players.empty());

    std::multiset<std::pair<quint64, quint64>> cueBoxes, voiceBoxes, playerBoxes;
    std::set<quint64> playerTracks;
    quint64 player = 0;
    for (const QString& line : run.lines) {
        const QStringList f = line.split(' ');
        if (f[0] == "PLAYERTRACK")
            playerTracks.insert(player = f[1].toULongLong());
        if (f[0] != "BOX")
            continue;
        const std::pair<quint64, quint64> box{f[2].toULongLong(), f[3].toULongLong()};
        if (f[1] == "cue") {
            cueBoxes.insert(box);
        } else if (f[1] == "voice") {
            voiceBoxes.insert(box);
        } else {
            playerBoxes.insert(box);
            EXPECT_EQ(owners[box.first], player) << "playback " << box.first << " on its player's track";
        }
    }
    // Every cue playback has its box on its cue track and on its player's
    // track; the game starts its cues while the log records, so the log
    // knows them. Every voice box is one of the entries.
    EXPECT_FALSE(cues.empty()) << "no cue playback was logged";
    EXPECT_EQ(cueBoxes, cues);
    EXPECT_EQ(playerBoxes, cues);
    EXPECT_GT(voiceBoxes.size(), 3u);
    for (const auto& box : voiceBoxes)
        EXPECT_EQ(voices.count(box), 1u) << "voice " << box.first << " at " << box.second;
    // A track for every player the log created; voices of unknown playbacks
    // share the track of player 0.
    for (quint64 handle : players)
        EXPECT_EQ(playerTracks.count(handle), 1u) << handle;
    for (quint64 handle : playerTracks)
        EXPECT_TRUE(players.count(handle) == 1 || handle == 0) << handle;
    EXPECT_FALSE(run.All("CUETRACK").isEmpty());

    EXPECT_GT(run.Value("VOICEBARS").toInt(), 0);
    EXPECT_GT(run.Value("CPUPOINTS").toInt(), 1);
    EXPECT_GT(DockColours(run, "Timeline"), 8) << run.Value("SHOT").toStdString();
    EXPECT_GT(DockColours(run, "OverView"), 3);
}

// The program itself recording the game, ended by a signal instead of its
// window's close button: it closes the window as the user does, so the
// folder's header is finished and the log opens without a repair.
TEST(ProfilerProgramSignalTest, SigtermAndSigintCloseTheRecordedLogAsClosingTheWindowDoes)
{
    const QivTest::SampleProjectBuild& build = QivTest::SampleProjectBuild::Get();
    ASSERT_TRUE(build.ok) << build.log;
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        QTemporaryDir home;
        Game game({"--play", QString::fromStdString(build.outputs.string())}, "playing ");
        QProcess profiler;
        profiler.setProcessEnvironment(NewUserEnvironment(home.path()));
        profiler.setProcessChannelMode(QProcess::ForwardedChannels);
        profiler.start(QIV_PROFILER_PROGRAM_PATH, {"--ip", "127.0.0.1", "--port", QString::number(game.port)});
        ASSERT_TRUE(profiler.waitForStarted(60000));

        // Records have reached the folder once its header, written every
        // few seconds while logging, counts some.
        const auto header = [](const std::string& folder) {
            QFile file(QString::fromStdString(folder + "/" + kHeaderFileName));
            return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
        };
        const fs::path root = LogRootOf(home.path()).toStdString();
        std::string folder;
        const auto recorded = [&] {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(root, error))
                if (header(entry.path().string()).value("recordCount").toDouble() > 0) {
                    folder = entry.path().string();
                    return true;
                }
            return false;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!recorded() && profiler.state() == QProcess::Running && std::chrono::steady_clock::now() < deadline)
            profiler.waitForFinished(100);
        ASSERT_FALSE(folder.empty()) << "nothing was recorded";

        ASSERT_TRUE(QivTest::SignalRunning(profiler, signal));
        ASSERT_TRUE(profiler.waitForFinished(120000));
        EXPECT_EQ(profiler.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(profiler.exitCode(), 0);

        EXPECT_TRUE(header(folder).value("complete").toBool());
        ProfilerManager core;
        EXPECT_FALSE(core.CheckLogRepair(folder).first);
        EXPECT_TRUE(core.OpenLog(folder).has_value());
        ASSERT_TRUE(core.GetLogHeader());
        EXPECT_GT(core.GetLogHeader()->recordCount, 0U);
        EXPECT_EQ(core.GetAllLogs().size(), core.GetLogHeader()->recordCount);
        EXPECT_TRUE(core.GetMessages().empty());
    }
}

// A signal while a box of the start-up waits for an answer: the box is
// answered as its cancel button would and the program ends at once, with
// nothing recorded to close.
TEST(ProfilerProgramSignalTest, SigtermAndSigintEndTheStartUpWhileABoxWaits)
{
    QTemporaryDir home;
    const QString root = LogRootOf(home.path());
    // A stored log without its header asks whether to repair it.
    StoreLog(root, "damaged", 0);
    ASSERT_TRUE(QFile::remove(root + "/damaged/" + QString::fromStdString(kHeaderFileName)));
    const QivTest::RefusingPort nobody;
    struct Case {
        QStringList arguments;
        const char* box;
        QMessageBox::StandardButton cancel;
    };
    const Case cases[] = {
        {{"--open", "damaged"}, "You must repair this log to view it.", QMessageBox::No},
        {{"--open", "missing"}, "The log could not be opened.", QMessageBox::Ok},
        {{"--ip", "127.0.0.1", "--port", QString::number(nobody.Port())}, "Connection Error", QMessageBox::Ok},
    };
    for (const Case& c : cases)
        for (const int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(c.arguments.join(' ').toStdString() + (signal == SIGTERM ? " SIGTERM" : " SIGINT"));
            QProcessEnvironment env = NewUserEnvironment(home.path());
            env.insert("QIV_PROBE_BOXES", "shown");
            QProcess profiler;
            profiler.setProcessEnvironment(env);
            profiler.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            profiler.start(QIV_PROFILER_PROBE_PATH, c.arguments);
            ASSERT_TRUE(profiler.waitForStarted(60000));
            QString output;
            const auto deadline = std::chrono::steady_clock::now() + QivTest::kPatience;
            while (!output.contains("BOX ") && profiler.state() == QProcess::Running &&
                   std::chrono::steady_clock::now() < deadline) {
                profiler.waitForReadyRead(100);
                output += QString::fromUtf8(profiler.readAllStandardOutput());
            }
            ASSERT_TRUE(output.contains(c.box)) << output.toStdString();

            ASSERT_TRUE(QivTest::SignalRunning(profiler, signal));
            const bool ended = profiler.waitForFinished(static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(QivTest::kPatience).count()));
            if (!ended)
                profiler.kill();
            ASSERT_TRUE(ended) << "still running after the signal";
            output += QString::fromUtf8(profiler.readAllStandardOutput());
            EXPECT_EQ(profiler.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(profiler.exitCode(), 0);
            EXPECT_TRUE(output.contains(QString("ANSWER %1").arg(int(c.cancel)))) << output.toStdString();
        }
}

TEST(ProfilerProgramOptionsTest, FirstOccurrenceCountsAndALastOptionHasNoValue)
{
    const ProgramOptions options =
        ReadProgramOptions({"QivKestoProfiler", "--ip", "10.0.0.1", "--ip", "10.0.0.2", "--open", "a", "--port"});
    EXPECT_EQ(options.ip, "10.0.0.1");
    EXPECT_EQ(options.open, "a");
    EXPECT_FALSE(options.port.has_value());
    EXPECT_EQ(ReadProgramOptions({"QivKestoProfiler", "--open", ""}).open, "");
}

// The program refuses an unknown option, but the toolkit's own are the
// toolkit's to read.
TEST(ProfilerProgramOptionsTest, ToolkitOptionsAreNotTheProgramsUnknownOnes)
{
    const struct {
        const char* argument;
        bool toolkit;
    } cases[] = {
        {"-style", true},          {"--style=fusion", true}, {"-platform", true}, {"--platform=offscreen", true},
        {"-qwindowgeometry", true}, {"-reverse", true},       {"--bogus-option", false}, {"-stylesheets", false},
        {"-ip", false},            {"--", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsToolkitOption(c.argument), c.toolkit) << c.argument;
    EXPECT_EQ(ReadProgramOptions({"QivKestoProfiler", "-style", "fusion", "--bogus"}).unknown,
              (std::vector<std::string>{"-style", "--bogus"}));
}

TEST(ProfilerProgramHandlersTest, TwoConnectionLossesAreHandledOnceAndAConnectRequestShowsTheDialog)
{
    int stops = 0;
    QivProfilerTest::WindowHost host;
    View::ProfilerWindow& window = host.Window();
    QObject::connect(&window, &View::ProfilerWindow::RequestProfilerStop, &window, [&] { ++stops; });
    ProfilerConnector_Win connector(0x10001);
    auto settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Profiler", "ProfilerApp");
    IPAddressSetting dialog(*settings);
    ProfilerProgram program(connector, host.instance, &window, dialog);
    program.InstallCallbacks();

    program.OnConnectionLost();
    program.OnConnectionLost();
    program.JoinLossWorker();
    QApplication::processEvents();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(program.State(), Disconnected);

    std::int32_t mode = 0x1234;
    EXPECT_FALSE(program.OnRequest(ConnectRequest, {&mode}));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.GetLogMode(), 0x1234);
    dialog.close();
    program.RemoveCallbacks();
}

// A connection from the dialog that is lost while its log is being started
// is handled as its own loss, also after an earlier connection's.
TEST(ProfilerProgramHandlersTest, AConnectionLostAsItsLogStartsIsHandledAfterAnEarlierLoss)
{
    int stops = 0;
    QivProfilerTest::WindowHost host;
    View::ProfilerWindow& window = host.Window();
    ProfilerConnector_Win connector(0x10001);
    auto settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Profiler", "ProfilerApp");
    IPAddressSetting dialog(*settings);
    FakeMonitor::Script script;
    script.version = dialog.GetProtocolVersion();
    FakeMonitor monitor(script);
    ASSERT_NE(monitor.Port(), 0);
    ProfilerProgram program(connector, host.instance, &window, dialog);
    program.InstallCallbacks();
    program.OnConnectionLost();
    program.JoinLossWorker();
    QApplication::processEvents();

    QObject::connect(&window, &View::ProfilerWindow::RequestProfilerStop, &window, [&] { ++stops; });
    // The game goes while the window starts the log: its end is reported
    // in full before the start goes on.
    const QMetaObject::Connection starting = QObject::connect(&window, &View::ProfilerWindow::RequestProfilerStart, &window, [&] {
        monitor.CloseConnection();
        const auto deadline = std::chrono::steady_clock::now() + QivTest::kPatience;
        while (connector.IsConnected() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Joins the thread that reports the loss.
        connector.Close();
        return false;
    });
    dialog.SetAddress("127.0.0.1", QString::number(monitor.Port()));
    program.OnDialogConnection();
    QObject::disconnect(starting);
    program.JoinLossWorker();
    QApplication::processEvents();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(program.State(), Disconnected);
    program.RemoveCallbacks();
    host.instance.SetLogCallback([](ReceivedEventType, Profiler::EventParameter) { return true; });
}

// The program with its window, connector and connect dialog, its callbacks
// installed; at its end the window's requests go to nobody.
struct ProgramRig {
    ProgramRig() { program.InstallCallbacks(); }
    ~ProgramRig()
    {
        connector.Disconnect();
        program.RemoveCallbacks();
        host.instance.SetLogCallback([](ReceivedEventType, Profiler::EventParameter) { return true; });
    }

    QivProfilerTest::WindowHost host;
    View::ProfilerWindow& window = host.Window();
    ProfilerConnector_Win connector{0x10001};
    std::unique_ptr<QSettings> settings =
        std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Profiler", "ProfilerApp");
    IPAddressSetting dialog{*settings};
    ProfilerProgram program{connector, host.instance, &window, dialog};
};

// A monitor answers the start-logging command with the session's start
// record at once: the automatic connection has started the log by then.
TEST(ProfilerProgramHandlersTest, AnAutomaticConnectionKeepsTheRecordsSentAsLoggingStarts)
{
    constexpr std::uint16_t kRecordKind = 31;
    constexpr std::uint16_t kStartLogging = 2141;
    constexpr std::uint16_t kLogIdParameter = 274;
    FakeMonitor::Script script;
    script.onLogStart = FakeMonitor::Record(kRecordKind, kStartLogging, {{kLogIdParameter, 1}});
    FakeMonitor monitor(script);
    ASSERT_NE(monitor.Port(), 0);
    ProgramRig rig;
    ASSERT_TRUE(rig.program.AutoConnect("127.0.0.1", std::to_string(monitor.Port())));
    ProfilerManager& core = rig.host.instance.GetCore();
    const auto deadline = std::chrono::steady_clock::now() + QivTest::kPatience;
    while (core.GetLatestRecordTime() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    core.Flush();
    ASSERT_TRUE(core.GetLogHeader());
    EXPECT_EQ(core.GetLogHeader()->recordCount, 1U);
}

// A port text that is no 16-bit number names no port: cut to 16 bits it
// would be the monitor's port here.
TEST(ProfilerProgramHandlersTest, AnAutomaticConnectionWithAPortThatIsNoPortConnectsNowhere)
{
    FakeMonitor::Script script;
    FakeMonitor monitor(script);
    ASSERT_NE(monitor.Port(), 0);
    ProgramRig rig;
    for (const std::string& port : {std::to_string(monitor.Port() + 65536), std::string("20x2")}) {
        rig.host.boxes.clear();
        EXPECT_FALSE(rig.program.AutoConnect("127.0.0.1", port)) << port;
        EXPECT_EQ(rig.program.State(), Disconnected) << port;
        ASSERT_EQ(rig.host.boxes.size(), 1U) << port;
        EXPECT_EQ(rig.host.boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(rig.host.boxes[0].text.toStdString(), "Attempted to auto-connect to IP:127.0.0.1 but \"" + port +
                                                             "\" given with --port is no port number (0 to 65535).");
        rig.connector.Disconnect();
    }
}

TEST(ProfilerProgramExportsTest, TheProgramExportsTheFourFunctions)
{
    std::FILE* pipe = popen("nm -D --defined-only '" QIV_PROFILER_PROGRAM_PATH "'", "r");
    ASSERT_NE(pipe, nullptr);
    std::string symbols;
    char buffer[4096];
    while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
        symbols.append(buffer, read);
    EXPECT_EQ(pclose(pipe), 0);
    for (const char* name :
         {" CreateProfilerInstance\n", " DestroyProfilerInstance\n", " GetProfilerInstanceVersion\n", " CreateProfilerWindow\n"})
        EXPECT_NE(symbols.find(name), std::string::npos) << name;
    // The class's constructors, destructor, assignment and dispatch table.
    for (const char* name : {"_ZN4Qivx4Zel28Profiler8ProfilerC2Ev\n", "_ZN4Qivx4Zel28Profiler8ProfilerC2ERKS2_\n",
                             "_ZN4Qivx4Zel28Profiler8ProfilerD2Ev\n", "_ZN4Qivx4Zel28Profiler8ProfileraSERKS2_\n",
                             "_ZTVN4Qivx4Zel28Profiler8ProfilerE\n"})
        EXPECT_NE(symbols.find(name), std::string::npos) << name;
    DestroyProfilerInstance(nullptr);
    EXPECT_EQ(GetProfilerInstanceVersion(), 66048U);
}

} // namespace
