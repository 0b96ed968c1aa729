#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "build/convert/KfImpulseFreqData.h"
#include "build/convert/KfIrReverbItems.h"
#include "build/tom/KfTomObjects.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoProject.h"
#include "model/KfOoWaveformRegion.h"
#include "tests/build/support/BuildMetaEnvironment.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfMakeBinary;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using KfCore::KfOoIRReverbItem;
using KfCore::KfOoIRReverbItemFolder;
using QivTest::AddNode;

// A 16-bit mono PCM file at 48 kHz whose first frame is 0x4000 (0.5) and
// every other frame silent.
std::string WriteImpulse(const std::filesystem::path& path, std::uint32_t frames)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i)));
    };
    auto u16 = [&out](std::uint16_t v) {
        out.put(static_cast<char>(v));
        out.put(static_cast<char>(v >> 8));
    };
    out.write("RIFF", 4);
    u32(36 + frames * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(48000);
    u32(96000);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(frames * 2);
    for (std::uint32_t f = 0; f < frames; ++f) {
        u16(f == 0 ? 0x4000 : 0);
    }
    return path.string();
}

float FloatAt(const std::vector<std::uint8_t>& data, std::size_t index)
{
    float value = 0.0f;
    std::memcpy(&value, data.data() + index * 4, 4);
    return value;
}

} // namespace

TEST(KfImpulseFreqData, UnitImpulseGivesFlatBinsWithBinNInBinZero)
{
    QTemporaryDir folder;
    ImpulseSource source;
    source.FilePath = WriteImpulse(std::filesystem::path(folder.path().toStdString()) / "unit.wav", 8);
    // Two channels from a mono file: the second stays silent.
    source.Channels = 2;
    source.NumFrames = 8;
    source.BlockLength = 8;
    ImpulseFreqData data;
    std::string error;
    ASSERT_TRUE(MakeImpulseFreqData(source, data, error)) << error;

    EXPECT_EQ(data.NumBlocks, 1u);
    EXPECT_EQ(source.NumBlocks, 1u);
    ASSERT_EQ(data.Data.size(), 2u * 8 * 8);
    EXPECT_FLOAT_EQ(FloatAt(data.Data, 0), 0.5f);
    EXPECT_FLOAT_EQ(FloatAt(data.Data, 1), 0.5f); // bin N's real part
    for (std::size_t k = 1; k < 8; ++k) {
        EXPECT_NEAR(FloatAt(data.Data, 2 * k), 0.5f, 1e-6) << k;
        EXPECT_NEAR(FloatAt(data.Data, 2 * k + 1), 0.0f, 1e-6) << k;
    }
    for (std::size_t i = 16; i < 32; ++i) {
        EXPECT_EQ(FloatAt(data.Data, i), 0.0f);
    }
}

TEST(KfImpulseFreqData, BlocksFollowTheFramesOrTheTrimmingEnd)
{
    QTemporaryDir folder;
    const std::string path = WriteImpulse(std::filesystem::path(folder.path().toStdString()) / "long.wav", 2000);
    struct Case {
        std::uint32_t frames;
        std::int64_t trimmingEnd;
        std::uint32_t blocks;
        std::size_t bytes;
    };
    const Case cases[] = {
        {1000, -1, 2, 2 * 512 * 8},   // no trimming end: every frame
        {2000, 1023, 2, 2 * 512 * 8}, // cut to 1024 frames
        {2000, 1024, 2, 3 * 512 * 8}, // 1025 frames: a third, empty block
        {2000, 5000, 4, 4 * 512 * 8}, // an end beyond the file promises no more than it holds
    };
    for (const Case& c : cases) {
        ImpulseSource source;
        source.FilePath = path;
        source.Channels = 1;
        source.NumFrames = c.frames;
        source.TrimmingEndPosition = c.trimmingEnd;
        ImpulseFreqData data;
        std::string error;
        ASSERT_TRUE(MakeImpulseFreqData(source, data, error)) << error;
        EXPECT_EQ(data.NumBlocks, c.blocks) << c.trimmingEnd;
        EXPECT_EQ(data.Data.size(), c.bytes) << c.trimmingEnd;
        // The impulse lies in block 0 only: the second block is silent.
        EXPECT_EQ(FloatAt(data.Data, 512 * 2), 0.0f);
    }
}

TEST(KfImpulseFreqData, ZeroBlockLengthAndUnreadableFilesAreHandled)
{
    ImpulseSource source;
    source.FilePath = "/nonexistent/ir.wav";
    source.Channels = 1;
    source.NumFrames = 600;
    source.BlockLength = 0;
    ImpulseFreqData data;
    std::string error;
    EXPECT_FALSE(MakeImpulseFreqData(source, data, error));
    EXPECT_NE(error.find("/nonexistent/ir.wav"), std::string::npos);

    source.BlockLength = 512;
    ASSERT_TRUE(MakeImpulseFreqData(source, data, error));
    EXPECT_EQ(data.NumBlocks, 2u);
    EXPECT_EQ(data.Data, std::vector<std::uint8_t>(2 * 512 * 8, 0));
}

TEST(KfImpulseFreqData, ItemTrimmingEndInMillisecondsBecomesAFrame)
{
    KfTomIRReverbItem item;
    item.SetSamplingRate(48000);
    item.SetNumSamples(48000);
    item.SetBlockSize(1024);
    EXPECT_EQ(MakeImpulseSource(item).TrimmingEndPosition, -1);
    item.SetTrimmingEndPosition(10);
    EXPECT_EQ(MakeImpulseSource(item).TrimmingEndPosition, 480);
    EXPECT_EQ(MakeImpulseSource(item).FadeStartRatio, 1.0);
}

TEST(KfMakeKcfIrItems, ProjectImpulsesAreListedWithTheirBlockCounts)
{
    QivBuildTest::InitializeMetaOnce();
    QTemporaryDir folder;
    const std::filesystem::path base(folder.path().toStdString());
    QivTest::OwnedTree tree(AddNode<KfCore::KfOoKestoForgeV2Root>(nullptr, "Root"));
    auto* project = AddNode<KfCore::KfOoProjectV2>(tree.get(), "Game");
    project->SetProjectFilePath((base / "Game.ksfgproject").string());
    auto* irs = AddNode<KfOoIRReverbItemFolder>(tree.get(), "IRReverb");
    const std::uint32_t frames[] = {48000, 48128, 48129};
    for (std::uint32_t count : frames) {
        const std::string name = "ir" + std::to_string(count) + ".wav";
        WriteImpulse(base / "IRReverb" / name, count);
        AddNode<KfOoIRReverbItem>(irs, name)->SetIRWaveName(name);
    }
    AddNode<KfOoIRReverbItem>(irs, "Missing")->SetIRWaveName("missing.wav");
    AddNode<KfOoIRReverbItem>(irs, "Unnamed");
    AddNode<KfCore::KfOoCueSynthWaveformTrimmer>(irs->GetFirstChild(), "Trim")->SetTrimmingEndPosition(20.7);

    KcfItem::KfMakeKcfItemBase item;
    item.SetConfig(ConfigItem::NewTomConfigRoot());
    item.SetProperties(std::make_shared<KcfItem::KfMakeKcfItemBase::ConvertPropertys>());
    std::vector<std::string> messages;
    item.SetMessageCallback([&](const std::string& text) { messages.push_back(text); });

    irs->SetBlockSize(0);
    KcfItem::KfMakeKcfTomIRReverbItem(item).ConvertItems(tree.get());
    EXPECT_EQ(item.GetProperties()->Succeeded, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(irs->GetPath()), std::string::npos);
    EXPECT_TRUE(item.GetConfig()->GetIrReverbItems().empty());

    irs->SetBlockSize(1024);
    ::testing::internal::CaptureStderr();
    KcfItem::KfMakeKcfTomIRReverbItem(item).ConvertItems(tree.get());
    // Only the named file that is missing is reported; the unnamed item is
    // skipped without trying to open the IR folder.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[WstmWrapper] Can't Open File : " + (base / "IRReverb" / "missing.wav").string() + "\n");
    const auto& items = item.GetConfig()->GetIrReverbItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->GetNumBlocks(), 47);
    EXPECT_EQ(items[1]->GetNumBlocks(), 47);
    EXPECT_EQ(items[2]->GetNumBlocks(), 48);
    EXPECT_EQ(items[0]->GetTrimmingEndPosition(), 20);
    EXPECT_EQ(items[1]->GetTrimmingEndPosition(), KfTomIRReverbItem::kNoTrimmingEnd);
    EXPECT_EQ(items[0]->GetName(), (base / "IRReverb" / "ir48000.wav").string());
}
