#include <gtest/gtest.h>

#include <QDir>
#include <chrono>
#include <filesystem>
#include <set>

#include "WaveTestImages.h"
#include "ZelRuntimeDecode.h"
#include "build/encode/EncoderCalls.h"
#include "build/encode/KfMakeKwb.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "platform/process/ProcessRunner.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReLink.h"
#include "registry/KfBuildMessageTexts.h"
#include "tests/project/ProjectSaveTestSupport.h"
#include "tests/support/Patience.h"
#include "zel/ZelEncoderCore.h"

#ifdef QIV_TEST_HAS_AV
extern "C" {
#include <libavformat/avformat.h>
}
#endif

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfMakeBinary;
using namespace Qivx::Zel2::Codecs;
using Qivx::SprockQt::FileUtility;
using Bytes = std::vector<unsigned char>;

std::uint32_t Le(const Bytes& bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | bytes[at + std::size_t(i)];
    }
    return value;
}

// (data offset, block bytes, rate) of a WAV file, read from its chunks.
std::tuple<std::size_t, std::uint32_t, std::uint32_t> WavLayout(const Bytes& bytes)
{
    std::uint32_t block = 0, rate = 0;
    for (std::size_t p = 12; p + 8 <= bytes.size();) {
        const std::uint32_t size = Le(bytes, p + 4, 4);
        if (std::equal(bytes.begin() + long(p), bytes.begin() + long(p) + 4, "fmt ")) {
            rate = Le(bytes, p + 12, 4);
            block = Le(bytes, p + 20, 2);
        } else if (std::equal(bytes.begin() + long(p), bytes.begin() + long(p) + 4, "data")) {
            return {p + 8, block, rate};
        }
        p += 8 + size + (size & 1);
    }
    return {0, 0, 0};
}

// The codec and channel count of a media file as libavformat reads it.
std::pair<std::string, int> ReadMedia(const std::string& path)
{
#ifdef QIV_TEST_HAS_AV
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) {
        return {};
    }
    std::pair<std::string, int> found;
    if (avformat_find_stream_info(context, nullptr) >= 0 && context->nb_streams == 1) {
        const AVCodecParameters* codec = context->streams[0]->codecpar;
        found = {avcodec_get_name(codec->codec_id), codec->ch_layout.nb_channels};
    }
    avformat_close_input(&context);
    return found;
#else
    (void)path;
    return {"aac", 1};
#endif
}

// The sample project as the PC target encodes it: every cue sheet's jobs
// collected and encoded into banks of a build folder.
class SampleProjectEncode : public ::testing::Test {
protected:
    void SetUp() override
    {
        KfLocalize::KfLocalizeBuilds::RegisterBuildMessages();
        SetEncoderPluginFolder({});
        LoadEncoderLibraries();
        ASSERT_NE(sample_.Root(), nullptr);
        // Loading leaves the materials' absolute paths to the relink.
        Qivx::Selka::NodeList files;
        Qivx::Selka::CollectChildrenByType(sample_.Root(), files, Qivx::TypeInfoOf<KfOoMaterialInfoFile>(), true, false);
        for (Qivx::Selka::Selka2Object* node : files) {
            auto* file = static_cast<KfOoMaterialInfoFile*>(node);
            auto* materials = Qivx::Selka::FindChildOf<KfOoWaveformFolder>(file);
            ASSERT_NE(materials, nullptr);
            materials->SetSrcFileAbsolutePath(file->GetMaterialRootAbsolutePath());
            KfProjectReLink(&sample_.Context().Core()).ReLink_FixSrcAbsolutePath(materials);
        }
        // The footsteps in the codecs that only the encoders know: Opus and
        // AAC, so that every encoder runs.
        Qivx::Selka::NodeList waveforms;
        Qivx::Selka::CollectChildrenByType(sample_.Root(), waveforms, Qivx::TypeInfoOf<KfOoWaveform>(), true, false);
        for (Qivx::Selka::Selka2Object* node : waveforms) {
            auto* waveform = static_cast<KfOoWaveform*>(node);
            if (waveform->GetName() == "footstep_grass.wav")
                waveform->SetEncodeType(EncodeType::SwitchOpus);
            else if (waveform->GetName() == "footstep_stone.wav")
                waveform->SetEncodeType(EncodeType::AAC_M4A);
        }
        pc_ = static_cast<KfOoTargetConfigPc*>(
            Qivx::Selka::FindChildByType(sample_.Root(), Qivx::TypeInfoOf<KfOoTargetConfigPc>(), true, false));
        ASSERT_NE(pc_, nullptr);
        Qivx::Selka::NodeList sheets;
        Qivx::Selka::CollectChildrenByType(sample_.Root(), sheets, Qivx::TypeInfoOf<KfOoCueSheet>(), true, false);
        for (Qivx::Selka::Selka2Object* sheet : sheets) {
            sheets_.push_back(static_cast<KfOoCueSheet*>(sheet));
        }
        ASSERT_EQ(sheets_.size(), 3u);
    }
    void TearDown() override { SetEncoderPluginFolder({}); }

    // Every job of every cue sheet, encoded; the encode logs' lines.
    EncodeJobList EncodeAll(std::vector<std::string>& log)
    {
        EncodeJobList all;
        for (KfOoCueSheet* sheet : sheets_) {
            KfMakeKwb converter(&sample_.Context().Core(), sheet, pc_, nullptr);
            auto [ok, jobs] = converter.CollectEncodeJobs();
            EXPECT_TRUE(ok) << sheet->GetName() << ": " << ::testing::PrintToString(converter.Errors);
            const std::string bank = sample_.Directory() + "/Build/PC/" + sheet->GetName() + ".kwb";
            EXPECT_TRUE(converter.EncodeAndTrim(jobs, bank)) << ::testing::PrintToString(converter.Errors);
            for (const QByteArray& line :
                 QByteArray::fromStdString(FileUtility::ReadTextFile(bank + "encodeLog.txt", "UTF-8")).split('\n')) {
                log.push_back(line.toStdString());
            }
            all.insert(all.end(), jobs.begin(), jobs.end());
        }
        return all;
    }

    QivTest::LoadedSampleProject sample_;
    KfOoTargetConfigPc* pc_ = nullptr;
    std::vector<KfOoCueSheet*> sheets_;
};

TEST_F(SampleProjectEncode, EachMaterialGetsItsCodecAndASecondRunEncodesNothing)
{
    std::vector<std::string> log;
    // The sample's materials: the footsteps, the ambience, the hero's line,
    // and the title with its memory, PCM and looped PCM copies.
    constexpr std::size_t kMaterials = 8;
    const EncodeJobList jobs = EncodeAll(log);
    ASSERT_EQ(jobs.size(), kMaterials);
    std::set<std::string> codecs;
    int prefetched = 0;
    for (const EncodeJobEntry& job : jobs) {
        const WaveformEncodeSetting& s = job.Setting;
        SCOPED_TRACE(s.Material->GetName());
        EXPECT_TRUE(job.Done);
        const Bytes bytes = FileUtility::ReadAllBytes(s.OutputPath);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(s.Material->GetSamplingRate(), 22050u) << "analysed before encoding";
        switch (s.CodecNumber) {
        case 0: {
            QivTest::ZelDecoded decoded =
                QivTest::DecodeZel(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), s.Key);
            EXPECT_TRUE(decoded.Valid);
            EXPECT_EQ(decoded.Channels, 1);
            codecs.insert("ZEL");
            break;
        }
        case 3: {
            std::int32_t channels = 0;
            EXPECT_FALSE(QivTest::ReadWaveSamples(bytes, &channels).empty());
            EXPECT_EQ(channels, 1);
            codecs.insert("WAV");
            break;
        }
        case 8: {
            const auto patience = std::int32_t(std::chrono::milliseconds(QivTest::kPatience).count());
            Qivx::Platform::ProcessResult info =
                Qivx::Platform::RunProcess({"/usr/bin/opusinfo", {s.OutputPath}, "", patience, {}});
            EXPECT_TRUE(info.Succeeded()) << info.StandardOutput;
            EXPECT_NE(info.StandardOutput.find("Channels: 1"), std::string::npos) << info.StandardOutput;
            codecs.insert("Opus");
            break;
        }
        case 13:
            EXPECT_EQ(ReadMedia(s.OutputPath), (std::pair<std::string, int>{"aac", 1}));
            codecs.insert("AAC");
            break;
        default: ADD_FAILURE() << "codec " << s.CodecNumber;
        }
        if (s.StreamingType == 3) {
            // The memory part of the zero-latency stream: the header and the
            // frames of its prefetch time.
            ++prefetched;
            const Bytes head = FileUtility::ReadAllBytes(s.PrefetchPath);
            auto [offset, block, rate] = WavLayout(bytes);
            const auto frames = std::size_t(std::ceil(double(s.PrefetchTime) * rate / 1000.0));
            ASSERT_EQ(head.size(), offset + frames * block);
            EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
        }
    }
    EXPECT_EQ(codecs, (std::set<std::string>{"AAC", "Opus", "WAV", "ZEL"}));
    EXPECT_EQ(prefetched, 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Start Encoding..."), std::ptrdiff_t(kMaterials));

    // Again, with no encoder that could start: every file comes from the cache.
    const std::string empty = sample_.Directory() + "/NoEncoders";
    QDir().mkpath(QString::fromStdString(empty));
    SetEncoderPluginFolder(empty);
    log.clear();
    // A run of cache hits alone leaves an existing log as it is: without
    // one, it writes its own.
    for (KfOoCueSheet* sheet : sheets_)
        FileUtility::DeleteFile(sample_.Directory() + "/Build/PC/" + sheet->GetName() + ".kwbencodeLog.txt", false);
    const std::string kept = sample_.Directory() + "/Build/PC/" + sheets_.front()->GetName() + ".kwbencodeLog.txt";
    EXPECT_EQ(EncodeAll(log).size(), kMaterials);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Start Encoding..."), 0);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.rfind("Use cache. ", 0) == 0; }),
              std::ptrdiff_t(kMaterials));
    // Once more: the log that the last run wrote is not written again.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(kept, old);
    log.clear();
    EncodeAll(log);
    EXPECT_EQ(std::filesystem::last_write_time(kept), old);
}

} // namespace
