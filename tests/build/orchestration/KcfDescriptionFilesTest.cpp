#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "build/orchestration/descriptions/KfMakeKcfCHeader.h"
#include "build/orchestration/descriptions/KfMakeKcfCSharpFile.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/StringUtility.h"
#include "project/KfModelIncludes.h"
#include "tests/build/orchestration/DescriptionTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Zel2::QivKestoForge::KfMakeBinary::KfMakeKcfCHeader;
using QivBuildTest::ReadFileBytes;
using KcfCSharpFile = Qivx::Zel2::QivKestoForge::KfMakeBinary::KfMakeKestoFile::KfMakeKcfCSharpFile;

class KcfDescriptionFilesTest : public ::testing::Test {
protected:
    KcfDescriptionFilesTest()
    {
        std::filesystem::create_directories(tree.Path("/out/PC"));
        tree.project->SetUseBom(false);
    }

    std::string WriteHeader()
    {
        std::string error;
        EXPECT_TRUE(KfMakeKcfCHeader::CreateKcfCHeader(tree.project, tree.global, tree.settings, header, "Game", "512",
                                                       "2024/05/06 07:08:09", "PC", error))
            << error;
        return ReadFileBytes(header);
    }

    std::string WriteCSharp()
    {
        KcfCSharpFile file(&tree.context.Core());
        EXPECT_TRUE(file.CreateKcfCSharpFile(csharp)) << file.GetErrorText();
        return ReadFileBytes(csharp);
    }

    QivBuildTest::DescriptionProject tree;
    const std::string header = tree.Path("/out/PC/Game_kcf.h");
    const std::string csharp = tree.Path("/out/PC/Game_kcf.cs");
};

TEST_F(KcfDescriptionFilesTest, HeaderListsTheConfiguration)
{
    const std::string expected =
        "/*===========================================================================*\n"
        " *  Header file for Kesto Config File\n"
        " *  Project            : Game\n"
        " *  Tool Ver.          : Ver.3.54.08\n"
        " *  KCF  Ver.          : Ver.1.33.0\n"
        " *  File Name          : Game_kcf.h\n"
        " *  File Size          : 512 bytes\n"
        " *  Target             : PC\n"
        " *  Categories         : 3\n"
        " *  TAVEN Controls     : 2\n"
        " *  Global TAVENs      : 1\n"
        " *  Voice Limit Groups : 3\n"
        " *  DSP BUS Settings   : 2\n"
        " *  DSP BUS Settings Snapshot  : 2\n"
        " *  DSP BUS Name       : 2\n"
        " *  Game Variables     : 1\n"
        " *  Selectors          : 1\n"
        " *  KAVUNs             : 0\n"
        " *  Output Ports  : 1\n"
        " *  Project Comment    : \n"
        " *===========================================================================*/\n"
        "\n"
        "#define QIV_GAME_KCF_NUM_CATEGORIES_PER_PLAYBACK (4)\n"
        "#define QIV_GAME_KCF_CATEGORYNUM (3)\n"
        "#define QIV_GAME_KCF_TAVENCONTROLNUM (2)\n"
        "#define QIV_GAME_KCF_GLOBALTAVENNUM (1)\n"
        "#define QIV_GAME_KCF_VOICELIMITGROUPNUM (3)\n"
        "#define QIV_GAME_KCF_DSPSETTINGNUM (2)\n"
        "#define QIV_GAME_KCF_DSPSETTINGSNAPSHOTNUM (2)\n"
        "#define QIV_GAME_KCF_DSPBUSNAMENUM (2)\n"
        "#define QIV_GAME_KCF_GAMEVARIABLENUM (1)\n"
        "#define QIV_GAME_KCF_SELECTORNUM (1)\n"
        "#define QIV_GAME_KCF_KAVUNNUM (0)\n"
        "#define QIV_GAME_KCF_OUTPUTPORTNUM (1)\n"
        "\n"
        "/* Category List (Category ID) */\n"
        "#define QIV_GAME_KCF_CATEGORY_BGM                  ( 0) /* music\nand more */\n"
        "#define QIV_GAME_KCF_CATEGORY_SE                   ( 1) /*  */\n"
        "#define QIV_GAME_KCF_CATEGORY_LINES                ( 2) /*  */\n"
        "\n"
        "/* TAVEN Control List (TAVEN Control ID) */\n"
        "#define QIV_GAME_KCF_TAVENCONTROL_DISTANCE             ( 2) /* far / * away * / */\n"
        "#define QIV_GAME_KCF_TAVENCONTROL_SPEED                ( 9) /*  */\n"
        "\n"
        "/* Global TAVEN List (Global TAVEN Name) */\n"
        "#define QIV_GAME_KCF_GLOBALTAVEN_DISTANCEFADE         \"DistanceFade\" /*  */\n"
        "\n"
        "/* Voice Limit Group (Voice Limit Group Index) */\n"
        "#define QIV_GAME_KCF_VOICELIMITGROUP_B                    ( 0) /*  */\n"
        "#define QIV_GAME_KCF_VOICELIMITGROUP_A                    ( 1) /*  */\n"
        "#define QIV_GAME_KCF_VOICELIMITGROUP_AB                   ( 2) /*  */\n"
        "\n"
        "/* DspSetting List (DspSetting Name) */\n"
        "#define QIV_GAME_KCF_DSPSETTING_BATTLE               \"Battle\" /* loud\r\nfights */\n"
        "#define QIV_GAME_KCF_DSPSETTING_QUIET                \"Quiet\" /*  */\n"
        "\n"
        "/* DspSettingSnapshot List (DspSettingSnapshot Name) */\n"
        "#define QIV_GAME_KCF_DSPSETTINGSNAPSHOT_BATTLE_CALM                 \"Calm\" /* after * / the fight */\n"
        "#define QIV_GAME_KCF_DSPSETTINGSNAPSHOT_QUIET_NIGHT                \"Night\" /*  */\n"
        "\n"
        "/* DspBusName List (DspBus Name) */\n"
        "#define QIV_GAME_KCF_DSPBUSNAME_MASTER               \"Master\" /* second */\n"
        "#define QIV_GAME_KCF_DSPBUSNAME_REVERB               \"Reverb\" /*  */\n"
        "\n"
        "/* Game Variable (Game Variable Name) */\n"
        "#define QIV_GAME_KCF_GAMEVARIABLE_G                    \"g\" /* one letter */\n"
        "\n"
        "/* Selector/Selector Label List (Selector/Selector Label Name) */\n"
        "#define QIV_GAME_KCF_SELECTOR_SURFACE              \"Surface\" /*  */\n"
        "#define QIV_GAME_KCF_SELECTORLABEL_SURFACE_GRASS                \"Grass\" /* soft */\n"
        "#define QIV_GAME_KCF_SELECTORLABEL_SURFACE_STONE                \"Stone\" /*  */\n"
        "\n"
        "/* Output Port (Output Port Name) */\n"
        "#define QIV_GAME_KCF_OUTPUTPORT_MAIN                 \"Main\" /*  */\n"
        "\n";
    EXPECT_EQ(WriteHeader(), expected);

    // The path and time flags add their own lines and nothing else.
    tree.settings->SetKcfHeaderWithFullPathFlag(true);
    tree.settings->SetKcfHeaderWithDatetimeFlag(true);
    std::string withBoth = expected;
    withBoth.insert(withBoth.find(" *  File Name"), " *  File Path          : " + tree.Path("/out/PC") + "\n");
    withBoth.insert(withBoth.find(" *  Target"), " *  Date Time          : 2024/05/06 07:08:09\n");
    EXPECT_EQ(WriteHeader(), withBoth);
    tree.settings->SetKcfHeaderWithFullPathFlag(false);
    std::string withTime = expected;
    withTime.insert(withTime.find(" *  Target"), " *  Date Time          : 2024/05/06 07:08:09\n");
    EXPECT_EQ(WriteHeader(), withTime);

    // The KCF name makes the prefix; the Project line keeps the project.
    tree.settings->SetKcfHeaderWithDatetimeFlag(false);
    tree.project->SetKcfFileName("My-Config");
    const std::string renamed = WriteHeader();
    EXPECT_EQ(renamed, Qivx::SprockQt::StringUtility::ReplaceAll(expected, "QIV_GAME_KCF_", "QIV_MY_CONFIG_KCF_"));
}

TEST_F(KcfDescriptionFilesTest, HeaderWithoutSelectorsKeepsTheirCount)
{
    auto* selectors = Qivx::Selka::FindChildOf<KfOoSelectorFolder>(tree.global);
    Qivx::Selka::Detach(selectors);
    Qivx::Selka::DeleteTree(selectors);
    const std::string text = WriteHeader();
    EXPECT_NE(text.find(" *  Selectors          : 0\n"), std::string::npos);
    EXPECT_NE(text.find("#define QIV_GAME_KCF_SELECTORNUM (0)\n"), std::string::npos);
    EXPECT_EQ(text.find("Selector/Selector Label List"), std::string::npos);
    EXPECT_EQ(text.find("_SELECTOR_"), std::string::npos);
}

TEST_F(KcfDescriptionFilesTest, CSharpFileNamesTheConfiguration)
{
    EXPECT_EQ(WriteCSharp(), "///<summary></summary>\n"
                             "namespace Game_kcf {\n"
                             "\tnamespace Category {\n"
                             "\t\t///<summary>all */ sounds</summary>\n"
                             "\t\tpublic enum Sound {\n"
                             "\t\t\t///<summary>music and more</summary>\n"
                             "\t\t\tBGM = 0,\n"
                             "\t\t\t///<summary></summary>\n"
                             "\t\t\tSE = 1,\n"
                             "\t\t}\n"
                             "\t\t///<summary></summary>\n"
                             "\t\tpublic enum Voice {\n"
                             "\t\t\t///<summary></summary>\n"
                             "\t\t\tLines = 2,\n"
                             "\t\t}\n"
                             "\t}\n"
                             "\tpublic enum TavenControl {\n"
                             "\t\t///<summary>far /* away */</summary>\n"
                             "\t\tDistance = 2,\n"
                             "\t\t///<summary></summary>\n"
                             "\t\tSpeed = 9,\n"
                             "\t}\n"
                             "\tpublic enum GlobalTaven {\n"
                             "\t\t///<summary></summary>\n"
                             "\t\tDistanceFade,\n"
                             "\t}\n"
                             "\tpublic enum VoiceLimitGroup {\n"
                             "\t\t///<summary></summary>\n"
                             "\t\ta,\n"
                             "\t\t///<summary></summary>\n"
                             "\t\tab,\n"
                             "\t\t///<summary></summary>\n"
                             "\t\tb,\n"
                             "\t}\n"
                             "\tnamespace DspSetting {\n"
                             "\t\t///<summary>loud fights</summary>\n"
                             "\t\tpublic enum Battle {\n"
                             "\t\t\t///<summary>after */ the fight</summary>\n"
                             "\t\t\tCalm,\n"
                             "\t\t}\n"
                             "\t\t///<summary></summary>\n"
                             "\t\tpublic enum Quiet {\n"
                             "\t\t\t///<summary></summary>\n"
                             "\t\t\tNight,\n"
                             "\t\t}\n"
                             "\t}\n"
                             "\tpublic enum DspBusName {\n"
                             "\t\tMaster,\n"
                             "\t\tReverb,\n"
                             "\t}\n"
                             "\tpublic enum GameVariable {\n"
                             "\t\t///<summary>one letter</summary>\n"
                             "\t\tg,\n"
                             "\t}\n"
                             "\tnamespace Selector {\n"
                             "\t\t///<summary></summary>\n"
                             "\t\tpublic enum Surface {\n"
                             "\t\t\t///<summary>soft</summary>\n"
                             "\t\t\tGrass,\n"
                             "\t\t\t///<summary></summary>\n"
                             "\t\t\tStone,\n"
                             "\t\t}\n"
                             "\t}\n"
                             "}\n");

    // KAVUN settings are counted; an id beyond the int range makes its enum
    // unsigned.
    auto* kavuns = QivTest::AddChild<KfOoKavunFolder>(tree.global, "Kavuns");
    for (const char* name : {"K1", "K2", "K3"})
        QivTest::AddChild<KfOoKavun>(kavuns, name);
    tree.speed->SetControlId(4294967295u);
    const std::string text = WriteCSharp();
    EXPECT_NE(text.find("\tpublic enum TavenControl : uint {\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\t\tSpeed = 4294967295,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\t\tpublic enum Sound {\n"), std::string::npos) << text;
    const std::string tail = "\tpublic class Game_kcf {\n\t\tpublic const int KAVUNNUM = (3);\n\t}\n}\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(KcfDescriptionFilesTest, CSharpFileOfAnEmptyConfiguration)
{
    QivBuildTest::WorkerProject bare;
    bare.project->SetComment("first\nsecond");
    KcfCSharpFile file(&bare.context.Core());
    const std::string path = bare.Path("/Game_kcf.cs");
    ASSERT_TRUE(file.CreateKcfCSharpFile(path)) << file.GetErrorText();
    EXPECT_EQ(ReadFileBytes(path), "\xEF\xBB\xBF///<summary>first second</summary>\nnamespace Game_kcf {\n}\n");

    EXPECT_FALSE(file.CreateKcfCSharpFile(bare.Path("/missing/Game_kcf.cs")));
    EXPECT_EQ(file.GetErrorText().rfind("[CreateKcfCSharpFile] Failed to SaveFile \"", 0), 0u) << file.GetErrorText();
    EXPECT_EQ(bare.FilesOnDisk(), std::vector<std::string>{"/Game_kcf.cs"});
}

} // namespace
