#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/library/SharedLibraryName.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/Patience.h"
#include "tests/support/SignalProcess.h"

namespace {

namespace fs = std::filesystem;

// -script runs through the Python plug-in built beside the program, on a
// copy of the sample project.
class CommandlineScriptRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
        const fs::path sample = fs::path(fixtures ? fixtures : "tests/fixtures") / "../../examples/SampleGame";
        fs::copy(sample, Work() / "SampleGame", fs::copy_options::recursive);
    }
    fs::path Work() const { return fs::path(work.path().toStdString()); }

    QivTest::ProgramRun RunScript(const std::string& script, const QStringList& options)
    {
        std::ofstream(Work() / "t.py") << script;
        QStringList arguments = {QStringLiteral("SampleGame/SampleGame.ksfgproject"), QStringLiteral("-workunitall"),
                                 QStringLiteral("-script"), QStringLiteral("t.py")};
        return QivTest::RunProgram((Work() / "home").string(), Work().string(), arguments + options);
    }

    QTemporaryDir work;
};

bool HasText(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(CommandlineScriptRunTest, ScriptsDecideTheExitCode)
{
    const QStringList python = {QStringLiteral("-scriptplugintype"), QStringLiteral("python3.11")};
    struct Case {
        const char* what;
        std::string script;
        int exitCode;
        std::vector<std::string> printed;
    };
    const std::string path = (Work() / "t.py").string();
    const Case cases[] = {
        {"requests",
         "import sys\nimport qivkfscript as kf\n"
         "assert kf.request('ping')['status'] == 'success'\n"
         "kf.call('log', message='argument=%s path=%s argv=%s' % (kf.call('get_script_argument'), "
         "kf.call('get_script_file_path'), sys.argv[0]))\n",
         0,
         {"argument=hello path=" + path + " argv=" + path, "ExitCode = EXIT_SUCCESS (0)"}},
        {"stderr", "import qivkfscript as kf\nkf.request('stderr', {'message': 'went wrong'})\n", 1,
         {"[stderr] went wrong", "ExitCode = EXIT_FAILURE (1)"}},
        {"unknown function", "import qivkfapi\nqivkfapi.request('{\"request\":{\"function\":\"nosuch\"}}')\n", 1,
         {"API name [nosuch] is not found."}},
        {"raise", "def f():\n    raise ValueError('boom')\nf()\n", 1,
         {"Traceback (most recent call last):", "ValueError: boom", "[stderr] The script raised ValueError: boom"}},
        {"exit 0", "import sys\nsys.exit(0)\n", 0, {"ExitCode = EXIT_SUCCESS (0)"}},
        {"exit 2", "import sys\nsys.exit(2)\n", 1, {"The script exited with code 2."}},
    };
    for (const Case& c : cases) {
        const QivTest::ProgramRun run = RunScript(c.script, python + QStringList{"-scriptargument", "hello"});
        const std::string printed = run.out + run.err;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << printed;
        for (const std::string& part : c.printed)
            EXPECT_TRUE(HasText(printed, part)) << c.what << ": " << part << "\n" << printed;
    }
    // The type given stays configured.
    const std::string configs = QivTest::ReadTextFile(
        (Work() / "home/data/QIVTONE/Zel2/QivKestoForge/Config_1_10_00/QivKestoForge_ScriptConfigs.json")
            .string());
    EXPECT_TRUE(HasText(configs, "\"PluginType\": \"5\"")) << configs;
}

TEST_F(CommandlineScriptRunTest, AScriptEditsAndSavesTheProject)
{
    const std::string script = "import qivkfscript as kf\n"
                               "sheet = kf.call('find_object', type='CueSheet', name='BGM')\n"
                               "material = kf.call('find_object', type='Waveform', name='title_theme.wav')\n"
                               "cue = kf.call('create_simple_cue', parent=sheet, material=material)\n"
                               "kf.call('set_value', target=cue, field='Volume', value='0.25')\n"
                               "kf.call('save_project_all')\n"
                               "kf.call('log', message='made ' + kf.call('get_object_path', target=cue))\n";
    const QivTest::ProgramRun run = RunScript(script, {QStringLiteral("-scriptplugintype"), QStringLiteral("python3.11")});
    const std::string printed = run.out + run.err;
    ASSERT_EQ(run.exitCode, 0) << printed;
    const std::size_t made = printed.find("made ");
    ASSERT_NE(made, std::string::npos) << printed;
    const std::string path = printed.substr(made + 5, printed.find('\n', made) - made - 5);
    const std::string cueName = path.substr(path.rfind('/') + 1);
    ASSERT_FALSE(cueName.empty()) << printed;

    // The saved Music work unit holds the new cue with its volume.
    std::string saved;
    for (const auto& entry : fs::recursive_directory_iterator(Work() / "SampleGame/WorkUnits/Music")) {
        if (entry.path().extension() == ".ksfgunit")
            saved += QivTest::ReadTextFile(entry.path().string());
    }
    EXPECT_TRUE(HasText(saved, "\"" + cueName + "\"")) << cueName;
    EXPECT_TRUE(HasText(saved, "0.25")) << cueName;
}

// A script's build runs on the main thread inside the run of the script,
// while the build's workers log from their threads: every cue sheet of the
// sample builds and the run ends.
TEST_F(CommandlineScriptRunTest, AScriptBuildsEveryCueSheet)
{
    const std::string script = "import qivkfscript as kf\n"
                               "pc = kf.call('find_object', type='TargetConfigPc', name='PC')\n"
                               "for sheet in kf.call('find_objects', type='CueSheet'):\n"
                               "    kf.call('build_cuesheet', cuesheet=sheet, target=pc)\n"
                               "    kf.call('log', message='built ' + kf.call('get_object_path', target=sheet))\n";
    const QivTest::ProgramRun run = RunScript(script, {QStringLiteral("-scriptplugintype"), QStringLiteral("python3.11")});
    const std::string printed = run.out + run.err;
    ASSERT_EQ(run.exitCode, 0) << printed;
    const std::string built = ": built /WorkUnits/";
    std::size_t count = 0;
    for (std::size_t at = printed.find(built); at != std::string::npos; at = printed.find(built, at + 1))
        ++count;
    EXPECT_EQ(count, 3u) << printed;
    for (const char* kcb : {"BGM.kcb", "HeroLines.kcb", "ForestSE.kcb"})
        EXPECT_TRUE(fs::exists(Work() / "SampleGame/PC" / kcb)) << kcb << "\n" << printed;
}

// The sample's reverb send made again: removed, then added from "Reverb" to
// "MasterOut" at another level, mirrored into the snapshot "Indoor", which
// has a reverb bus and no master bus. The edits succeed, and the saved
// project loads again and builds for PC with its C# files.
TEST_F(CommandlineScriptRunTest, TheReverbSendMadeAgainLeavesTheSampleBuildable)
{
    const std::string script =
        "import qivkfscript as kf\n"
        "mixer = kf.call('find_object', type='DspSetting', name='Mixer')\n"
        "master = kf.call('get_child_object', parent=mixer, type='DspBusMaster', name='MasterOut')\n"
        "reverb = kf.call('get_child_object', parent=mixer, type='DspBus', name='Reverb')\n"
        "kf.call('remove_mixer_bus_send', bus_from=reverb, bus_to=master)\n"
        "kf.call('add_mixer_bus_send', bus_from=reverb, bus_to=master, send_level='0.5')\n"
        "kf.call('save_project_all')\n";
    const QivTest::ProgramRun edit =
        RunScript(script, {QStringLiteral("-scriptplugintype"), QStringLiteral("python3.11")});
    const std::string edited = edit.out + edit.err;
    ASSERT_EQ(edit.exitCode, 0) << edited;
    EXPECT_FALSE(HasText(edited, "Destination bus is not found")) << edited;

    const QivTest::ProgramRun build = QivTest::RunProgram(
        (Work() / "home").string(), Work().string(),
        {QStringLiteral("SampleGame/SampleGame.ksfgproject"), QStringLiteral("-workunitall"), QStringLiteral("-target"),
         QStringLiteral("PC"), QStringLiteral("-csheader"), QStringLiteral("-outdir"),
         QString::fromStdString((Work() / "build").string())});
    const std::string built = build.out + build.err;
    EXPECT_EQ(build.exitCode, 0) << built;
    for (const char* fault : {"ERR#", "Not found BusSend"})
        EXPECT_FALSE(HasText(built, fault)) << fault << "\n" << built;
    QStringList csharp{"-target:library", "-out:" + QString::fromStdString((Work() / "descriptions.dll").string())};
    for (const auto& entry : fs::directory_iterator(Work() / "build/PC"))
        if (entry.path().extension() == ".cs")
            csharp << QString::fromStdString(entry.path().string());
    ASSERT_GE(csharp.size(), 4) << built;
    const QString mcs = QStandardPaths::findExecutable("mcs");
    if (mcs.isEmpty())
        GTEST_SKIP() << "mcs is not installed (tools/install-deps.sh installs it): the C# files are not compiled";
    QProcess compiler;
    compiler.setProcessChannelMode(QProcess::MergedChannels);
    compiler.start(mcs, csharp);
    ASSERT_TRUE(compiler.waitForFinished(120000));
    EXPECT_EQ(compiler.exitCode(), 0) << compiler.readAll().toStdString();
}

TEST_F(CommandlineScriptRunTest, AScriptsMarkerTakesItsDefaultsWithoutADialog)
{
    const std::string script = "import qivkfscript as kf\n"
                               "cue = kf.call('find_object', type='Cue', name='Title')\n"
                               "marker = kf.call('create_object', parent=cue, type='EventBase', name='Intro')\n"
                               "kf.call('save_project_all')\n"
                               "kf.call('log', message='made ' + kf.call('get_object_path', target=marker))\n";
    const QivTest::ProgramRun run = RunScript(script, {QStringLiteral("-scriptplugintype"), QStringLiteral("python3.11")});
    const std::string printed = run.out + run.err;
    ASSERT_EQ(run.exitCode, 0) << printed;
    EXPECT_TRUE(HasText(printed, "made /WorkUnits/Music/CueSheetFolder/BGM/Title/Intro")) << printed;
    EXPECT_FALSE(HasText(printed, "no window to show the dialog")) << printed;
    const std::string saved = QivTest::ReadTextFile((Work() / "SampleGame/WorkUnits/Music/Music.ksfgunit").string());
    const std::size_t marker = saved.find("SelkaName=\"Intro\"");
    ASSERT_NE(marker, std::string::npos) << saved;
    const std::string element = saved.substr(marker, saved.find("/>", marker) - marker);
    EXPECT_TRUE(HasText(element, "KfOoEventLoop")) << element;
    EXPECT_TRUE(HasText(element, "EventEndTime=\"2000\"")) << element;
}

TEST_F(CommandlineScriptRunTest, LipSyncFilesAndDialogsFailAtOnceWithoutAWindow)
{
    const std::string script =
        "import qivkfscript as kf\n"
        "material = kf.call('find_object', type='Waveform', name='title_theme.wav')\n"
        "lips = kf.request('create_lipsync_file', {'target': material})\n"
        "shown = kf.request('show_dialog', {'message': 'Go on?', 'button_name_list': ['Yes', 'No']})\n"
        "kf.call('log', message='lips=%s dialog=%s:%s' % (lips['status'], shown['status'], shown.get('message')))\n";
    const QivTest::ProgramRun run = RunScript(script, {QStringLiteral("-scriptplugintype"), QStringLiteral("python3.11")});
    const std::string printed = run.out + run.err;
    // Each failed request is logged as an error, which fails the run.
    EXPECT_EQ(run.exitCode, 1) << printed;
    EXPECT_TRUE(HasText(printed, "LipSync Function is not available.")) << printed;
    EXPECT_TRUE(HasText(printed, "lips=error dialog=error:The view module is not available from the console tool."))
        << printed;
}

// Two runs whose scripts create one project at once: the run that found
// the folder free but is overtaken before it makes it is refused, and the
// project the other made stays its own.
TEST_F(CommandlineScriptRunTest, OfTwoRunsCreatingOneProjectTheLaterIsRefused)
{
    const fs::path root = Work() / "projects";
    fs::create_directories(root);
    std::ofstream(Work() / "t.py") << "import qivkfscript as kf\n"
                                      "answer = kf.request('create_project', {'project_root_folder': '"
                                   << root.string()
                                   << "', 'project_name': 'Made'})\n"
                                      "kf.call('log', message='create: ' + answer['status'])\n";
    const QStringList arguments = {QStringLiteral("SampleGame/SampleGame.ksfgproject"),
                                   QStringLiteral("-script"),
                                   QStringLiteral("t.py"),
                                   QStringLiteral("-scriptplugintype"),
                                   QStringLiteral("python3.11")};
    const std::string mark = (Work() / "held").string();
    const std::string heldHome = (Work() / "held-home").string();
    std::unique_ptr<QProcess> first =
        QivTest::StartProgram(heldHome, Work().string(), arguments,
                              {{"LD_PRELOAD", QIV_RENAME_KILL_LIBRARY},
                               {"QIV_TEST_HOLD_NAMING_AT", QStringLiteral("/projects/Made")},
                               {"QIV_TEST_HOLD_MARK", QString::fromStdString(mark)}});
    const auto deadline = std::chrono::steady_clock::now() + QivTest::kPatience;
    while (!fs::exists(mark) && first->state() != QProcess::NotRunning && std::chrono::steady_clock::now() < deadline)
        first->waitForFinished(10);
    ASSERT_TRUE(fs::exists(mark)) << QivTest::FinishProgram(*first, heldHome).out;

    // The other run on a project of its own: a run's project is locked.
    const fs::path other = Work() / "other";
    fs::create_directories(other);
    fs::copy(Work() / "SampleGame", other / "SampleGame", fs::copy_options::recursive);
    fs::copy_file(Work() / "t.py", other / "t.py");
    const QivTest::ProgramRun second = QivTest::RunProgram((Work() / "home").string(), other.string(), arguments);
    EXPECT_TRUE(HasText(second.out, "create: success")) << second.out << second.err;
    const std::string project = QivTest::ReadTextFile((root / "Made/Made.ksfgproject").string());
    const QivTest::ProgramRun held = QivTest::FinishProgram(*first, heldHome);
    EXPECT_FALSE(HasText(held.out, "create: success")) << held.out;
    EXPECT_TRUE(HasText(held.out + held.err, "Project folder already exists.")) << held.out << held.err;
    EXPECT_EQ(QivTest::ReadTextFile((root / "Made/Made.ksfgproject").string()), project);
}

// Ctrl+C or SIGTERM ends a script's run as it ends a build's: while the
// script's build waits for the project's lock that another process holds,
// the wait ends at once and says so; while the script only runs Python,
// the script is interrupted. Either way the run ends with the signal's line,
// its exit line and code 1, and leaves no lock of its own.
TEST_F(CommandlineScriptRunTest, ASignalEndsTheRunAsItEndsABuild)
{
    struct Case {
        const char* what;
        std::string script;
        // Printed once the script is where the signal comes.
        const char* ready;
        // The answer of the request the script was at, with %s for the
        // signal's name; none for Python alone.
        const char* answer;
    };
    const Case cases[] = {
        {"python", "import qivkfscript as kf\nkf.call('log', message='looping')\nwhile True:\n    pass\n", "looping",
         nullptr},
        {"lock wait",
         "import qivkfscript as kf\n"
         "pc = kf.call('find_object', type='TargetConfigPc', name='PC')\n"
         "sheet = kf.call('find_object', type='CueSheet', name='BGM')\n"
         "kf.call('log', message='building')\n"
         "kf.request('build_cuesheet', {'cuesheet': sheet, 'target': pc})\n"
         "kf.call('log', message='went on')\n",
         "building", "The wait for the project's lock was interrupted (%s)."},
    };
    const std::string lockPath = (Work() / "SampleGame/SampleGame.ksfgproject.lock").string();
    for (const Case& c : cases) {
        for (const int signal : {SIGINT, SIGTERM}) {
            const std::string name = signal == SIGINT ? "SIGINT" : "SIGTERM";
            SCOPED_TRACE(std::string(c.what) + " " + name);
            std::ofstream(Work() / "t.py") << c.script;
            // Another process holds the project: the program's tries to
            // take the lock open its file, which the watch sees.
            int lock = -1;
            int watch = -1;
            if (c.answer) {
                lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
                ASSERT_GE(lock, 0);
                ASSERT_EQ(::flock(lock, LOCK_EX), 0);
                const std::string holder = std::to_string(::getpid()) + "\n";
                ASSERT_EQ(::write(lock, holder.data(), holder.size()), static_cast<ssize_t>(holder.size()));
                watch = ::inotify_init1(IN_CLOEXEC);
                ASSERT_GE(::inotify_add_watch(watch, lockPath.c_str(), IN_OPEN), 0);
            }
            const std::string home = (Work() / "home").string();
            const std::unique_ptr<QProcess> process = QivTest::StartProgram(
                home, Work().string(),
                {QStringLiteral("SampleGame/SampleGame.ksfgproject"), QStringLiteral("-workunitall"),
                 QStringLiteral("-script"), QStringLiteral("t.py"), QStringLiteral("-scriptplugintype"),
                 QStringLiteral("python3.11")});
            while (!HasText(process->peek(1 << 20).toStdString(), c.ready) &&
                   process->waitForReadyRead(static_cast<int>(std::chrono::milliseconds(QivTest::kPatience).count()))) {
            }
            ASSERT_TRUE(HasText(process->peek(1 << 20).toStdString(), c.ready)) << process->peek(1 << 20).toStdString();
            if (watch >= 0) {
                pollfd opened{watch, POLLIN, 0};
                ASSERT_EQ(::poll(&opened, 1, static_cast<int>(std::chrono::milliseconds(QivTest::kPatience).count())), 1)
                    << "the build never tried to take the lock";
            }
            ASSERT_TRUE(QivTest::SignalRunning(*process, signal));
            const QivTest::ProgramRun run = QivTest::FinishProgram(*process, home);
            const std::string printed = run.out + run.err;
            EXPECT_EQ(run.exitCode, 1) << printed;
            std::vector<std::string> lines = {"Interrupted (" + name + ")", "ExitCode = EXIT_FAILURE (1)"};
            if (c.answer) {
                std::string answer = c.answer;
                answer.replace(answer.find("%s"), 2, name);
                lines.push_back(answer);
            }
            for (const std::string& line : lines)
                EXPECT_TRUE(HasText(printed, line)) << line << "\n" << printed;
            EXPECT_FALSE(HasText(printed, "went on")) << printed;
            EXPECT_FALSE(HasText(printed, "Traceback")) << printed;
            if (lock >= 0) {
                // The lock is the other process's still, untouched.
                EXPECT_EQ(QivTest::ReadTextFile(lockPath), std::to_string(::getpid()) + "\n");
                ::close(watch);
                ::unlink(lockPath.c_str());
                ::close(lock);
            }
            EXPECT_FALSE(std::filesystem::exists(lockPath));
        }
    }
}

TEST_F(CommandlineScriptRunTest, MissingPluginIsReportedPerFolder)
{
    const QivTest::ProgramRun run = RunScript("", {QStringLiteral("-scriptplugintype"), QStringLiteral("python3.7")});
    const std::string printed = run.out + run.err;
    EXPECT_EQ(run.exitCode, 1) << printed;
    const std::string library = (fs::path(QIV_PROGRAM_PATH).parent_path() / "plugins/Robot" /
                                 Qivx::Platform::SharedLibraryFileName("QivKfApiPython37.dll"))
                                    .string();
    const std::string line = "Not Exists Plugin File : " + library;
    EXPECT_TRUE(HasText(printed, line)) << printed;
    EXPECT_EQ(printed.find(line), printed.rfind(line)) << printed;
    EXPECT_TRUE(HasText(printed, "Failed to load python script plugin.")) << printed;
}

} // namespace
