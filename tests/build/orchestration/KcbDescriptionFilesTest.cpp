#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QString>
#include <QTextCodec>

#include "build/orchestration/descriptions/KfMakeKcbCHeader.h"
#include "build/orchestration/descriptions/KfMakeKcbCSharpFile.h"
#include "project/KfModelIncludes.h"
#include "tests/build/orchestration/DescriptionTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Zel2::QivKestoForge::KfMakeBinary::KfMakeKcbCHeader;
using Qivx::Zel2::QivKestoForge::KfMakeBinary::KfMakeKcbCSharpFile;
using QivBuildTest::ReadFileBytes;

class KcbDescriptionFilesTest : public ::testing::Test {
protected:
    KcbDescriptionFilesTest()
    {
        std::filesystem::create_directories(tree.Path("/out/PC"));
        tree.project->SetUseBom(false);
        auto* longName = QivTest::AddChild<KfOoCueSynthCue>(tree.voice, "ThisNameHasTwentyFiveChrs");
        longName->SetCueID(123);
    }

    bool WriteHeader(const std::string& path, unsigned long long key, std::string& error)
    {
        return KfMakeKcbCHeader::CreateKcbCHeader(tree.voice, path, *tree.project, "2048", "2024/05/06 07:08:09", "PC",
                                                  tree.Path("/out/PC/Voice.kwb"), key, error);
    }

    QivBuildTest::DescriptionProject tree;
};

TEST_F(KcbDescriptionFilesTest, HeaderListsThePublicCuesTheirBlocksAndTheControlsTheyUse)
{
    const std::string path = tree.Path("/out/PC/Voice.h");
    std::string error;
    ASSERT_TRUE(WriteHeader(path, 0, error)) << error;
    const std::string expected =
        "/*===========================================================================*\n"
        " *  Header file for Kesto CueSheet Binary\n"
        " *  Project          : Game\n"
        " *  Tool Ver.        : Ver.3.54.08\n"
        " *  KCB  Ver.        : Ver.1.44.1\n"
        " *  File Path        : " + tree.Path("/out/PC") + "\n"
        " *  File Name        : Voice.h\n"
        " *  File Size        : 2048 bytes\n"
        " *  Date Time        : 2024/05/06 07:08:09\n"
        " *  Target           : PC\n"
        " *  Cues             : 3\n"
        " *  CueSheet Comment : lines * / of the hero\nand more\n"
        " *  Stream Kwb Path  : " + tree.Path("/out/PC/Voice.kwb") + "\n"
        " *===========================================================================*/\n"
        "\n"
        "#define QIV_VOICE_CUENUM (3)\n"
        "\n"
        "/* TAVEN Control List (TAVEN Control ID) */\n"
        "#define QIV_VOICE_TAVENCONTROL_DISTANCE             ( 2) /* far / * away * / */\n"
        "#define QIV_VOICE_TAVENCONTROL_SPEED                ( 9) /*  */\n"
        "\n"
        "/* Cue List (Cue ID) */\n"
        "#define QIV_VOICE_HELLO                ( 7) /* greets\nwarmly */\n"
        "#define QIV_VOICE_SHOUT                (12) /*  */\n"
        "#define QIV_VOICE_THISNAMEHASTWENTYFIVECHRS (123) /*  */\n"
        "\n"
        "/* Block List (Block Index) */\n"
        "#define QIV_VOICE_BLOCK_HELLO_INTRO          ( 0) /* * / starts */\n"
        "#define QIV_VOICE_BLOCK_HELLO_LOOP           ( 1) /*  */\n"
        "\n"
        "/* end of file */\n"
        "\n";
    EXPECT_EQ(ReadFileBytes(path), expected);

    // A key adds its line, in decimal, after the stream bank's.
    ASSERT_TRUE(WriteHeader(path, 12345678901234567890ull, error)) << error;
    const std::string keyed = ReadFileBytes(path);
    const std::string streamLine = " *  Stream Kwb Path  : " + tree.Path("/out/PC/Voice.kwb") + "\n";
    EXPECT_NE(keyed.find(streamLine + " *  Encryption Key   : 12345678901234567890\n *====="), std::string::npos)
        << keyed;
}

TEST_F(KcbDescriptionFilesTest, AnEmptyCueSheetHasItsCountAndBareSections)
{
    const std::string path = tree.Path("/out/PC/Deep.h");
    std::string error;
    ASSERT_TRUE(KfMakeKcbCHeader::CreateKcbCHeader(tree.deep, path, *tree.project, "1", "", "PC", "", 0, error));
    const std::string text = ReadFileBytes(path);
    EXPECT_NE(text.find(" *  Cues             : 0\n"), std::string::npos);
    const std::string tail = "#define QIV_DEEP_CUENUM (0)\n\n"
                             "/* TAVEN Control List (TAVEN Control ID) */\n\n"
                             "/* Cue List (Cue ID) */\n\n"
                             "/* Block List (Block Index) */\n\n"
                             "/* end of file */\n\n";
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), tail.size())), tail);
}

TEST_F(KcbDescriptionFilesTest, CSharpFileWarnsOfNamesThatAreNoIdentifiers)
{
    struct Cue {
        const char* name;
        unsigned int id;
    };
    for (const Cue& cue : {Cue{"1st Hit", 1}, Cue{"hit.01", 2}, Cue{"Hit_01", 3}})
        QivTest::AddChild<KfOoCueSynthCue>(tree.deep, cue.name)->SetCueID(cue.id);
    static_cast<KfOoBase*>(tree.deep->GetLastChild())->SetComment("the\nthird");

    const std::string path = tree.Path("/out/PC/Deep.cs");
    std::string error;
    std::vector<std::string> warnings{"kept"};
    ASSERT_TRUE(KfMakeKcbCSharpFile::CreateKcbCSharpFile(tree.deep, path, tree.project, 0, error, warnings)) << error;
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "kept",
                            "WARN#This name cannot be used for C# definition. \"1st Hit\"\n please fix to \"_1st_Hit\"",
                            "WARN#This name cannot be used for C# definition. \"hit.01\"\n please fix to \"hit_01\"",
                        }));
    EXPECT_EQ(ReadFileBytes(path), "///<summary></summary>\n"
                                   "namespace Game.Deep {\n"
                                   "\tpublic class Deep {\n"
                                   "\t\t///<summary></summary>\n"
                                   "\t\tpublic const int _1st_Hit = (1);\n"
                                   "\t\t///<summary></summary>\n"
                                   "\t\tpublic const int hit_01 = (2);\n"
                                   "\t\t///<summary>the third</summary>\n"
                                   "\t\tpublic const int Hit_01 = (3);\n"
                                   "\t}\n"
                                   "\n"
                                   "\tpublic enum Cue {\n"
                                   "\t\t///<summary></summary>\n"
                                   "\t\t_1st_Hit = 1,\n"
                                   "\t\t///<summary></summary>\n"
                                   "\t\thit_01 = 2,\n"
                                   "\t\t///<summary>the third</summary>\n"
                                   "\t\tHit_01 = 3,\n"
                                   "\t}\n"
                                   "}\n");
}

TEST_F(KcbDescriptionFilesTest, CSharpFileSummaryWithAKeyAndTheControlsInUse)
{
    tree.speed->SetControlId(4294967295u);
    const std::string path = tree.Path("/out/PC/Voice.cs");
    std::string error;
    std::vector<std::string> warnings;
    ASSERT_TRUE(KfMakeKcbCSharpFile::CreateKcbCSharpFile(tree.voice, path, tree.project, 99, error, warnings));
    EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
    EXPECT_EQ(ReadFileBytes(path), "///<summary>///lines */ of the hero and more\n"
                                   "///Encryption Key : 99\n"
                                   "///</summary>\n"
                                   "namespace Game.Voice {\n"
                                   "\tpublic class Voice {\n"
                                   "\t\t///<summary>greets warmly</summary>\n"
                                   "\t\tpublic const int Hello = (7);\n"
                                   "\t\t///<summary></summary>\n"
                                   "\t\tpublic const int Shout = (12);\n"
                                   "\t\t///<summary></summary>\n"
                                   "\t\tpublic const int ThisNameHasTwentyFiveChrs = (123);\n"
                                   "\t}\n"
                                   "\n"
                                   "\tpublic enum Cue {\n"
                                   "\t\t///<summary>greets warmly</summary>\n"
                                   "\t\tHello = 7,\n"
                                   "\t\t///<summary></summary>\n"
                                   "\t\tShout = 12,\n"
                                   "\t\t///<summary></summary>\n"
                                   "\t\tThisNameHasTwentyFiveChrs = 123,\n"
                                   "\t}\n"
                                   "\tpublic enum TavenControl : uint {\n"
                                   "\t\t///<summary>far /* away */</summary>\n"
                                   "\t\tDistance = 2,\n"
                                   "\t\t///<summary></summary>\n"
                                   "\t\tSpeed = 4294967295,\n"
                                   "\t}\n"
                                   "}\n");

    // An empty comment puts the key on the summary's first line.
    tree.voice->SetComment("");
    ASSERT_TRUE(KfMakeKcbCSharpFile::CreateKcbCSharpFile(tree.voice, path, tree.project, 99, error, warnings));
    EXPECT_EQ(ReadFileBytes(path).rfind("///<summary>///Encryption Key : 99\n///</summary>\nnamespace ", 0), 0u);
}

TEST_F(KcbDescriptionFilesTest, EncodingFollowsTheProject)
{
    // Japanese cue name, and wave dash, minus, double bar, cent, pound and
    // not sign as typed outside Windows.
    const std::string japanese = "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF";
    QivTest::AddChild<KfOoCueSynthCue>(tree.deep, japanese)
        ->SetComment("\xE3\x80\x9C\xE2\x88\x92\xE2\x80\x96\xC2\xA2\xC2\xA3\xC2\xAC");
    const std::string header = tree.Path("/out/PC/Deep.h");
    const std::string csharp = tree.Path("/out/PC/Deep.cs");
    auto write = [&] {
        std::string error;
        std::vector<std::string> warnings;
        ASSERT_TRUE(KfMakeKcbCHeader::CreateKcbCHeader(tree.deep, header, *tree.project, "1", "", "PC", "", 0, error));
        ASSERT_TRUE(KfMakeKcbCSharpFile::CreateKcbCSharpFile(tree.deep, csharp, tree.project, 0, error, warnings));
    };
    const std::string bom = "\xEF\xBB\xBF";

    tree.project->SetUseBom(true);
    write();
    EXPECT_EQ(ReadFileBytes(header).substr(0, 3), bom);
    EXPECT_EQ(ReadFileBytes(csharp).substr(0, 3), bom);

    tree.project->SetCharacterCodeType(KfOoProjectV2::CharacterCodeTypes::ShiftJis);
    write();
    for (const std::string& path : {header, csharp}) {
        const std::string bytes = ReadFileBytes(path);
        EXPECT_NE(bytes.substr(0, 3), bom);
        EXPECT_EQ(bytes.find('?'), std::string::npos) << path;
        EXPECT_NE(bytes.find("\x81\x60\x81\x7C\x81\x61\x81\x91\x81\x92\x81\xCA"), std::string::npos) << path;
        const QString decoded = QTextCodec::codecForName("Shift_JIS")->toUnicode(bytes.data(), int(bytes.size()));
        EXPECT_TRUE(decoded.contains(QString::fromStdString(japanese))) << path;
    }
}

TEST_F(KcbDescriptionFilesTest, AnUnchangedFileIsLeftAloneAndAFailureLeavesNoTemporaryFile)
{
    const std::string header = tree.Path("/out/PC/Voice.h");
    const std::string csharp = tree.Path("/out/PC/Voice.cs");
    std::string error;
    std::vector<std::string> warnings;
    auto write = [&](const std::string& headerPath, const std::string& csharpPath) {
        const bool wroteHeader = WriteHeader(headerPath, 0, error);
        return KfMakeKcbCSharpFile::CreateKcbCSharpFile(tree.voice, csharpPath, tree.project, 0, error, warnings) &&
               wroteHeader;
    };
    ASSERT_TRUE(write(header, csharp)) << error;
    const std::string before = ReadFileBytes(header);
    QivBuildTest::SetOldTime(header);
    QivBuildTest::SetOldTime(csharp);
    const QDateTime headerTime = QivBuildTest::ModifiedAt(header);
    const QDateTime csharpTime = QivBuildTest::ModifiedAt(csharp);
    ASSERT_TRUE(write(header, csharp)) << error;
    EXPECT_EQ(ReadFileBytes(header), before);
    EXPECT_EQ(QivBuildTest::ModifiedAt(header), headerTime);
    EXPECT_EQ(QivBuildTest::ModifiedAt(csharp), csharpTime);
    EXPECT_EQ(tree.FilesOnDisk(), (std::vector<std::string>{"/out", "/out/PC", "/out/PC/Voice.cs", "/out/PC/Voice.h"}));

    // Into a folder that does not exist.
    error.clear();
    EXPECT_FALSE(WriteHeader(tree.Path("/missing/Voice.h"), 0, error));
    EXPECT_EQ(error.rfind("[CreateKcbCHeader] Failed to SaveFile \"", 0), 0u) << error;
    EXPECT_FALSE(KfMakeKcbCSharpFile::CreateKcbCSharpFile(tree.voice, tree.Path("/missing/Voice.cs"), tree.project, 0,
                                                          error, warnings));
    EXPECT_EQ(error.rfind("[CreateKcbCSharpFile] Failed to SaveFile \"", 0), 0u) << error;
    // A destination without write permission stays as it was.
    std::filesystem::permissions(header, std::filesystem::perms::owner_read);
    tree.hello->SetCueID(8);
    EXPECT_FALSE(WriteHeader(header, 0, error));
    std::filesystem::permissions(header, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(ReadFileBytes(header), before);
    EXPECT_EQ(tree.FilesOnDisk(), (std::vector<std::string>{"/out", "/out/PC", "/out/PC/Voice.cs", "/out/PC/Voice.h"}));
}

} // namespace
