#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "WaveTestImages.h"
#include "build/encode/KfAudioFileUtility.h"
#include "build/encode/KfEncodeCacheUtility.h"
#include "build/encode/KfEncodeServices.h"
#include "build/encode/KfMakeKwb.h"
#include "build/encode/WstmWrapper.h"
#include "framework/components/ComponentManager.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoPreset.h"
#include "model/KfOoProject.h"
#include "platform/signal/Interrupts.h"
#include "tests/build/support/BuildMetaEnvironment.h"
#include "tests/support/NumberedName.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/WaveMarkerChunks.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfAudioFileUtility;
namespace KfEncodeCacheUtility = Qivx::Zel2::QivKestoForge::KfEncodeCacheUtility;
namespace Binary = Qivx::Zel2::QivKestoForge::KfMakeBinary;
using QivTest::AddNode;
using Qivx::SprockQt::FileUtility;
using Lines = std::vector<std::string>;
using LoopType = KfOoWaveformEncodeParam::LoopType;

struct RecordingLog : Binary::IKfCoreLog {
    void SendLogs(Qivx::Core::ComponentManager*, int level, const std::string& text) override
    {
        lines.emplace_back(level, text);
    }
    std::vector<std::pair<int, std::string>> lines;
};

// A 16-bit WAV image with an optional sampler loop (end exclusive).
std::vector<unsigned char> Wave(std::int32_t rate, std::int32_t channels, std::int64_t frames,
                                std::pair<std::int64_t, std::int64_t> loop = {0, 0})
{
    const bool looped = loop.second > loop.first;
    const std::int64_t header = 44 + (looped ? 8 + 36 + 24 : 0);
    std::vector<unsigned char> image(std::size_t(Binary::WaveImageSize(header, channels, 16, frames)), 0);
    auto wrapper = Binary::WstmWrapper::GetInstance();
    auto out = wrapper->CreateRefMem(image.data(), std::int64_t(image.size()), rate, channels, 16, frames,
                                     WSTM_FILETYPE_WAV);
    EXPECT_TRUE(out);
    if (looped) {
        WSTM_SetNumLoops(out.get(), 1);
        WSTM_SetLoop(out.get(), 0, loop.first, loop.second);
        WSTM_UpdateHeader(out.get());
    }
    out.reset();
    // Chunks appended later follow the data directly.
    image.resize(8 + (std::size_t(image[4]) | std::size_t(image[5]) << 8 | std::size_t(image[6]) << 16 |
                      std::size_t(image[7]) << 24));
    return image;
}

// Materials in a project's material file, their files in a folder of their
// own, analysed through a component manager that records undo.
class AudioAnalysis : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivBuildTest::InitializeMetaOnce();
        ASSERT_TRUE(dir.isValid());
        manager.Initialize();
        manager.SetRoot(root);
        Binary::RegisterCoreLog(&log);
        AnalyzeAudio_TakeErrors();
        AnalyzeAudio_TakeMessages();
    }
    void TearDown() override
    {
        Binary::RegisterCoreLog(nullptr);
        manager.Shutdown();
    }

    std::string Write(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        const std::string path = dir.path().toStdString() + "/" + name;
        EXPECT_TRUE(FileUtility::WriteAllBytes(path, bytes));
        return path;
    }
    KfOoWaveform* Material(const std::string& name, const std::string& path, Qivx::Selka::Selka2Object* in = nullptr)
    {
        auto* waveform = AddNode<KfOoWaveform>(in != nullptr ? in : folder, name);
        waveform->SetSrcFileAbsolutePath(path);
        return waveform;
    }
    std::size_t History() const { return manager.GetSelka2Manager()->GetUndoManager()->GetHistory().size(); }

    QTemporaryDir dir;
    Qivx::Core::ComponentManager manager;
    KfOoKestoForgeV2Root* root = AddNode<KfOoKestoForgeV2Root>(nullptr, "QivKestoForgeV2Root");
    KfOoProjectV2* project = AddNode<KfOoProjectV2>(root, "Game");
    KfOoWaveMarkerTagSetting* tags = AddNode<KfOoWaveMarkerTagSetting>(project, "WaveMarkerTagSetting");
    KfOoMaterialInfoFile* file =
        AddNode<KfOoMaterialInfoFile>(AddNode<KfOoMaterialInfoFolder>(root, "MaterialInfoFolder"), "Game");
    KfOoWaveformFolder* folder = AddNode<KfOoWaveformFolder>(file, "MaterialRootFolder");
    RecordingLog log;
};

TEST_F(AudioAnalysis, TwoUntaggedMarkersMakeTheLoop)
{
    struct Case {
        const char* name;
        std::vector<QivTest::WavMarker> markers;
        bool useTags;
        std::int64_t start, end; // 0, 0: no loop
    } cases[] = {
        {"two markers in any order", {{1000, ""}, {500, ""}}, false, 500, 1000},
        {"a tag label counts without tags", {{1000, ""}, {500, ""}, {200, " SEQSTART "}}, false, 200, 500},
        {"a tag label is left out", {{1000, ""}, {500, ""}, {200, " SEQSTART "}}, true, 500, 1000},
        {"other labels stay", {{1000, "verse"}, {500, "LOOPSTART2"}}, true, 500, 1000},
        {"one marker", {{700, ""}}, false, 0, 0},
        {"two at one place", {{700, ""}, {700, ""}}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tags->SetUseEventGenerationFromMarker(c.useTags);
        std::vector<unsigned char> image = Wave(48000, 1, 48000);
        QivTest::AppendWavMarkers(image, c.markers);
        KfOoWaveform* waveform = Material(c.name, Write("markers.wav", image));
        waveform->SetLoopType(LoopType::Loop);
        waveform->SetLoopStart(1);
        waveform->SetLoopEnd(2);
        auto [failed, analysed] = AnalyzeAudio_RunAll({waveform}, &manager, {});
        ASSERT_EQ(analysed, std::vector<KfOoWaveform*>{waveform}) << ::testing::PrintToString(AnalyzeAudio_TakeErrors());
        EXPECT_EQ(waveform->GetLoopStart(), c.start);
        EXPECT_EQ(waveform->GetLoopEnd(), c.end);
        EXPECT_EQ(waveform->GetLoopType(), c.end != 0 ? LoopType::Loop : LoopType::OneShot);
        EXPECT_EQ(static_cast<int>(waveform->GetLoopMarkerType()), c.end != 0 ? 1 : 0);
        EXPECT_EQ(waveform->GetSamplingRate(), 48000u);
        EXPECT_EQ(waveform->GetSampleFrames(), 48000);
        EXPECT_TRUE(AnalyzeAudio_GetResultCodes().empty());
    }
}

TEST_F(AudioAnalysis, SamplerLoopBeyondTheEndIsCorrectedOnce)
{
    std::vector<unsigned char> image = Wave(48000, 2, 48000, {200, 90000});
    QivTest::AppendWavMarkers(image, {{100, ""}, {300, ""}}); // the sampler loop wins
    const std::string path = Write("long.wav", image);
    KfOoWaveform* waveform = Material("long.wav", path);
    auto [failed, analysed] = AnalyzeAudio_RunAll({waveform}, &manager, {});
    ASSERT_EQ(analysed.size(), 1u);
    EXPECT_EQ(waveform->GetLoopStart(), 200);
    EXPECT_EQ(waveform->GetLoopEnd(), 48000);
    EXPECT_EQ(static_cast<int>(waveform->GetLoopMarkerType()), 0);
    using Codes = std::vector<std::pair<std::int32_t, std::string>>;
    EXPECT_EQ(AnalyzeAudio_GetResultCodes(), (Codes{{LoopCorrected, path}}));
    const std::string correction =
        "[AnalyzeAudio] Loop correction: The loop end position is over the sample end position. The loop end "
        "position was corrected to the sample end position and read as loop waveform material. \"" +
        path + "\"";
    Lines messages = AnalyzeAudio_TakeMessages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), correction), messages.end());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], std::make_pair(3, correction));

    // The waveform now holds the corrected end: nothing to correct again.
    analysed = AnalyzeAudio_RunAll({waveform}, &manager, {}).second;
    EXPECT_EQ(analysed.size(), 1u);
    EXPECT_TRUE(AnalyzeAudio_GetResultCodes().empty());
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(AudioAnalysis, ElevenChannelsFailButTheCountIsWritten)
{
    // Its loop end is corrected too, which leaves the failure standing.
    const std::string path = Write("eleven.wav", Wave(48000, 11, 100, {10, 500}));
    KfOoWaveform* waveform = Material("eleven.wav", path);
    auto [failed, analysed] = AnalyzeAudio_RunAll({waveform}, &manager, {});
    EXPECT_EQ(failed, std::vector<KfOoWaveform*>{waveform});
    EXPECT_EQ(waveform->GetChannels(), 11);
    EXPECT_EQ(waveform->GetLoopEnd(), 100);
    EXPECT_EQ(waveform->GetBitsPerSamples(), 16u);
    EXPECT_EQ(AnalyzeAudio_TakeErrors(),
              Lines{"[AnalyzeAudio] Error: Unsupported number of channels. channels: 11, path: \"" + path + "\""});
    EXPECT_FALSE(AnalyzeAudio_Run(waveform, &manager));
}

TEST_F(AudioAnalysis, MissingFileClearsRateAndSize)
{
    const std::string path = dir.path().toStdString() + "/gone.wav";
    KfOoWaveform* waveform = Material("gone.wav", path);
    waveform->SetSamplingRate(48000);
    waveform->SetSourceFileSize(1234);
    const std::string at = " \"" + waveform->GetToolObjectPath() + "\"";
    EXPECT_FALSE(AnalyzeAudio_Run(waveform, &manager));
    EXPECT_EQ(AnalyzeAudio_TakeMessages(), (Lines{"[AnalyzeAudio] Update the sampling rate. [48000 -> 0]" + at,
                                                  "[AnalyzeAudio] Update the audiofile size. [1234 -> 0]" + at}));
    EXPECT_EQ(AnalyzeAudio_TakeErrors(), Lines{"[AnalyzeAudio] Error: file not found. \"" + path + "\""});
    EXPECT_EQ(waveform->GetSamplingRate(), 0u);
    EXPECT_EQ(waveform->GetSourceFileSize(), 0);
    EXPECT_FALSE(AnalyzeAudio_Run(nullptr, &manager));
    EXPECT_EQ(AnalyzeAudio_TakeErrors(), Lines{"[AnalyzeAudio] Error: waveform not found."});
}

TEST_F(AudioAnalysis, OneUndoStepRevertsAWholeRun)
{
    KfOoWaveform* first = Material("first.wav", Write("first.wav", Wave(44100, 2, 4410)));
    // A material of another file: both files are saved afterwards.
    auto* otherFile = AddNode<KfOoMaterialInfoFile>(file->GetParent(), "Other");
    KfOoWaveform* second = Material("second.wav", Write("second.wav", Wave(32000, 1, 3200, {10, 3000})),
                                    AddNode<KfOoWaveformFolder>(otherFile, "MaterialRootFolder"));
    first->SetResamplingRate(32000);
    first->SetSamplingRate(48000); // differs: the resampling rate is the user's and stays
    file->SetIsEdited(false);
    otherFile->SetIsEdited(false);
    const std::size_t before = History();
    AnalyzeAudio_RunAll({first, second}, &manager, {});
    EXPECT_EQ(first->GetSamplingRate(), 44100u);
    EXPECT_EQ(first->GetResamplingRate(), 32000u);
    EXPECT_EQ(second->GetResamplingRate(), 32000u);
    EXPECT_EQ(second->GetLoopEnd(), 3000);
    EXPECT_FALSE(second->GetSourceFileMD5CacheString().empty());
    EXPECT_TRUE(file->GetIsEdited());
    EXPECT_TRUE(otherFile->GetIsEdited());
    ASSERT_EQ(History(), before + 1);
    Qivx::Selka::Undo::ISelka2UndoCommand* step = manager.GetSelka2Manager()->GetUndoManager()->GetCurrentCommand();
    EXPECT_EQ(step->GetName(), "AnalyzeAudio");

    // Analysed files are unchanged for the wave-bank step until they change.
    std::vector<KfOoWaveform*> list{first, second};
    EXPECT_EQ(Binary::KfMakeKwb::RemoveUnchangedWaveforms(list), list.begin());

    step->Undo();
    EXPECT_EQ(first->GetSamplingRate(), 48000u);
    EXPECT_EQ(second->GetSamplingRate(), 0u);
    EXPECT_EQ(second->GetLoopEnd(), 0);
    EXPECT_EQ(second->GetLoopType(), LoopType::OneShot);
    EXPECT_TRUE(second->GetSourceFileMD5CacheString().empty());
}

TEST_F(AudioAnalysis, ReaderNoticesAreMessagesAndCancelKeepsWhatWasDone)
{
    std::vector<unsigned char> odd = Wave(22050, 1, 100);
    const unsigned char chunk[] = {'j', 'u', 'n', 'k', 3, 0, 0, 0, 1, 2, 3, 0};
    odd.insert(odd.end(), std::begin(chunk), std::end(chunk));
    for (int i = 0; i < 4; ++i) {
        odd[4 + std::size_t(i)] = static_cast<unsigned char>((odd.size() - 8) >> (8 * i));
    }
    KfOoWaveform* noted = Material("odd.wav", Write("odd.wav", odd));
    KfOoWaveform* later = Material("later.wav", Write("later.wav", Wave(22050, 1, 100)));
    int calls = 0;
    auto [failed, analysed] = AnalyzeAudio_RunAll({noted, nullptr, later}, &manager,
                                                  [&](std::uint64_t done, std::uint32_t total, bool& cancel) {
                                                      ++calls;
                                                      EXPECT_EQ(total, 2u);
                                                      cancel = done == 2;
                                                  });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(analysed, std::vector<KfOoWaveform*>{noted}) << "the cancelled one's updates are dropped";
    EXPECT_EQ(noted->GetSamplingRate(), 22050u);
    EXPECT_EQ(later->GetSamplingRate(), 0u);
    Lines messages = AnalyzeAudio_TakeMessages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& line) {
                                return line.rfind("[AnalyzeAudio] : W2020112601", 0) == 0;
                            }),
              1);
    EXPECT_TRUE(AnalyzeAudio_TakeErrors().empty());
}

// Ctrl+C or SIGTERM held back by the program: the source's digest stops
// before its next block, and the analysis changes nothing, says nothing and
// counts the waveform as not analysed. Without one the digest is the whole
// file's, read in blocks.
TEST_F(AudioAnalysis, AHeldInterruptStopsTheReadAndChangesNothing)
{
    // More than one block of the digest's reads.
    const std::string path = Write("long.wav", Wave(48000, 2, 1500000));
    KfOoWaveform* waveform = Material("long.wav", path);
    EXPECT_EQ(KfEncodeCacheUtility::GetSourceFileMd5Hash(path), FileUtility::GetFileMd5Hash(path));
    const std::size_t before = History();
    {
        Qivx::Platform::InterruptDeferral deferral;
        ::raise(Qivx::Platform::TerminateSignal());
        EXPECT_EQ(KfEncodeCacheUtility::GetSourceFileMd5Hash(path), "");
        auto [failed, analysed] = AnalyzeAudio_RunAll({waveform}, &manager, {});
        EXPECT_EQ(failed, std::vector<KfOoWaveform*>{waveform});
        EXPECT_TRUE(analysed.empty());
        EXPECT_EQ(Qivx::Platform::TakePendingInterrupt(), Qivx::Platform::TerminateSignal());
    }
    EXPECT_EQ(waveform->GetSamplingRate(), 0u);
    EXPECT_TRUE(waveform->GetSourceFileMD5CacheString().empty());
    EXPECT_EQ(History(), before);
    EXPECT_TRUE(AnalyzeAudio_TakeMessages().empty());
    EXPECT_TRUE(AnalyzeAudio_TakeErrors().empty());
    EXPECT_TRUE(AnalyzeAudio_Run(waveform, &manager)) << "analysed once the run goes on";
    EXPECT_EQ(waveform->GetSourceFileMD5CacheString(), FileUtility::GetFileMd5Hash(path));
}

TEST_F(AudioAnalysis, WithoutCoreManagerTheFieldsChangeWithoutMessagesOrUndo)
{
    KfOoWaveform* waveform = Material("plain.wav", Write("plain.wav", Wave(16000, 1, 1600, {0, 800})));
    const std::size_t before = History();
    EXPECT_TRUE(AnalyzeAudio_Run(waveform, nullptr));
    EXPECT_EQ(waveform->GetSamplingRate(), 16000u);
    EXPECT_EQ(waveform->GetLoopEnd(), 800);
    EXPECT_EQ(History(), before);
    EXPECT_TRUE(AnalyzeAudio_TakeMessages().empty());
}

// 301 materials run as parallel tasks; their updates are those of 300 and
// then 1 analysed one after the other.
// The parallel run reports what the serial one does, line for line in the
// waveforms' order, whichever of its tasks finish first.
TEST_F(AudioAnalysis, ParallelRunGivesTheSerialUpdates)
{
    const std::string files[] = {Write("a.wav", Wave(48000, 2, 4800, {100, 9000})),
                                 Write("b.wav", Wave(44100, 1, 441)), Write("c.wav", Wave(32000, 6, 320)),
                                 Write("d.wav", Wave(22050, 11, 50))};
    auto makeSet = [&](const std::string& name) {
        auto* sub = AddNode<KfOoWaveformSubFolder>(folder, name);
        std::vector<KfOoWaveform*> set;
        for (int i = 0; i < 301; ++i) {
            KfOoWaveform* waveform = Material(QivTest::Numbered("w", i), files[i % 4], sub);
            waveform->SetSamplingRate(i % 3 == 0 ? 48000 : 0);
            set.push_back(waveform);
        }
        return set;
    };
    std::vector<KfOoWaveform*> parallel = makeSet("P");
    std::vector<KfOoWaveform*> serial = makeSet("S");

    auto [parallelFailed, parallelDone] = AnalyzeAudio_RunAll(parallel, &manager, {});
    Lines parallelMessages = AnalyzeAudio_TakeMessages();
    const Lines parallelErrors = AnalyzeAudio_TakeErrors();
    std::vector<KfOoWaveform*> head(serial.begin(), serial.begin() + 300);
    auto [serialFailed, serialDone] = AnalyzeAudio_RunAll(head, &manager, {});
    Lines serialMessages = AnalyzeAudio_TakeMessages();
    Lines serialErrors = AnalyzeAudio_TakeErrors();
    auto tail = AnalyzeAudio_RunAll({serial.back()}, &manager, {});
    serialDone.insert(serialDone.end(), tail.second.begin(), tail.second.end());
    serialFailed.insert(serialFailed.end(), tail.first.begin(), tail.first.end());
    for (std::string& line : AnalyzeAudio_TakeMessages()) {
        serialMessages.push_back(line);
    }
    for (std::string& line : AnalyzeAudio_TakeErrors()) {
        serialErrors.push_back(line);
    }

    EXPECT_EQ(parallelFailed.size(), serialFailed.size());
    EXPECT_EQ(parallelDone.size(), serialDone.size());
    for (std::size_t i = 0; i < parallel.size(); ++i) {
        const KfOoWaveform& p = *parallel[i];
        const KfOoWaveform& s = *serial[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.GetSamplingRate(), s.GetSamplingRate());
        EXPECT_EQ(p.GetResamplingRate(), s.GetResamplingRate());
        EXPECT_EQ(p.GetSampleFrames(), s.GetSampleFrames());
        EXPECT_EQ(p.GetChannels(), s.GetChannels());
        EXPECT_EQ(p.GetLoopType(), s.GetLoopType());
        EXPECT_EQ(p.GetLoopEnd(), s.GetLoopEnd());
        EXPECT_EQ(p.GetSourceFileMD5CacheString(), s.GetSourceFileMD5CacheString());
    }
    for (std::string& line : parallelMessages) {
        for (std::size_t at = line.find("/P/"); at != std::string::npos; at = line.find("/P/")) {
            line.replace(at, 3, "/S/");
        }
    }
    EXPECT_EQ(parallelMessages, serialMessages);
    EXPECT_EQ(parallelErrors, serialErrors);
    EXPECT_FALSE(parallelErrors.empty()) << "the eleven-channel file is refused";
}

// The resident memory a child process reached above what it held at its
// start while running `work`, in bytes, with the number `work` answers;
// none when the child failed or took longer than two minutes.
std::optional<std::pair<long long, long long>> PeakInChild(const std::function<long long()>& work)
{
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        long long start = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmRSS:", 0) == 0) {
                start = std::stoll(line.substr(6)) * 1024;
            }
        }
        const long long answer = work();
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const long long result[2] = {usage.ru_maxrss * 1024 - start, answer};
        (void)!::write(pipe[1], result, sizeof result);
        ::_exit(0);
    }
    ::close(pipe[1]);
    long long result[2] = {};
    pollfd ready{pipe[0], POLLIN, 0};
    const bool answered = child > 0 && ::poll(&ready, 1, 120000) == 1 &&
                          ::read(pipe[0], result, sizeof result) == static_cast<ssize_t>(sizeof result);
    ::close(pipe[0]);
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    if (!answered) {
        return std::nullopt;
    }
    return std::make_pair(result[0], result[1]);
}

// A material whose header names 2 GiB of samples (a sparse file), with two
// markers after them: its analysis reads the chunks and not the samples, so
// the memory it takes stays far below the file's size, and what it finds is
// what a reading of the whole file finds.
TEST_F(AudioAnalysis, AMaterialOfTwoGibibytesIsAnalysedInBoundedMemory)
{
    std::vector<unsigned char> image = Wave(48000, 2, 0);
    const std::size_t header = image.size();
    QivTest::AppendWavMarkers(image, {{1000, ""}, {500, ""}});
    const std::uint64_t samples = std::uint64_t{1} << 31;
    const auto put32 = [&image](std::size_t at, std::uint64_t value) {
        for (int i = 0; i < 4; ++i) {
            image[at + std::size_t(i)] = static_cast<unsigned char>(value >> (8 * i));
        }
    };
    put32(header - 4, samples);
    put32(4, image.size() - 8 + samples);
    const std::string path = dir.path().toStdString() + "/large.wav";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(header));
        out.seekp(std::streamoff(header + samples));
        out.write(reinterpret_cast<const char*>(image.data() + header), std::streamsize(image.size() - header));
        ASSERT_TRUE(out.good());
    }
    ASSERT_EQ(std::filesystem::file_size(path), image.size() + samples);
    KfOoWaveform* waveform = Material("large.wav", path);

    const auto peak = PeakInChild([waveform] {
        return AnalyzeAudio_Run(waveform, nullptr) ? waveform->GetSampleFrames() : -1;
    });
    ASSERT_TRUE(peak) << "the analysis did not finish in its child process";
    EXPECT_EQ(peak->second, static_cast<long long>(samples / 4));
    EXPECT_LT(peak->first, 100LL << 20) << "bytes held above the start";

    ASSERT_TRUE(AnalyzeAudio_Run(waveform, nullptr)) << ::testing::PrintToString(AnalyzeAudio_TakeErrors());
    EXPECT_EQ(waveform->GetSourceFileSize(), static_cast<long long>(image.size() + samples));
    EXPECT_EQ(waveform->GetChannels(), 2);
    EXPECT_EQ(waveform->GetLoopStart(), 500);
    EXPECT_EQ(waveform->GetLoopEnd(), 1000);
    const std::vector<WaveFileMarker> markers = AnalyzeAudio_ReadMarkers(waveform);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[1].Milliseconds, 500 * 1000 / 48000);
}

// Chunks after the samples: markers behind an odd-sized chunk count; a
// second format chunk does not describe the samples (the encoder reads the
// first one too); a marker chunk cut off by the end of the file is left out.
TEST_F(AudioAnalysis, ChunksAfterTheSamplesAreReadAsTheEncoderReadsThem)
{
    std::vector<unsigned char> image = Wave(22050, 1, 100);
    const unsigned char odd[] = {'j', 'u', 'n', 'k', 3, 0, 0, 0, 1, 2, 3, 0};
    image.insert(image.end(), std::begin(odd), std::end(odd));
    QivTest::AppendWavMarkers(image, {{80, "b"}, {20, "a"}});
    const unsigned char format[] = {'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0,
                                    0x10, 0xB1, 2, 0, 4, 0, 16, 0};
    image.insert(image.end(), std::begin(format), std::end(format));
    const unsigned char cut[] = {'c', 'u', 'e', ' ', 100, 0, 0, 0, 1, 0};
    image.insert(image.end(), std::begin(cut), std::end(cut));
    for (int i = 0; i < 4; ++i) {
        image[4 + std::size_t(i)] = static_cast<unsigned char>((image.size() - 8) >> (8 * i));
    }
    KfOoWaveform* waveform = Material("chunks.wav", Write("chunks.wav", image));
    ASSERT_TRUE(AnalyzeAudio_Run(waveform, nullptr)) << ::testing::PrintToString(AnalyzeAudio_TakeErrors());
    EXPECT_EQ(waveform->GetSamplingRate(), 22050u);
    EXPECT_EQ(waveform->GetChannels(), 1);
    EXPECT_EQ(waveform->GetSampleFrames(), 100);
    EXPECT_EQ(waveform->GetSourceFileSize(), static_cast<long long>(image.size()));
    EXPECT_EQ(waveform->GetLoopStart(), 20);
    EXPECT_EQ(waveform->GetLoopEnd(), 80);
    const std::vector<WaveFileMarker> markers = AnalyzeAudio_ReadMarkers(waveform);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].Label, "b");
    EXPECT_EQ(markers[1].Label, "a");
}

TEST_F(AudioAnalysis, MarkersReadInMilliseconds)
{
    std::vector<unsigned char> image = Wave(8000, 1, 8000);
    QivTest::AppendWavMarkers(image, {{4000, "half"}, {7999, ""}});
    KfOoWaveform* waveform = Material("m.wav", Write("m.wav", image));
    std::vector<WaveFileMarker> markers = AnalyzeAudio_ReadMarkers(waveform);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].Label, "half");
    EXPECT_EQ(markers[0].Milliseconds, 500);
    EXPECT_EQ(markers[1].Index, 1);
    EXPECT_EQ(markers[1].Label, "");
    EXPECT_EQ(markers[1].Milliseconds, 999);
}

} // namespace
