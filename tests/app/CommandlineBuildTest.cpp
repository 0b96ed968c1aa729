#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QCryptographicHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/utilities/LocalizeTextAttribute.h"
#include "platform/file/FileLock.h"
#include "platform/file/FileStamp.h"
#include "platform/file/ReplacingFile.h"
#include "registry/KfLocalizeMessageSets.h"
#include "registry/KfMessageCatalogue.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/plugins/fakes/FakePluginProbe.h"
#include "tests/support/DamagedFiles.h"
#include "tests/support/EndedProcess.h"
#include "tests/support/FileEdits.h"
#include "tests/support/Patience.h"
#include "tests/support/SignalProcess.h"

namespace {

namespace fs = std::filesystem;

// The options of the README's main job.
const QStringList kDescriptionSwitches{"-header", "-csheader", "-json", "-kcbinfoxml"};

// Libraries that the encoders load keep allocations that the leak check
// can only attribute to them with full stack walks.
class FullStackWalks {
public:
    FullStackWalks() : previous_(qgetenv("ASAN_OPTIONS"))
    {
        qputenv("ASAN_OPTIONS", previous_.isEmpty() ? "fast_unwind_on_malloc=0" : previous_ + ":fast_unwind_on_malloc=0");
    }
    ~FullStackWalks() { qputenv("ASAN_OPTIONS", previous_); }

private:
    QByteArray previous_;
};

struct OutputState {
    std::string bytes;
    // Identity, size and times: a file written again, even with the same
    // bytes, or replaced, shows in them.
    Qivx::Platform::FileStamp stamp;
    bool operator==(const OutputState&) const = default;
};

void PrintTo(const OutputState& state, std::ostream* out)
{
    *out << "inode " << state.stamp.Inode << ", modified at " << state.stamp.ModifiedNs << " ns, changed at "
         << state.stamp.ChangedNs << " ns, " << state.bytes.size() << " bytes";
}

// Every file below the folder with its bytes and stamp.
std::map<std::string, OutputState> Snapshot(const std::string& folder)
{
    std::map<std::string, OutputState> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        OutputState state;
        if (Qivx::Platform::ReadFileStamp(entry.path().string(), state.stamp)) {
            state.bytes = QivTest::ReadTextFile(entry.path().string());
            files[entry.path().string()] = std::move(state);
        }
    }
    return files;
}

// The latest change of a file below the folder, in the system clock's
// nanoseconds.
std::int64_t LastChange(const std::string& folder)
{
    std::int64_t last = 0;
    for (const auto& [path, state] : Snapshot(folder))
        last = std::max(last, state.stamp.ChangedNs);
    return last;
}

std::vector<std::string> WithExtension(const std::map<std::string, OutputState>& files, const std::string& extension)
{
    std::vector<std::string> found;
    for (const auto& [path, state] : files) {
        if (fs::path(path).extension() == extension)
            found.push_back(path);
    }
    return found;
}

// The exit code and output of a checking tool; -1 when it is not installed.
std::pair<int, std::string> RunTool(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return {-1, program.toStdString() + " is not installed (tools/install-deps.sh installs it)"};
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(120000);
    return {process.exitCode(), process.readAll().toStdString()};
}

void ExpectToolAccepts(const QString& program, const QStringList& arguments)
{
    const auto [code, output] = RunTool(program, arguments);
    EXPECT_EQ(code, 0) << program.toStdString() << " " << arguments.join(' ').toStdString() << "\n" << output;
}

class CommandlineBuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
        sample_ = folder_.path().toStdString() + "/SampleGame";
        fs::copy(fs::path(fixtures ? fixtures : "tests/fixtures") / "../../examples/SampleGame", sample_,
                 fs::copy_options::recursive);
        project_ = sample_ + "/SampleGame.ksfgproject";
        out_ = folder_.path().toStdString() + "/build";
        copied_ = LastChange(sample_);
    }

    QivTest::ProgramRun Build(QStringList options, const QivTest::ProgramEnvironment& environment = {})
    {
        FullStackWalks walks;
        return QivTest::RunProgram(QivTest::TestHome(), folder_.path().toStdString(),
                                   QStringList{QString::fromStdString(project_), "-workunitall"} + options,
                                   environment);
    }
    // A build whose clock stands the given time after the copy of the
    // sample when it starts, whenever the test gets to it.
    QivTest::ProgramRun BuildAfterCopy(QStringList options, std::int64_t afterCopyNs)
    {
        const std::int64_t shift = copied_ + afterCopyNs - Qivx::Platform::FileClockNowNs();
        return Build(options, {{"LD_PRELOAD", QIV_CLOCK_SHIFT_LIBRARY},
                               {"QIV_TEST_CLOCK_SHIFT_NS", QString::number(shift)}});
    }

    // The README's main job, after the project and "-workunitall".
    QStringList MainJob() const
    {
        return QStringList{"-target", "PC"} + kDescriptionSwitches +
               QStringList{"-outdir", QString::fromStdString(out_), "-saveproject", "-importmaterialcsv",
                           QString::fromStdString(sample_ + "/Csv/Ambience_sjis.csv,Music/MaterialRootFolder/"),
                           "-importcuesheetcsv", QString::fromStdString(sample_ + "/Csv/Jingles.csv,Music/CueSheetFolder/")};
    }

    // Errors go to the standard error, the rest to the standard output.
    static std::string Console(const QivTest::ProgramRun& run) { return run.out + run.err; }
    // The sample's footstep_stone.wav material encoded as AAC.
    bool StoneInAac() const
    {
        const std::string materials = sample_ + "/SampleGame.materialinfo";
        std::string text = QivTest::ReadTextFile(materials);
        const std::string stone = "SelkaName=\"footstep_stone.wav\" Channels=\"0\" EncodeType=\"WAV16\"";
        const std::size_t at = text.find(stone);
        if (at == std::string::npos)
            return false;
        text.replace(at, stone.size(), "SelkaName=\"footstep_stone.wav\" Channels=\"0\" EncodeType=\"AAC_M4A\"");
        std::ofstream(materials, std::ios::trunc) << text;
        return true;
    }
    // A copy of the program with its encoder folder, whose AAC library is
    // `library` (none when empty); a link keeps the copy cheap.
    std::string ProgramWithAacLibrary(const std::string& library) const
    {
        const fs::path program(QIV_PROGRAM_PATH);
        const fs::path bin = fs::path(folder_.path().toStdString()) / "bin";
        const fs::path encoders = bin / "plugins" / "Encoder";
        fs::create_directories(encoders);
        std::error_code linked;
        fs::create_hard_link(program, bin / program.filename(), linked);
        if (linked)
            fs::copy_file(program, bin / program.filename());
        for (const auto& entry : fs::directory_iterator(QIV_ENCODER_FOLDER)) {
            if (entry.path().filename().string().find("QivAACEncoder") == std::string::npos)
                fs::create_symlink(entry.path(), encoders / entry.path().filename());
        }
        if (!library.empty())
            fs::create_symlink(library, encoders / "QivAACEncoder.so");
        return (bin / program.filename()).string();
    }
    std::string Cache() const { return sample_ + "/SampleGame_Cache"; }

    QTemporaryDir folder_;
    std::string project_;
    std::string sample_;
    std::string out_;
    std::int64_t copied_ = 0;
};

TEST_F(CommandlineBuildTest, BuildsTheSampleForPcThenRebuildsNothingAndAFailedBuildKeepsTheOutputs)
{
    // Without the description switches: the binaries only.
    // Both first builds run, by their clocks, as soon as the sample is
    // copied, so that they read the sources within the settle time of their
    // change however long the test takes to start them.
    const QStringList plain{"-target", "PC", "-outdir", QString::fromStdString(folder_.path().toStdString() + "/plain")};
    QivTest::ProgramRun run = BuildAfterCopy(plain, 0);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The sample's IR reverb items name no impulse file: nothing to open.
    EXPECT_EQ(Console(run).find("Can't Open File"), std::string::npos) << Console(run);
    for (const auto& [path, state] : Snapshot(folder_.path().toStdString() + "/plain")) {
        const std::string extension = fs::path(path).extension().string();
        EXPECT_TRUE(extension == ".kcf" || extension == ".kcb" || extension == ".kwb") << path;
    }

    const std::map<std::string, OutputState> firstCache = Snapshot(Cache());
    // What a build killed during its encodes leaves: the next build removes it.
    const std::vector<std::string> leftovers{Cache() + "/PC/0123456789abcdef.zel.part_Ab12Cd",
                                             Cache() + "/PC/hero_hello_Xy12Zz_preEncode.wav",
                                             Cache() + "/hero_hello_Qq34Rr_preEncodeLp.wav"};
    for (const std::string& leftover : leftovers) {
        fs::create_directories(fs::path(leftover).parent_path());
        std::ofstream(leftover) << (leftover.ends_with(".wav") ? "RIFF" : "");
    }
    const QStringList job = QStringList{"-target", "PC"} + kDescriptionSwitches +
                            QStringList{"-outdir", QString::fromStdString(out_)};
    run = BuildAfterCopy(job, 0);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("All builds are completed."), std::string::npos) << run.out;
    for (const std::string& leftover : leftovers)
        EXPECT_FALSE(fs::exists(leftover)) << leftover;
    const std::string pc = out_ + "/PC/";
    for (const char* name : {"SampleGame.kcf", "BGM.kcb", "ForestSE.kcb", "HeroLines.kcb", "BGM.kwb"})
        EXPECT_TRUE(fs::is_regular_file(pc + name)) << name;
    const std::map<std::string, OutputState> outputs = Snapshot(out_);
    const std::map<std::string, OutputState> project = Snapshot(sample_);
    const std::map<std::string, OutputState> cache = Snapshot(Cache());
    // Nothing to encode again: the second build leaves every file of the
    // first in the cache as it was, the encode logs and the memo of the
    // sources' digests included.
    // Only the records of the last build tell of this one.
    for (const auto& [path, state] : firstCache)
        EXPECT_TRUE(path.ends_with("/LastBuild.txt") || path.ends_with("/CueSheetBuilds.txt") ||
                    (cache.count(path) && cache.at(path) == state))
            << path;
    // The internal banks stay in the cache, beside the encoded materials.
    EXPECT_EQ(WithExtension(cache, ".kwbTmp").size(), 3u);
    for (const char* extension : {".wav", ".zel"})
        EXPECT_FALSE(WithExtension(cache, extension).empty()) << "no material encoded to " << extension;

    for (const std::string& header : WithExtension(outputs, ".h"))
        ExpectToolAccepts("gcc", {"-std=c11", "-Wall", "-Werror", "-fsyntax-only", QString::fromStdString(header)});
    QStringList csharp{"-target:library", "-out:" + folder_.path() + "/descriptions.dll"};
    for (const std::string& file : WithExtension(outputs, ".cs"))
        csharp << QString::fromStdString(file);
    ExpectToolAccepts("mcs", csharp);
    for (const std::string& json : WithExtension(outputs, ".json"))
        ExpectToolAccepts("python3", {"-c", "import json,sys; json.load(open(sys.argv[1], encoding='utf-8'))",
                                      QString::fromStdString(json)});
    for (const std::string& xml : WithExtension(outputs, ".xml"))
        ExpectToolAccepts("xmllint", {"--noout", QString::fromStdString(xml)});
    for (const std::string& bank : WithExtension(outputs, ".kwb"))
        EXPECT_EQ(outputs.at(bank).bytes.substr(0, 4), "AFS2") << bank;

    // Nothing changed: nothing is written again and nothing is encoded, in
    // the project, its cache or the outputs, whether the sources have
    // settled since the copy or not. The encode logs stay as they were: they
    // still tell how the first build made the cache files.
    for (const std::int64_t afterCopy : {0LL, 1'000'000'000LL, 2'500'000'000LL, 5'000'000'000LL}) {
        run = BuildAfterCopy(job, afterCopy);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(Snapshot(out_), outputs) << afterCopy << " ns after the copy";
        EXPECT_EQ(Snapshot(sample_), project) << afterCopy << " ns after the copy";
    }
    for (const auto& [path, state] : cache) {
        if (path.find("encodeLog") != std::string::npos) {
            EXPECT_EQ(state.bytes.find("Failed"), std::string::npos) << state.bytes;
            EXPECT_NE(state.bytes.find("========== Encoding : "), std::string::npos) << state.bytes;
        }
    }

    // Without the materials the build fails, naming them, and leaves every
    // output of the earlier build as it was.
    fs::remove_all(sample_ + "/Materials");
    fs::remove_all(sample_ + "/WorkUnits/Voices/Materials");
    run = Build(job);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(Console(run).find("(hero_hello.wav)"), std::string::npos) << Console(run);
    EXPECT_NE(run.err.find("Build Error"), std::string::npos) << Console(run);
    EXPECT_EQ(Snapshot(out_), outputs);
}

// The sample built for PC from a clean cache writes pinned bytes: every
// material is encoded (ZEL and PCM, the codecs the runtime decodes), so the
// memory banks in the KCBs and the stream bank carry the encoders' output,
// and "@UTF" tables make up the KCF and KCBs.
TEST_F(CommandlineBuildTest, TheSampleBuiltForPcFromACleanCacheWritesItsPinnedBytes)
{
    ASSERT_FALSE(fs::exists(Cache()));
    const QivTest::ProgramRun run = Build({"-target", "PC", "-outdir", QString::fromStdString(out_)});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::map<std::string, std::string> expected{
        {"SampleGame.kcf", "866c4f242d7abfdb343d81fe72b255150b6c8bb5"},
        {"BGM.kcb", "84bb41cb0d5f0e215d101e3debfc624044d0184e"},
        {"ForestSE.kcb", "4c42a976e9863deee51075d8a647e4e01713467e"},
        {"HeroLines.kcb", "7883393665f37bd3e0d9ac1899eabd348f6d7f0c"},
        {"BGM.kwb", "259261736d5dcb4e12bfccf6c558efdb7ac58069"},
    };
    std::map<std::string, std::string> written;
    for (const auto& [path, state] : Snapshot(out_ + "/PC")) {
        const QByteArray bytes = QByteArray::fromStdString(state.bytes);
        written[fs::path(path).filename().string()] =
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toStdString();
    }
    EXPECT_EQ(written, expected);
}

// A cache file that no longer holds what the cache wrote (emptied, cut
// short, overwritten) is made again, with one warning naming it, and the
// outputs stay those of the clean build: no damaged file reaches a bank or
// replaces a good output. One file of each kind the cache writes: encoded
// ZEL and PCM materials, the prefetch part of a zero-latency stream, a
// memory bank that goes into its KCB and the stream bank that is copied to
// the output.
TEST_F(CommandlineBuildTest, ADamagedCacheFileIsMadeAgainWithOneWarningAndTheOutputsStayAsTheyWere)
{
    const QStringList job{"-target", "PC", "-outdir", QString::fromStdString(out_)};
    QivTest::ProgramRun run = Build(job);
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    const std::map<std::string, OutputState> outputs = Snapshot(out_);
    const std::map<std::string, OutputState> cache = Snapshot(Cache());
    ASSERT_FALSE(WithExtension(cache, ".zel").empty());
    ASSERT_FALSE(WithExtension(cache, ".wav").empty());
    // The encode log lists a prefetch file under its encoded file, indented.
    std::string prefetch;
    std::istringstream log(cache.at(Cache() + "/PC/BGM.kwbTmpencodeLog.txt").bytes);
    for (std::string line; prefetch.empty() && std::getline(log, line);) {
        if (line.starts_with("\t") && line.find(" => ") != std::string::npos)
            prefetch = line.substr(line.find(" => ") + 4);
    }
    ASSERT_FALSE(prefetch.empty());
    const std::vector<std::string> entries{WithExtension(cache, ".zel").front(), WithExtension(cache, ".wav").front(),
                                           prefetch, Cache() + "/PC/HeroLines.kwbTmp", Cache() + "/PC/BGM.kwb"};
    std::mt19937 random(171);
    for (const std::string& entry : entries) {
        ASSERT_TRUE(cache.count(entry)) << entry;
        const std::string good = cache.at(entry).bytes;
        std::string noise(good.size(), '\0');
        for (char& byte : noise)
            byte = static_cast<char>(random());
        for (const auto& [damage, bytes] : {std::pair<const char*, std::string>{"empty", ""},
                                            {"truncated", good.substr(0, good.size() / 2)},
                                            {"random", noise}}) {
            std::ofstream(entry, std::ios::binary | std::ios::trunc) << bytes;
            run = Build(job);
            ASSERT_EQ(run.exitCode, 0) << entry << " " << damage << "\n" << Console(run);
            std::size_t warnings = 0;
            std::istringstream lines(Console(run));
            for (std::string line; std::getline(lines, line);) {
                if (line.find("[Warning]") != std::string::npos && line.find("\"" + entry + "\"") != std::string::npos)
                    ++warnings;
            }
            EXPECT_EQ(warnings, 1u) << entry << " " << damage << "\n" << Console(run);
            EXPECT_EQ(QivTest::ReadTextFile(entry), good) << entry << " " << damage;
            EXPECT_EQ(Snapshot(out_), outputs) << entry << " " << damage;
        }
    }
}

// The README's main job, imports and save included: run again, and again
// on a clean cache, it leaves every output as it was, bytes and stamps; so
// does a run that fails because a material is gone, though the cue sheets
// that do not play it still build.
TEST_F(CommandlineBuildTest, TheMainJobRunAgainCleanOrFailingLeavesEveryOutputAsItWas)
{
    const QStringList job = MainJob();
    QivTest::ProgramRun run = Build(job);
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    const std::map<std::string, OutputState> outputs = Snapshot(out_);
    ASSERT_TRUE(outputs.count(out_ + "/PC/Jingles_kcb_info.xml"));
    for (const QStringList& again : {job, job + QStringList{"-clean"}}) {
        run = Build(again);
        ASSERT_EQ(run.exitCode, 0) << Console(run);
        EXPECT_EQ(Snapshot(out_), outputs) << again.join(' ').toStdString();
    }
    fs::remove(sample_ + "/Materials/SE/footstep_grass.wav");
    run = Build(job);
    EXPECT_EQ(run.exitCode, 1) << Console(run);
    EXPECT_NE(run.err.find("Build Error"), std::string::npos) << Console(run);
    EXPECT_EQ(Snapshot(out_), outputs);
}

// A project as deep as a save writes (992 cue folders above a cue whose
// regions lie 998 levels below the work unit) builds with every description
// option and saves.
TEST_F(CommandlineBuildTest, AProjectAtTheSavesDepthLimitBuildsWithEveryDescriptionAndSaves)
{
    const std::string unit = sample_ + "/WorkUnits/Levels/Forest/Forest.ksfgunit";
    std::string text = QivTest::ReadTextFile(unit);
    const std::size_t cue = text.find("<Selka SelkaName=\"Footstep\"");
    const std::size_t link = text.find("FootstepFadeLink", cue);
    const std::size_t cueEnd = link == std::string::npos ? link : text.find("</Selka>", link);
    ASSERT_NE(cueEnd, std::string::npos);
    std::string opened;
    std::string closed;
    for (int i = 0; i < 992; ++i) {
        opened += "<Selka SelkaName=\"F\" SelkaType=\"Qivx.QivKestoForge.KfCore.KfOoCueFolder\">";
        closed += "</Selka>";
    }
    text.insert(cueEnd + 8, closed);
    text.insert(cue, opened);
    std::ofstream(unit, std::ios::trunc) << text;

    const QivTest::ProgramRun run = Build(QStringList{"-target", "PC"} + kDescriptionSwitches +
                                          QStringList{"-outdir", QString::fromStdString(out_), "-saveproject"});
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    const std::string info = QivTest::ReadTextFile(out_ + "/PC/ForestSE_kcb_info.xml");
    EXPECT_NE(info.find("SelkaName=\"footstep_stone.wav\""), std::string::npos);
}

// A build into a moved output folder, whose headers name the folder, that
// fails on a material leaves every output as the last good build made it,
// headers of the cue sheets that built included; the next good build brings
// them up to date.
TEST_F(CommandlineBuildTest, AFailedBuildIntoAMovedFolderLeavesEveryHeaderWithItsBinary)
{
    const std::string moved = folder_.path().toStdString() + "/moved";
    const auto job = [](const std::string& outdir) {
        return QStringList{"-target", "PC"} + kDescriptionSwitches + QStringList{"-outdir", QString::fromStdString(outdir)};
    };
    QivTest::ProgramRun run = Build(job(out_));
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    fs::rename(out_, moved);
    const std::map<std::string, OutputState> outputs = Snapshot(moved);
    const std::string header = moved + "/PC/HeroLines.h";
    ASSERT_TRUE(outputs.count(header));
    ASSERT_EQ(QivTest::ReadTextFile(header).find(moved), std::string::npos);
    const std::string material = sample_ + "/Materials/SE/footstep_grass.wav";
    fs::rename(material, material + ".away");
    run = Build(job(moved));
    EXPECT_EQ(run.exitCode, 1) << Console(run);
    EXPECT_EQ(Snapshot(moved), outputs);

    fs::rename(material + ".away", material);
    run = Build(job(moved));
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    EXPECT_NE(QivTest::ReadTextFile(header).find(moved + "/PC"), std::string::npos);
}

// The main job keeps every file and folder of the user's named like a
// temporary, in each folder it writes, also where process numbers are those
// of a new PID namespace; it removes what the program itself left of a run
// that ended: its hidden temporary of a work unit, a save's stale copy.
TEST_F(CommandlineBuildTest, TheMainJobRemovesOnlyWhatTheProgramLeftOfAnEndedRun)
{
    const std::string ended = std::to_string(QivTest::EndedProcessId());
    const std::string music = sample_ + "/WorkUnits/Music";
    struct Entry {
        std::string path;
        bool folder;
    };
    const Entry users[] = {
        {sample_ + "/interview.part" + ended + "-1", false},
        {sample_ + "/takes.part" + ended + "-2", true},
        {music + "/score.part" + ended + "-3", false},
        {sample_ + "/SampleGame_Backup/old.part" + ended + "-6", true},
        {sample_ + "/notes.part999999-10", false},
        {sample_ + "/interview.part2-1", false},
        {sample_ + "/session.part3-1", true},
        {out_ + "/PC/mix.part" + ended + "-4", false},
        {out_ + "/PC/stems.part" + ended + "-5", true},
        // The program's shape, but a folder: never its own.
        {music + "/.Music.ksfgunit.qkf-part" + ended + "-7", true},
    };
    for (const Entry& user : users) {
        const fs::path file = user.folder ? fs::path(user.path) / "keep.txt" : fs::path(user.path);
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "the user's";
    }
    const std::string strays[] = {music + "/.Music.ksfgunit.qkf-part" + ended + "-8",
                                  sample_ + "/WorkUnits/Voices/Voices.ksfgunit_bak"};
    for (const bool inNewNamespace : {false, true}) {
        SCOPED_TRACE(inNewNamespace ? "in a new PID namespace" : "as it is");
        for (const std::string& stray : strays)
            std::ofstream(stray) << "half";
        QivTest::ProgramRun run;
        if (inNewNamespace) {
            if (!fs::exists("/usr/bin/unshare"))
                GTEST_SKIP() << "no unshare program to start a new PID namespace";
            FullStackWalks walks;
            run = QivTest::FinishProgram(
                *QivTest::StartProgramAt("/usr/bin/unshare", QivTest::TestHome(), folder_.path().toStdString(),
                                         QStringList{"-p", "-f", "--mount-proc", QIV_PROGRAM_PATH,
                                                     QString::fromStdString(project_), "-workunitall"} +
                                             MainJob()),
                QivTest::TestHome());
            if (run.exitCode != 0 && run.err.starts_with("unshare:"))
                GTEST_SKIP() << "no new PID namespace here: " << run.err;
        } else {
            run = Build(MainJob());
        }
        ASSERT_EQ(run.exitCode, 0) << Console(run);
        for (const Entry& user : users)
            EXPECT_EQ(QivTest::ReadTextFile(user.folder ? user.path + "/keep.txt" : user.path), "the user's")
                << user.path;
        for (const std::string& stray : strays)
            EXPECT_FALSE(fs::exists(stray)) << stray;
    }
}

// The children of this process, whichever of its threads they belong to.
std::vector<pid_t> ChildrenOfThisProcess()
{
    std::vector<pid_t> children;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream list(task.path() / "children");
        for (pid_t child = 0; list >> child;)
            children.push_back(child);
    }
    return children;
}

std::string CommandLineOf(pid_t process)
{
    std::ifstream file("/proc/" + std::to_string(process) + "/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

// A build killed at a moment of its encodes, as a CI time-out or the
// out-of-memory killer kills it, leaves no process of its own behind: what
// it started ends with it, and the next run takes the project's lock.
// QIV_KILL_TRIALS sets how many builds are killed (300 by hand, with the
// cores kept busy).
TEST_F(CommandlineBuildTest, ABuildKilledDuringItsEncodesLeavesNoProcessAndTheNextRunStarts)
{
    const char* asked = std::getenv("QIV_KILL_TRIALS");
    const int trials = asked ? std::atoi(asked) : 6;
    // Orphans come to this process, which sees whether each one ends.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const QStringList job{"-target", "PC", "-clean", "-outdir", QString::fromStdString(out_)};
    const QStringList arguments = QStringList{QString::fromStdString(project_), "-workunitall"} + job;
    const auto started = std::chrono::steady_clock::now();
    QivTest::ProgramRun run = Build(job);
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> moment(0, whole.count());
    const std::string lockPath = project_ + ".lock";
    int left = 0;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial) + " of seed " + std::to_string(seed));
        FullStackWalks walks;
        const std::unique_ptr<QProcess> build =
            QivTest::StartProgram(QivTest::TestHome(), folder_.path().toStdString(), arguments);
        ASSERT_TRUE(build->waitForStarted());
        // Not a wait for anything: the moment of the kill, anywhere in a
        // build's time.
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(static_cast<pid_t>(build->processId()), SIGKILL);
        build->waitForFinished();
        for (const pid_t orphan : ChildrenOfThisProcess()) {
            const int watched = static_cast<int>(::syscall(SYS_pidfd_open, orphan, 0));
            pollfd ended{watched, POLLIN, 0};
            const int patience = static_cast<int>(std::chrono::milliseconds(QivTest::kPatience).count());
            if (watched < 0 || ::poll(&ended, 1, patience) != 1) {
                ADD_FAILURE() << "process " << orphan << " outlived the build: " << CommandLineOf(orphan);
                ++left;
                ::kill(orphan, SIGKILL);
            }
            if (watched >= 0)
                ::close(watched);
            ::waitpid(orphan, nullptr, 0);
        }
        Qivx::Platform::FileLock next;
        long long holder = 0;
        std::string error;
        EXPECT_EQ(next.Acquire(lockPath, 0, holder, error), Qivx::Platform::FileLock::Result::Taken)
            << "held by " << holder << " " << error;
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_EQ(left, 0) << "of " << trials << " builds killed";
    run = Build(job);
    EXPECT_EQ(run.exitCode, 0) << Console(run);
}

// A user whose program came without the AAC encoder library: an AAC
// material of the sample fails with the bridge's code, named in the build's
// log.
TEST_F(CommandlineBuildTest, WithoutTheAacLibraryAnAacMaterialFailsWithItsCode)
{
    ASSERT_TRUE(StoneInAac());
    const std::string program = ProgramWithAacLibrary({});
    FullStackWalks walks;
    const QivTest::ProgramRun run = QivTest::FinishProgram(
        *QivTest::StartProgramAt(program, QivTest::TestHome(), folder_.path().toStdString(),
                                 {QString::fromStdString(project_), "-workunitall", "-target", "PC", "-outdir",
                                  QString::fromStdString(out_)}),
        QivTest::TestHome());
    EXPECT_EQ(run.exitCode, 1) << Console(run);
    EXPECT_NE(Console(run).find("Failed AAC Encode.(-257)"), std::string::npos) << Console(run);
}

// SIGTERM while the AAC library encodes (its one call takes every sample
// and half a minute for ten minutes of sound): the build ends at once with
// its line, the process making the call ended and reaped, no half encoded
// file in the cache, and the last good build's outputs as they were.
TEST_F(CommandlineBuildTest, ASignalDuringAnAacEncodeEndsTheBuildAtOnce)
{
    const QStringList job{"-target", "PC", "-outdir", QString::fromStdString(out_)};
    ASSERT_EQ(Build(job).exitCode, 0);
    const std::map<std::string, OutputState> built = Snapshot(out_);
    const std::map<std::string, OutputState> cached = Snapshot(Cache());
    ASSERT_TRUE(StoneInAac());
    const fs::path hold = fs::path(folder_.path().toStdString()) / "hold";
    fs::create_directories(hold);
    // Orphans come to this process: a child the build left unreaped shows.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    FullStackWalks walks;
    const std::unique_ptr<QProcess> build = QivTest::StartProgramAt(
        ProgramWithAacLibrary(QIV_FAKE_AAC_LIBRARY), QivTest::TestHome(), folder_.path().toStdString(),
        QStringList{QString::fromStdString(project_), "-workunitall"} + job,
        {{QivFakePlugins::kAacHoldVariable, QString::fromStdString(hold.string())}});
    ASSERT_TRUE(build->waitForStarted());
    const auto patience = std::chrono::steady_clock::now() + QivTest::kPatience;
    while (!fs::exists(hold / "started") && build->state() == QProcess::Running &&
           std::chrono::steady_clock::now() < patience)
        build->waitForFinished(20);
    ASSERT_TRUE(fs::exists(hold / "started")) << build->readAllStandardOutput().toStdString();
    build->terminate(); // SIGTERM
    // Without the call's own process the build waits for the library,
    // which waits for this file.
    if (!build->waitForFinished(static_cast<int>(std::chrono::milliseconds(QivTest::kPatience).count()))) {
        std::ofstream(hold / "release") << "";
        build->waitForFinished();
        ADD_FAILURE() << "the build did not end while the library's call ran";
    }
    QivTest::ProgramRun run;
    run.exitCode = build->exitStatus() == QProcess::NormalExit ? build->exitCode() : -1;
    run.out = build->readAllStandardOutput().toStdString();
    run.err = build->readAllStandardError().toStdString();
    for (const pid_t orphan : ChildrenOfThisProcess()) {
        ADD_FAILURE() << "process " << orphan << " was left unreaped: " << CommandLineOf(orphan);
        ::waitpid(orphan, nullptr, 0);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_EQ(run.exitCode, 1) << Console(run);
    EXPECT_TRUE(QivTest::OutputContains(Console(run), "Interrupted (SIGTERM)")) << Console(run);
    EXPECT_EQ(Snapshot(out_), built);
    for (const auto& [path, state] : Snapshot(Cache()))
        EXPECT_TRUE(cached.count(path) || fs::path(path).extension() != ".m4a") << "a half encoded file: " << path;
    EXPECT_FALSE(fs::exists(project_ + ".lock"));
}

// Ctrl+C or SIGTERM while a script's build is in the AAC library's call: the
// build ends at once and is answered as the script server answers it, the
// script is interrupted, and the run ends as a build's run ends: with the
// signal's line, its exit line and code 1, and no lock left behind.
TEST_F(CommandlineBuildTest, ASignalDuringAScriptsBuildEndsTheRunAsABuildEnds)
{
    ASSERT_TRUE(StoneInAac());
    const std::string program = ProgramWithAacLibrary(QIV_FAKE_AAC_LIBRARY);
    // The copy finds the script plug-in and its modules beside it.
    const fs::path built = fs::path(QIV_PROGRAM_PATH).parent_path();
    const fs::path bin = fs::path(program).parent_path();
    fs::create_symlink(built / "plugins/Robot", bin / "plugins/Robot");
    fs::create_symlink(built / "robot", bin / "robot");
    const fs::path script = fs::path(folder_.path().toStdString()) / "build_all.py";
    std::ofstream(script) << "import qivkfscript as kf\n"
                             "pc = kf.call('find_object', type='TargetConfigPc', name='PC')\n"
                             "for sheet in kf.call('find_objects', type='CueSheet'):\n"
                             "    kf.request('build_cuesheet', {'cuesheet': sheet, 'target': pc})\n"
                             "kf.call('log', message='every sheet built')\n";
    for (const int signal : {SIGINT, SIGTERM}) {
        const std::string name = signal == SIGINT ? "SIGINT" : "SIGTERM";
        SCOPED_TRACE(name);
        const fs::path hold = fs::path(folder_.path().toStdString()) / ("hold-" + name);
        fs::create_directories(hold);
        const std::unique_ptr<QProcess> run = QivTest::StartProgramAt(
            program, QivTest::TestHome(), folder_.path().toStdString(),
            {QString::fromStdString(project_), "-workunitall", "-script", QString::fromStdString(script.string()),
             "-scriptplugintype", "python3.11"},
            {{QivFakePlugins::kAacHoldVariable, QString::fromStdString(hold.string())}});
        ASSERT_TRUE(run->waitForStarted());
        const auto patience = std::chrono::steady_clock::now() + QivTest::kPatience;
        while (!fs::exists(hold / "started") && run->state() == QProcess::Running &&
               std::chrono::steady_clock::now() < patience)
            run->waitForFinished(20);
        ASSERT_TRUE(fs::exists(hold / "started")) << run->readAllStandardOutput().toStdString();
        ASSERT_TRUE(QivTest::SignalRunning(*run, signal));
        if (!run->waitForFinished(static_cast<int>(std::chrono::milliseconds(QivTest::kPatience).count()))) {
            std::ofstream(hold / "release") << "";
            run->waitForFinished();
            ADD_FAILURE() << "the run did not end while the library's call ran";
        }
        ASSERT_EQ(run->exitStatus(), QProcess::NormalExit) << "the program died of the signal";
        const std::string printed =
            run->readAllStandardOutput().toStdString() + run->readAllStandardError().toStdString();
        EXPECT_EQ(run->exitCode(), 1) << printed;
        for (const std::string& line : {"Failed to build: the build was interrupted (" + name + ").",
                                        "Interrupted (" + name + ")", std::string("ExitCode = EXIT_FAILURE (1)")})
            EXPECT_NE(printed.find(line), std::string::npos) << line << "\n" << printed;
        EXPECT_EQ(printed.find("every sheet built"), std::string::npos) << printed;
        EXPECT_FALSE(fs::exists(project_ + ".lock"));
    }
}

// A folder where a KCB should go is the user's: the build fails, naming the
// path, and the folder keeps what it holds.
TEST_F(CommandlineBuildTest, AFolderAtAnOutputPathFailsTheBuildAndStaysWhole)
{
    const std::string folder = out_ + "/PC/BGM.kcb";
    fs::create_directories(folder);
    std::ofstream(folder + "/notes.txt") << "mine";
    const QivTest::ProgramRun run = Build({"-target", "PC", "-outdir", QString::fromStdString(out_)});
    EXPECT_EQ(run.exitCode, 1) << Console(run);
    EXPECT_NE(run.err.find("\"" + folder + "\""), std::string::npos) << Console(run);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(QivTest::ReadTextFile(folder + "/notes.txt"), "mine");
}

// Every file a build reads, damaged each way a copied folder or a broken
// disk leaves it. A source that cannot be read fails the build with a line
// naming it; a cache file or an earlier output is built again, or, where a
// folder of the user's stands in the way, the build fails naming it. Every
// run ends, and none leaves the project locked.
TEST_F(CommandlineBuildTest, EachFileTheBuildReadsIsRefusedOrBuiltAgainWhateverStandsThere)
{
    const QStringList job{"-target", "PC", "-outdir", QString::fromStdString(out_)};
    ASSERT_EQ(Build(job).exitCode, 0);
    struct File {
        std::string path; // below the test's folder
        bool source;
    };
    const std::string root = folder_.path().toStdString();
    const std::string cache = Cache().substr(root.size());
    const File files[] = {
        {"/SampleGame/Materials/Music/title_theme.wav", true},
        {"/build/PC/BGM.kcb", false},
        {cache + "/PC/BGM.kwb", false},
        {cache + "/PC/BGM.kwbTmpencodeLog.txt", false},
        {cache + "/SourceDigests.txt", false},
        {cache + "/CueSheetBuilds.txt", false},
        {cache + "/LastBuild.txt", false},
        {cache + "/PC/BGM_kwb_kwbInfo.txt", false},
    };
    for (const File& file : files) {
        const std::string good = QivTest::ReadTextFile(root + file.path);
        ASSERT_FALSE(good.empty()) << file.path;
        for (const QivTest::DamageKind kind : QivTest::AllDamageKinds()) {
            SCOPED_TRACE(file.path + " as " + QivTest::DamageName(kind));
            QTemporaryDir copy;
            const std::string at = copy.path().toStdString();
            for (const char* part : {"/SampleGame", "/build"})
                fs::copy(root + part, at + part, fs::copy_options::recursive);
            const std::string path = at + file.path;
            if (!QivTest::MakeDamaged(path, kind, good))
                continue; // no permission means nothing to root
            const std::string project = at + "/SampleGame/SampleGame.ksfgproject";
            FullStackWalks walks;
            const QivTest::ProgramRun run =
                QivTest::RunProgram(QivTest::TestHome(), at,
                                    {QString::fromStdString(project), "-workunitall", "-target", "PC", "-outdir",
                                     QString::fromStdString(at + "/build")});
            ASSERT_NE(run.exitCode, -1) << "the build did not end";
            const bool named = Console(run).find(path) != std::string::npos;
            if (file.source) {
                EXPECT_EQ(run.exitCode, 1) << Console(run);
                EXPECT_TRUE(named) << Console(run);
            } else if (kind == QivTest::DamageKind::Folder) {
                EXPECT_TRUE(run.exitCode == 0 || named) << Console(run);
            } else {
                EXPECT_EQ(run.exitCode, 0) << Console(run);
            }
            Qivx::Platform::FileLock lock;
            long long holder = 0;
            std::string error;
            EXPECT_EQ(lock.Acquire(project + ".lock", 0, holder, error), Qivx::Platform::FileLock::Result::Taken)
                << error;
        }
    }
}

// A build holds the project as a save does: another run's lock makes it
// wait, then fail naming the holder, with nothing built.
TEST_F(CommandlineBuildTest, ABuildWaitsForTheProjectLockOfAnotherRun)
{
    Qivx::Platform::FileLock elsewhere;
    long long holder = 0;
    std::string error;
    ASSERT_EQ(elsewhere.Acquire(project_ + ".lock", 0, holder, error), Qivx::Platform::FileLock::Result::Taken);
    const QivTest::ProgramRun run = Build({"-target", "PC", "-outdir", QString::fromStdString(out_)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("The project \"" + project_ + "\" is in use by another run (process " +
                           std::to_string(::getpid())),
              std::string::npos)
        << Console(run);
    EXPECT_FALSE(fs::exists(out_));
}

// A lock that is a link, to a file outside or to nothing, is refused with
// a line naming it: the run fails before it loads or builds anything, and
// the file the link points to keeps its bytes.
TEST_F(CommandlineBuildTest, ALinkAtTheProjectLockIsRefusedBeforeAnythingIsTouched)
{
    const std::string outside = folder_.path().toStdString() + "/profile";
    for (const std::string& target : {outside, outside + ".missing"}) {
        SCOPED_TRACE(target);
        std::ofstream(outside) << "export PATH\n";
        fs::remove(project_ + ".lock");
        fs::create_symlink(target, project_ + ".lock");
        const QivTest::ProgramRun run = Build({"-target", "PC", "-outdir", QString::fromStdString(out_)});
        EXPECT_EQ(run.exitCode, 1) << Console(run);
        EXPECT_NE(run.err.find("The lock \"" + project_ + ".lock\" of the project \"" + project_ +
                               "\" is refused: it is a symbolic link"),
                  std::string::npos)
            << Console(run);
        EXPECT_EQ(QivTest::ReadTextFile(outside), "export PATH\n");
        EXPECT_FALSE(fs::exists(outside + ".missing"));
        EXPECT_TRUE(fs::is_symlink(project_ + ".lock"));
        EXPECT_FALSE(fs::exists(out_));
        EXPECT_FALSE(fs::exists(Cache()));
    }
}

// Links at the names a build writes beside its outputs and in its cache, and
// at an output itself, each to a file of its own outside the project or to
// nothing: the build replaces each link with a file of its own, and no file
// outside is written or made.
TEST_F(CommandlineBuildTest, LinksAtTheBuildsSideNamesAreNeverWrittenThrough)
{
    const std::string pc = out_ + "/PC/";
    const std::string cache = Cache() + "/PC/";
    const std::vector<std::string> sides{
        pc + "SampleGame.kcf_tmp",          pc + "BGM.kcb_tmp",           pc + "BGM.h_tmp",
        pc + "BGM.cs_tmp",                  pc + "BGM_kcb.json_tmp",      pc + "HeroLines.kcb",
        cache + "BGM.kwb.packing",          cache + "BGM.kwbTmp.packing", cache + "BGM_kwbTmp_kwbInfo.txt",
        cache + "BGM.kwbTmpencodeLog.txt_tmp", cache + "BGM_kwb_kwbInfo.txt", sample_ + "/SampleGame_Cache/SourceDigests.txt"};
    const std::string outside = folder_.path().toStdString() + "/outside/";
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling links" : "links to files outside");
        fs::remove_all(out_);
        fs::remove_all(Cache());
        fs::remove_all(outside);
        fs::create_directories(outside);
        fs::create_directories(pc);
        fs::create_directories(cache);
        std::vector<std::string> pointed;
        for (std::size_t i = 0; i < sides.size(); ++i) {
            pointed.push_back(outside + std::to_string(i));
            if (!dangling)
                std::ofstream(pointed.back()) << "mine " << i;
            fs::create_symlink(pointed.back(), sides[i]);
        }
        const QivTest::ProgramRun run =
            Build(QStringList{"-target", "PC"} + kDescriptionSwitches + QStringList{"-outdir", QString::fromStdString(out_)});
        ASSERT_EQ(run.exitCode, 0) << Console(run);
        for (std::size_t i = 0; i < sides.size(); ++i) {
            // An output, and the encode log, take their places by one
            // rename: nothing is written at the old "_tmp" name any more,
            // and a link there stays.
            const bool unused = sides[i].ends_with("_tmp") &&
                                (sides[i].starts_with(pc) || sides[i].ends_with("encodeLog.txt_tmp"));
            EXPECT_FALSE(fs::is_symlink(sides[i]) && !sides[i].ends_with(".packing") && !unused) << sides[i];
            if (dangling)
                EXPECT_FALSE(fs::exists(pointed[i])) << sides[i];
            else
                EXPECT_EQ(QivTest::ReadTextFile(pointed[i]), "mine " + std::to_string(i)) << sides[i];
        }
        for (const char* name : {"SampleGame.kcf", "BGM.kcb", "HeroLines.kcb", "BGM.h", "BGM.cs", "BGM_kcb.json",
                                 "BGM.kwb"})
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(pc + name))) << name;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cache + "BGM.kwbTmpencodeLog.txt")));
    }
}

// A failing build's error log that is a link is left as it is, with a
// warning naming it.
TEST_F(CommandlineBuildTest, ABuildErrorLogThatIsALinkIsRefusedWithAWarning)
{
    const std::string outside = folder_.path().toStdString() + "/notes.txt";
    std::ofstream(outside) << "mine\n";
    const std::string log = sample_ + "/buildErrorLog.txt";
    fs::create_symlink(outside, log);
    fs::remove_all(sample_ + "/Materials");
    fs::remove_all(sample_ + "/WorkUnits/Voices/Materials");
    const QivTest::ProgramRun run = Build({"-target", "PC", "-outdir", QString::fromStdString(out_)});
    EXPECT_EQ(run.exitCode, 1) << Console(run);
    EXPECT_NE(Console(run).find("The build error log \"" + log +
                                "\" was not written: it is a symbolic link, which is never written through"),
              std::string::npos)
        << Console(run);
    EXPECT_EQ(QivTest::ReadTextFile(outside), "mine\n");
    EXPECT_TRUE(fs::is_symlink(log));
}

TEST_F(CommandlineBuildTest, WithoutTargetNothingIsBuiltAndTheRunFails)
{
    // A user without settings falls back to the first public target: a copy
    // without one leaves nothing to build for.
    const std::string globals = sample_ + "/SampleGame.ksfgglobal";
    std::ifstream in(globals);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.find("KfOoTargetConfigPublic") == std::string::npos)
            kept += line + "\n";
    in.close();
    std::ofstream(globals, std::ios::trunc) << kept;
    for (const QStringList& extra : {QStringList{}, QStringList{"-nokcf"}}) {
        const QivTest::ProgramRun run = Build(extra + QStringList{"-outdir", QString::fromStdString(out_)});
        EXPECT_EQ(run.exitCode, 1) << extra.join(' ').toStdString();
        EXPECT_NE(run.err.find("No target to build for"), std::string::npos) << Console(run);
        EXPECT_NE(run.err.find("Build Error"), std::string::npos) << Console(run);
        EXPECT_FALSE(fs::exists(out_));
    }
}

// The build's messages come in the language of the system locale when the
// "locale" setting is unset: Japanese for "ja_JP", Chinese for "zh_CN",
// English for every other locale, Chinese of Taiwan included.
TEST_F(CommandlineBuildTest, ABuildErrorIsReportedInTheInterfaceLanguage)
{
    const std::string units = sample_ + "/WorkUnits/Music/Music.ksfgunit";
    std::string unit = QivTest::ReadTextFile(units);
    const std::string renamed = "SelkaName=\"TitlePcm\" CueID=\"4\"";
    ASSERT_NE(unit.find(renamed), std::string::npos);
    unit.replace(unit.find(renamed), renamed.size(), "SelkaName=\"TitleLoop\" CueID=\"4\"");
    std::ofstream(units, std::ios::trunc) << unit;
    const std::string duplicate = "/QivKestoForgeV2Root/WorkUnits/Music/CueSheetFolder/BGM/TitleLoop";

    Qivx::Zel2::QivKestoForge::KfLocalize::MakeLocalizedTexts();
    for (const auto& [system, catalogue] : {std::pair{"", "en_US"},
                                            {"ja_JP.UTF-8", "ja_JP"},
                                            {"zh_CN.UTF-8", "zh_CN"},
                                            {"zh_TW.UTF-8", "zh_TW"}}) {
        Qivx::SprockQt::Attributes::SetLocalizeLanguage(catalogue);
        const std::string expected = Qivx::SprockQt::Attributes::LocalizeTextAttribute::GetTextWithArguments(
            Qivx::Zel2::QivKestoForge::KfLocalize::KfLocalizeBuilds::GenerateMessagesType, 0, {duplicate});
        QTemporaryDir home;
        QivTest::ProgramEnvironment environment;
        if (*system != '\0')
            environment.emplace_back("LANG", system);
        const QivTest::ProgramRun run =
            QivTest::RunProgram(home.path().toStdString(), folder_.path().toStdString(),
                                {QString::fromStdString(project_), "-workunitall", "-target", "PC", "-outdir",
                                 QString::fromStdString(out_)},
                                environment);
        EXPECT_EQ(run.exitCode, 1) << system << "\n" << Console(run);
        ASSERT_EQ(expected.rfind("ERR#", 0), 0u) << expected;
        EXPECT_NE(run.err.find(expected), std::string::npos) << system << "\n" << Console(run);
        EXPECT_NE(run.out.find("KCB ERROR COUNT = 1"), std::string::npos) << system << "\n" << Console(run);
    }
    Qivx::SprockQt::Attributes::SetLocalizeLanguage("");
}

// Every regular file below the folder, by its path below it, with its bytes.
std::map<std::string, std::string> FilesBelow(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[fs::relative(entry.path(), folder).string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// A header names its KCB's size and time, which differ from build to build:
// headers are compared with their digits left out.
std::string Comparable(const std::string& path, std::string bytes)
{
    if (path.ends_with(".h"))
        std::replace_if(bytes.begin(), bytes.end(), [](char c) { return c >= '0' && c <= '9'; }, '0');
    return bytes;
}

// A build ended by a kill at each of its renames in turn (one run each)
// leaves every output whole, the last good build's or the new one, and the
// KCB with the stream bank of its own build; the next build puts the new
// outputs in place and leaves nothing hidden behind. Slow by its nature:
// two short builds for each of the job's twenty-odd renames (about 30 s with
// the sanitizers).
TEST_F(CommandlineBuildTest, ABuildKilledAtAnyRenameLeavesEveryOutputOldOrNew)
{
    // The smallest job that still has every writer write: the cue sheet with
    // a stream bank, every description, the outputs below the project's lock.
    const std::string out = sample_ + "/build";
    const QStringList job = QStringList{"-target", "PC"} + kDescriptionSwitches +
                            QStringList{"-outdir", QString::fromStdString(out), "-cuesheet", "BGM"};
    ASSERT_EQ(Build(job).exitCode, 0);
    const std::map<std::string, std::string> old = FilesBelow(out);
    // Another sound of the same format for the music.
    for (const auto& entry : fs::directory_iterator(sample_ + "/Materials/Music")) {
        std::fstream wave(entry.path(), std::ios::binary | std::ios::in | std::ios::out);
        std::string bytes((std::istreambuf_iterator<char>(wave)), std::istreambuf_iterator<char>());
        const std::size_t data = bytes.find("data");
        ASSERT_NE(data, std::string::npos) << entry.path();
        for (std::size_t i = data + 8; i < bytes.size() && i < data + 8 + 4096; ++i)
            bytes[i] = static_cast<char>(~bytes[i]);
        wave.seekp(0);
        wave.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string start = folder_.path().toStdString() + "/start";
    fs::copy(sample_, start, fs::copy_options::recursive);
    const auto restart = [&] {
        fs::remove_all(sample_);
        fs::copy(start, sample_, fs::copy_options::recursive);
    };

    const std::string renames = folder_.path().toStdString() + "/renames.txt";
    ASSERT_EQ(Build(job, {{"LD_PRELOAD", QIV_RENAME_KILL_LIBRARY}, {"QIV_TEST_RENAME_LOG", QString::fromStdString(renames)}})
                  .exitCode,
              0);
    const std::map<std::string, std::string> fresh = FilesBelow(out);
    std::vector<std::string> targets;
    {
        std::ifstream log(renames);
        for (std::string line; std::getline(log, line);)
            targets.push_back(line.substr(line.find('\t') + 1));
    }
    const std::string kcb = "PC/BGM.kcb";
    const std::string kwb = "PC/BGM.kwb";
    ASSERT_NE(old.at(kcb), fresh.at(kcb));
    ASSERT_NE(old.at(kwb), fresh.at(kwb));
    // The stream bank goes first, the KCB straight after it: between the two
    // the bank is new and the KCB not yet.
    const auto kcbRename = std::find(targets.begin(), targets.end(), out + "/" + kcb);
    ASSERT_NE(kcbRename, targets.end());
    ASSERT_NE(kcbRename, targets.begin());
    ASSERT_EQ(*(kcbRename - 1), out + "/" + kwb);
    const std::size_t between = static_cast<std::size_t>(kcbRename - targets.begin()) + 1;

    for (std::size_t at = 1; at <= targets.size(); ++at) {
        SCOPED_TRACE("killed at rename " + std::to_string(at) + " of " + std::to_string(targets.size()) + ": " + targets[at - 1]);
        restart();
        const QivTest::ProgramRun killed =
            Build(job, {{"LD_PRELOAD", QIV_RENAME_KILL_LIBRARY}, {"QIV_TEST_KILL_AT_RENAME", QString::number(at)}});
        EXPECT_EQ(killed.exitCode, -1) << Console(killed);
        const std::map<std::string, std::string> left = FilesBelow(out);
        for (const auto& [path, bytes] : fresh) {
            if (path.find(".qkf-part") != std::string::npos)
                continue;
            const auto now = left.find(path);
            ASSERT_NE(now, left.end()) << path;
            const auto before = old.find(path);
            EXPECT_TRUE(Comparable(path, now->second) == Comparable(path, bytes) ||
                        (before != old.end() && Comparable(path, now->second) == Comparable(path, before->second)))
                << path << " is neither the old file nor the new one";
        }
        const bool newKcb = left.at(kcb) == fresh.at(kcb);
        const bool newKwb = left.at(kwb) == fresh.at(kwb);
        EXPECT_TRUE(newKcb == newKwb || (at == between && newKwb)) << "the KCB is without its own stream bank";

        const QivTest::ProgramRun next = Build(job);
        ASSERT_EQ(next.exitCode, 0) << Console(next);
        const std::map<std::string, std::string> after = FilesBelow(out);
        ASSERT_EQ(after.size(), fresh.size());
        for (const auto& [path, bytes] : fresh)
            EXPECT_EQ(Comparable(path, after.at(path)), Comparable(path, bytes)) << path;
        for (const auto& entry : fs::recursive_directory_iterator(sample_)) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find(".qkf-part"), std::string::npos) << entry.path();
            EXPECT_FALSE(entry.path().string().starts_with(out) && (name.ends_with("_tmp") || name.ends_with("_bak")))
                << entry.path();
        }
    }
}

// Every music source of the sample with other samples of the same format.
void ChangeTheMusic(const std::string& sample)
{
    for (const auto& entry : fs::directory_iterator(sample + "/Materials/Music")) {
        std::fstream wave(entry.path(), std::ios::binary | std::ios::in | std::ios::out);
        std::string bytes((std::istreambuf_iterator<char>(wave)), std::istreambuf_iterator<char>());
        const std::size_t data = bytes.find("data");
        ASSERT_NE(data, std::string::npos) << entry.path();
        for (std::size_t i = data + 8; i < bytes.size() && i < data + 8 + 4096; ++i)
            bytes[i] = static_cast<char>(~bytes[i]);
        wave.seekp(0);
        wave.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

// The entries below the folder whose names the program gives its hidden
// temporaries and locks.
std::vector<std::string> HiddenBelow(const std::string& folder)
{
    std::vector<std::string> hidden;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".qkf-") != std::string::npos)
            hidden.push_back(entry.path().string());
    }
    return hidden;
}

// A build into a folder outside the project, killed (by itself) while its
// stream bank and KCB take their places, leaves hidden files there; a save
// killed leaves a work unit's "_tmp" and a partial backup. The next run that
// holds the project, a clean build here, removes all of them and leaves
// nothing of its own.
TEST_F(CommandlineBuildTest, ARunHoldingTheProjectRemovesWhatKilledBuildsAndSavesLeftOutsideItToo)
{
    ASSERT_FALSE(out_.starts_with(sample_ + "/"));
    const QStringList job = QStringList{"-target", "PC"} + kDescriptionSwitches +
                            QStringList{"-outdir", QString::fromStdString(out_), "-cuesheet", "BGM"};
    ASSERT_EQ(Build(job).exitCode, 0);
    ChangeTheMusic(sample_);
    const std::string start = folder_.path().toStdString() + "/start";
    fs::copy(sample_, start, fs::copy_options::recursive);
    const std::string outStart = folder_.path().toStdString() + "/outStart";
    fs::copy(out_, outStart, fs::copy_options::recursive);
    const std::string renames = folder_.path().toStdString() + "/renames.txt";
    ASSERT_EQ(Build(job, {{"LD_PRELOAD", QIV_RENAME_KILL_LIBRARY}, {"QIV_TEST_RENAME_LOG", QString::fromStdString(renames)}})
                  .exitCode,
              0);
    int kcbRename = 0;
    {
        std::ifstream log(renames);
        int at = 0;
        for (std::string line; std::getline(log, line);)
            if (++at && line.ends_with("\t" + out_ + "/PC/BGM.kcb"))
                kcbRename = at;
    }
    ASSERT_GT(kcbRename, 0);
    fs::remove_all(sample_);
    fs::copy(start, sample_, fs::copy_options::recursive);
    fs::remove_all(out_);
    fs::copy(outStart, out_, fs::copy_options::recursive);
    const QivTest::ProgramRun killed =
        Build(job, {{"LD_PRELOAD", QIV_RENAME_KILL_LIBRARY}, {"QIV_TEST_KILL_AT_RENAME", QString::number(kcbRename)}});
    ASSERT_EQ(killed.exitCode, -1) << Console(killed);
    ASSERT_FALSE(HiddenBelow(out_).empty());

    const std::string ended = std::to_string(QivTest::EndedProcessId());
    const std::string unitCopy = sample_ + "/WorkUnits/Music/Music.ksfgunit_tmp";
    std::ofstream(unitCopy) << "<half";
    const std::string partialBackup =
        sample_ + "/SampleGame_Backup/.SampleGame_Backup2027-01-02_101010.qkf-part" + ended + "-0";
    fs::create_directories(partialBackup);
    std::ofstream(partialBackup + "/SampleGame.ksfgproject") << "<half";

    const QivTest::ProgramRun clean = Build(job + QStringList{"-clean"});
    ASSERT_EQ(clean.exitCode, 0) << Console(clean);
    EXPECT_EQ(HiddenBelow(out_), std::vector<std::string>{});
    EXPECT_EQ(HiddenBelow(sample_), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(unitCopy));
}

// A description whose text a build found unchanged, and so left as it was,
// is still its step's output: deleted, or put back older, it is made again.
TEST_F(CommandlineBuildTest, ADescriptionLeftInPlaceIsMadeAgainOnceDeletedOrPutBackOlder)
{
    const QStringList job = QStringList{"-target", "PC"} + kDescriptionSwitches +
                            QStringList{"-outdir", QString::fromStdString(out_)};
    ASSERT_EQ(Build(job).exitCode, 0);
    const std::string globals = sample_ + "/SampleGame.ksfgglobal";
    std::string text = QivTest::ReadTextFile(globals);
    const std::string volume = "SelkaName=\"BGM\" Volume=\"0.8\"";
    const std::size_t at = text.find(volume);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, volume.size(), "SelkaName=\"BGM\" Volume=\"0.7\"");
    std::ofstream(globals, std::ios::binary | std::ios::trunc) << text;
    ASSERT_EQ(Build(job).exitCode, 0);
    const std::string json = out_ + "/PC/ForestSE_kcb.json";
    const std::string made = QivTest::ReadTextFile(json);
    ASSERT_FALSE(made.empty());

    fs::remove(json);
    for (int run = 0; run < 2; ++run) {
        const QivTest::ProgramRun again = Build(job);
        ASSERT_EQ(again.exitCode, 0) << Console(again);
        EXPECT_TRUE(fs::exists(json)) << "after build " << run + 1 << "\n" << again.out;
    }
    // An older copy with other contents, as "cp -p" puts it back.
    const std::string older = folder_.path().toStdString() + "/older.json";
    std::ofstream(older, std::ios::binary) << "{}";
    fs::last_write_time(older, fs::last_write_time(json) - std::chrono::hours(24));
    fs::copy_file(older, json, fs::copy_options::overwrite_existing);
    fs::last_write_time(json, fs::last_write_time(older));
    const QivTest::ProgramRun again = Build(job);
    ASSERT_EQ(again.exitCode, 0) << Console(again);
    EXPECT_EQ(Comparable(json, QivTest::ReadTextFile(json)).size(), made.size());
    EXPECT_NE(QivTest::ReadTextFile(json), "{}");
}

// The PC target set to stream every cue sheet, built, then set back: the
// build, and a clean build alike, removes the stream banks that no KCB
// names any more, and only those its own builds made: a bank the user put
// in place of one stays.
TEST_F(CommandlineBuildTest, StreamBanksNoOutputNamesAnyMoreAreRemovedButNoFileOfTheUsers)
{
    const QStringList job = QStringList{"-target", "PC", "-outdir", QString::fromStdString(out_)};
    const std::string globals = sample_ + "/SampleGame.ksfgglobal";
    const std::string plain = QivTest::ReadTextFile(globals);
    std::string streamed = plain;
    const std::string pc = "SelkaName=\"PC\" OoUniqId";
    const std::size_t at = streamed.find(pc);
    ASSERT_NE(at, std::string::npos);
    streamed.replace(at, pc.size(), "SelkaName=\"PC\" StreamType=\"Stream\" OoUniqId");
    const auto banks = [&] { return WithExtension(Snapshot(out_), ".kwb"); };
    const std::string forest = out_ + "/PC/ForestSE.kwb";
    const std::string hero = out_ + "/PC/HeroLines.kwb";
    for (const bool clean : {false, true}) {
        SCOPED_TRACE(clean ? "a clean build" : "a build");
        std::ofstream(globals, std::ios::binary | std::ios::trunc) << streamed;
        ASSERT_EQ(Build(job).exitCode, 0);
        ASSERT_EQ(banks(), (std::vector<std::string>{out_ + "/PC/BGM.kwb", forest, hero}));
        // The user's own file in place of one of them.
        fs::remove(hero);
        std::ofstream(hero, std::ios::binary) << "the user's";
        std::ofstream(globals, std::ios::binary | std::ios::trunc) << plain;
        const QivTest::ProgramRun run = Build(clean ? job + QStringList{"-clean"} : job);
        ASSERT_EQ(run.exitCode, 0) << Console(run);
        EXPECT_EQ(banks(), (std::vector<std::string>{out_ + "/PC/BGM.kwb", hero}));
        EXPECT_EQ(QivTest::ReadTextFile(hero), "the user's");
        fs::remove(hero);
    }
}

// The rename that puts a new KCB in place refused (as onto an immutable
// file): the build fails and both files of the pair stay the last good
// build's, the stream bank too, with nothing left beside them.
TEST_F(CommandlineBuildTest, ARefusedKcbRenameLeavesTheKcbAndItsStreamBankAsTheyWere)
{
    const QStringList job = QStringList{"-target", "PC", "-outdir", QString::fromStdString(out_), "-cuesheet", "BGM"};
    ASSERT_EQ(Build(job).exitCode, 0);
    const std::map<std::string, std::string> good = FilesBelow(out_);
    ChangeTheMusic(sample_);
    const QivTest::ProgramRun refused =
        Build(job, {{"LD_PRELOAD", QIV_RENAME_KILL_LIBRARY}, {"QIV_TEST_REFUSE_RENAME_TO", "/PC/BGM.kcb"}});
    EXPECT_EQ(refused.exitCode, 1) << Console(refused);
    EXPECT_NE(Console(refused).find(Qivx::Platform::SystemErrorText(EPERM)), std::string::npos) << Console(refused);
    const std::map<std::string, std::string> left = FilesBelow(out_);
    EXPECT_EQ(left.at("PC/BGM.kcb"), good.at("PC/BGM.kcb"));
    EXPECT_EQ(left.at("PC/BGM.kwb"), good.at("PC/BGM.kwb"));
    EXPECT_EQ(HiddenBelow(out_), std::vector<std::string>{});
    // Refused no more, the next build puts the new pair in place.
    ASSERT_EQ(Build(job).exitCode, 0);
    EXPECT_NE(FilesBelow(out_).at("PC/BGM.kwb"), good.at("PC/BGM.kwb"));
}

// A save right after a build writes each cue sheet's last KCB size, also in
// the work units nothing else changed.
TEST_F(CommandlineBuildTest, ASaveRightAfterABuildWritesTheRealLastKcbSize)
{
    const QivTest::ProgramRun run =
        Build(QStringList{"-target", "PC", "-outdir", QString::fromStdString(out_), "-saveproject"});
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    for (const auto& [unit, sheet] : std::vector<std::pair<std::string, std::string>>{
             {"Levels/Forest/Forest.ksfgunit", "ForestSE"}, {"Voices/Voices.ksfgunit", "HeroLines"}, {"Music/Music.ksfgunit", "BGM"}}) {
        SCOPED_TRACE(sheet);
        const std::string text = QivTest::ReadTextFile(sample_ + "/WorkUnits/" + unit);
        const std::size_t at = text.find("SelkaName=\"" + sheet + "\"");
        ASSERT_NE(at, std::string::npos);
        const std::string tag = text.substr(at, text.find('>', at) - at);
        EXPECT_NE(tag.find("LastOutputCueSheetSize=\"" + std::to_string(fs::file_size(out_ + "/PC/" + sheet + ".kcb")) + "\""),
                  std::string::npos)
            << tag;
    }
}

// The paths whose bytes differ or that only one of the two holds.
std::vector<std::string> Differing(const std::map<std::string, std::string>& a,
                                   const std::map<std::string, std::string>& b)
{
    std::vector<std::string> paths;
    for (const auto& [path, bytes] : a)
        if (!b.count(path) || b.at(path) != bytes)
            paths.push_back(path);
    for (const auto& [path, bytes] : b)
        if (!a.count(path))
            paths.push_back(path);
    return paths;
}

int ConvertedSteps(const std::string& log)
{
    int steps = 0;
    for (std::size_t at = log.find("] Building ["); at != std::string::npos; at = log.find("] Building [", at + 1))
        ++steps;
    return steps;
}

constexpr const char* kNothingChanged = "Nothing changed since the last build; its outputs are current.";

// A build of the project as it is on the disk, with nothing changed since
// the last good build of the same target and options, converts no cue sheet
// and writes nothing; every change that reaches an output converts again, and
// the outputs are then those of a clean build of a copy.
TEST_F(CommandlineBuildTest, AnUnchangedRebuildConvertsNothingAndEveryChangeBuildsAsACleanBuildDoes)
{
    const QStringList job{"-target", "PC", "-outdir", QString::fromStdString(out_)};
    QivTest::ProgramRun run = Build(job);
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    EXPECT_EQ(ConvertedSteps(run.out), 3) << run.out;
    ASSERT_TRUE(fs::is_regular_file(Cache() + "/LastBuild.txt"));

    const auto expectUnchanged = [&](const QStringList& options) {
        const std::map<std::string, OutputState> outputs = Snapshot(out_);
        const std::map<std::string, OutputState> project = Snapshot(sample_);
        const QivTest::ProgramRun again = Build(options);
        ASSERT_EQ(again.exitCode, 0) << Console(again);
        EXPECT_NE(again.out.find(kNothingChanged), std::string::npos) << again.out;
        EXPECT_EQ(ConvertedSteps(again.out), 0) << again.out;
        EXPECT_EQ(Snapshot(out_), outputs);
        EXPECT_EQ(Snapshot(sample_), project);
    };
    expectUnchanged(job);

    // Each change, then a build that converts again and writes what a clean
    // build of a copy writes; a second build then converts nothing.
    const std::string pcm = sample_ + "/Materials/Music/title_theme_pcm.wav";
    const std::string grass = sample_ + "/Materials/SE/footstep_grass.wav";
    const std::string forest = sample_ + "/WorkUnits/Levels/Forest/Forest.ksfgunit";
    struct Change {
        const char* what;
        std::function<void()> make;
        QStringList options;
        // Whether the binaries are those of a clean build of a copy: an
        // import gives its new objects identities of their own.
        bool likeClean = true;
        bool unchangedAfter = true;
    };
    const QStringList withImport =
        job + QStringList{"-importcuesheetcsv", QString::fromStdString(sample_ + "/Csv/Jingles.csv,Music/CueSheetFolder/")};
    const std::vector<Change> changes{
        {"a cue sheet imported in the run", [] {}, withImport, false, false},
        {"a work unit edited on the disk",
         [&] { ASSERT_NO_FATAL_FAILURE(QivTest::ReplaceInFile(forest, "CueID=\"1\"", "CueID=\"7\"")); },
         job},
        // The KCB carries it.
        {"a cue sheet's identity changed in its file",
         [&] {
             ASSERT_NO_FATAL_FAILURE(QivTest::ReplaceInFile(sample_ + "/WorkUnits/Voices/Voices.ksfgunit",
                                                            "OoUniqId=\"8b1e4f27-", "OoUniqId=\"11111111-"));
         },
         job},
        {"a material source changed",
         [&] { fs::copy_file(pcm, grass, fs::copy_options::overwrite_existing); }, job},
        {"an output deleted", [&] { fs::remove(out_ + "/PC/BGM.kcb"); }, job},
        {"a cache file damaged",
         [&] {
             const std::vector<std::string> banks = WithExtension(Snapshot(Cache()), ".kwbTmp");
             ASSERT_FALSE(banks.empty());
             std::ofstream(banks.front(), std::ios::binary | std::ios::trunc) << "damaged";
         },
         job},
        {"another target", [] {}, QStringList{"-target", "Switch", "-outdir", QString::fromStdString(out_)}},
        {"another option", [] {}, job + QStringList{"-header"}},
        {"the first options again", [] {}, job},
        // Set on the project, not on the run's settings.
        {"another SDK version to export for", [] {}, job + QStringList{"-targetSDKVersion", "2.24.2"}},
        {"the latest SDK version again", [] {}, job},
    };
    int copies = 0;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        run = Build(change.options);
        ASSERT_EQ(run.exitCode, 0) << Console(run);
        EXPECT_EQ(run.out.find(kNothingChanged), std::string::npos) << run.out;
        EXPECT_GT(ConvertedSteps(run.out), 0) << run.out;

        const std::string copy = folder_.path().toStdString() + "/copy" + std::to_string(++copies);
        fs::create_directories(copy);
        fs::copy(sample_, copy + "/SampleGame", fs::copy_options::recursive);
        QStringList cleanOptions = change.options;
        cleanOptions.replaceInStrings(QString::fromStdString(sample_), QString::fromStdString(copy + "/SampleGame"));
        cleanOptions.replaceInStrings(QString::fromStdString(out_), QString::fromStdString(copy + "/build"));
        FullStackWalks walks;
        const QivTest::ProgramRun clean = QivTest::RunProgram(
            QivTest::TestHome(), copy,
            QStringList{QString::fromStdString(copy + "/SampleGame/SampleGame.ksfgproject"), "-workunitall", "-clean"} +
                cleanOptions);
        ASSERT_EQ(clean.exitCode, 0) << Console(clean);
        // The binaries of the targets built so far; the copy built only this
        // one. The description files name their folder and time.
        std::map<std::string, std::string> built = FilesBelow(out_);
        std::map<std::string, std::string> expected = FilesBelow(copy + "/build");
        for (auto it = expected.begin(); it != expected.end();)
            it = fs::path(it->first).extension() == ".h" ? expected.erase(it) : std::next(it);
        for (auto it = built.begin(); it != built.end();)
            it = expected.count(it->first) ? std::next(it) : built.erase(it);
        EXPECT_FALSE(expected.empty());
        if (change.likeClean) {
            EXPECT_EQ(Differing(built, expected), std::vector<std::string>{});
        }
        if (change.unchangedAfter)
            expectUnchanged(change.options);
    }
}

// The outputs below `folder` as two builds into different folders, at
// different times, write them alike: the folder's path and the build's time
// left out.
std::map<std::string, std::string> ComparableOutputs(const std::string& folder)
{
    std::map<std::string, std::string> files = FilesBelow(folder);
    static const std::regex buildDate("\"BuildDate\": \"[0-9]*\"");
    for (auto& [path, bytes] : files) {
        for (std::size_t at = bytes.find(folder); at != std::string::npos; at = bytes.find(folder, at))
            bytes.replace(at, folder.size(), "<out>");
        bytes = Comparable(path, bytes);
        if (path.ends_with(".json"))
            bytes = std::regex_replace(bytes, buildDate, "\"BuildDate\": \"\"");
    }
    return files;
}

// Sets the attribute of the element named `name` in the file, first in its
// list of attributes (the file's writer puts it there again on a save).
void SetAttribute(const std::string& file, const std::string& name, const std::string& attribute,
                  const std::string& value)
{
    std::string text = QivTest::ReadTextFile(file);
    const std::string element = "SelkaName=\"" + name + "\" ";
    const std::size_t at = text.find(element);
    ASSERT_NE(at, std::string::npos) << name << " in " << file;
    const std::size_t end = text.find('>', at);
    const std::regex old(" ?" + attribute + "=\"[^\"]*\"");
    std::string tag = std::regex_replace(text.substr(at, end - at), old, "");
    if (!value.empty())
        tag.insert(element.size(), attribute + "=\"" + value + "\" ");
    text.replace(at, end - at, tag);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Random edits (seeded, so that a failure repeats), each followed by an
// incremental build: the outputs are then those of a clean build of a copy,
// file by file, whatever was deleted from them or put back older.
TEST_F(CommandlineBuildTest, RandomEditsEachBuildAsACleanBuildOfACopyDoes)
{
    const QStringList job = QStringList{"-target", "PC"} + kDescriptionSwitches +
                            QStringList{"-outdir", QString::fromStdString(out_)};
    QivTest::ProgramRun run = Build(job);
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    // The first outputs, with their times, to put back older.
    const std::map<std::string, std::string> first = FilesBelow(out_);
    const auto firstTime = fs::last_write_time(out_ + "/PC/BGM.kcb") - std::chrono::hours(1);

    const std::string globals = sample_ + "/SampleGame.ksfgglobal";
    const std::string music = sample_ + "/WorkUnits/Music/Music.ksfgunit";
    const std::string voices = sample_ + "/WorkUnits/Voices/Voices.ksfgunit";
    std::mt19937 random(195);
    const auto pick = [&random](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    const auto choose = [&pick](const std::vector<std::string>& values) { return values[pick(values.size())]; };
    const auto outputs = [&] {
        std::vector<std::string> paths;
        for (const auto& [path, bytes] : FilesBelow(out_))
            paths.push_back(path);
        return paths;
    };
    struct Edit {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Edit> edits{
        {"a category's volume", [&] { SetAttribute(globals, "BGM", "Volume", choose({"0.5", "0.7", "0.8", "1"})); }},
        {"a category's cue limit", [&] { SetAttribute(globals, "Voice", "CueLimits", choose({"2", "4", "6"})); }},
        {"the target streams every sheet or not",
         [&] { SetAttribute(globals, "PC", "StreamType", choose({"", "Stream", "ZeroLatencyStream"})); }},
        {"a cue's id", [&] { SetAttribute(music, "Title", "CueID", choose({"1", "31", "41"})); }},
        {"a cue's id in another work unit", [&] { SetAttribute(voices, "Hello", "CueID", choose({"1", "9"})); }},
        {"an output deleted", [&] { fs::remove(out_ + "/" + choose(outputs())); }},
        {"an output put back older",
         [&] {
             std::vector<std::string> earlier;
             for (const auto& [path, bytes] : first)
                 earlier.push_back(path);
             const std::string path = choose(earlier);
             fs::remove(out_ + "/" + path);
             std::ofstream(out_ + "/" + path, std::ios::binary) << first.at(path);
             fs::last_write_time(out_ + "/" + path, firstTime);
         }},
    };
    constexpr int kSteps = 14;
    for (int step = 1; step <= kSteps; ++step) {
        const Edit& edit = edits[pick(edits.size())];
        SCOPED_TRACE("step " + std::to_string(step) + ": " + edit.what);
        edit.make();
        run = Build(job);
        ASSERT_EQ(run.exitCode, 0) << Console(run);

        const std::string copy = folder_.path().toStdString() + "/copy";
        fs::remove_all(copy);
        fs::create_directories(copy);
        fs::copy(sample_, copy + "/SampleGame", fs::copy_options::recursive);
        FullStackWalks walks;
        QStringList cleanJob = job;
        cleanJob.replaceInStrings(QString::fromStdString(out_), QString::fromStdString(copy + "/build"));
        const QivTest::ProgramRun clean = QivTest::RunProgram(
            QivTest::TestHome(), copy,
            QStringList{QString::fromStdString(copy + "/SampleGame/SampleGame.ksfgproject"), "-workunitall", "-clean"} +
                cleanJob);
        ASSERT_EQ(clean.exitCode, 0) << Console(clean);
        const std::map<std::string, std::string> built = ComparableOutputs(out_);
        const std::map<std::string, std::string> expected = ComparableOutputs(copy + "/build");
        ASSERT_EQ(Differing(built, expected), std::vector<std::string>{}) << run.out;
    }
}

// The cue sheets converted, by the lines that announce them.
std::vector<std::string> ConvertedSheets(const std::string& log)
{
    std::vector<std::string> names;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("] Building [PC] ");
        if (at != std::string::npos)
            names.push_back(line.substr(at + 16));
    }
    return names;
}

// Where the record of the whole last build does not answer (a file of the
// project folder that no build reads changed), the record of each cue sheet
// does: nothing is converted, and an edit of one cue converts its cue sheet
// alone.
TEST_F(CommandlineBuildTest, AChangeTheLastBuildsRecordCannotTellConvertsOnlyTheCueSheetsItReaches)
{
    const QStringList job{"-target", "PC", "-outdir", QString::fromStdString(out_)};
    QivTest::ProgramRun run = Build(job);
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    ASSERT_EQ(ConvertedSteps(run.out), 3) << run.out;
    const std::map<std::string, OutputState> outputs = Snapshot(out_);

    std::ofstream(sample_ + "/notes.txt") << "not read by any build";
    run = Build(job);
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    EXPECT_EQ(run.out.find(kNothingChanged), std::string::npos) << run.out;
    EXPECT_EQ(ConvertedSheets(run.out), std::vector<std::string>{}) << run.out;
    EXPECT_EQ(Snapshot(out_), outputs);

    const std::string forest = sample_ + "/WorkUnits/Levels/Forest/Forest.ksfgunit";
    ASSERT_NO_FATAL_FAILURE(QivTest::ReplaceInFile(forest, "CueID=\"1\"", "CueID=\"7\""));
    run = Build(job);
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    EXPECT_EQ(ConvertedSheets(run.out), std::vector<std::string>{"ForestSE"}) << run.out;
}

// A save after a build that converted nothing writes what the save after the
// last build wrote: the fields a build sets on cue sheets and waveforms are
// set as that build set them.
TEST_F(CommandlineBuildTest, ASaveAfterAnUnchangedRebuildWritesWhatTheSaveAfterTheLastBuildWrote)
{
    const QStringList job{"-target", "PC", "-outdir", QString::fromStdString(out_), "-saveproject"};
    const std::string kept = folder_.path().toStdString() + "/kept";
    fs::copy(sample_, kept, fs::copy_options::recursive);
    // The project's own files; the save's backups are dated, and the user
    // settings the sample lacks are made afresh, with an identity of their
    // own, by every run.
    const auto projectFiles = [this] {
        std::map<std::string, std::string> files = FilesBelow(sample_);
        for (auto it = files.begin(); it != files.end();)
            it = it->first.starts_with("SampleGame_Cache/") || it->first.starts_with("SampleGame_Backup/") ||
                         it->first.ends_with(".user_settings")
                     ? files.erase(it)
                     : std::next(it);
        return files;
    };
    QivTest::ProgramRun run = Build(job);
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    ASSERT_EQ(ConvertedSteps(run.out), 3) << run.out;
    const std::map<std::string, std::string> saved = projectFiles();
    ASSERT_NE(saved, FilesBelow(kept)) << "the build sets no saved field";

    // The project files as the build loaded them, its cache and outputs kept.
    const std::map<std::string, std::string> loaded = FilesBelow(kept);
    for (const auto& [path, bytes] : FilesBelow(sample_))
        if (!loaded.count(path) && !path.starts_with("SampleGame_Cache/"))
            fs::remove(sample_ + "/" + path);
    for (const auto& entry : fs::recursive_directory_iterator(kept))
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), sample_ + "/" + fs::relative(entry.path(), kept).string(),
                          fs::copy_options::overwrite_existing);
    run = Build(job);
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    EXPECT_NE(run.out.find(kNothingChanged), std::string::npos) << run.out;
    EXPECT_EQ(ConvertedSteps(run.out), 0) << run.out;
    EXPECT_EQ(Differing(projectFiles(), saved), std::vector<std::string>{});

    // Loaded as saved, the project is what the last build read (the save
    // notes the work units open, which no build reads): nothing is converted,
    // and nothing while each run saves it again.
    run = Build(job);
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    EXPECT_EQ(ConvertedSteps(run.out), 0) << run.out;
    const std::map<std::string, std::string> resaved = projectFiles();
    run = Build(job);
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    EXPECT_NE(run.out.find(kNothingChanged), std::string::npos) << run.out;
    EXPECT_EQ(Differing(projectFiles(), resaved), std::vector<std::string>{});
}

// A project built and saved, then loaded again as a user opens it the next
// day, is what its last build read: the next build converts nothing.
TEST_F(CommandlineBuildTest, AProjectSavedAfterItsBuildAndLoadedAgainConvertsNothing)
{
    const QStringList job{"-target", "PC", "-outdir", QString::fromStdString(out_)};
    QivTest::ProgramRun run = Build(QStringList(job) << "-saveproject");
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    ASSERT_EQ(ConvertedSteps(run.out), 3) << run.out;
    run = Build(job);
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    EXPECT_EQ(ConvertedSteps(run.out), 0) << run.out;
}

// The main job: the run that imported, built and saved left on the disk the
// project its build read, so the same build after it takes the whole
// project's record; a run that imports without saving leaves none.
TEST_F(CommandlineBuildTest, TheBuildAfterAnImportBuildAndSaveTakesTheWholeProjectsRecord)
{
    const QStringList job{"-target", "PC", "-outdir", QString::fromStdString(out_)};
    const QStringList import{"-importcuesheetcsv",
                             QString::fromStdString(sample_ + "/Csv/Jingles.csv,Music/CueSheetFolder/")};
    QivTest::ProgramRun run = Build(QStringList(job) << import);
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    run = Build(job);
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    EXPECT_EQ(run.out.find(kNothingChanged), std::string::npos) << run.out;

    run = Build(QStringList(job) << import << "-saveproject");
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    run = Build(job);
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    EXPECT_NE(run.out.find(kNothingChanged), std::string::npos) << run.out;
    EXPECT_EQ(ConvertedSteps(run.out), 0) << run.out;
}

// The tool's setting that fails a build over a name that is not plain, set
// after a good build, fails the next one although its outputs are current.
TEST_F(CommandlineBuildTest, TheToolSettingForPlainNamesIsReadByTheBuildAfterAnUnchangedOne)
{
    ASSERT_NO_FATAL_FAILURE(
        QivTest::ReplaceInFile(sample_ + "/WorkUnits/Voices/Voices.ksfgunit", "SelkaName=\"HeroLines\"",
                               "SelkaName=\"\xE3\x83\x92\xE3\x83\xBC\xE3\x83\xAD\xE3\x83\xBC\""));
    const QStringList job{"-target", "PC", "-outdir", QString::fromStdString(out_)};
    QivTest::ProgramRun run = Build(job);
    ASSERT_EQ(run.exitCode, 0) << Console(run);

    std::string setting;
    for (const auto& entry : fs::recursive_directory_iterator(QivTest::TestHome()))
        if (entry.path().filename() == "QivKestoForge.setting")
            setting = entry.path().string();
    ASSERT_FALSE(setting.empty());
    const std::string kept = QivTest::ReadTextFile(setting);
    ASSERT_NO_FATAL_FAILURE(QivTest::ReplaceInFile(setting, "NoUseFullwidthCharactersForOutputFilenameFlag=\"False\"",
                                                   "NoUseFullwidthCharactersForOutputFilenameFlag=\"True\""));
    run = Build(job);
    std::ofstream(setting, std::ios::binary | std::ios::trunc) << kept;
    EXPECT_NE(run.exitCode, 0) << Console(run);
    EXPECT_NE(run.out.find("Can not be used full-width characters for the KCB file name."), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find(kNothingChanged), std::string::npos) << run.out;
}

// The output folder spelt another way, through ".." or a link to it, is the
// same folder: nothing is converted again.
TEST_F(CommandlineBuildTest, TheSameOutputFolderSpeltAnotherWayConvertsNothing)
{
    const fs::path parent = fs::path(out_).parent_path();
    const std::string name = fs::path(out_).filename().string();
    QivTest::ProgramRun run = Build({"-target", "PC", "-outdir", QString::fromStdString(out_)});
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    ASSERT_EQ(ConvertedSteps(run.out), 3) << run.out;
    const std::string dotted = (parent / ".." / parent.filename() / name).string();
    run = Build({"-target", "PC", "-outdir", QString::fromStdString(dotted)});
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    EXPECT_EQ(ConvertedSteps(run.out), 0) << run.out;
    const fs::path link = parent / "linked";
    fs::create_directory_symlink(out_, link);
    run = Build({"-target", "PC", "-outdir", QString::fromStdString(link.string())});
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    EXPECT_EQ(ConvertedSteps(run.out), 0) << run.out;
}

// Two languages, English and Japanese in folders of their own, of which
// HeroLines speaks English only: its language steps write, the other
// sheets' write nothing. HeroLines lies in a sub-folder of its cue-sheet
// folder, which -hierarchy mirrors.
void GiveTheSampleLanguagesAndAFolderLevel(const std::string& sample)
{
    const std::string globals = sample + "/SampleGame.ksfgglobal";
    std::string text = QivTest::ReadTextFile(globals);
    const std::string before = "      <Selka SelkaName=\"SpeakerSettings\"";
    const std::size_t at = text.find(before);
    ASSERT_NE(at, std::string::npos);
    text.insert(at, "      <Selka SelkaName=\"LanguageSettings\" SelkaType=\"Qivx.QivKestoForge.KfCore.KfOoLanguageSettingFolder\">\n"
                    "        <Selka SelkaName=\"English\" OutputFolderName=\"en\" SelkaType=\"Qivx.QivKestoForge.KfCore.KfOoLanguageSetting\"/>\n"
                    "        <Selka SelkaName=\"Japanese\" OutputFolderName=\"ja\" SelkaType=\"Qivx.QivKestoForge.KfCore.KfOoLanguageSetting\"/>\n"
                    "      </Selka>\n");
    std::ofstream(globals, std::ios::binary | std::ios::trunc) << text;
    const std::string voices = sample + "/WorkUnits/Voices/Voices.ksfgunit";
    SetAttribute(voices, "Track", "LanguageName", "English");
    text = QivTest::ReadTextFile(voices);
    const std::size_t sheet = text.find("        <Selka SelkaName=\"HeroLines\"");
    const std::string end = "\n        </Selka>\n";
    ASSERT_NE(sheet, std::string::npos);
    const std::size_t after = text.find(end, sheet) + end.size();
    text.insert(after, "        </Selka>\n");
    text.insert(sheet, "        <Selka SelkaName=\"Story\" SelkaType=\"Qivx.QivKestoForge.KfCore.KfOoCueSheetSubFolder\">\n");
    std::ofstream(voices, std::ios::binary | std::ios::trunc) << text;
}

// The OK lines of a run, path by size; each NG line's path.
struct ResultLines {
    std::map<std::string, long long> ok;
    std::vector<std::string> failed;
};

ResultLines ResultLinesOf(const std::string& console)
{
    ResultLines lines;
    static const std::regex line(" : (OK|NG)\t[^\t]*\t\"([^\"]*)\"\t\"([0-9]+)[^\"]*\"");
    for (auto it = std::sregex_iterator(console.begin(), console.end(), line); it != std::sregex_iterator(); ++it) {
        if ((*it)[1] == "OK")
            lines.ok[(*it)[2]] = std::stoll((*it)[3]);
        else
            lines.failed.push_back((*it)[2]);
    }
    return lines;
}

// The binaries and descriptions below the targets' folders of `out`, by
// their paths from `out`, comparable between builds of two copies of the
// project into two folders: the folders' paths, the headers' sizes and
// times and the JSON files' build dates left out.
std::map<std::string, std::string> TargetOutputs(const std::string& out, const std::string& project,
                                                 const QStringList& targets)
{
    std::map<std::string, std::string> files;
    static const std::regex buildDate("\"BuildDate\": \"[0-9]*\"");
    for (const QString& name : targets) {
        const std::string target = name.toStdString();
        if (!fs::is_directory(out + "/" + target))
            continue;
        for (auto& [path, bytes] : FilesBelow(out + "/" + target)) {
            std::string text = bytes;
            for (const std::string& folder : {out, project})
                for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
                    text.replace(at, folder.size(), "<folder>");
            text = Comparable(path, text);
            if (path.ends_with(".json"))
                text = std::regex_replace(text, buildDate, "\"BuildDate\": \"\"");
            files[target + "/" + path] = std::move(text);
        }
    }
    return files;
}

// Every option and setting that changes what a build writes or where,
// changed in turn between two builds: what the second build writes equals,
// name for name and byte for byte, what a clean build of a copy with the
// same options writes into an empty folder, nothing of a cue sheet,
// language or bank the project no longer has is left, and the result lines
// name the files on disk with their sizes. A run that builds only some
// steps (a selection) keeps the outputs of the others. Each reference
// build runs beside the build it checks, in a copy of the project of its
// own; the rows share the builds wherever the options and project allow.
TEST_F(CommandlineBuildTest, EachChangeOfWhatABuildWritesOrWhereEndsAsACleanBuildOfTheSameOptions)
{
    GiveTheSampleLanguagesAndAFolderLevel(sample_);
    const std::string w = folder_.path().toStdString();
    const std::string settingsFile = sample_ + "/SampleGame_sample.user_settings";
    const std::string globals = sample_ + "/SampleGame.ksfgglobal";
    const std::string voices = sample_ + "/WorkUnits/Voices/Voices.ksfgunit";
    const std::string music = sample_ + "/WorkUnits/Music/Music.ksfgunit";
    const std::string forest = sample_ + "/WorkUnits/Levels/Forest/Forest.ksfgunit";
    const std::string grass = sample_ + "/Materials/SE/footstep_grass.wav";
    const QString o1 = QString::fromStdString(w + "/o1");
    const QString o2 = QString::fromStdString(w + "/o2");
    const QStringList pc{"-target", "PC"};
    const QStringList described{"-header", "-csheader", "-json", "-kcbinfoxml"};
    const auto setUserOutput = [&](const std::string& folder) {
        SetAttribute(settingsFile, "UserSettings", "BuildRootPath", folder);
    };
    const auto streamEverySheet = [&](bool on) {
        SetAttribute(globals, "PC", "StreamType", on ? "Stream" : "");
    };
    const auto setVolume = [&](const std::string& value) { SetAttribute(music, "Title", "Volume", value); };
    // A cue sheet renamed in its work unit, with the references to its own objects.
    const auto rename = [](const std::string& file, const std::string& from, const std::string& to) {
        std::string text = QivTest::ReadTextFile(file);
        const std::size_t at = text.find("SelkaName=\"" + from + "\"");
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size() + 12, "SelkaName=\"" + to + "\"");
        const std::string place = "/CueSheetFolder/" + from + "/";
        for (std::size_t found = text.find(place); found != std::string::npos; found = text.find(place, found))
            text.replace(found, place.size(), "/CueSheetFolder/" + to + "/");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    };
    struct Row {
        const char* what;
        std::function<void()> change;
        QStringList options;
        // The folder the build writes in: -outdir's, else where the run's
        // settings put it.
        std::string out;
        // Only some steps run: the others' outputs stay beside.
        bool selection = false;
        // The run fails, and the next row mends what it broke.
        bool fails = false;
        // Nothing is converted: the steps are as the build into that folder
        // with those options left them.
        bool current = false;
        // Only readies the next row: no reference is built.
        bool setup = false;
    };
    const std::string hero = sample_ + "/WorkUnits/Voices/Materials/hero_hello.wav";
    const QStringList inO1 = pc + QStringList{"-outdir", o1};
    const std::string out1 = w + "/o1";
    const std::vector<Row> rows{
        {"a first build", [] {}, inO1, out1, false, false, false, true},
        {"-outdir to a new folder", [] {}, pc + QStringList{"-outdir", o2}, w + "/o2"},
        {"-outdir back to the first", [] {}, inO1, out1, false, false, true},
        {"the user settings' output folder", [&] { setUserOutput(w + "/o3"); }, pc, w + "/o3"},
        {"-defaultoutdir", [] {}, pc + QStringList{"-defaultoutdir"}, sample_},
        {"-hierarchy", [] {}, inO1 + QStringList{"-hierarchy"}, out1},
        {"-ingame", [] {}, inO1 + QStringList{"-ingame"}, out1},
        {"-unity", [] {}, inO1 + QStringList{"-unity"}, out1},
        {"every description", [] {}, inO1 + described, out1},
        {"-withdatetime, -withfullpath", [] {},
         inO1 + QStringList{"-header", "-json", "-withdatetime", "-withfullpath"}, out1},
        {"no description", [] {}, inO1, out1},
        {"-nokcf", [] {}, inO1 + QStringList{"-nokcf"}, out1, true},
        {"-nokcb", [] {}, inO1 + QStringList{"-nokcb"}, out1, true},
        {"-language", [] {}, inO1 + QStringList{"-language", "Japanese"}, out1, true},
        {"a target more", [] {}, QStringList{"-target", "PC,Switch", "-outdir", o1}, out1},
        {"a target less", [] {}, QStringList{"-target", "Switch", "-outdir", o1}, out1, true},
        {"a language's output folder", [&] { SetAttribute(globals, "English", "OutputFolderName", "english"); },
         inO1, out1},
        {"every sheet streamed", [&] { streamEverySheet(true); }, inO1, out1},
        {"a failed build", [&] { streamEverySheet(false), fs::rename(hero, hero + ".away"); }, inO1, out1, false,
         true},
        {"mended after the failed build", [&] { fs::rename(hero + ".away", hero); }, inO1, out1},
        {"a cue sheet renamed", [&] { rename(voices, "HeroLines", "Lines2"); }, inO1, out1},
        {"a cue sheet deleted",
         [&] {
             std::string text = QivTest::ReadTextFile(forest);
             const std::size_t at = text.find("        <Selka SelkaName=\"ForestSE\"");
             const std::string end = "\n        </Selka>\n";
             ASSERT_NE(at, std::string::npos);
             text.erase(at, text.find(end, at) + end.size() - at);
             std::ofstream(forest, std::ios::binary | std::ios::trunc) << text;
         },
         inO1, out1},
        {"renamed to another's old name",
         [&] {
             rename(music, "BGM", "Music2");
             rename(voices, "Lines2", "BGM");
         },
         inO1, out1},
        {"renamed, then built clean", [&] { rename(music, "Music2", "Music3"); }, inO1 + QStringList{"-clean"},
         out1},
        // A cue's volume changed by the least step a float takes, at the
        // boundaries where seven digits tell two values alike.
        {"a cue's volume", [&] { setVolume("0.1"); }, inO1, out1, false, false, false, true},
        {"the float after 0.1", [&] { setVolume("0.100000008"); }, inO1, out1},
        {"the float below one", [&] { setVolume("0.99999994"); }, inO1, out1, false, false, false, true},
        {"the float before that", [&] { setVolume("0.9999999"); }, inO1, out1},
        {"the smallest normal float", [&] { setVolume("1.17549435e-38"); }, inO1, out1, false, false, false, true},
        {"the float after it", [&] { setVolume("1.17549449e-38"); }, inO1, out1},
        {"zero", [&] { setVolume("0"); }, inO1, out1, false, false, false, true},
        {"minus zero", [&] { setVolume("-0"); }, inO1, out1},
    };
    const std::string referenceHome = w + "/reference-home";
    fs::create_directories(referenceHome);
    const QivTest::ProgramEnvironment user{{"USER", "sample"}, {"LOGNAME", "sample"}};
    int references = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.change();
        if (row.setup || row.fails) {
            const QivTest::ProgramRun run = Build(row.options, user);
            ASSERT_EQ(run.exitCode, row.fails ? 1 : 0) << Console(run);
            continue;
        }
        // The reference: a copy of the project as it is now, built clean
        // into an empty folder with the same options, beside the build.
        const fs::path copy = w + "/reference" + std::to_string(++references) + "/SampleGame";
        fs::create_directories(copy);
        for (const auto& entry : fs::directory_iterator(sample_)) {
            const std::string name = entry.path().filename().string();
            if (name != "SampleGame_Cache" && name != "PC" && name != "Switch")
                fs::copy(entry.path(), copy / name, fs::copy_options::recursive);
        }
        const std::string copyOut = row.out == sample_ ? copy.string() : copy.parent_path().string() + "/out";
        QStringList cleanOptions = row.options;
        cleanOptions.replaceInStrings(QString::fromStdString(row.out), QString::fromStdString(copyOut));
        if (row.options == pc)
            SetAttribute((copy / "SampleGame_sample.user_settings").string(), "UserSettings", "BuildRootPath",
                         copyOut);
        // The reference's leaks are not what the row checks.
        QivTest::ProgramEnvironment referenceEnvironment = user;
        referenceEnvironment.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
        const std::unique_ptr<QProcess> clean = QivTest::StartProgram(
            referenceHome, copy.string(),
            QStringList{QString::fromStdString((copy / "SampleGame.ksfgproject").string()), "-workunitall", "-clean"} +
                cleanOptions,
            referenceEnvironment);
        const QivTest::ProgramRun run = Build(row.options, user);
        const QivTest::ProgramRun reference = QivTest::FinishProgram(*clean, referenceHome);
        ASSERT_EQ(run.exitCode, 0) << Console(run);
        ASSERT_EQ(reference.exitCode, 0) << Console(reference);
        if (row.current) {
            EXPECT_EQ(ConvertedSteps(run.out), 0) << run.out;
        }

        // The targets built: those of other targets stay as a selection leaves them.
        const QStringList targets = row.options.at(row.options.indexOf("-target") + 1).split(',');
        const std::map<std::string, std::string> built = TargetOutputs(row.out, sample_, targets);
        const std::map<std::string, std::string> expected = TargetOutputs(copyOut, copy.string(), targets);
        EXPECT_FALSE(expected.empty());
        std::vector<std::string> differing;
        for (const auto& [path, bytes] : expected)
            if (!built.count(path) || built.at(path) != bytes)
                differing.push_back(path);
        for (const auto& [path, bytes] : built)
            if (!expected.count(path) && !row.selection)
                differing.push_back(path + " (left)");
        EXPECT_EQ(differing, std::vector<std::string>{});
        // No folder is left that only what went filled.
        const auto folders = [&targets](const std::string& below) {
            std::set<std::string> found;
            for (const QString& target : targets)
                if (fs::is_directory(below + "/" + target.toStdString()))
                    for (const auto& entry : fs::recursive_directory_iterator(below + "/" + target.toStdString()))
                        if (entry.is_directory())
                            found.insert(fs::relative(entry.path(), below).string());
            return found;
        };
        if (!row.selection) {
            EXPECT_EQ(folders(row.out), folders(copyOut));
        }

        // Each OK line names a file there with its size; every binary of the
        // folder is named, but the others' of a selection.
        const ResultLines lines = ResultLinesOf(run.out);
        EXPECT_EQ(lines.failed, std::vector<std::string>{});
        for (const auto& [path, size] : lines.ok) {
            std::error_code error;
            EXPECT_EQ(static_cast<long long>(fs::file_size(path, error)), size) << path << " " << error.message();
        }
        std::vector<std::string> unnamed;
        for (const auto& [path, bytes] : built) {
            const std::string extension = fs::path(path).extension().string();
            if ((extension == ".kcb" || extension == ".kcf" || extension == ".kwb") &&
                path.find("/Assets/") == std::string::npos && !lines.ok.count(row.out + "/" + path) &&
                !row.selection)
                unnamed.push_back(path);
        }
        EXPECT_EQ(unnamed, std::vector<std::string>{});
    }
}

// -clean with the cache folder as the user set it up: files of it that
// another process (here this one) holds open and mapped keep their bytes;
// a cache folder that is a link stays one, the user's file in the folder
// it names stays; one that is a mount point is emptied in place and built
// into. A run that holds the project, a save that builds nothing too,
// removes what a killed clean left beside the cache.
TEST_F(CommandlineBuildTest, ACleanLeavesHeldCacheFilesLinksAndMountsAsTheUserSetThemUp)
{
    const QStringList job{"-target", "PC", "-outdir", QString::fromStdString(out_)};
    QivTest::ProgramRun run = Build(job);
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    struct Held {
        std::string path;
        std::string bytes;
        int descriptor = -1;
        void* mapped = nullptr;
    };
    std::vector<Held> held;
    for (const auto& [path, bytes] : FilesBelow(Cache())) {
        Held file{Cache() + "/" + path, bytes};
        file.descriptor = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(file.descriptor, 0) << file.path;
        if (!bytes.empty()) {
            file.mapped = ::mmap(nullptr, bytes.size(), PROT_READ, MAP_SHARED, file.descriptor, 0);
            ASSERT_NE(file.mapped, MAP_FAILED) << file.path;
        }
        held.push_back(std::move(file));
    }
    ASSERT_GT(held.size(), 10u);
    run = Build(job + QStringList{"-clean"});
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    EXPECT_NE(ConvertedSteps(run.out), 0);
    for (Held& file : held) {
        std::string now(file.bytes.size(), '\0');
        EXPECT_EQ(::pread(file.descriptor, now.data(), now.size(), 0), static_cast<ssize_t>(now.size())) << file.path;
        EXPECT_EQ(now, file.bytes) << file.path;
        if (file.mapped != nullptr) {
            EXPECT_EQ(std::string(static_cast<const char*>(file.mapped), file.bytes.size()), file.bytes) << file.path;
            ::munmap(file.mapped, file.bytes.size());
        }
        ::close(file.descriptor);
    }

    // A link to a folder elsewhere that holds a file of the user's.
    const std::string elsewhere = folder_.path().toStdString() + "/elsewhere";
    fs::rename(Cache(), elsewhere);
    std::ofstream(elsewhere + "/notes.txt") << "the user's";
    fs::create_directory_symlink(elsewhere, Cache());
    run = Build(job + QStringList{"-clean"});
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    EXPECT_TRUE(fs::is_symlink(Cache()));
    EXPECT_EQ(QivTest::ReadTextFile(elsewhere + "/notes.txt"), "the user's");
    EXPECT_TRUE(fs::exists(elsewhere + "/CueSheetBuilds.txt"));
    fs::remove(Cache());
    fs::rename(elsewhere, Cache());

    // What a clean of a run that ended before its end left beside the cache.
    const std::string left = sample_ + "/.SampleGame_Cache.qkf-part" + std::to_string(QivTest::EndedProcessId()) + "-1";
    fs::create_directories(left + "/PC");
    std::ofstream(left + "/PC/BGM.kwbTmp") << "left";
    run = Build({"-nobuild", "-saveproject"});
    ASSERT_EQ(run.exitCode, 0) << Console(run);
    EXPECT_FALSE(fs::exists(left));

    // A mount point, in a mount namespace of the run's own: both builds run
    // in it, the second -clean.
    const QString program = QString::fromUtf8(QIV_PROGRAM_PATH);
    const QStringList build = QStringList{QString::fromStdString(project_), "-workunitall"} + job;
    const QString script = "mount -t tmpfs tmpfs \"$1\" || exit 77; shift; \"$@\" || exit 1; \"$@\" -clean || exit 2; "
                           "mountpoint -q \"$0\" || exit 3";
    FullStackWalks walks;
    fs::remove_all(Cache());
    fs::create_directory(Cache());
    const std::unique_ptr<QProcess> mounted = QivTest::StartProgramAt(
        "unshare", QivTest::TestHome(), folder_.path().toStdString(),
        QStringList{"-m", "sh", "-c", script, QString::fromStdString(Cache()), QString::fromStdString(Cache()),
                    program} +
            build);
    run = QivTest::FinishProgram(*mounted, QivTest::TestHome());
    if (run.exitCode == 77 || (run.exitCode != 0 && Console(run).find("unshare") != std::string::npos))
        GTEST_SKIP() << "no mount namespace can be made here: " << Console(run);
    EXPECT_EQ(run.exitCode, 0) << Console(run);
    EXPECT_EQ(Console(run).find("Clean Error"), std::string::npos) << Console(run);
}

TEST(CommandlineProgramTest, LinksNoWidgetLibrary)
{
    const auto [code, output] = RunTool("ldd", {QIV_PROGRAM_PATH});
    ASSERT_EQ(code, 0) << output;
    EXPECT_NE(output.find("libQt5Core"), std::string::npos) << output;
    EXPECT_EQ(output.find("libQt5Widgets"), std::string::npos) << output;
}

} // namespace
