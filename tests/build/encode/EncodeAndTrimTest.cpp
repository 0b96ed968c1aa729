#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <thread>

#include "WaveTestImages.h"
#include "build/encode/EncoderCalls.h"
#include "build/encode/KfEncodeServices.h"
#include "build/encode/KfMakeKwb.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "platform/thread/Processors.h"
#include "tests/support/NumberedName.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfMakeBinary;
using namespace Qivx::Zel2::Codecs;
using QivTest::AddNode;
using Qivx::SprockQt::FileUtility;
using Bytes = std::vector<unsigned char>;

std::atomic<bool> gParallel{true};
bool ParallelSetting() { return gParallel; }

std::int32_t Tone(std::int64_t frame, std::int32_t channel)
{
    return std::int32_t(std::lround(std::sin(double(frame) * (0.03 + 0.01 * channel)) * 9000.0)) << 16;
}

// Jobs over materials of their own (or shared) source files, encoded into a
// cache beside a project; fake encoder programs go to a folder of their own.
class EncodePipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(QString::fromStdString(fakes));
        target->SetStreamType(StreamType::Memory);
        target->SetForceResamplingRateEnableFlag(false);
        target->SetForeceResamplingRateTargetComfortableEnableFlag(false);
        target->SetDownMixMode(KfOoWaveformEncodeParamCommon::DownMixMode::None);
        folder->SetEncodeType(EncodeType::Default);
        folder->SetStreamType(StreamType::Default);
        RegisterParallelEncodeSetting(&ParallelSetting);
        gParallel = true;
        SetEncoderTimeLimitMs(0);
    }
    void TearDown() override
    {
        RegisterParallelEncodeSetting(nullptr);
        SetEncoderPluginFolder({});
    }

    // A job for a new material of `source` (written once, 0.1 s of stereo).
    EncodeJobEntry Job(const std::string& name, EncodeType type, const std::string& source)
    {
        const std::string path = dir.path().toStdString() + "/" + source;
        if (!FileUtility::Exists(path)) {
            EXPECT_TRUE(FileUtility::WriteAllBytes(path, QivTest::MakeWaveImage(32000, 2, 16, 3200, Tone)));
        }
        auto* waveform = AddNode<KfOoWaveform>(folder, name);
        waveform->SetSrcFileAbsolutePath(path);
        waveform->SetSrcFilePath(source);
        waveform->SetSamplingRate(32000);
        waveform->SetChannels(2);
        waveform->SetSampleFrames(3200);
        waveform->SetSourceFileSize(12844);
        waveform->SetEncodeType(type);
        waveform->SetStreamType(StreamType::Default);
        waveform->SetInputChannelType(InputChannelType::Default);
        EncodeJobEntry job;
        job.Key = name;
        job.Setting = WaveformEncodeSetting(waveform, nullptr, nullptr, target.get());
        job.Setting.RegistrationFlag = true;
        UpdateWaveformEncodeSetting(job.Setting, project, nullptr, cache, false);
        return job;
    }
    EncodeJobList Distinct(int count, EncodeType type, const std::string& prefix = "s")
    {
        EncodeJobList jobs;
        for (int i = 0; i < count; ++i) {
            const std::string name = prefix + std::to_string(i);
            jobs.push_back(Job(name, type, name + ".wav"));
        }
        return jobs;
    }
    // A fake ZEL encoder program running `body`; $4 is the output file.
    void FakeZel(const std::string& body)
    {
        QFile file(QString::fromStdString(fakes + "/QivKestoEncoderZel"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("#!/bin/sh\n" + body + "\n").c_str());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SetEncoderPluginFolder(fakes);
    }
    std::vector<std::string> Texts(const KfBuildMessageList& list, const std::string& prefix) const
    {
        std::vector<std::string> texts;
        for (const std::string& text : list.MainTexts) {
            if (text.rfind(prefix, 0) == 0) {
                texts.push_back(text);
            }
        }
        return texts;
    }
    std::string Bank() const { return dir.path().toStdString() + "/banks/Sheet.kwb"; }
    std::string Log() const { return FileUtility::ReadTextFile(Bank() + "encodeLog.txt", "UTF-8"); }

    QTemporaryDir dir;
    std::string cache = dir.path().toStdString() + "/Game_Cache";
    std::string fakes = dir.path().toStdString() + "/fakes";
    QivTest::OwnedTree tree{AddNode<KfOoKestoForgeV2Root>(nullptr, "Root")};
    KfOoProjectV2* project = AddNode<KfOoProjectV2>(tree.get(), "Project");
    KfOoWaveformFolder* folder = AddNode<KfOoWaveformFolder>(tree.get(), "Materials");
    std::unique_ptr<KfOoTargetConfigBase> target = std::make_unique<KfOoTargetConfigPc>();
};

TEST_F(EncodePipeline, ParallelAndSerialEncodesGiveTheSameFiles)
{
    LoadEncoderLibraries();
    EncodeJobList jobs;
    for (int i = 0; i < 37; ++i) {
        const std::string name = QivTest::Numbered("s", i);
        jobs.push_back(Job(name, i % 4 == 0 ? EncodeType::ZEL : EncodeType::WAV16, name + ".wav"));
    }
    jobs.push_back(Job("sharedZel", EncodeType::ZEL, "shared.wav"));
    jobs.push_back(Job("sharedWav", EncodeType::WAV16, "shared.wav"));
    jobs.push_back(Job("aac", EncodeType::AAC_M4A, "aac.wav"));
    ASSERT_EQ(jobs.size(), 40u);
    const bool aacBuilt = EncoderLibraryRegistry::Instance().IsLibraryLoaded("QivAACEncoder");

    std::map<std::string, Bytes> parallelFiles;
    {
        KfMakeKwb converter(nullptr, nullptr, target.get(), nullptr);
        EncodeJobList run = jobs;
        EXPECT_EQ(converter.EncodeAndTrim(run, Bank()), aacBuilt) << ::testing::PrintToString(converter.Errors);
        for (const EncodeJobEntry& job : run) {
            EXPECT_TRUE(job.Done || !aacBuilt) << job.Key;
            if (job.Done) {
                EXPECT_EQ(run[job.Index].Key, job.Key);
            }
            parallelFiles[job.Setting.OutputPath] = FileUtility::ReadAllBytes(job.Setting.OutputPath);
        }
        // AAC never runs as a task: the serial pass encodes it, last.
        EXPECT_EQ(Texts(converter, "Serial-Encoding...").back(), "Serial-Encoding... (39/40)");
        EXPECT_EQ(Texts(converter, "Parallels-Encoding...").front(), "Parallels-Encoding... (0/40)");
    }
    const std::string log = Log();
    EXPECT_NE(log.find("sharedWav => " + jobs[38].Setting.OutputPath + "\n"), std::string::npos);

    QDir(QString::fromStdString(cache)).removeRecursively();
    gParallel = false;
    KfMakeKwb converter(nullptr, nullptr, target.get(), nullptr);
    EncodeJobList run = jobs;
    EXPECT_EQ(converter.EncodeAndTrim(run, Bank()), aacBuilt);
    EXPECT_TRUE(Texts(converter, "Parallels-Encoding...").empty());
    EXPECT_EQ(Texts(converter, "Serial-Encoding...").front(), "Serial-Encoding... (0/40)");
    for (const EncodeJobEntry& job : run) {
        EXPECT_FALSE(parallelFiles[job.Setting.OutputPath].empty() && job.Setting.CodecNumber != 13) << job.Key;
        EXPECT_EQ(FileUtility::ReadAllBytes(job.Setting.OutputPath), parallelFiles[job.Setting.OutputPath])
            << job.Key;
    }
}

TEST_F(EncodePipeline, TasksStayWithinTheBoundAndOneSourceIsEncodedOnceAtATime)
{
    const unsigned bound = BoundedTaskCount(32);
    FakeZel("d=\"" + fakes + "/running\"; mkdir -p \"$d\"; touch \"$d/$$\"; ls \"$d\" | wc -l >> \"" + fakes +
            "/counts\"; sleep 0.3; rm \"$d/$$\"; printf x > \"$4\"");
    EncodeJobList jobs;
    jobs.push_back(Job("first", EncodeType::ZEL, "same.wav"));
    jobs.push_back(Job("second", EncodeType::WAV32f, "same.wav"));
    jobs.back().Setting.CodecNumber = 0; // the same program, another cache file
    for (EncodeJobEntry& job : Distinct(int(2 * bound + 2), EncodeType::ZEL)) {
        jobs.push_back(std::move(job));
    }
    KfMakeKwb converter(nullptr, nullptr, target.get(), nullptr);
    ASSERT_TRUE(converter.EncodeAndTrim(jobs, Bank())) << ::testing::PrintToString(converter.Errors);

    std::vector<int> counts;
    for (const QByteArray& line : QByteArray::fromStdString(FileUtility::ReadTextFile(fakes + "/counts", "UTF-8"))
                                      .trimmed()
                                      .split('\n')) {
        counts.push_back(line.trimmed().toInt());
    }
    ASSERT_EQ(counts.size(), jobs.size());
    const int most = *std::max_element(counts.begin(), counts.end());
    EXPECT_LE(most, int(bound));
    if (bound > 1) {
        EXPECT_GT(most, 1) << "encodes ran side by side";
    }
    EXPECT_EQ(Texts(converter, "Serial-Encoding..."),
              std::vector<std::string>{"Serial-Encoding... (1/" + std::to_string(jobs.size()) + ")"})
        << "the second job of a source waits for the serial pass";
}

// Bound to two processors (as under `taskset -c 0,1`), the run encodes two
// materials at a time, whatever the machine's count.
TEST_F(EncodePipeline, ThePoolIsAsWideAsTheProcessorsTheRunMayUse)
{
    if (Qivx::Platform::UsableProcessorCount() < 3) {
        GTEST_SKIP() << "needs three processors to bind to two";
    }
    FakeZel("d=\"" + fakes + "/running\"; mkdir -p \"$d\"; touch \"$d/$$\"; ls \"$d\" | wc -l >> \"" + fakes +
            "/counts\"; sleep 0.2; rm \"$d/$$\"; printf x > \"$4\"");
    EncodeJobList jobs = Distinct(8, EncodeType::ZEL);
    std::thread([&] {
        ASSERT_TRUE(Qivx::Platform::RestrictToProcessors(2));
        EXPECT_EQ(BoundedTaskCount(32), 2u);
        EXPECT_EQ(BoundedTaskCount(1), 1u);
        KfMakeKwb converter(nullptr, nullptr, target.get(), nullptr);
        EXPECT_TRUE(converter.EncodeAndTrim(jobs, Bank())) << ::testing::PrintToString(converter.Errors);
    }).join();
    int most = 0;
    for (const QByteArray& line : QByteArray::fromStdString(FileUtility::ReadTextFile(fakes + "/counts", "UTF-8"))
                                      .trimmed()
                                      .split('\n')) {
        most = std::max(most, line.trimmed().toInt());
    }
    EXPECT_EQ(most, 2);
}

TEST_F(EncodePipeline, FirstFailedCheckStopsAndTheLogIsStillWritten)
{
    FakeZel("echo 'broken input' >&2; sleep 0.1; exit 7");
    for (bool parallel : {true, false}) {
        SCOPED_TRACE(parallel);
        gParallel = parallel;
        EncodeJobList jobs = Distinct(12, EncodeType::ZEL, parallel ? "p" : "s");
        KfMakeKwb converter(nullptr, nullptr, target.get(), nullptr);
        EXPECT_FALSE(converter.EncodeAndTrim(jobs, Bank()));
        ASSERT_EQ(converter.Errors.size(), 1u) << ::testing::PrintToString(converter.Errors);
        EXPECT_EQ(converter.Errors[0].rfind("Failed to encode. : Failed ZEL Encode.(7) \"" + Bank() + "\"", 0), 0u);
        EXPECT_LT(std::count_if(jobs.begin(), jobs.end(), [](const EncodeJobEntry& job) { return job.Done; }), 12);
        if (!parallel) {
            EXPECT_TRUE(jobs[0].Done);
            EXPECT_FALSE(jobs[1].Done);
        }
        const std::string log = Log();
        EXPECT_NE(log.find("Failed Encoding. (Failed ZEL Encode.(7))\n\tEncoder broken input\n"), std::string::npos)
            << log;
        EXPECT_EQ(converter.ProgressValue, converter.ProgressMax);
    }
}

// A wave bank takes cache files of paths up to 259 characters: a longer one
// is refused before anything is encoded, with the limit and its folder.
TEST_F(EncodePipeline, ACachePathNoBankTakesIsRefusedBeforeTheEncode)
{
    FakeZel("printf x > \"$4\"");
    gParallel = false;
    for (const std::size_t length : {std::size_t(259), std::size_t(260)}) {
        SCOPED_TRACE(length);
        EncodeJobList jobs = Distinct(1, EncodeType::ZEL, "l" + std::to_string(length));
        // Folders of at most 200 characters each, then the cache file's name.
        std::string folder = cache;
        const std::string name = "/0123456789abcdef0123456789abcdef.zel";
        while (folder.size() + name.size() < length) {
            folder += "/" + std::string(std::min<std::size_t>(200, length - folder.size() - name.size() - 1), 'f');
        }
        jobs[0].Setting.OutputPath = folder + name;
        ASSERT_EQ(jobs[0].Setting.OutputPath.size(), length);
        KfMakeKwb converter(nullptr, nullptr, target.get(), nullptr);
        const bool encoded = converter.EncodeAndTrim(jobs, Bank());
        EXPECT_EQ(encoded, length <= 259) << ::testing::PrintToString(converter.Errors);
        EXPECT_EQ(FileUtility::Exists(jobs[0].Setting.OutputPath), length <= 259);
        if (length > 259) {
            EXPECT_EQ(converter.Errors,
                      (std::vector<std::string>{
                          "The path of the cache file \"" + jobs[0].Setting.OutputPath +
                          "\" has 260 characters; a wave bank takes at most 259. Its folder \"" + folder +
                          "\" takes " + std::to_string(folder.size()) +
                          " of them: move the project to a shorter folder, or give the work unit, the cue-sheet "
                          "folders and the cue sheet that name the folder's last part shorter names."}));
        }
    }
}

TEST_F(EncodePipeline, CancellingAnswersFalse)
{
    FakeZel("printf x > \"$4\"");
    for (bool parallel : {true, false}) {
        SCOPED_TRACE(parallel);
        gParallel = parallel;
        EncodeJobList jobs = Distinct(6, EncodeType::ZEL, parallel ? "p" : "s");
        KfMakeKwb converter(nullptr, nullptr, target.get(), nullptr);
        converter.SetProgressCallback([](std::uint64_t, std::uint64_t, bool& cancel) { cancel = true; });
        EXPECT_FALSE(converter.EncodeAndTrim(jobs, Bank()));
        EXPECT_TRUE(converter.Errors.empty());
        EXPECT_TRUE(FileUtility::Exists(Bank() + "encodeLog.txt"));
    }
}

// Once every file is in the cache as recorded, the jobs run where the
// encode was asked: each is taken, counted and checked as a task's result
// would be, in order, and a cancel there answers false.
TEST_F(EncodePipeline, JobsWhoseFilesTheCacheHoldsAreTakenInOrderAsTasksResultsWouldBe)
{
    FakeZel("printf x > \"$4\"");
    const EncodeJobList jobs = Distinct(5, EncodeType::ZEL);
    KfMakeKwb converter(nullptr, nullptr, target.get(), nullptr);
    EncodeJobList first = jobs;
    ASSERT_TRUE(converter.EncodeAndTrim(first, Bank())) << ::testing::PrintToString(converter.Errors);
    // No encoder from here on: a job that encoded again would fail.
    SetEncoderPluginFolder(fakes + "/none");
    converter.MainTexts.clear();
    EncodeJobList again = jobs;
    ASSERT_TRUE(converter.EncodeAndTrim(again, Bank())) << ::testing::PrintToString(converter.Errors);
    EXPECT_EQ(Texts(converter, "Parallels-Encoding..."),
              (std::vector<std::string>{"Parallels-Encoding... (0/5)", "Parallels-Encoding... (1/5)",
                                        "Parallels-Encoding... (2/5)", "Parallels-Encoding... (3/5)",
                                        "Parallels-Encoding... (4/5)", "Parallels-Encoding... (5/5)"}));
    EXPECT_TRUE(Texts(converter, "Serial-Encoding...").empty());
    for (std::size_t i = 0; i < again.size(); ++i) {
        EXPECT_TRUE(again[i].Done);
        EXPECT_EQ(again[i].Index, i);
        EXPECT_EQ(FileUtility::ReadAllBytes(again[i].Setting.OutputPath), Bytes{'x'});
    }

    converter.SetProgressCallback([](std::uint64_t, std::uint64_t, bool& cancel) { cancel = true; });
    EncodeJobList cancelled = jobs;
    EXPECT_FALSE(converter.EncodeAndTrim(cancelled, Bank()));
    EXPECT_TRUE(converter.Errors.empty());
}

TEST_F(EncodePipeline, JobsWithoutTheirOwnEncodeAreOnlyRecordedAndAnEmptyListSucceeds)
{
    SetEncoderPluginFolder(fakes); // no encoder program at all
    EncodeJobList jobs = Distinct(2, EncodeType::ZEL);
    for (EncodeJobEntry& job : jobs) {
        job.Setting.RegistrationFlag = false;
    }
    QDir().mkpath(QString::fromStdString(cache));
    ASSERT_TRUE(FileUtility::WriteAllBytes(jobs[1].Setting.OutputPath, Bytes{'z'}));
    KfMakeKwb converter(nullptr, nullptr, target.get(), nullptr);
    EXPECT_TRUE(converter.EncodeAndTrim(jobs, Bank()));
    EXPECT_TRUE(jobs[0].Done && jobs[1].Done);
    EXPECT_EQ(jobs[1].Index, 1u);
    EXPECT_EQ(jobs[1].Setting.Material->GetEncodeFilePath(), jobs[1].Setting.OutputPath);
    EXPECT_EQ(jobs[1].Setting.Material->GetEncodeFileSize(), 1u);
    EXPECT_TRUE(Texts(converter, "Serial-Encoding...").empty());

    EncodeJobList none;
    EXPECT_TRUE(converter.EncodeAndTrim(none, Bank()));
    EXPECT_TRUE(FileUtility::Exists(Bank() + "encodeLog.txt"));
    EXPECT_EQ(Log(), "");
}

} // namespace
