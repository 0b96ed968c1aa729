#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fstream>

#include "build/encode/KfEncodeResults.h"
#include "build/encode/WaveformEncodeSetting.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoWaveformRegion.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfMakeBinary;
using Qivx::Zel2::QivKestoForge::KfEncodeCacheUtility::GetUpdatingMaterialEncodingResultInfoListByParameterChange;
using QivTest::AddNode;
using Waves = std::vector<KfOoWaveform*>;

// Project materials: Root/Own/{a, Sub/{b}} and a work unit's material c.
struct Tree {
    QivTest::OwnedTree root{AddNode<KfOoKestoForgeV2Root>(nullptr, "Root")};
    KfOoProjectV2* project = AddNode<KfOoProjectV2>(root.get(), "Project");
    KfOoTargetConfigPc* target = AddNode<KfOoTargetConfigPc>(root.get(), "PC");
    KfOoMaterialInfoFolder* infoFolder = AddNode<KfOoMaterialInfoFolder>(root.get(), "Info");
    KfOoMaterialInfoFile* info = AddNode<KfOoMaterialInfoFile>(infoFolder, "Info");
    KfOoWaveformFolder* top = AddNode<KfOoWaveformFolder>(info, "Top");
    KfOoWaveform* a = AddNode<KfOoWaveform>(top, "a");
    KfOoWaveformSubFolder* sub = AddNode<KfOoWaveformSubFolder>(top, "Sub");
    KfOoWaveform* b = AddNode<KfOoWaveform>(sub, "b");
    KfOoWorkUnitFolder* units = AddNode<KfOoWorkUnitFolder>(root.get(), "WorkUnits");
    KfOoWorkUnit* unit = AddNode<KfOoWorkUnit>(units, "WU");
    KfOoMaterialInfoFile* unitInfo = AddNode<KfOoMaterialInfoFile>(unit, "Info");
    KfOoWaveformFolder* unitTop = AddNode<KfOoWaveformFolder>(unitInfo, "Top");
    KfOoWaveform* c = AddNode<KfOoWaveform>(unitTop, "c");

    Tree()
    {
        for (KfOoWaveformEncodeParamCommon* n : std::initializer_list<KfOoWaveformEncodeParamCommon*>{
                 top, a, sub, b, unitTop, c}) {
            n->SetEncodeType(EncodeType::Default);
            n->SetLoopInterpretation(LoopInterpretation::Default);
        }
    }
    Waves Changed(Qivx::Selka::Selka2Object* object, const std::string& key)
    {
        return GetUpdatingMaterialEncodingResultInfoListByParameterChange(object, key);
    }
};

TEST(EncodeResults, ChangesReachTheMaterialsThatInheritThem)
{
    Tree t;
    t.sub->SetEncodeType(EncodeType::XPA);
    EXPECT_EQ(t.Changed(t.top, "EncodeType"), Waves{t.a}) << "the sub folder keeps its own codec";
    EXPECT_EQ(t.Changed(t.target, "DownMixMode"), (Waves{t.a, t.b, t.c})) << "own settings do not matter";
    EXPECT_EQ(t.Changed(t.target, "EncodeType"), (Waves{t.a, t.c}));
    EXPECT_EQ(t.Changed(t.target, "TargetUniqueEncodeType8"), (Waves{t.a, t.b, t.c}));
    EXPECT_EQ(t.Changed(t.project, "KeyCode"), (Waves{t.a, t.b, t.c}));
    t.a->SetLoopInterpretation(LoopInterpretation::IgnoreAllMarkers);
    t.unitTop->SetLoopInterpretation(LoopInterpretation::UseAllMarkers);
    EXPECT_EQ(t.Changed(t.project, "LoopInterpretation"), Waves{t.b});
    EXPECT_EQ(t.Changed(t.a, "XpaCutOffFrequency"), Waves{t.a});
    EXPECT_TRUE(t.Changed(t.top, "XpaCutOffFrequency").empty()) << "not a folder key";
    EXPECT_TRUE(t.Changed(t.target, "Name").empty());
    EXPECT_TRUE(t.Changed(t.project, "EncodeType").empty());
    EXPECT_TRUE(t.Changed(nullptr, "KeyCode").empty());
}

TEST(EncodeResults, RecordsFollowTheEncodedFile)
{
    QTemporaryDir dir;
    std::string path = dir.path().toStdString() + "/x.zel";
    std::ofstream(path) << "12345";
    Tree t;
    RecordEncodeFile(t.a, path, false);
    EXPECT_EQ(t.a->GetEncodeFilePath(), path);
    EXPECT_EQ(t.a->GetEncodeFileSize(), 5u);
    EXPECT_EQ(t.a->GetLastEncodeTime().GetSeconds(),
              QFileInfo(QString::fromStdString(path)).lastModified().toSecsSinceEpoch());

    RecordEncodeFile(t.b, path + ".missing", false);
    EXPECT_EQ(t.b->GetEncodeFilePath(), path + ".missing");
    EXPECT_EQ(t.b->GetEncodeFileSize(), 0u);
    EXPECT_EQ(t.b->GetLastEncodeTime().GetSeconds(), 0);

    auto* region = AddNode<KfOoCueSynthWaveform>(t.root.get(), "Region");
    region->SetLinkWaveform(t.c);
    WaveformEncodeSetting forRegion(t.c, region, nullptr, t.target);
    forRegion.OutputPath = path;
    RecordEncodeResult(forRegion, false);
    EXPECT_EQ(region->GetRegisterdEncodedFileSize(), 5u);
    EXPECT_TRUE(t.c->GetEncodeFilePath().empty()) << "the material's record is not touched";

    WaveformEncodeSetting failed(t.a, nullptr, nullptr, t.target);
    RecordEncodeResult(failed, true);
    EXPECT_TRUE(t.a->GetEncodeFilePath().empty());
    EXPECT_EQ(t.a->GetEncodeFileSize(), 0u);

    Waves list{t.b, nullptr};
    ClearEncodeResults(list);
    EXPECT_TRUE(t.b->GetEncodeFilePath().empty());
    EXPECT_TRUE(list.empty());
}

} // namespace
