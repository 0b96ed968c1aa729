// The windowed profiler started as a new user starts it (a fresh HOME and
// XDG folders, offscreen), against the game program, through the probe that
// runs the program's start-up and reports what the window shows.
#include "platform/socket/TcpSocket.h"
#include "profiler/core/ProfilerConnector.h"
#include "profiler/core/ProfilerImpl.h"
#include "profiler/window/IPAddressSetting.h"
#include "profiler/window/ProfilerProgram.h"
#include "profiler/window/ProfilerWindow.h"
#include "tests/profiler/window/ProfilerHubSupport.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"
#include "tests/profiler/window/WidgetShot.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace Qivx::Zel2::Profiler;

// A port nothing listens on once this returns.
std::uint16_t FreePort()
{
    namespace P = Qivx::Platform;
    P::StartSocketLibrary();
    const P::SocketHandle socket = P::OpenTcpSocket();
    P::BindSocket(socket, "127.0.0.1", 0);
    const std::uint16_t port = P::GetSocketPort(socket);
    P::CloseSocket(socket);
    P::EndSocketLibrary();
    return port;
}

// The game program listening on a port of its own until the test ends.
class Game {
public:
    Game() : port(FreePort())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QIV_AUDIO_OUT", "null");
        process.setProcessEnvironment(env);
        process.start(QIV_PREVIEW_GAME_PATH, {"--port", QString::number(port)});
        QByteArray said;
        while (!said.contains("listening on") && process.waitForReadyRead(20000))
            said += process.readAllStandardOutput();
        EXPECT_TRUE(said.contains("listening on")) << said.toStdString();
    }
    ~Game()
    {
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(5000);
    }

    std::uint16_t port;
    QProcess process;
};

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
    int Boxes(int icon) const
    {
        int count = 0;
        for (const QString& line : lines)
            count += line.startsWith(QString("BOX %1 ").arg(icon)) ? 1 : 0;
        return count;
    }
};

class ProfilerProgramTest : public ::testing::Test {
protected:
    QString Documents() const { return home.path() + "/Documents"; }
    QString LogRoot() const { return Documents() + "/QIVTONE/Profiler"; }

    ProbeRun Probe(const QString& name, const QStringList& arguments, const char* until = "time", int waitMs = 1000)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QIV_PROBE_NAME", name);
        env.insert("QIV_PROBE_UNTIL", until);
        env.insert("QIV_PROBE_WAIT_MS", QString::number(waitMs));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QIV_PROFILER_PROBE_PATH, arguments);
        ProbeRun run;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << name.toStdString() << " did not end";
            return run;
        }
        run.exitCode = process.exitCode();
        run.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        return run;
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
    const ProbeRun run = Probe("connected", {"--ip", "127.0.0.1", "--port", QString::number(game.port)}, "title", 30000);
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
                          {"--ip", "127.0.0.1", "--port", QString::number(game.port), "--open", "stored"}, "title", 30000);
    EXPECT_TRUE(run.Value("TITLE").startsWith("[Log")) << run.Value("TITLE").toStdString();
    EXPECT_EQ(run.Value("STATE"), QString::number(Connected));
}

TEST_F(ProfilerProgramTest, AFailedAutomaticConnectionShowsOneCriticalBox)
{
    const ProbeRun run = Probe("not-connected", {"--ip", "127.0.0.1", "--port", QString::number(FreePort())});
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
    QDir().mkpath(LogRoot());
    {
        ProfilerImpl_v1_2 instance;
        std::string root = LogRoot().toStdString();
        instance.Notify(8, {root.data()});
        std::int32_t mode = -1;
        std::string name = "stored";
        ASSERT_TRUE(instance.Notify(0, {&mode, name.data()}));
        std::vector<std::vector<std::uint8_t>> records{QivProfilerTest::Hub::StartRecord(1, 5'000'000)};
        for (std::uint64_t id = 2; id <= 7; ++id)
            records.push_back(QivProfilerTest::Hub::ErrorRecord(id, 5'000'000 + id, "W:stored"));
        for (const auto& record : records) {
            const auto* header = reinterpret_cast<const QivTcpLogHeader*>(record.data());
            instance.PushRecords(&header, 1);
        }
        instance.GetCore().Flush();
        instance.Notify(1, {});
    }
    const ProbeRun run = Probe("opened", {"--open", "stored"});
    ExpectDrawnWindow(run);
    EXPECT_EQ(run.Value("TITLE"), "[stored] - Profiler QE Ver.2.0.3");
    EXPECT_EQ(run.Value("COUNT"), "7");
    EXPECT_EQ(run.Value("LOGGING"), "0");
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

TEST(ProfilerProgramOptionsTest, FirstOccurrenceCountsAndALastOptionHasNoValue)
{
    const ProgramOptions options =
        ReadProgramOptions({"QivKestoProfiler", "--ip", "10.0.0.1", "--ip", "10.0.0.2", "--open", "a", "--port"});
    EXPECT_EQ(options.ip, "10.0.0.1");
    EXPECT_EQ(options.open, "a");
    EXPECT_FALSE(options.port.has_value());
    EXPECT_EQ(ReadProgramOptions({"QivKestoProfiler", "--open", ""}).open, "");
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
