#include "project/KfCsvUtility.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTextCodec>
#include <QTemporaryDir>

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "platform/file/ReadingFile.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReLink.h"
#include "project/KfProjectReader.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfWorkUnitUtility.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/DamagedFiles.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::FileValue;
using Qivx::Selka::Selka2Object;

constexpr const char* kCueSheetFolder = "/QivKestoForgeV2Root/WorkUnits/Music/CueSheetFolder";
constexpr const char* kMaterialRoot = "/QivKestoForgeV2Root/MaterialInfoFolder/SampleGame/MaterialRootFolder";
constexpr const char* kCueSheetTag = "KestoCueSheetCSV,1.0.1.0";
constexpr const char* kMaterialTag = "KestoMaterialInfoCSV,1.0.1.0";

std::string FixturePath(const std::string& name)
{
    const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
    return std::string(fixtures ? fixtures : "tests/fixtures") + "/csv/" + name;
}

std::vector<std::string> ChildNames(Selka2Object* parent)
{
    std::vector<std::string> names;
    for (Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        names.push_back(child->GetName());
    return names;
}

// The text with every `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Every object of the tree with its class, its identity and its file's
// edited flag: what a failed import must leave as it was.
std::string DescribeTree(Selka2Object* root)
{
    std::vector<Selka2Object*> objects{root};
    Qivx::Selka::CollectDescendantsIf(
        root, objects, [](Selka2Object*, bool&) { return true; }, true);
    std::string text;
    for (Selka2Object* object : objects) {
        text += object->GetPath() + " " + object->GetTypeName();
        if (dynamic_cast<KfOoBase*>(object))
            text.append(" ").append(FileValue(object, "OoUniqId")).append(" ").append(FileValue(object, "Comment"));
        if (auto* file = dynamic_cast<IKfOoFileInfo*>(object))
            text += file->GetIsEdited() ? " edited" : "";
        text += "\n";
    }
    return text;
}

class CsvImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        projectPath_ = QivTest::CopySampleProject(folder_);
        KfProjectReader reader(&context_.Core());
        root_ = reader.LoadProject(projectPath_);
        ASSERT_NE(root_, nullptr);
        KfWorkUnitUtility units(&context_.Core(), {}, {});
        ASSERT_TRUE(units.IncludeAllWorkUnits(KfSearchObjectUtility::FindWorkUnitFolderChild(root_)));
        for (KfOoWorkUnit* unit : KfSearchObjectUtility::GetAllWorkUnits(root_))
            unit->SetIsEdited(false);
        context_.ClearLines();
    }

    Selka2Object* At(const std::string& path) { return Qivx::Selka::FindObjectByPath(root_, path); }
    Selka2Object* Target() { return At(kCueSheetFolder); }

    // A CSV file in the temporary folder, written byte for byte.
    std::string WriteCsv(const std::string& name, const std::string& content)
    {
        const std::string path = folder_.path().toStdString() + "/" + name;
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.data(), static_cast<qint64>(content.size()));
        return path;
    }

    // A cue-sheet file for the Music work unit's cue-sheet folder: the tag
    // line, the columns, then rows whose "@" stands for that folder's path.
    std::string WriteCueSheetCsv(const std::string& columns, const std::vector<std::string>& rows)
    {
        std::string content = std::string(kCueSheetTag) + "\n" + columns + "\n";
        for (std::string row : rows) {
            for (std::size_t at = row.find('@'); at != std::string::npos; at = row.find('@'))
                row.replace(at, 1, kCueSheetFolder);
            content += row + "\n";
        }
        return WriteCsv("import.csv", content);
    }

    bool Import(const std::string& path, bool merge)
    {
        KfCsvUtility csv(&context_.Core());
        return csv.ImportCueSheetCsv(Target(), path, merge, nullptr);
    }

    // As the command line does after an import into the work unit.
    bool Relink()
    {
        KfProjectReLink relink(&context_.Core());
        const bool relinked = relink.ReLinkWorkUnit(dynamic_cast<KfOoWorkUnit*>(At("WorkUnits/Music")));
        relink.RelinkWorkUnitsWithObjectReferenceDifferentWorkUnit(false);
        return relinked;
    }

    bool HistoryIsEmpty() { return context_.Core().GetSelka2Manager()->GetUndoManager()->GetHistory().empty(); }

    QTemporaryDir folder_;
    std::string projectPath_;
    QivTest::ProjectTestContext context_;
    KfOoKestoForgeV2Root* root_ = nullptr;
};

// A quoted cell still open at the end of its line keeps its text, its quote
// taken as a plain character; every cell whose quoting is broken is listed
// with the column it began at.
TEST(CsvLineTest, SplitsCellsKeepingQuotedCommasAndListsBrokenQuoting)
{
    enum Broken { kNone, kUnclosed, kClosedEarly, kStray };
    struct Case {
        const char* line;
        std::vector<std::string> cells;
        std::size_t brokenColumn; // 0: none
        Broken broken;
    };
    const Case cases[] = {
        {"a,\"b,c\",d", {"a", "\"b,c\"", "d"}, 0, kNone},
        {"\"open", {"\"open"}, 1, kUnclosed},
        {"x,\"open,still", {"x", "\"open", "still"}, 2, kUnclosed},
        {"x,\"closed\"after,y", {"x", "\"closed\"after", "y"}, 2, kClosedEarly},
        {"\"two \"\"quotes,z", {"\"two \"\"quotes", "z"}, 1, kUnclosed},
        {"\"\",\"", {"\"\"", "\""}, 2, kUnclosed},
        {"a,,b,", {"a", "", "b", ""}, 0, kNone},
        {"\"say \"\"hi\"\"\",z", {"\"say \"\"hi\"\"\"", "z"}, 0, kNone},
        {"CueSheet,\"Na\"me\"", {"CueSheet", "\"Na\"me\""}, 2, kClosedEarly},
        {"\"a,b\"\"\",c", {"\"a,b\"\"\"", "c"}, 0, kNone},
        {"\"a,b\"\"", {"\"a", "b\"\""}, 1, kUnclosed},
        {"x,Na\"me", {"x", "Na\"me"}, 2, kStray},
        {"", {""}, 0, kNone},
    };
    for (const Case& c : cases) {
        std::vector<KfCsvQuoteProblem> problems;
        EXPECT_EQ(KfCsvUtility::SplitCsvLine(c.line, &problems), c.cells) << c.line;
        ASSERT_EQ(problems.size(), c.brokenColumn ? 1u : 0u) << c.line;
        if (c.brokenColumn) {
            EXPECT_EQ(problems[0].column, c.brokenColumn) << c.line;
            EXPECT_EQ(problems[0].textAfterClosingQuote, c.broken == kClosedEarly) << c.line;
            EXPECT_EQ(problems[0].strayQuote, c.broken == kStray) << c.line;
        }
        EXPECT_EQ(KfCsvUtility::SplitCsvLine(c.line), c.cells) << c.line;
    }
}

TEST_F(CsvImportTest, AppendsCueSheetsWithTheirContentsAndResolvesLinks)
{
    ASSERT_TRUE(Import(FixturePath("cuesheets_utf8.csv"), false)) << context_.Problems();
    // Its last column names no field: it is said, and the rest imported.
    EXPECT_EQ(context_.Problems(), "3: \"" + FixturePath("cuesheets_utf8.csv") +
                                       "\", line 2: no row's class has a field named \"ActionTime\": the column is "
                                       "ignored.\n");
    EXPECT_EQ(ChildNames(Target()), (std::vector<std::string>{"BGM", "Jingles"}));
    const std::string short_ = "WorkUnits/Music/CueSheetFolder/Jingles/Short/";
    auto* sheet = dynamic_cast<KfOoCueSheet*>(At("WorkUnits/Music/CueSheetFolder/Jingles"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(ChildNames(At(short_ + "Win")), (std::vector<std::string>{"Track"}));
    EXPECT_EQ(FileValue(At(short_ + "Lose"), "Comment"), "負け,残念");
    EXPECT_NE(dynamic_cast<KfOoActionStop*>(At(short_ + "Lose/ActionTrack/StopWin")), nullptr);

    auto* link = dynamic_cast<KfOoCueSynthLink*>(At(short_ + "Lose/WinLink"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetLinkCueSynth(), At(short_ + "Win"));
    auto* region = dynamic_cast<KfOoCueSynthWaveform*>(At(short_ + "Win/Track/title_theme.wav"));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(FileValue(region, "IgnoreLoop"), "True");
    // References into the project are bound by the relinking that follows.
    Relink();
    EXPECT_EQ(region->GetLinkWaveform(), At("MaterialInfoFolder/SampleGame/MaterialRootFolder/Music/title_theme.wav"));

    auto* unit = dynamic_cast<KfOoWorkUnit*>(At("WorkUnits/Music"));
    EXPECT_TRUE(unit->GetIsEdited());
    EXPECT_TRUE(HistoryIsEmpty());
}

} // namespace

namespace {

TEST_F(CsvImportTest, ReplaceKeepsTheIdentityAndRelinksWhatPointedIntoTheOldCueSheet)
{
    ASSERT_TRUE(Import(FixturePath("cuesheets_utf8.csv"), false));
    Selka2Object* oldSheet = At("WorkUnits/Music/CueSheetFolder/BGM");
    const std::string id = FileValue(oldSheet, "OoUniqId");
    const std::string path = WriteCueSheetCsv("Type,Path,SelkaName,Comment",
                                              {"CueSheet,@,BGM,replaced", "CueSynthCue,@/BGM,Title,new title"});
    context_.ClearLines();
    ASSERT_TRUE(Import(path, false)) << context_.Problems();
    EXPECT_TRUE(context_.HasLine(KfLogInfo, "Replace to Import Same Name \"" + path + "\" to \"CueSheetFolder\""));
    // The replacement comes last and carries the old identity.
    EXPECT_EQ(ChildNames(Target()), (std::vector<std::string>{"Jingles", "BGM"}));
    Selka2Object* newSheet = At("WorkUnits/Music/CueSheetFolder/BGM");
    EXPECT_EQ(FileValue(newSheet, "OoUniqId"), id);
    EXPECT_EQ(ChildNames(newSheet), (std::vector<std::string>{"Title"}));
    EXPECT_TRUE(HistoryIsEmpty());

    // The bookmark of the old cue finds the new one once relinked.
    Relink();
    auto* bookmark = dynamic_cast<KfOoBookMark*>(At("Bookmarks/Title theme"));
    ASSERT_NE(bookmark, nullptr);
    EXPECT_EQ(bookmark->GetBookMarkObject(), At("WorkUnits/Music/CueSheetFolder/BGM/Title"));
}

// A file without a wave-bank hash keeps the replaced cue sheet's, so that
// importing the same file again builds the same banks; a hash the file
// gives is taken, and a cue sheet new to the project draws one.
TEST_F(CsvImportTest, ReplaceKeepsTheWaveBankHashUnlessTheFileGivesOne)
{
    const auto hashOf = [this](const char* name) {
        auto* sheet = dynamic_cast<KfOoCueSheet*>(At(std::string("WorkUnits/Music/CueSheetFolder/") + name));
        return sheet != nullptr ? sheet->GetKwbHash() : 0;
    };
    const std::uint16_t hash = hashOf("BGM");
    ASSERT_NE(hash, 0);
    for (int again = 0; again < 2; ++again) {
        ASSERT_TRUE(Import(FixturePath("cuesheets_utf8.csv"), false)) << context_.Problems();
        EXPECT_EQ(hashOf("BGM"), hash);
    }
    // A drawn 0 stands for none and would be drawn again.
    const std::uint16_t drawn = hashOf("Jingles");
    ASSERT_TRUE(Import(FixturePath("cuesheets_utf8.csv"), false));
    if (drawn != 0) {
        EXPECT_EQ(hashOf("Jingles"), drawn);
    }

    ASSERT_TRUE(Import(WriteCueSheetCsv("Type,Path,SelkaName,KwbHash", {"CueSheet,@,BGM,77"}), false));
    EXPECT_EQ(hashOf("BGM"), 77);
}

TEST_F(CsvImportTest, MergeKeepsFoldersAndReplacesSameNamedObjectsInPlace)
{
    ASSERT_TRUE(Import(FixturePath("cuesheets_utf8.csv"), false));
    const std::string short_ = "WorkUnits/Music/CueSheetFolder/Jingles/Short";
    Selka2Object* sheet = At("WorkUnits/Music/CueSheetFolder/Jingles");
    Selka2Object* folder = At(short_);
    Selka2Object* oldWin = At(short_ + "/Win");
    auto* unit = dynamic_cast<KfOoWorkUnit*>(At("WorkUnits/Music"));
    unit->SetIsEdited(false);

    // The new cue comes last.
    const std::string path =
        WriteCueSheetCsv("Type,Path,SelkaName,Comment",
                         {"CueSheet,@,Jingles,merged", "CueFolder,@/Jingles,Short,kept folder",
                          "CueSynthCue,@/Jingles/Short,Win,new win", "CueSynthTrack,@/Jingles/Short/Win,Track2,",
                          "CueSynthCue,@/Jingles/Short,Draw,"});
    context_.ClearLines();
    ASSERT_TRUE(Import(path, true)) << context_.Problems();
    EXPECT_TRUE(context_.HasLine(KfLogInfo, "Merge to Import Same Name \"" + path + "\" to \"CueSheetFolder\""));
    EXPECT_EQ(At("WorkUnits/Music/CueSheetFolder/Jingles"), sheet);
    EXPECT_EQ(FileValue(sheet, "Comment"), "merged");
    EXPECT_EQ(At(short_), folder);
    EXPECT_EQ(FileValue(folder, "Comment"), "kept folder");
    EXPECT_EQ(ChildNames(folder), (std::vector<std::string>{"Win", "Lose", "Draw"}));
    Selka2Object* newWin = At(short_ + "/Win");
    EXPECT_NE(newWin, oldWin);
    EXPECT_EQ(FileValue(newWin, "Comment"), "new win");
    EXPECT_EQ(ChildNames(newWin), (std::vector<std::string>{"Track2"}));
    EXPECT_TRUE(unit->GetIsEdited());
    EXPECT_TRUE(HistoryIsEmpty());

    // The link that stayed finds the cue that replaced its target.
    Relink();
    auto* link = dynamic_cast<KfOoCueSynthLink*>(At(short_ + "/Lose/WinLink"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetLinkCueSynth(), newWin);
}

// The parent path of the cue sheet is removed from the front of each path
// only; here the same text stands again further down.
TEST_F(CsvImportTest, MergeMatchesObjectsBelowFoldersNamedLikeTheTargetPath)
{
    const std::vector<std::string> rows{"CueSheet,@,Deep,",
                                        "CueFolder,@/Deep,QivKestoForgeV2Root,",
                                        "CueFolder,@/Deep/QivKestoForgeV2Root,WorkUnits,",
                                        "CueFolder,@/Deep/QivKestoForgeV2Root/WorkUnits,Music,",
                                        "CueFolder,@/Deep/QivKestoForgeV2Root/WorkUnits/Music,CueSheetFolder,",
                                        "CueSynthCue,@/Deep/QivKestoForgeV2Root/WorkUnits/Music/CueSheetFolder,X,"};
    ASSERT_TRUE(Import(WriteCueSheetCsv("Type,Path,SelkaName,Comment", rows), false));
    std::vector<std::string> again = rows;
    again.back() += "second";
    ASSERT_TRUE(Import(WriteCueSheetCsv("Type,Path,SelkaName,Comment", again), true)) << context_.Problems();
    Selka2Object* deepest =
        At("WorkUnits/Music/CueSheetFolder/Deep/QivKestoForgeV2Root/WorkUnits/Music/CueSheetFolder");
    EXPECT_EQ(ChildNames(deepest), (std::vector<std::string>{"X"}));
    EXPECT_EQ(FileValue(At("WorkUnits/Music/CueSheetFolder/Deep/QivKestoForgeV2Root/WorkUnits/Music/CueSheetFolder/X"),
                        "Comment"),
              "second");
}

// A folder matched in another letter case takes the file's objects into
// itself: what it holds is compared with them, not with nothing.
TEST_F(CsvImportTest, MergeIntoAFolderNamedInAnotherCaseReplacesItsCues)
{
    ASSERT_TRUE(Import(FixturePath("cuesheets_utf8.csv"), false));
    Selka2Object* folder = At("WorkUnits/Music/CueSheetFolder/Jingles/Short");
    const std::string path =
        WriteCueSheetCsv("Type,Path,SelkaName,Comment", {"CueSheet,@,Jingles,", "CueFolder,@/Jingles,SHORT,",
                                                         "CueSynthCue,@/Jingles/SHORT,win,new win"});
    context_.ClearLines();
    ASSERT_TRUE(Import(path, true)) << context_.Problems();
    EXPECT_EQ(At("WorkUnits/Music/CueSheetFolder/Jingles/Short"), folder);
    EXPECT_EQ(ChildNames(folder), (std::vector<std::string>{"win", "Lose"}));
    EXPECT_EQ(FileValue(At("WorkUnits/Music/CueSheetFolder/Jingles/Short/win"), "Comment"), "new win");
}

TEST_F(CsvImportTest, ShiftJisFileImportsLikeItsUtf8Twin)
{
    ASSERT_TRUE(Import(FixturePath("cuesheets_utf8.csv"), false));
    Selka2Object* sheet = At("WorkUnits/Music/CueSheetFolder/Jingles");
    const std::string utf8 = DescribeTree(sheet);
    Qivx::Selka::Detach(sheet);
    Qivx::Selka::DeleteTree(sheet);

    std::string code;
    KfCsvUtility csv(&context_.Core());
    ASSERT_TRUE(csv.ReadCharacterCode(code, FixturePath("cuesheets_sjis.csv"), nullptr));
    EXPECT_EQ(code, "Shift_JIS");
    context_.ClearLines();
    ASSERT_TRUE(Import(FixturePath("cuesheets_sjis.csv"), false)) << context_.Problems();
    EXPECT_EQ(context_.LinesOfLevel(KfLogError), std::vector<std::string>{});
    sheet = At("WorkUnits/Music/CueSheetFolder/Jingles");
    ASSERT_NE(sheet, nullptr);
    // Identities are new on each import.
    auto withoutIds = [](std::string text) {
        std::string out;
        for (const std::string& line : Qivx::SprockQt::StringUtility::Split(text, "\n"))
            out += line.substr(0, line.find(' ', line.find(' ') + 1)) + line.substr(line.rfind(' ')) + "\n";
        return out;
    };
    EXPECT_EQ(withoutIds(DescribeTree(sheet)), withoutIds(utf8));
    EXPECT_EQ(FileValue(At("WorkUnits/Music/CueSheetFolder/Jingles/Short/Win"), "Comment"), "勝利の曲");
}

} // namespace

namespace {

// A refused file changes nothing: the same objects, identities, values and
// edited flags, and no undo step.
TEST_F(CsvImportTest, RefusedFilesNameTheLineAndLeaveTheProjectAsItWas)
{
    const std::string good = "CueSheet,@,Fresh,";
    struct Case {
        const char* what;
        std::string content; // without the tag line when `tag` is set
        bool tag;
        std::string problem; // "<path>" stands for the file's path
    };
    const std::string to = "\"<path>\" to \"CueSheetFolder\"";
    const Case cases[] = {
        {"another kind of file", "KestoMaterialInfoCSV,1.0.1.0\nType,Path,SelkaName\n", false,
         "4: The file \"<path>\" is not a cue-sheet CSV file: its first line does not hold \"KestoCueSheetCSV\".\n"},
        {"no tag line", "Type,Path,SelkaName\nCueSheet,@,Fresh\n", false,
         "4: The file \"<path>\" is not a cue-sheet CSV file: its first line does not hold \"KestoCueSheetCSV\".\n"},
        {"an empty file", "\r\n", false,
         "4: The file \"<path>\" is empty: a cue-sheet CSV file begins with the line "
         "\"KestoCueSheetCSV,1.0.1.0\".\n"},
        {"EUC-JP names", "Type,Path,SelkaName\nCueSheet,@,\xB2\xBB\xB3\xDA\n", true,
         "3: Unkown Character code \"euc-jp\" \"<path>\"\n4: The file \"<path>\" is in the character code "
         "\"euc-jp\", which the import cannot read. Save it as UTF-8 or Shift_JIS.\n"},
        {"an older version", "KestoCueSheetCSV,1.0.0.0,,\nType,Path,SelkaName\n", false,
         "4: import version error (KestoCueSheetCSV,1.0.1.0)\"<path>\" to \"CueSheetFolder\" "
         "line:\"KestoCueSheetCSV,1.0.0.0,,\"\n"},
        {"an empty type", "Type,Path,SelkaName,Comment\n" + good + "\n,@/Fresh,Cue,\n", true,
         "4: Failed to Import Read CSV. The \"Type\" column in line 4 is empty. " + to + "\n"},
        {"an unknown type", "Type,Path,SelkaName,Comment\n" + good + "\nNoSuchThing,@/Fresh,Cue,\n", true,
         "4: Error: \"DeSerialize::ReadCsvNode readline 4: Failed to generate the "
         "object.Qivx.QivKestoForge.KfCore.KfOoNoSuchThing\"\n4: Failed to Import Read " +
             to + "\n"},
        {"no type column", "Path,SelkaName\n@,Fresh\n", true,
         "4: \"<path>\", line 2: the column names have no \"Type\" column, without which no row can be placed. "
         "Nothing is imported.\n"},
        {"a name with a separator", "Type,Path,SelkaName\n" + good + "\nCueSynthCue,@/Fresh,a\\b\n", true,
         "4: Failed to Import Read CSV. The name \"a\\b\" in line 4 cannot be used. " + to + "\n"},
        {"a name that climbs", "Type,Path,SelkaName\nCueSynthCue,@/Fresh,..:1\n", true,
         "4: Failed to Import Read CSV. The name \"..:1\" in line 3 cannot be used. " + to + "\n"},
        {"a path that climbs", "Type,Path,SelkaName\n" + good + "\nCueSynthCue,@/Fresh/../..,Cue\n", true,
         "4: Failed to Import Read CSV. The path \"@/Fresh/../..\" in line 4 cannot be used. " + to + "\n"},
        // Saved, a control character would make the work unit's file unreadable.
        {"a control character in the name", "Type,Path,SelkaName,Comment,,,\nCueSheet,@,Ba\x01" "d,bell\x07here,,,\n",
         true,
         "3: Unkown Character code \"\" \"<path>\"\n3: Read character code as UTF-8\n"
         "4: Failed to Import Read CSV. The name \"Ba?d\" in line 3 cannot be used. " + to + "\n"},
        {"a control character in a text", "Type,Path,SelkaName,Comment\n" + good + "\nCueSheet,@,Bell,bell\x07here\n",
         true, "4: Failed to Import Read CSV. The \"Comment\" cell in line 4 holds a control character. " + to + "\n"},
    };
    const std::string before = DescribeTree(root_);
    for (const Case& c : cases) {
        std::string content = (c.tag ? std::string(kCueSheetTag) + "\n" : std::string()) + c.content;
        for (std::size_t at = content.find('@'); at != std::string::npos; at = content.find('@'))
            content.replace(at, 1, kCueSheetFolder);
        const std::string path = WriteCsv("refused.csv", content);
        context_.ClearLines();
        EXPECT_FALSE(Import(path, false)) << c.what;
        std::string problem = c.problem;
        for (std::size_t at = problem.find("<path>"); at != std::string::npos; at = problem.find("<path>"))
            problem.replace(at, 6, path);
        for (std::size_t at = problem.find('@'); at != std::string::npos; at = problem.find('@'))
            problem.replace(at, 1, kCueSheetFolder);
        EXPECT_EQ(context_.Problems(), problem) << c.what;
        EXPECT_EQ(DescribeTree(root_), before) << c.what;
        EXPECT_TRUE(HistoryIsEmpty()) << c.what;
    }
}

// A file that a writer still changes while the import reads it is refused
// with a line that says so, whether it grows or shrinks.
TEST_F(CsvImportTest, AFileThatChangesWhileItIsReadIsRefused)
{
    const std::string before = DescribeTree(root_);
    for (const bool grows : {true, false}) {
        SCOPED_TRACE(grows ? "grows" : "shrinks");
        const std::string path = WriteCsv("changing.csv", std::string(kCueSheetTag) +
                                                             "\nType,Path,SelkaName\nCueSheet," + kCueSheetFolder +
                                                             ",Fresh\n");
        Qivx::Platform::SetOpenedFileHookForTests({"changing.csv", [grows](const std::string& opened) {
                                                       if (grows)
                                                           std::ofstream(opened, std::ios::app)
                                                               << "CueSheet," << kCueSheetFolder << ",Late\n";
                                                       else
                                                           std::filesystem::resize_file(
                                                               opened, std::filesystem::file_size(opened) / 2);
                                                   }});
        context_.ClearLines();
        const bool imported = Import(path, false);
        Qivx::Platform::ClearOpenedFileHookForTests();
        EXPECT_FALSE(imported);
        EXPECT_NE(context_.Problems().find(grows ? "it grew while it was read" : "it became shorter while it was read"),
                  std::string::npos)
            << context_.Problems();
        EXPECT_NE(context_.Problems().find(path), std::string::npos) << context_.Problems();
        EXPECT_EQ(DescribeTree(root_), before);
    }
}

// Classes that are files or folders of the project itself never come from a
// CSV file, wherever the row would put them.
TEST_F(CsvImportTest, FileLevelClassesAreRefused)
{
    const std::string before = DescribeTree(root_);
    for (const char* type :
         {"KestoForgeV2Root", "ProjectV2", "GlobalFolder", "WorkUnit", "WorkUnitFolder", "WorkUnitFile", "UserSettings",
          "MaterialInfoFile", "BookMarkFolder", "DefaultValuePreset", "BasePresetFolder"}) {
        context_.ClearLines();
        EXPECT_FALSE(Import(
            WriteCueSheetCsv("Type,Path,SelkaName", {"CueSheet,@,Fresh", std::string(type) + ",@/Fresh,X"}), false))
            << type;
        EXPECT_NE(context_.Problems().find("The type \"" + std::string(type) + "\" in line 4 cannot be imported."),
                  std::string::npos)
            << type << "\n"
            << context_.Problems();
    }
    EXPECT_EQ(DescribeTree(root_), before);
}

TEST_F(CsvImportTest, CellsThatDoNotConvertAreReadAsTheirKindOfFieldSays)
{
    const std::vector<std::string> head{"CueSheet,@,Fresh,,,", "CueSynthCue,@/Fresh,Cue,,,",
                                        "CueSynthTrack,@/Fresh/Cue,Track,,,",
                                        "CueSynthWaveform,@/Fresh/Cue/Track,Region,,,"};
    const std::string columns = "Type,Path,SelkaName,FadeInCurveStrength,FadeInCurveType,NoTransitionAllowedBlock";
    auto* defaults = new KfOoCueSynthWaveformFade();
    const std::string defaultCurve = FileValue(defaults, "FadeInCurveType");
    Qivx::Selka::DeleteTree(defaults);

    struct Case {
        const char* kind;
        std::string row;
        bool imported;
        const char* key;       // the field read back, below Fresh/Cue
        std::string value;     // what it holds afterwards
        const char* errorText; // on the standard error stream
        const char* problem;   // in the log
    };
    const Case cases[] = {
        {"number", "CueSynthWaveformFade,@/Fresh/Cue/Track/Region,Fade,abc,,", true, "FadeInCurveStrength", "0", "",
         ""},
        {"enumeration", "CueSynthWaveformFade,@/Fresh/Cue/Track/Region,Fade,,NoSuchCurve,", true, "FadeInCurveType",
         defaultCurve, "Failed enum conversion. NoSuchCurve", ""},
        {"list", "Block,@/Fresh/Cue,Block,,,x", false, nullptr, "", "",
         "EXCEPTION invalid_argument: stoi key:NoTransitionAllowedBlock val:x"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> rows = head;
        rows.push_back(c.row);
        const std::string before = DescribeTree(root_);
        context_.ClearLines();
        testing::internal::CaptureStderr();
        const bool imported = Import(WriteCueSheetCsv(columns, rows), false);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(imported, c.imported) << c.kind << context_.Problems();
        EXPECT_NE(errors.find(c.errorText), std::string::npos) << c.kind << errors;
        EXPECT_NE(context_.Problems().find(c.problem), std::string::npos) << c.kind << context_.Problems();
        if (c.key)
            EXPECT_EQ(FileValue(At("WorkUnits/Music/CueSheetFolder/Fresh/Cue/Track/Region/Fade"), c.key), c.value)
                << c.kind;
        else
            EXPECT_EQ(DescribeTree(root_), before) << c.kind;
    }
}

} // namespace

namespace {

TEST_F(CsvImportTest, RowsAreReadAsTheColumnAndLineRulesSay)
{
    // Only the all-empty last line ends the data early.
    ASSERT_TRUE(Import(WriteCueSheetCsv("Type,Path,SelkaName", {"CueSheet,@,A", ",,"}), false));
    EXPECT_EQ(ChildNames(Target()), (std::vector<std::string>{"BGM", "A"}));
    context_.ClearLines();
    EXPECT_FALSE(Import(WriteCueSheetCsv("Type,Path,SelkaName", {"CueSheet,@,B", "", "CueSheet,@,C"}), false));
    EXPECT_NE(context_.Problems().find("The \"Type\" column in line 4 is empty."), std::string::npos);

    // An empty name becomes "(no name)".
    ASSERT_TRUE(Import(WriteCueSheetCsv("Type,Path,SelkaName", {"CueSheet,@,"}), false));
    EXPECT_EQ(ChildNames(Target()), (std::vector<std::string>{"BGM", "A", "(no name)"}));

    // Quotes and unique-name marks leave the names; the tag lines alone
    // import nothing.
    ASSERT_TRUE(Import(
        WriteCueSheetCsv("Type,Path,SelkaName", {"CueSheet,@,\"Quoted\"", "CueSynthCue,@/Quoted,Cue_0:1"}), false));
    EXPECT_EQ(ChildNames(At("WorkUnits/Music/CueSheetFolder/Quoted")), (std::vector<std::string>{"Cue_0"}));
    ASSERT_TRUE(Import(WriteCueSheetCsv("Type,Path,SelkaName", {}), false));
    EXPECT_EQ(ChildNames(Target()).size(), 4u);
}

// The detector may take a Shift_JIS file for another code; such a file is
// read as Shift_JIS when it decodes as that and not as the other code. A file
// in a code the import cannot read is refused, naming the file and the code.
TEST_F(CsvImportTest, CharacterCodesAreDetectedAndUnreadableOnesAreRefused)
{
    const std::string halfWidthKana = "\xBC\xDE\xDD\xB8\xDE\xD9 \xB6\xB2\xBC\xDE\xAE\xB3"; // "ｼﾞﾝｸﾞﾙ ｶｲｼﾞｮｳ"
    struct Case {
        const char* what;
        std::string bytes;
        const char* code;
        int warnings;
    };
    const Case cases[] = {
        {"ascii", "plain,text\n", "ascii", 0},
        {"utf-8", "\xE3\x81\x82,\xE3\x81\x84\n", "UTF-8", 0},
        {"shift_jis", "\x82\xA0\x82\xA2\x82\xA4\n", "Shift_JIS", 0},
        {"half-width shift_jis", halfWidthKana + "\n", "Shift_JIS", 3},
        // Garbled names are never imported: a code that is neither is refused.
        {"neither", "ok\n\xA4\xA2\xFE\xFE\xA4\xA4\n", "", 1},
        {"euc-jp kanji", "\xB2\xBB\xB3\xDA,\xA4\xA2\n", "", 1},
    };
    KfCsvUtility csv(&context_.Core());
    for (const Case& c : cases) {
        const std::string path = WriteCsv("code.csv", c.bytes);
        context_.ClearLines();
        std::string code;
        EXPECT_EQ(csv.ReadCharacterCode(code, path, nullptr), !std::string(c.code).empty()) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        // A line neither code reads is named; a file in EUC-JP throughout
        // has none.
        if (code.empty()) {
            EXPECT_EQ(context_.LinesOfLevel(KfLogError),
                      std::vector<std::string>{
                          std::string(c.what) == "neither"
                              ? "\"" + path + "\", line 2, column 1: the text is neither UTF-8 nor Shift_JIS (the "
                                               "character code detected is \"euc-jp\", which the import cannot "
                                               "read). Save the file as UTF-8 or Shift_JIS. Nothing is imported."
                              : "The file \"" + path + "\" is in the character code \"euc-jp\", which the import "
                                                       "cannot read. Save it as UTF-8 or Shift_JIS."})
                << c.what;
        }
        const std::vector<std::string> warnings = context_.LinesOfLevel(KfLogWarning);
        ASSERT_EQ(warnings.size(), static_cast<std::size_t>(c.warnings)) << c.what << context_.Problems();
        if (c.warnings >= 1) {
            EXPECT_EQ(warnings[0], "Unkown Character code \"euc-jp\" \"" + path + "\"");
        }
        if (c.warnings >= 2) {
            EXPECT_EQ(warnings[1], "Read character code as UTF-8");
        }
        if (c.warnings == 3) {
            EXPECT_NE(warnings[2].find("Shift_JIS"), std::string::npos);
        }
    }
    // A file past the size limit is refused before it is read.
    const std::string huge = WriteCsv("huge.csv", std::string(kCueSheetTag) + "\n");
    std::filesystem::resize_file(huge, (256LL << 20) + 1);
    context_.ClearLines();
    EXPECT_FALSE(Import(huge, false));
    EXPECT_NE(context_.Problems().find("4: File error \"" + huge + "\": the file holds 268435457 bytes, more than the "
                                       "limit of 268435456 bytes"),
              std::string::npos)
        << context_.Problems();

    std::string code;
    context_.ClearLines();
    EXPECT_FALSE(csv.ReadCharacterCode(code, folder_.path().toStdString() + "/missing.csv", nullptr));
    EXPECT_EQ(context_.Problems(),
              "4: File error \"" + folder_.path().toStdString() + "/missing.csv\": No such file or directory\n");
    // A FIFO or a link to a device given as the file fails at once.
    const std::string odd = folder_.path().toStdString() + "/odd.csv";
    for (const auto& [kind, reason] : {std::pair{QivTest::DamageKind::Fifo, "it is a FIFO, not a file"},
                                       std::pair{QivTest::DamageKind::LinkToDevice, "it is a device, not a file"}}) {
        ASSERT_TRUE(QivTest::MakeDamaged(odd, kind, ""));
        context_.ClearLines();
        EXPECT_FALSE(csv.ReadCharacterCode(code, odd, nullptr));
        EXPECT_EQ(context_.Problems(), "4: File error \"" + odd + "\": " + reason + "\n");
    }

    // Names in half-width katakana arrive whole.
    const std::string path =
        WriteCsv("kana.csv", std::string(kCueSheetTag) + "\nType,Path,SelkaName,Comment\nCueSheet," + kCueSheetFolder +
                                 ",Kana," + halfWidthKana + "\n");
    ASSERT_TRUE(Import(path, false));
    EXPECT_EQ(FileValue(At("WorkUnits/Music/CueSheetFolder/Kana"), "Comment"), "ｼﾞﾝｸﾞﾙ ｶｲｼﾞｮｳ");
}

// Text in UTF-8 arrives byte for byte, with or without a byte order mark;
// text that does not decode in the code the file was read in (broken UTF-8,
// a Latin-1 file) is refused naming the file and the line, never imported
// with U+FFFD in place of what the user wrote.
TEST_F(CsvImportTest, TextThatDoesNotDecodeIsRefusedNamingTheLine)
{
    const std::string valid[] = {
        "plain",
        "\xE3\x81\x82\xE3\x81\x84",       // kana
        "\xF0\x9F\x8E\xB5 note",           // beyond the basic plane
        "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", // two- and three-byte forms
        "\xEF\xBF\xBD spelled",             // U+FFFD written in the file
    };
    int imported = 0;
    for (const std::string& text : valid) {
        for (const std::string& head : {std::string(), std::string("\xEF\xBB\xBF")}) {
            const std::string path =
                WriteCsv("utf8.csv", head + kCueSheetTag + "\nType,Path,SelkaName,Comment\nCueSheet," +
                                         kCueSheetFolder + ",T,x" + text + "\n");
            std::string code;
            // The detector takes some of the short ones for Shift_JIS.
            if (!KfCsvUtility(&context_.Core()).ReadCharacterCode(code, path, nullptr) || code == "Shift_JIS")
                continue;
            context_.ClearLines();
            ASSERT_TRUE(Import(path, false)) << text << context_.Problems();
            EXPECT_EQ(FileValue(At("WorkUnits/Music/CueSheetFolder/T"), "Comment"), "x" + text) << text;
            ++imported;
        }
    }
    EXPECT_GE(imported, 8);

    const std::string broken[] = {
        "a\xED\xA0\x80z",     // surrogate
        "a\xC0\xAFz",         // overlong "/"
        "a\xE3\x81z",         // cut short
        "a\xF4\x90\x80\x80z", // beyond U+10FFFF
        "Caf\xE9 cr\xE8me br\xFBl\xE9" "e \xE3\x81\x82\xE3\x81\x84", // Latin-1 among UTF-8
    };
    std::string before = DescribeTree(root_);
    int refusedAsUtf8 = 0;
    for (const std::string& text : broken) {
        const std::string path = WriteCsv("broken.csv", std::string(kCueSheetTag) +
                                                            "\nType,Path,SelkaName,Comment\nCueSheet," +
                                                            kCueSheetFolder + ",Fine,\nCueSheet," + kCueSheetFolder +
                                                            ",T," + text + "\n");
        std::string code;
        KfCsvUtility(&context_.Core()).ReadCharacterCode(code, path, nullptr);
        context_.ClearLines();
        const bool imported = Import(path, false);
        // Bytes that the fallback reads cleanly as Shift_JIS cannot be told
        // from it.
        if (imported && code == "Shift_JIS") {
            before = DescribeTree(root_);
            continue;
        }
        EXPECT_FALSE(imported) << text;
        const std::vector<std::string> errors = context_.LinesOfLevel(KfLogError);
        ASSERT_EQ(errors.size(), 1u) << text << context_.Problems();
        if (!code.empty()) {
            EXPECT_EQ(errors[0], "\"" + path + "\", line 4, column 4: the text is not valid " +
                                     (code == "Shift_JIS" ? code : "UTF-8") +
                                     ". Save the file as UTF-8 or Shift_JIS. Nothing is imported.")
                << text;
            refusedAsUtf8 += code != "Shift_JIS";
        }
        EXPECT_NE(errors[0].find("\"" + path + "\""), std::string::npos) << text;
        EXPECT_EQ(DescribeTree(root_), before) << text;
    }
    EXPECT_GE(refusedAsUtf8, 1);
}

// A Latin-1 file, which the detector takes for Shift_JIS, is refused at its
// first line that does not decode as that.
TEST_F(CsvImportTest, Latin1FilesAreRefused)
{
    const std::string path = WriteCueSheetCsv("Type,Path,SelkaName,Comment",
                                              {"CueSheet,@,Caf\xE9,cr\xE8me br\xFBl\xE9" "e", "CueSheet,@,Na\xEFve,"});
    const std::string before = DescribeTree(root_);
    EXPECT_FALSE(Import(path, false));
    EXPECT_EQ(context_.LinesOfLevel(KfLogError),
              std::vector<std::string>{"\"" + path + "\", line 3, column 3: the text is not valid Shift_JIS. Save the "
                                                     "file as UTF-8 or Shift_JIS. Nothing is imported."})
        << context_.Problems();
    EXPECT_EQ(DescribeTree(root_), before);
}

// Quotes the reader would drop, or a cell that would take in its
// neighbours, are never imported: the file is refused naming the line and
// the column, and the project stays as it was.
TEST_F(CsvImportTest, BrokenQuotingIsRefusedNamingTheLine)
{
    struct Case {
        std::string row;
        std::string problem;
    };
    const Case cases[] = {
        {"CueSheet,@,\"Na\"me\",", "column 3: text follows the closing quote of the cell \"Na\"me\""},
        {"CueSheet,@,Quoted,\"unclosed, still", "column 4: the quote that opens the cell \"unclosed is not closed"},
        {"CueSheet,@,After,\"done\"late", "column 4: text follows the closing quote of the cell \"done\"late"},
        {"CueSheet,@,Na\"me,", "column 3: the cell Na\"me holds a quote but does not begin with one"},
    };
    const std::string before = DescribeTree(root_);
    for (const Case& c : cases) {
        const std::string path = WriteCueSheetCsv("Type,Path,SelkaName,Comment", {"CueSheet,@,Fine,", c.row});
        context_.ClearLines();
        EXPECT_FALSE(Import(path, false)) << c.row;
        EXPECT_EQ(context_.LinesOfLevel(KfLogError),
                  std::vector<std::string>{"\"" + path + "\", line 4, " + c.problem + ". Nothing is imported."})
            << c.row;
        EXPECT_EQ(DescribeTree(root_), before) << c.row;
    }
    // Doubled quotes inside a quoted cell are the format's own.
    ASSERT_TRUE(Import(WriteCueSheetCsv("Type,Path,SelkaName,Comment", {"CueSheet,@,Said,\"say \"\"hi\"\", then\""}),
                       false))
        << context_.Problems();
    EXPECT_NE(At("WorkUnits/Music/CueSheetFolder/Said"), nullptr);
}

TEST_F(CsvImportTest, NoTargetOrNoFileIsAFailure)
{
    const std::string path = FixturePath("cuesheets_utf8.csv");
    KfCsvUtility csv(&context_.Core());
    Selka2Object* materials = At("MaterialInfoFolder/SampleGame/MaterialRootFolder");
    const std::string before = DescribeTree(root_);
    EXPECT_FALSE(csv.ImportCueSheetCsv(nullptr, path, false, nullptr));
    EXPECT_FALSE(csv.ImportCueSheetCsv(Target(), "", true, nullptr));
    EXPECT_FALSE(csv.ImportMaterialInfoCsv(nullptr, path, false, nullptr));
    EXPECT_FALSE(csv.ImportMaterialInfoCsv(materials, "", true, nullptr));
    EXPECT_EQ(context_.Problems(), "4: Failed to Import \"" + path + "\" to \"\"\n" +
                                       "4: Failed to Import \"\" to \"CueSheetFolder\"\n" + "4: Failed to Import \"" +
                                       path + "\" to \"\"\n" + "4: Failed to Import \"\" to \"MaterialRootFolder\"\n");
    EXPECT_EQ(DescribeTree(root_), before);
}

// Objects of a tree the core manager does not own cannot be deleted through
// it; an import that would have to is refused before anything changes.
TEST_F(CsvImportTest, ImportThatCannotDeleteWhatItReplacesChangesNothing)
{
    QivTest::ProjectTestContext other;
    QTemporaryDir otherFolder;
    KfProjectReader reader(&other.Core());
    KfOoKestoForgeV2Root* otherRoot = reader.LoadProject(QivTest::CopySampleProject(otherFolder));
    ASSERT_NE(otherRoot, nullptr);
    KfWorkUnitUtility units(&other.Core(), {}, {});
    ASSERT_TRUE(units.IncludeAllWorkUnits(KfSearchObjectUtility::FindWorkUnitFolderChild(otherRoot)));
    Selka2Object* otherTarget = Qivx::Selka::FindObjectByPath(otherRoot, "WorkUnits/Music/CueSheetFolder");
    const std::string before = DescribeTree(otherRoot);
    const std::string path =
        WriteCueSheetCsv("Type,Path,SelkaName", {"CueSheet,@,BGM", "CueSynthCue,@/BGM,Title", "CueSynthCue,@/BGM,New"});
    KfCsvUtility csv(&context_.Core());
    for (bool merge : {true, false}) {
        context_.ClearLines();
        EXPECT_FALSE(csv.ImportCueSheetCsv(otherTarget, path, merge, nullptr));
        EXPECT_NE(context_.Problems().find("cannot be deleted"), std::string::npos) << context_.Problems();
        EXPECT_EQ(DescribeTree(otherRoot), before);
    }
}

} // namespace

namespace {

class MaterialCsvImportTest : public CsvImportTest {
protected:
    Selka2Object* Root() { return At("MaterialInfoFolder/SampleGame/MaterialRootFolder"); }
    Selka2Object* Se() { return At("MaterialInfoFolder/SampleGame/MaterialRootFolder/SE"); }

    // Rows whose "@" stands for the material root folder's path.
    bool ImportMaterials(const std::vector<std::string>& rows, bool merge)
    {
        std::string content = std::string(kMaterialTag) + "\nType,Path,SelkaName,Comment\n";
        for (std::string row : rows) {
            for (std::size_t at = row.find('@'); at != std::string::npos; at = row.find('@'))
                row.replace(at, 1, kMaterialRoot);
            content += row + "\n";
        }
        KfCsvUtility csv(&context_.Core());
        return csv.ImportMaterialInfoCsv(Root(), WriteCsv("materials.csv", content), merge, nullptr);
    }

    bool FileIsEdited() { return KfSearchObjectUtility::GetMaterialInfoFile(root_)->GetIsEdited(); }

    // Either kind of file, imported in replace mode into the material root
    // folder or the Music cue-sheet folder.
    bool ImportAs(bool material, const std::string& path)
    {
        KfCsvUtility csv(&context_.Core());
        return material ? csv.ImportMaterialInfoCsv(Root(), path, false, nullptr)
                        : csv.ImportCueSheetCsv(Target(), path, false, nullptr);
    }
};

TEST_F(MaterialCsvImportTest, AppendsAFolderWrittenFromARootFolderAsASubFolder)
{
    KfSearchObjectUtility::GetMaterialInfoFile(root_)->SetIsEdited(false);
    ASSERT_TRUE(ImportMaterials({"WaveformFolder,@,Ambience,環境音", "WaveformSubFolder,@/Ambience,Forest,",
                                 "Waveform,@/Ambience/Forest,birds.wav,"},
                                false))
        << context_.Problems();
    EXPECT_EQ(ChildNames(Root()), (std::vector<std::string>{"Music", "SE", "Ambience"}));
    Selka2Object* folder = At("MaterialInfoFolder/SampleGame/MaterialRootFolder/Ambience");
    EXPECT_EQ(folder->GetTypeInfo(), Qivx::TypeInfoOf<KfOoWaveformSubFolder>());
    EXPECT_EQ(FileValue(folder, "Comment"), "環境音");
    EXPECT_EQ(ChildNames(folder), (std::vector<std::string>{"Forest"}));
    EXPECT_EQ(ChildNames(At("MaterialInfoFolder/SampleGame/MaterialRootFolder/Ambience/Forest")),
              (std::vector<std::string>{"birds.wav"}));
    EXPECT_TRUE(FileIsEdited());
    EXPECT_TRUE(HistoryIsEmpty());
}

TEST_F(MaterialCsvImportTest, MergeReplacesMaterialsInPlaceAndKeepsTheFolder)
{
    Selka2Object* se = Se();
    Selka2Object* stone = At("MaterialInfoFolder/SampleGame/MaterialRootFolder/SE/footstep_stone.wav");
    KfSearchObjectUtility::GetMaterialInfoFile(root_)->SetIsEdited(false);
    testing::internal::CaptureStdout();
    const bool imported = ImportMaterials(
        {"WaveformFolder,@,SE,効果音", "Waveform,@/SE,FOOTSTEP_GRASS.wav,new", "Waveform,@/SE,footstep_rain.wav,"},
        true);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(imported) << context_.Problems();
    EXPECT_EQ(output, "========\n");
    EXPECT_EQ(Se(), se);
    EXPECT_EQ(FileValue(se, "Comment"), "効果音");
    EXPECT_EQ(ChildNames(se),
              (std::vector<std::string>{"FOOTSTEP_GRASS.wav", "footstep_stone.wav", "footstep_rain.wav"}));
    EXPECT_EQ(At("MaterialInfoFolder/SampleGame/MaterialRootFolder/SE/footstep_stone.wav"), stone);
    EXPECT_EQ(FileValue(At("MaterialInfoFolder/SampleGame/MaterialRootFolder/SE/FOOTSTEP_GRASS.wav"), "Comment"),
              "new");
    EXPECT_TRUE(FileIsEdited());
}

// A sub folder matched in another letter case keeps one material of a name.
TEST_F(MaterialCsvImportTest, MergeIntoASubFolderNamedInAnotherCaseReplacesItsMaterials)
{
    ASSERT_TRUE(ImportMaterials({"WaveformSubFolder,@,Ambience,", "WaveformSubFolder,@/Ambience,Forest,",
                                 "Waveform,@/Ambience/Forest,birds.wav,old"},
                                false));
    Selka2Object* forest = At("MaterialInfoFolder/SampleGame/MaterialRootFolder/Ambience/Forest");
    testing::internal::CaptureStdout();
    const bool imported = ImportMaterials({"WaveformSubFolder,@,Ambience,", "WaveformSubFolder,@/Ambience,FOREST,",
                                           "Waveform,@/Ambience/FOREST,BIRDS.wav,new"},
                                          true);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(imported) << context_.Problems();
    EXPECT_EQ(At("MaterialInfoFolder/SampleGame/MaterialRootFolder/Ambience/Forest"), forest);
    EXPECT_EQ(ChildNames(forest), (std::vector<std::string>{"BIRDS.wav"}));
    EXPECT_EQ(FileValue(At("MaterialInfoFolder/SampleGame/MaterialRootFolder/Ambience/Forest/BIRDS.wav"), "Comment"),
              "new");
}

TEST_F(MaterialCsvImportTest, ReplaceAppendsTheFileFolderInPlaceOfTheOldOne)
{
    const std::string id = FileValue(Se(), "OoUniqId");
    ASSERT_TRUE(ImportMaterials({"WaveformSubFolder,@,SE,", "Waveform,@/SE,footstep_snow.wav,"}, false));
    EXPECT_EQ(ChildNames(Root()), (std::vector<std::string>{"Music", "SE"}));
    EXPECT_NE(FileValue(Se(), "OoUniqId"), id);
    EXPECT_EQ(ChildNames(Se()), (std::vector<std::string>{"footstep_snow.wav"}));

    // A name that differs in case is another folder.
    ASSERT_TRUE(ImportMaterials({"WaveformSubFolder,@,se,"}, false));
    EXPECT_EQ(ChildNames(Root()), (std::vector<std::string>{"Music", "SE", "se"}));

    // A file without a folder imports nothing and fails.
    context_.ClearLines();
    EXPECT_FALSE(ImportMaterials({"Waveform,@,loose.wav,"}, false));
    EXPECT_NE(context_.Problems().find("4: Failed to Import Connect"), std::string::npos);
    EXPECT_EQ(ChildNames(Root()), (std::vector<std::string>{"Music", "SE", "se"}));
}

// The column-name row of either kind of file: an empty name keeps its
// column's place and only that column is ignored, said as an unknown name
// is; a file without a column that places rows, or that is no comma-separated
// text, is refused with nothing imported; a file that stops before its rows
// imports nothing and says so.
TEST_F(MaterialCsvImportTest, ColumnNameRowsImportWholeWithAWarningOrNothing)
{
    struct Case {
        const char* what;
        std::string lines; // after the tag line; "@" is the target's path
        bool imported;
        std::string said;  // the warnings and errors; "<path>" is the file's
        std::string comment = {}; // of the object "A", when imported
    };
    const std::string unnamed = "3: \"<path>\", line 2, column ";
    const Case cases[] = {
        {"an empty first name", ",Type,Path,SelkaName,Comment\nleft,@KIND,@,A,kept\n", true,
         unnamed + "1: the column has no name: the column is ignored.\n", "kept"},
        {"an empty name between", "Type,Path,SelkaName,,Comment\n@KIND,@,A,left,kept\n", true,
         unnamed + "4: the column has no name: the column is ignored.\n", "kept"},
        {"an empty last name", "Type,Path,SelkaName,Comment,\n@KIND,@,A,kept,right\n", true,
         unnamed + "5: the column has no name: the column is ignored.\n", "kept"},
        {"two empty names", "Type,,Path,SelkaName,,Comment\n@KIND,x,@,A,y,kept\n", true,
         "3: \"<path>\", line 2, columns 2, 5: the columns have no name: the columns are ignored.\n", "kept"},
        {"an empty name and an unknown one", "Type,Path,SelkaName,,Colour,Comment\n@KIND,@,A,x,red,kept\n", true,
         unnamed + "4: the column has no name: the column is ignored.\n3: \"<path>\", line 2: no row's class has "
                   "a field named \"Colour\": the column is ignored.\n",
         "kept"},
        {"no SelkaName", "Type,Path,Comment\n@KIND,@,kept\n", false,
         "4: \"<path>\", line 2: the column names have no \"SelkaName\" column, without which no row can be placed. "
         "Nothing is imported.\n"},
        {"no Type and no SelkaName", "Path,Comment\n@,kept\n", false,
         "4: \"<path>\", line 2: the column names have no \"Type\" and no \"SelkaName\" column, without which no "
         "row can be placed. Nothing is imported.\n"},
        {"only the format line", "", true,
         "3: \"<path>\" holds only its format line, no column names and no rows: nothing is imported.\n"},
        {"only the column names", "Type,Path,SelkaName,Comment\n", true,
         "3: \"<path>\" holds no rows below its column names: nothing is imported.\n"},
        {"the column names and an empty line", "Type,Path,SelkaName,Comment\n\n", true,
         "3: \"<path>\" holds no rows below its column names: nothing is imported.\n"},
        {"tab-separated", "Type\tPath\tSelkaName\n@KIND\t@\tA\n", false,
         "4: \"<path>\", line 2: the column names are separated by tabs; an import file separates its cells with "
         "commas. Nothing is imported.\n"},
        {"a NUL byte", std::string("Type,Path,SelkaName,Comment\n@KIND,@,A,ke") + '\0' + "pt\n", false,
         "4: \"<path>\", line 3: the text holds a NUL byte, which no text file holds. Save the file as UTF-8 or "
         "Shift_JIS. Nothing is imported.\n"},
    };
    for (const bool material : {false, true}) {
        Selka2Object* target = material ? Root() : Target();
        const std::string targetPath = material ? kMaterialRoot : kCueSheetFolder;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(material ? "material: " : "cue sheet: ") + c.what);
            const std::string content =
                Replaced(Replaced(std::string(material ? kMaterialTag : kCueSheetTag) + "\n" + c.lines, "@KIND",
                                  material ? "WaveformSubFolder" : "CueSheet"),
                         "@", targetPath);
            const std::string path = WriteCsv("columns.csv", content);
            const std::string before = DescribeTree(root_);
            context_.ClearLines();
            const bool done = ImportAs(material, path);
            std::string said = Replaced(c.said, "<path>", path);
            const bool anything = !c.comment.empty();
            // A material file without a folder fails to connect, after what it said.
            if (material && !anything)
                said += "4: Failed to Import Connect \"" + path + "\" to \"MaterialRootFolder\"\n";
            EXPECT_EQ(done, c.imported && (anything || !material));
            EXPECT_EQ(context_.Problems(), said);
            if (anything) {
                // Each file's "A" replaces the one before.
                Selka2Object* a = Qivx::Selka::FindObjectByPath(target, "A");
                ASSERT_NE(a, nullptr);
                EXPECT_EQ(FileValue(a, "Comment"), c.comment);
            } else {
                EXPECT_EQ(DescribeTree(root_), before);
            }
        }
    }
}

// Line ends, a byte order mark, doubled quotes, undecodable bytes and the
// columns that place a row, in either kind of file: each file imports whole
// with its values, or is refused naming its line (and column) with nothing
// imported.
TEST_F(MaterialCsvImportTest, FilesImportWholeOrNothingWhateverTheirLineEndsAndColumns)
{
    struct Case {
        const char* what;
        std::string content; // "@TAG" is the format line, "@" the target's path
        std::string said;    // the warnings and errors; "<path>" is the file's
        std::string comment = {}; // of "A" when imported; "B" lies in it
    };
    const std::string rows = "@KIND,@,A,kept\n@CHILD,@/A,B,\n";
    const std::string refused = "4: \"<path>\", line 2, columns ";
    const Case cases[] = {
        {"CRLF", "@TAG\r\nType,Path,SelkaName,Comment\r\n@KIND,@,A,kept\r\n@CHILD,@/A,B,\r\n", "", "kept"},
        {"CR alone", "@TAG\rType,Path,SelkaName,Comment\r@KIND,@,A,kept\r@CHILD,@/A,B,\r", "", "kept"},
        {"CR alone, no last line end", "@TAG,,\rType,Path,SelkaName,Comment\r@KIND,@,A,kept\r@CHILD,@/A,B,", "",
         "kept"},
        {"a byte order mark", "\xEF\xBB\xBF@TAG\r\nType,Path,SelkaName,Comment\r\n" + rows, "", "kept"},
        {"doubled quotes", "@TAG\nType,Path,SelkaName,Comment\n@KIND,@,A,\"say \"\"hi\"\" now\"\n@CHILD,@/A,B,\n",
         "3: \"<path>\", line 3, column 4: the cell \"say \"\"hi\"\" now\" holds doubled quotes, and every quote of a "
         "cell is removed: it is read as \"say hi now\".\n",
         "say hi now"},
        {"Path twice", "@TAG\nType,Path,SelkaName,Path\n@KIND,@,A,@\n@CHILD,@/A,B,@/A\n",
         refused + "2 and 4: more than one column is named \"Path\", which a row may have only once. Nothing is "
                   "imported.\n"},
        {"SelkaName twice", "@TAG\nType,SelkaName,Path,Comment,SelkaName\n@KIND,A,@,,A\n",
         refused + "2 and 5: more than one column is named \"SelkaName\", which a row may have only once. Nothing "
                   "is imported.\n"},
        {"Type three times", "@TAG\nType,Path,Type,SelkaName,Type\n@KIND,@,@KIND,A,@KIND\n",
         refused + "1, 3 and 5: more than one column is named \"Type\", which a row may have only once. Nothing "
                   "is imported.\n"},
        {"0xFF in line 5", "@TAG\nType,Path,SelkaName,Comment\n" + rows + "@CHILD,@/A,C,bad\xFF\n",
         "line 5, column 4: the text is neither UTF-8 nor Shift_JIS"},
    };
    for (const bool material : {false, true}) {
        Selka2Object* target = material ? Root() : Target();
        const std::string targetPath = material ? kMaterialRoot : kCueSheetFolder;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(material ? "material: " : "cue sheet: ") + c.what);
            std::string content = Replaced(c.content, "@TAG", material ? kMaterialTag : kCueSheetTag);
            content = Replaced(content, "@KIND", material ? "WaveformSubFolder" : "CueSheet");
            content = Replaced(Replaced(content, "@CHILD", material ? "Waveform" : "CueSynthCue"), "@", targetPath);
            const std::string path = WriteCsv("lines.csv", content);
            const std::string before = DescribeTree(root_);
            context_.ClearLines();
            const bool done = ImportAs(material, path);
            std::string said = Replaced(c.said, "<path>", path);
            const bool anything = !c.comment.empty();
            EXPECT_EQ(done, anything);
            if (said.rfind("line ", 0) == 0) {
                EXPECT_NE(context_.Problems().find(", " + said), std::string::npos) << context_.Problems();
            } else {
                if (material && !anything)
                    said += "4: Failed to Import Connect \"" + path + "\" to \"MaterialRootFolder\"\n";
                EXPECT_EQ(context_.Problems(), said);
            }
            if (anything) {
                Selka2Object* a = Qivx::Selka::FindObjectByPath(target, "A");
                ASSERT_NE(a, nullptr);
                EXPECT_EQ(FileValue(a, "Comment"), c.comment);
                EXPECT_EQ(ChildNames(a), std::vector<std::string>{"B"});
            } else {
                EXPECT_EQ(DescribeTree(root_), before);
            }
        }
    }
}

// Rows that no imported cue sheet or material folder would hold are never
// dropped in silence: the file is refused at the first of them.
TEST_F(MaterialCsvImportTest, RowsOutsideWhatTheFileImportsAreRefused)
{
    struct Case {
        bool material;
        std::vector<std::string> rows; // "@" is the target's path
        std::string problem;
    };
    const std::string cueSheetRule = "is in no cue sheet of the file, and only cue sheets and what they hold are "
                                     "imported. Nothing is imported.";
    const Case cases[] = {
        {false, {"CueSynthCue,@/BGM,New,", "CueSynthTrack,@/BGM/New,Track,"},
         "line 3: the CueSynthCue \"New\" under \"@/BGM\" " + cueSheetRule},
        {false, {"CueSheet,@,A,", "CueSynthCue,@/A,Cue,", "CueSynthCue,@/Nowhere,Lost,"},
         "line 5: the CueSynthCue \"Lost\" under \"@/Nowhere\" " + cueSheetRule},
        {false, {"CueSheet,@,A,", "CueFolder,@,Outside,", "CueSheet,@/Outside,Inner,"},
         "line 4: the CueFolder \"Outside\" under \"@\" " + cueSheetRule},
        {true, {"Waveform,@,loose.wav,"},
         "line 3: the Waveform \"loose.wav\" under \"@\" is in no material folder, and the file holds none: a file "
         "imports one material folder (\"WaveformFolder\" or \"WaveformSubFolder\") and what it holds. Nothing is "
         "imported."},
        {true, {"WaveformSubFolder,@,A,", "Waveform,@/A,a.wav,", "WaveformSubFolder,@,B,", "Waveform,@/B,b.wav,"},
         "line 5: the WaveformSubFolder \"B\" under \"@\" is not in the material folder \"A\" that the file "
         "imports, and a file imports one material folder and what it holds. Nothing is imported."},
    };
    const std::string before = DescribeTree(root_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        const std::string targetPath = c.material ? kMaterialRoot : kCueSheetFolder;
        std::string content = std::string(c.material ? kMaterialTag : kCueSheetTag) + "\nType,Path,SelkaName,Comment\n";
        for (const std::string& row : c.rows)
            content += row + "\n";
        const std::string path = WriteCsv("outside.csv", Replaced(content, "@", targetPath));
        context_.ClearLines();
        EXPECT_FALSE(ImportAs(c.material, path));
        const std::string problem = Replaced(c.problem, "@", targetPath);
        EXPECT_EQ(context_.LinesOfLevel(KfLogError).at(0), "\"" + path + "\", " + problem) << context_.Problems();
        EXPECT_EQ(DescribeTree(root_), before);
        EXPECT_TRUE(HistoryIsEmpty());
    }
}

// Cue names differ in a cue sheet in any letter case, as renaming and moving
// keep them: a file that would give one sheet two cues of a name is refused
// naming both, in the file or in the sheet that a merge keeps.
TEST_F(CsvImportTest, CueNamesStayUniqueInTheirCueSheetInAnyCase)
{
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        bool merge;
        std::string problem; // empty: imported
    };
    const char* rule = "need names that differ in any letter case. Nothing is imported.";
    const Case cases[] = {
        {"two of one name in a new sheet", {"CueSheet,@,N", "CueSynthCue,@/N,Jump", "CueSynthCue,@/N,Jump"}, false,
         "line 5: the cue \"Jump\" takes the name of the cue \"Jump\" in line 4: the cues of the cue sheet \"N\" "},
        {"case apart, in another folder",
         {"CueSheet,@,N", "CueSynthCue,@/N,Title", "CueFolder,@/N,F", "CueSynthCue,@/N/F,title"}, false,
         "line 6: the cue \"title\" takes the name of the cue \"Title\" in line 4: the cues of the cue sheet \"N\" "},
        {"beside a cue the merge keeps", {"CueSheet,@,BGM", "CueFolder,@/BGM,Sub", "CueSynthCue,@/BGM/Sub,TITLE"},
         true,
         "line 5: the cue \"TITLE\" takes the name of the cue \"" + std::string(kCueSheetFolder) +
             "/BGM/Title\", which the merge keeps: the cues of the cue sheet \"BGM\" "},
        // The same place in either case replaces the cue; replacing the sheet
        // keeps none of its cues.
        {"in place of a cue the merge replaces", {"CueSheet,@,BGM", "CueSynthCue,@/BGM,TITLE"}, true, ""},
        {"in a sheet that replaces the old one", {"CueSheet,@,BGM", "CueFolder,@/BGM,Sub", "CueSynthCue,@/BGM/Sub,Title"},
         false, ""},
        {"one name in two sheets", {"CueSheet,@,N", "CueSynthCue,@/N,Jump", "CueSheet,@,M", "CueSynthCue,@/M,jump"},
         false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteCueSheetCsv("Type,Path,SelkaName", c.rows);
        const std::string before = DescribeTree(root_);
        context_.ClearLines();
        const bool imported = Import(path, c.merge);
        EXPECT_EQ(imported, c.problem.empty()) << context_.Problems();
        if (!c.problem.empty()) {
            EXPECT_EQ(context_.Problems(), "4: \"" + path + "\", " + c.problem + rule + "\n");
            EXPECT_EQ(DescribeTree(root_), before);
        }
    }
    EXPECT_EQ(ChildNames(At("WorkUnits/Music/CueSheetFolder/BGM/Sub")), std::vector<std::string>{"Title"});
    EXPECT_NE(At("WorkUnits/Music/CueSheetFolder/M/jump"), nullptr);
}

// The sample project's own CSV files, which its main job imports.
TEST_F(CsvImportTest, SampleProjectFilesImportClean)
{
    const std::string folder = QivTest::SampleProjectFolder() + "/Csv";
    KfCsvUtility csv(&context_.Core());
    context_.ClearLines();
    ASSERT_TRUE(csv.ImportCueSheetCsv(Target(), folder + "/Jingles.csv", false, nullptr));
    ASSERT_TRUE(csv.ImportMaterialInfoCsv(At("MaterialInfoFolder/SampleGame/MaterialRootFolder"),
                                          folder + "/Ambience_sjis.csv", false, nullptr));
    EXPECT_TRUE(Relink());
    EXPECT_EQ(context_.Problems(), "");
    EXPECT_EQ(FileValue(At("MaterialInfoFolder/SampleGame/MaterialRootFolder/Ambience"), "Comment"),
              "環境音（森と川）");
}

// The sample's Jingles.csv saved with one column name deleted, as a
// spreadsheet would leave it: the import names the column it ignored and
// every other value stands where the whole file puts it.
TEST_F(CsvImportTest, AColumnNameDeletedFromTheSampleLeavesEveryOtherValueInPlace)
{
    std::ifstream sample(QivTest::SampleProjectFolder() + "/Csv/Jingles.csv", std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
    std::string damaged = whole;
    const std::string name = ",BusSendExUseFlag1,";
    damaged.replace(damaged.find(name), name.size(), ",,");
    const std::string win = "WorkUnits/Music/CueSheetFolder/Jingles/Results/Win";
    const std::vector<std::string> fields{"Comment", "CueID", "BusMap", "BusSendEx1"};
    const auto values = [&] {
        std::string text;
        for (const std::string& field : fields)
            text += field + "=" + FileValue(At(win), field) + "\n";
        return text;
    };
    ASSERT_TRUE(Import(WriteCsv("whole.csv", whole), false)) << context_.Problems();
    const std::string expected = values();
    EXPECT_NE(expected.find("BusSendEx1=0.4"), std::string::npos) << expected;
    context_.ClearLines();
    const std::string path = WriteCsv("deleted.csv", damaged);
    ASSERT_TRUE(Import(path, false)) << context_.Problems();
    EXPECT_EQ(context_.Problems(),
              "3: \"" + path + "\", line 2, column 12: the column has no name: the column is ignored.\n");
    EXPECT_EQ(values(), expected);
}

} // namespace

namespace {

TEST_F(CsvImportTest, ReferencesLeavingAnImportedCueSheetBecomePlaceholders)
{
    // A link to a cue sheet of the project, and a link to a cue of another
    // cue sheet of the file.
    ASSERT_TRUE(Import(WriteCueSheetCsv("Type,Path,SelkaName,LinkCueSheet,LinkCueSynth",
                                        {"CueSheet,@,Other,,", "CueSynthCue,@/Other,Far,,", "CueSheet,@,Links,,",
                                         "CueSynthCue,@/Links,Cue,,",
                                         "CueSynthExternalSynthLink,@/Links/Cue,Title,@/BGM,",
                                         "CueSynthLink,@/Links/Cue,ToFar,,@/Other/Far"}),
                       false))
        << context_.Problems();
    EXPECT_EQ(ChildNames(Target()), (std::vector<std::string>{"BGM", "Other", "Links"}));
    auto* toFar = dynamic_cast<KfOoCueSynthLink*>(At("WorkUnits/Music/CueSheetFolder/Links/Cue/ToFar"));
    ASSERT_NE(toFar, nullptr);
    ASSERT_NE(toFar->GetLinkCueSynth(), nullptr);
    EXPECT_EQ(toFar->GetLinkCueSynth()->GetName(), std::string(kCueSheetFolder) + "/Other/Far");
    auto* external = dynamic_cast<KfOoCueSynthExternalSynthLink*>(At("WorkUnits/Music/CueSheetFolder/Links/Cue/Title"));
    ASSERT_NE(external, nullptr);
    Relink();
    ASSERT_EQ(external->GetLinkCueSheet(), At("WorkUnits/Music/CueSheetFolder/BGM"));

    // Replacing the linked cue sheet leaves the link a placeholder of its
    // path until the relinking binds it to the new one.
    ASSERT_TRUE(Import(WriteCueSheetCsv("Type,Path,SelkaName", {"CueSheet,@,BGM"}), false));
    ASSERT_NE(external->GetLinkCueSheet(), nullptr);
    EXPECT_TRUE(Qivx::Selka::IsNameAbsolutePath(external->GetLinkCueSheet()));
    Relink();
    EXPECT_EQ(external->GetLinkCueSheet(), At("WorkUnits/Music/CueSheetFolder/BGM"));
}

} // namespace
