#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <QProcess>
#include <QStringList>

#include "build/orchestration/descriptions/KcbInfoXml.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/xml/Selka2XmlDeSerializer.h"
#include "framework/xml/Selka2XmlSerializer.h"
#include "framework/xml/XmlDocument.h"
#include "model/KfOoEncodeJob.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "tests/build/orchestration/DescriptionTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbInfoXml;
using QivBuildTest::ReadFileBytes;
using QivTest::AddChild;
using StreamTypes = KfOoBuildCueInfo::BuildCueStreamTypes;

class KcbInfoXmlTest : public ::testing::Test {
protected:
    KcbInfoXmlTest()
    {
        auto* materials = AddChild<KfOoWaveformFolder>(tree.root, "Materials");
        memory = Waveform(materials, "m", StreamType::Memory);
        stream = Waveform(materials, "s", StreamType::Stream);
        zeroLatency = Waveform(materials, "z", StreamType::ZeroLatencyStream);
    }

    // Ten seconds long, with cache values a copy must not carry.
    static KfOoWaveform* Waveform(KfOoWaveformFolder* folder, const std::string& name, StreamType type)
    {
        auto* waveform = AddChild<KfOoWaveform>(folder, name);
        waveform->SetStreamType(type);
        waveform->SetEncodeType(EncodeType::ZEL);
        waveform->SetSamplingRate(48000);
        waveform->SetSampleFrames(480000);
        waveform->SetEncodeFileSize(1234);
        waveform->SetSourceFileMD5CacheString("0123456789abcdef");
        return waveform;
    }
    static void Region(Qivx::Selka::Selka2Object* parent, KfOoWaveform* waveform)
    {
        AddChild<KfOoCueSynthWaveform>(parent, "Region")->SetLinkWaveform(waveform);
    }

    std::string Serialized(const std::string& name)
    {
        const std::string path = tree.Path("/" + name);
        Qivx::Selka::Selka2XmlSerializer serializer(tree.context.Core().GetSelka2Manager());
        EXPECT_TRUE(serializer.Serialize(path, tree.root));
        return ReadFileBytes(path);
    }

    QivBuildTest::WorkerProject tree;
    KfOoWaveform* memory = nullptr;
    KfOoWaveform* stream = nullptr;
    KfOoWaveform* zeroLatency = nullptr;
    const std::string kcbPath = tree.Path("/out/PC/new/Voice.kcb");
    const std::string xmlPath = tree.Path("/out/PC/new/Voice_kcb_info.xml");
};

TEST_F(KcbInfoXmlTest, EachCueTellsWhereItsWaveformsPlayFrom)
{
    Region(AddChild<KfOoCueSynthCue>(tree.voice, "MemoryOnly"), memory);
    auto* mixed = AddChild<KfOoCueSynthCue>(tree.voice, "Mixed");
    Region(mixed, memory);
    // A region deep in a sub-synth counts for its cue; type 3 is a stream.
    Region(AddChild<KfOoCueSynthSubSynth>(AddChild<KfOoCueSynthTrack>(mixed, "Track"), "Sub"), zeroLatency);
    Region(AddChild<KfOoCueSynthCue>(tree.voice, "StreamOnly"), stream);
    AddChild<KfOoCueSynthCue>(tree.voice, "Silent");
    const std::string before = Serialized("before.xml");

    // The folder does not exist yet.
    ASSERT_TRUE(KcbInfoXml(&tree.context.Core()).Make(tree.voice, kcbPath, tree.target, nullptr, {}));
    EXPECT_EQ(Serialized("after.xml"), before);

    QProcess lint;
    lint.start("xmllint", QStringList{"--noout", QString::fromStdString(xmlPath)});
    if (lint.waitForStarted()) {
        ASSERT_TRUE(lint.waitForFinished());
        EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    }

    Qivx::Selka::Selka2Manager manager;
    manager.SuspendUndo();
    Qivx::Selka::Selka2XmlDeSerializer reader(&manager);
    Qivx::Selka::Selka2Object* top = reader.Deserialize(xmlPath);
    ASSERT_NE(top, nullptr) << reader.GetError();
    manager.SetRoot(top);
    auto* sheet = FindChildObject<KfOoCueSheet>(top, true, false);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetName(), "Voice");
    ASSERT_NE(sheet->GetParent(), nullptr);
    EXPECT_EQ(sheet->GetParent()->GetName(), "kcb_Info_Root");
    ASSERT_NE(sheet->GetParent()->GetParent(), nullptr);
    EXPECT_EQ(sheet->GetParent()->GetParent()->GetName(), "kcb_Info");
    ASSERT_NE(sheet, nullptr);
    const std::pair<const char*, StreamTypes> expected[] = {{"MemoryOnly", StreamTypes::Memory},
                                                            {"Mixed", StreamTypes::Mixed},
                                                            {"StreamOnly", StreamTypes::Stream},
                                                            {"Silent", StreamTypes::None}};
    for (const auto& [cueName, type] : expected) {
        auto* info = dynamic_cast<KfOoBuildCueInfo*>(
            Qivx::Selka::FindObjectByPath(sheet, std::string("Voice/") + cueName + "/BuildCueInfo"));
        ASSERT_NE(info, nullptr) << cueName;
        EXPECT_EQ(info->GetBuildCueStreamType(), type) << cueName;
    }
    const auto copies = FindChildObjects<KfOoWaveform>(sheet, true, false);
    ASSERT_EQ(copies.size(), 4u);
    for (const KfOoWaveform* copy : copies) {
        EXPECT_EQ(copy->GetEncodeFileSize(), 0u);
        EXPECT_EQ(copy->GetSourceFileMD5CacheString(), "");
    }
    // The project keeps its cache values.
    EXPECT_EQ(memory->GetEncodeFileSize(), 1234u);
}

TEST_F(KcbInfoXmlTest, AnUnchangedFileIsLeftUntouched)
{
    Region(AddChild<KfOoCueSynthCue>(tree.voice, "Cue"), memory);
    KcbInfoXml writer(&tree.context.Core());
    ASSERT_TRUE(writer.Make(tree.voice, kcbPath, tree.target, nullptr, {}));
    QivBuildTest::SetOldTime(xmlPath);
    const QDateTime before = QivBuildTest::ModifiedAt(xmlPath);
    ASSERT_TRUE(writer.Make(tree.voice, kcbPath, tree.target, nullptr, {}));
    EXPECT_EQ(QivBuildTest::ModifiedAt(xmlPath), before);
    EXPECT_FALSE(std::filesystem::exists(xmlPath + "_tmp"));
}

// Whatever the save writes is described: a region as deep as a work unit
// may hold it, its waveform copy (with the waveform's own tree) below it.
TEST_F(KcbInfoXmlTest, ASheetAsDeepAsASaveAcceptsIsDescribed)
{
    auto* unit = Qivx::Selka::FindAncestorOf<KfOoWorkUnit>(tree.voice, false, false);
    ASSERT_NE(unit, nullptr);
    int level = 1;
    for (Qivx::Selka::Selka2Object* at = tree.voice; at != unit; at = at->GetParent())
        ++level;
    AddChild<KfOoEncodeJob>(memory, "Job");
    // The work unit is the file's third element.
    const int most = Qivx::Selka::XmlDocument::kMaxDepth - 2;
    Qivx::Selka::Selka2Object* bottom = tree.voice;
    for (; level + 3 < most; ++level)
        bottom = AddChild<KfOoCueFolder>(bottom, "Folder");
    Region(AddChild<KfOoCueSynthTrack>(AddChild<KfOoCueSynthCue>(bottom, "Deep"), "Track"), memory);

    Qivx::Selka::Selka2XmlSerializer save(tree.context.Core().GetSelka2Manager());
    ASSERT_TRUE(save.Serialize(tree.Path("/unit.xml"), unit)) << save.GetError();
    ASSERT_TRUE(KcbInfoXml(&tree.context.Core()).Make(tree.voice, kcbPath, tree.target, nullptr, {}))
        << tree.context.Problems();
    const std::string text = ReadFileBytes(xmlPath);
    EXPECT_NE(text.find("SelkaName=\"Job\""), std::string::npos);
    EXPECT_NE(text.find("SelkaName=\"BuildCueInfo\""), std::string::npos);

    // One level more is not saved, so never needs describing.
    AddChild<KfOoCueFolder>(bottom->GetFirstChild()->GetFirstChild()->GetFirstChild(), "Below");
    EXPECT_FALSE(save.Serialize(tree.Path("/unit.xml"), unit));
}

} // namespace
