#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include "build/orchestration/descriptions/KfMakeKcbCHeader.h"
#include "build/orchestration/descriptions/KfMakeKcbCSharpFile.h"
#include "build/orchestration/descriptions/KfMakeKcfCHeader.h"
#include "build/orchestration/descriptions/KfMakeKcfCSharpFile.h"
#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "tests/build/orchestration/DescriptionTestSupport.h"

// The generated headers and C# files go through the real compilers, as a
// game's build would take them.
namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfMakeBinary;
namespace fs = std::filesystem;

struct GeneratedFiles {
    std::vector<std::string> headers;
    std::vector<std::string> csharp;
};

// Every description of the project that the root holds, written into the
// folder: the KCF header and C# file, and a header and a C# file per cue
// sheet (the first with a key). The C# files' warnings go to `warnings`
// when given, and are expected to be none otherwise.
GeneratedFiles WriteDescriptions(KfCoreManager& core, const std::string& folder,
                                 std::vector<std::string>* warningsOut = nullptr)
{
    Qivx::Selka::Selka2Object* root = core.GetRootObject();
    KfOoProjectV2* project = KfSearchObjectUtility::GetProject(root);
    GeneratedFiles files;
    std::string error;
    const std::string kcf = folder + "/" + project->GetName() + "_kcf";
    EXPECT_TRUE(KfMakeKcfCHeader::CreateKcfCHeader(project, KfSearchObjectUtility::GetGlobalFolder(root),
                                                   KfSearchObjectUtility::GetUserSettings(root), kcf + ".h",
                                                   project->GetName(), "100", "2024/01/02 03:04:05", "PC", error))
        << error;
    files.headers.push_back(kcf + ".h");
    KfMakeKestoFile::KfMakeKcfCSharpFile kcfCSharp(&core);
    EXPECT_TRUE(kcfCSharp.CreateKcfCSharpFile(kcf + ".cs")) << kcfCSharp.GetErrorText();
    files.csharp.push_back(kcf + ".cs");
    std::uint64_t key = 0x1234567890ABCDEFull;
    for (KfOoCueSheet* cueSheet : KfSearchObjectUtility::GetAllCueSheet(root)) {
        const std::string base = folder + "/" + cueSheet->GetName();
        EXPECT_TRUE(KfMakeKcbCHeader::CreateKcbCHeader(cueSheet, base + ".h", *project, "200", "2024/01/02 03:04:05",
                                                       "PC", base + ".kwb", key, error))
            << error;
        std::vector<std::string> warnings;
        EXPECT_TRUE(KfMakeKcbCSharpFile::CreateKcbCSharpFile(cueSheet, base + ".cs", project, key, error, warnings))
            << error;
        if (warningsOut != nullptr)
            warningsOut->insert(warningsOut->end(), warnings.begin(), warnings.end());
        else
            EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
        files.headers.push_back(base + ".h");
        files.csharp.push_back(base + ".cs");
        key = 0;
    }
    return files;
}

// A C file that includes every header and uses each macro once.
std::string WriteUseOfHeaders(const GeneratedFiles& files, const std::string& folder)
{
    std::string source;
    std::string uses;
    const std::regex define("^#define (QIV_[^ (]+)");
    for (const std::string& header : files.headers) {
        source += "#include \"" + fs::path(header).filename().string() + "\"\n";
        std::ifstream in(header);
        for (std::string line; std::getline(in, line);) {
            std::smatch match;
            if (std::regex_search(line, match, define))
                uses += "    sizeof(" + match[1].str() + "),\n";
        }
    }
    source += "\nconst unsigned long qiv_uses[] = {\n" + uses + "};\n";
    const std::string path = folder + "/uses.c";
    std::ofstream(path) << source;
    return path;
}

// Exit code and output of the program, run without a shell.
std::pair<int, std::string> Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return {-1, "did not finish: " + process.errorString().toStdString()};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAll().toStdString()};
}

void ExpectCompiles(const GeneratedFiles& files, const std::string& folder)
{
    const QString gcc = QStandardPaths::findExecutable("gcc");
    const QString mcs = QStandardPaths::findExecutable("mcs");
    if (gcc.isEmpty() || mcs.isEmpty())
        GTEST_SKIP() << "gcc or mcs is not installed (tools/install-deps.sh installs both): the generated C headers "
                        "and C# files are not compiled";
    const std::string use = WriteUseOfHeaders(files, folder);
    const auto [cExit, cOutput] =
        Run(gcc, {"-std=c11", "-Wall", "-Werror", "-fsyntax-only", "-I", QString::fromStdString(folder),
                  QString::fromStdString(use)});
    EXPECT_EQ(cExit, 0) << cOutput;
    QStringList csharp{"-target:library", "-out:" + QString::fromStdString(folder + "/Descriptions.dll")};
    for (const std::string& file : files.csharp)
        csharp << QString::fromStdString(file);
    const auto [csExit, csOutput] = Run(mcs, csharp);
    EXPECT_EQ(csExit, 0) << csOutput;
}

TEST(GeneratedCodeCompiles, TheSampleProjectsDescriptions)
{
    QivTest::ProjectTestContext context;
    QTemporaryDir folder;
    ASSERT_NE(QivBuildTest::LoadSampleProject(context, folder), nullptr) << context.Problems();
    const std::string out = folder.path().toStdString() + "/out";
    fs::create_directories(out);
    const GeneratedFiles files = WriteDescriptions(context.Core(), out);
    ASSERT_EQ(files.headers.size(), 4u);

    // A second build writes the same bytes and leaves every file alone.
    std::vector<std::string> first;
    for (const auto* list : {&files.headers, &files.csharp}) {
        for (const std::string& path : *list) {
            first.push_back(QivBuildTest::ReadFileBytes(path));
            QivBuildTest::SetOldTime(path);
        }
    }
    const QDateTime old = QivBuildTest::ModifiedAt(files.headers[0]);
    WriteDescriptions(context.Core(), out);
    std::vector<std::string> second;
    for (const auto* list : {&files.headers, &files.csharp}) {
        for (const std::string& path : *list) {
            second.push_back(QivBuildTest::ReadFileBytes(path));
            EXPECT_EQ(QivBuildTest::ModifiedAt(path), old) << path;
        }
    }
    EXPECT_EQ(second, first);
    for (const auto& entry : fs::directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.ends_with("_tmp") || name.ends_with("_bak")) << name;
    }
    ExpectCompiles(files, out);
}

TEST(GeneratedCodeCompiles, CommentsWithCommentMarksLineBreaksAndSharedBusNames)
{
    QivBuildTest::DescriptionProject tree;
    // An id beyond the int range.
    tree.speed->SetControlId(4294967295u);
    const std::string out = tree.Path("/out");
    fs::create_directories(out);
    ExpectCompiles(WriteDescriptions(tree.context.Core(), out), out);
}

// Names that are not identifiers give files that compile, with the same
// form in the headers and the C# files; a name that is one already is kept.
// Cue-sheet names and the global names of the KCF alike.
TEST(GeneratedCodeCompiles, NamesThatAreNotIdentifiers)
{
    struct Case {
        const char* project;
        const char* cueSheet;
        const char* cue;
        const char* macro;  // of the cue, in the cue sheet's header
        const char* member; // of the cue, in the cue sheet's C# file
        const char* group;  // a category group, its category and a TAVEN control
        const char* category;
        const char* control;
        const char* groupEnum; // their C# forms in the KCF's C# file
        const char* categoryMember;
        const char* controlMember;
        const char* categoryMacro; // the category's macro in the KCF's header
    };
    const Case cases[] = {
        {"Sample+Game", "Hero+Lines", "Hello", "QIV_HERO_LINES_HELLO", "Hello", "Sound FX", "B+GM", "3D Distance",
         "Sound_FX", "B_GM", "_3D_Distance", "QIV_SAMPLE_GAME_KCF_CATEGORY_B_GM"},
        {"Sample&Game", "Hero&Lines", "Hel&lo", "QIV_HERO_LINES_HEL_LO", "Hel_lo", "Sound", "BGM", "Distance", "Sound",
         "BGM", "Distance", "QIV_SAMPLE_GAME_KCF_CATEGORY_BGM"},
        {"9 Game", "9 Hero Lines", "1st Hit", "QIV_9_HERO_LINES_1ST_HIT", "_1st_Hit", "2nd-Group", "(Loud)", "a.b/c",
         "_2nd_Group", "_Loud_", "a_b_c", "QIV_9_GAME_KCF_CATEGORY__LOUD_"},
        {"Game", "Hero Lines", "class", "QIV_HERO_LINES_CLASS", "@class", "namespace", "enum", "int", "@namespace",
         "@enum", "@int", "QIV_GAME_KCF_CATEGORY_ENUM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cueSheet);
        QivBuildTest::DescriptionProject tree;
        tree.project->SetName(c.project);
        tree.voice->SetName(c.cueSheet);
        tree.hello->SetName(c.cue);
        tree.sound->SetName(c.group);
        tree.bgm->SetName(c.category);
        tree.distance->SetName(c.control);
        const std::string out = tree.Path("/out");
        fs::create_directories(out);
        std::vector<std::string> warnings;
        const GeneratedFiles files = WriteDescriptions(tree.context.Core(), out, &warnings);
        const std::string header = QivBuildTest::ReadFileBytes(out + "/" + c.cueSheet + ".h");
        EXPECT_NE(header.find("#define " + std::string(c.macro) + " "), std::string::npos) << header;
        const std::string csharp = QivBuildTest::ReadFileBytes(out + "/" + c.cueSheet + ".cs");
        EXPECT_NE(csharp.find("\t\t" + std::string(c.member) + " = 7,"), std::string::npos) << csharp;
        EXPECT_EQ(warnings.size(), std::string(c.member) == c.cue ? 0u : 1u) << testing::PrintToString(warnings);
        const std::string kcf = QivBuildTest::ReadFileBytes(out + "/" + std::string(c.project) + "_kcf.cs");
        EXPECT_NE(kcf.find("\t\tpublic enum " + std::string(c.groupEnum) + " {\n"), std::string::npos) << kcf;
        EXPECT_NE(kcf.find("\t\t\t" + std::string(c.categoryMember) + " = 0,\n"), std::string::npos) << kcf;
        EXPECT_NE(kcf.find("\t\t" + std::string(c.controlMember) + " = 2,\n"), std::string::npos) << kcf;
        const std::string kcfHeader = QivBuildTest::ReadFileBytes(out + "/" + std::string(c.project) + "_kcf.h");
        EXPECT_NE(kcfHeader.find("#define " + std::string(c.categoryMacro) + " "), std::string::npos) << kcfHeader;
        ExpectCompiles(files, out);
    }
}

// Global names that give one identifier in one scope of the KCF's C# file,
// or one macro of its C header, fail that file, naming both objects; nothing
// is written. The same name in two enums, or a bus name that two settings
// share, is no collision.
TEST(GeneratedCodeCompiles, GlobalNamesThatCollideFailTheKcfCSharpFileAndHeader)
{
    using QivBuildTest::DescriptionProject;
    struct Case {
        const char* what;
        // Renames two objects of the tree; answers them, in tree order.
        std::function<std::pair<Qivx::Selka::Selka2Object*, Qivx::Selka::Selka2Object*>(DescriptionProject&)> rename;
        const char* identifier; // empty: no collision
        const char* macro;      // in the C header; empty: no collision
    };
    const auto named = [](Qivx::Selka::Selka2Object* object, const char* name) {
        object->SetName(name);
        return object;
    };
    const auto child = [](Qivx::Selka::Selka2Object* parent, const char* name) {
        const std::string wanted = name;
        const auto named = [wanted](Qivx::Selka::Selka2Object* object) { return object->GetName() == wanted; };
        return Qivx::Selka::FindChildIf(parent, Qivx::Selka::NodePredicate(named), true);
    };
    const Case cases[] = {
        {"categories of one group",
         [&](DescriptionProject& t) { return std::pair{named(t.bgm, "B GM"), named(t.se, "B-GM")}; }, "B_GM",
         "QIV_GAME_KCF_CATEGORY_B_GM"},
        {"category groups",
         [&](DescriptionProject& t) {
             return std::pair{named(t.sound, "Sound FX"), named(child(t.global, "Voice"), "Sound.FX")};
         },
         "Sound_FX", ""},
        {"TAVEN controls",
         [&](DescriptionProject& t) { return std::pair{named(t.distance, "3D Far"), named(t.speed, "3D-Far")}; },
         "_3D_Far", "QIV_GAME_KCF_TAVENCONTROL_3D_FAR"},
        {"labels of one selector",
         [&](DescriptionProject& t) {
             return std::pair{named(child(t.global, "Grass"), "Wet Grass"),
                              named(child(t.global, "Stone"), "Wet+Grass")};
         },
         "Wet_Grass", "QIV_GAME_KCF_SELECTORLABEL_SURFACE_WET_GRASS"},
        {"bus names of two settings",
         [&](DescriptionProject& t) {
             return std::pair{named(child(child(t.global, "Battle"), "Reverb"), "Hall Verb"),
                              named(child(child(t.global, "Quiet"), "Master"), "Hall-Verb")};
         },
         "Hall_Verb", "QIV_GAME_KCF_DSPBUSNAME_HALL_VERB"},
        {"one name in two enums", [&](DescriptionProject& t) {
             return std::pair{named(t.bgm, "Same One"), named(t.distance, "Same One")};
         },
         "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DescriptionProject tree;
        const auto [first, second] = c.rename(tree);
        const std::string path = tree.Path("/Game_kcf.cs");
        KfMakeKestoFile::KfMakeKcfCSharpFile file(&tree.context.Core());
        const bool written = file.CreateKcfCSharpFile(path);
        const std::string both = "The names of \"" + first->GetPath() + "\" and \"" + second->GetPath() +
                                 "\" give the same identifier \"";
        if (*c.identifier == '\0') {
            EXPECT_TRUE(written) << file.GetErrorText();
        } else {
            EXPECT_FALSE(written);
            EXPECT_EQ(file.GetErrorText(), "[CreateKcfCSharpFile] " + both + c.identifier + "\".");
            EXPECT_FALSE(fs::exists(path));
        }
        const std::string header = tree.Path("/Game_kcf.h");
        std::string error;
        const bool headerWritten = KfMakeKcfCHeader::CreateKcfCHeader(tree.project, tree.global, tree.settings, header,
                                                                      "Game", "512", "2024/05/06 07:08:09", "PC", error);
        if (*c.macro == '\0') {
            EXPECT_TRUE(headerWritten) << error;
        } else {
            EXPECT_FALSE(headerWritten);
            EXPECT_EQ(error, "[CreateKcfCHeader] " + both + c.macro + "\".");
            EXPECT_FALSE(fs::exists(header));
        }
    }
}

// Names that give one identifier within a file fail that file, naming both
// objects; nothing is written.
TEST(GeneratedCodeCompiles, NamesThatCollideFailTheFile)
{
    struct Case {
        const char* hello;
        const char* shout;
        const char* headerIdentifier; // empty when the header has no collision
        const char* csharpIdentifier; // empty when the C# file has none
    };
    const Case cases[] = {
        {"Hel lo", "Hel-lo", "QIV_VOICE_HEL_LO", "Hel_lo"},
        {"hello", "HELLO", "QIV_VOICE_HELLO", ""},
        {"Voice", "Shout", "", "Voice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shout);
        QivBuildTest::DescriptionProject tree;
        tree.hello->SetName(c.hello);
        tree.shout->SetName(c.shout);
        const std::string out = tree.Path("/out");
        fs::create_directories(out);
        std::string error;
        const bool header = KfMakeKcbCHeader::CreateKcbCHeader(tree.voice, out + "/Voice.h", *tree.project, "1",
                                                               "2024/01/02 03:04:05", "PC", "", 0, error);
        if (*c.headerIdentifier != '\0') {
            EXPECT_FALSE(header);
            EXPECT_EQ(error, "[CreateKcbCHeader] The names of \"" + tree.hello->GetPath() + "\" and \"" +
                                 tree.shout->GetPath() + "\" give the same identifier \"" + c.headerIdentifier + "\".");
            EXPECT_FALSE(fs::exists(out + "/Voice.h"));
        } else {
            EXPECT_TRUE(header) << error;
        }
        error.clear();
        std::vector<std::string> warnings;
        const bool csharp =
            KfMakeKcbCSharpFile::CreateKcbCSharpFile(tree.voice, out + "/Voice.cs", tree.project, 0, error, warnings);
        if (*c.csharpIdentifier != '\0') {
            EXPECT_FALSE(csharp);
            const std::string first =
                std::string(c.hello) == "Voice" ? tree.voice->GetPath() : tree.hello->GetPath();
            const std::string second =
                std::string(c.hello) == "Voice" ? tree.hello->GetPath() : tree.shout->GetPath();
            EXPECT_EQ(error, "[CreateKcbCSharpFile] The names of \"" + first + "\" and \"" + second +
                                 "\" give the same identifier \"" + c.csharpIdentifier + "\".");
            EXPECT_FALSE(fs::exists(out + "/Voice.cs"));
        } else {
            EXPECT_TRUE(csharp) << error;
        }
    }
}

} // namespace
