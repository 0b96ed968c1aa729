#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <streambuf>

#include <QThread>

#include "build/orchestration/CueSheetBuildWorker.h"
#include "build/orchestration/KfBuildRecordText.h"
#include "build/orchestration/KfCueSheetBuildRecord.h"
#include "build/orchestration/KfLastBuildRecord.h"
#include "build/orchestration/KfMakeKestoFile.h"
#include "build/orchestration/RunCueSheetBuild.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Selka2ValueType.h"
#include "framework/objects/Selka2Converter.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/reflection/QivTime.h"
#include "model/KfObjectTreeQuery.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "tests/build/orchestration/SampleBuildTestSupport.h"
#include "tests/support/TimeZoneGuard.h"
#include "tests/support/TreeBuilder.h"

// Named, so that its helpers never meet another test file's in a unity batch.
namespace QivCueSheetBuildRecordTest {

namespace fs = std::filesystem;
using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using KfView::CueSheetBuildWorker;

// Every field of every object, by path and key.
std::map<std::string, std::string> EveryField(Qivx::Selka::Selka2Object* root)
{
    std::map<std::string, std::string> fields;
    for (auto* object : CollectChildrenOfType<KfOoBase>(root, true, true)) {
        const Qivx::ClassTypeInfo& record = Qivx::GetClassTypeInfo(object->GetTypeInfo());
        for (const std::string& key : record.GetFieldNames(true))
            fields[Qivx::Selka::Selka2Converter::GetReferencePathText(object) + " " + key] =
                Qivx::Selka::Selka2Converter::ToString(object, record.GetField(key));
    }
    return fields;
}

class CueSheetBuildRecordTest : public QivBuildTest::SampleBuildTest {
protected:
    KfOoUserSettings* Settings() { return FindChildObject<KfOoUserSettings>(root_, false, false); }
    std::string Cache() { return KfMakeBinary::KfMakeKestoFile(&context_.Core()).GetCacheFolderPath(); }
    std::vector<KfOoLanguageSetting*> Languages()
    {
        return FindChildObjects<KfOoLanguageSetting>(root_, true, false);
    }
    std::map<std::string, std::string> Digests()
    {
        return KfMakeBinary::CueSheetStepDigestsForTests(root_, Settings(), Cache(), sheets_, {pc_}, Languages());
    }
    // The run's log lines; on a thread of its own, as the build manager runs it.
    std::vector<std::string> Build(int expected = 1)
    {
        const std::vector<KfOoLanguageSetting*> languages = Languages();
        CueSheetBuildWorker worker(&context_.Core(), root_, QList<KfOoCueSheet*>(sheets_.begin(), sheets_.end()),
                                   {pc_}, QList<KfOoLanguageSetting*>(languages.begin(), languages.end()), Settings());
        int result = -1;
        std::vector<std::string> lines;
        QObject::connect(&worker, &CueSheetBuildWorker::NotifyResult, [&result](int value) { result = value; });
        QObject::connect(&worker, &CueSheetBuildWorker::NotifyProgressMainLog,
                         [&lines](const QString& text) { lines.push_back(text.toStdString()); });
        QThread* thread = QThread::create([&worker] { worker.BuildAll(); });
        thread->start();
        EXPECT_TRUE(thread->wait(120000));
        delete thread;
        EXPECT_EQ(result, expected) << context_.Problems();
        return lines;
    }
    // Through the run every kind of build takes, with its held side files;
    // the log's lines.
    std::vector<std::string> Run(bool expected = true)
    {
        context_.ClearLines();
        const bool built = Utils::RunCueSheetBuild(&context_.Core(), root_, sheets_, {pc_}, Languages(), Settings(),
                                                   false, nullptr);
        EXPECT_EQ(built, expected) << context_.Problems();
        return context_.LinesOfLevel(0);
    }
    // The cue sheets that the lines show converted, by name.
    static std::vector<std::string> ConvertedSheets(const std::vector<std::string>& lines)
    {
        std::vector<std::string> names;
        for (const std::string& line : lines) {
            const std::size_t at = line.find("] Building [PC] ");
            if (at != std::string::npos)
                names.push_back(line.substr(at + 16));
        }
        return names;
    }
    KfOoCueSheet* Sheet(const std::string& name)
    {
        for (KfOoCueSheet* sheet : sheets_)
            if (sheet->GetName() == name)
                return sheet;
        ADD_FAILURE() << "no cue sheet " << name;
        return nullptr;
    }
    static void Set(Qivx::Selka::Selka2Object* object, const std::string& key, const std::string& value)
    {
        const Qivx::ClassTypeInfo& record = Qivx::GetClassTypeInfo(object->GetTypeInfo());
        ASSERT_TRUE(record.HasField(key)) << key;
        ASSERT_TRUE(Qivx::Selka::Selka2Converter::Convert(object, record.GetField(key), value)) << key << "=" << value;
    }
    static std::string Get(Qivx::Selka::Selka2Object* object, const std::string& key)
    {
        const Qivx::ClassTypeInfo& record = Qivx::GetClassTypeInfo(object->GetTypeInfo());
        return Qivx::Selka::Selka2Converter::FieldToString(object, record, key);
    }
    // Every file below the folder and its bytes, by its path from there.
    static std::map<std::string, std::string> FilesBelow(const std::string& folder)
    {
        std::map<std::string, std::string> files;
        if (!fs::exists(folder))
            return files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            files[fs::relative(entry.path(), folder).generic_string()] =
                std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    }

    // A KCB's C header names the time it was written: that line is left out.
    static std::string Comparable(std::string bytes)
    {
        const std::string dated = " *  Date Time        : ";
        const std::size_t at = bytes.find(dated);
        if (at != std::string::npos)
            bytes.erase(at, bytes.find('\n', at) - at);
        return bytes;
    }
    // A copy of the sheet's first cue in another cue sheet, with an id of
    // its own: the two cue sheets then share its materials.
    KfOoCueSynthCue* CopyCue(KfOoCueSheet* from, KfOoCueSheet* into)
    {
        auto* cue = FindChildObject<KfOoCueSynthCue>(from, true, false);
        auto* copy = static_cast<KfOoCueSynthCue*>(Qivx::Selka::CloneTree(cue, true));
        copy->SetName(cue->GetName() + "Copy");
        long long most = 0;
        for (KfOoCueSynthCue* other : FindChildObjects<KfOoCueSynthCue>(root_, true, false))
            most = std::max<long long>(most, other->GetCueID());
        Set(copy, "CueID", std::to_string(most + 1));
        Qivx::Selka::AppendChild(into, copy);
        return copy;
    }
    // A copy of the sheet named "BGM_Music" in the folder, its cues with ids
    // of their own, among the sheets built: it streams from its own main
    // bank, named as BGM's bank of the waveform folder "Music".
    KfOoCueSheet* AddBgmMusicCopy(KfOoCueSheet* from, Qivx::Selka::Selka2Object* into)
    {
        auto* copy = static_cast<KfOoCueSheet*>(Qivx::Selka::CloneTree(from, true));
        copy->SetName("BGM_Music");
        long long most = 0;
        for (KfOoCueSynthCue* other : FindChildObjects<KfOoCueSynthCue>(root_, true, false))
            most = std::max<long long>(most, other->GetCueID());
        for (KfOoCueSynthCue* cue : FindChildObjects<KfOoCueSynthCue>(copy, true, false))
            Set(cue, "CueID", std::to_string(++most));
        Qivx::Selka::AppendChild(into, copy);
        sheets_.push_back(copy);
        return copy;
    }
    static int Converted(const std::vector<std::string>& lines)
    {
        int count = 0;
        for (const std::string& line : lines)
            count += line.find("] Building [") != std::string::npos ? 1 : 0;
        return count;
    }
    static int Current(const std::vector<std::string>& lines)
    {
        int count = 0;
        for (const std::string& line : lines)
            count += line.find(" is current: nothing it reads changed since its last build.") != std::string::npos;
        return count;
    }
};

// Nothing changed: no cue sheet is converted and no output written; a
// cue's edit converts its cue sheet alone; a touched or deleted output
// converts the cue sheet that wrote it.
TEST_F(CueSheetBuildRecordTest, OnlyTheCueSheetsWhoseInputsChangedAreConverted)
{
    ASSERT_EQ(ConvertedSheets(Run()).size(), sheets_.size());
    const std::map<std::string, std::string> outputs = FilesBelow(out_);
    std::vector<std::string> lines = Run();
    EXPECT_EQ(ConvertedSheets(lines), std::vector<std::string>{});
    EXPECT_EQ(Current(lines), static_cast<int>(sheets_.size()));
    EXPECT_EQ(FilesBelow(out_), outputs);

    KfOoCueSheet* bgm = Sheet("BGM");
    auto* cue = FindChildObject<KfOoCueSynthCue>(bgm, true, false);
    ASSERT_NE(cue, nullptr);
    Set(cue, "CuePriority", std::to_string(std::stoi(Get(cue, "CuePriority")) + 7));
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{"BGM"});
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{});

    const std::string kcb = out_ + "/PC/BGM.kcb";
    ASSERT_TRUE(fs::is_regular_file(kcb));
    const std::string kept = FilesBelow(out_).at("PC/BGM.kcb");
    fs::remove(kcb);
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{"BGM"});
    EXPECT_EQ(FilesBelow(out_).at("PC/BGM.kcb"), kept);
    fs::last_write_time(kcb, fs::last_write_time(kcb) - std::chrono::hours(1));
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{"BGM"});
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{});

    // The cache keeps a bank of the output's name: each is checked in its own folder.
    const std::string cached = Cache() + "/PC/BGM.kwb";
    ASSERT_TRUE(fs::is_regular_file(cached));
    fs::last_write_time(cached, fs::last_write_time(cached) - std::chrono::hours(1));
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{"BGM"});
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{});
}

// A redirected console's lines are flushed as each step that builds starts
// and ends; steps taken as current only report what their last build made,
// and their lines wait for a tenth of a second, the next step that builds or
// the build's end, however long the build takes.
TEST_F(CueSheetBuildRecordTest, StepsTakenAsCurrentDoNotFlushTheConsoleOneByOne)
{
    struct Counting : std::streambuf {
        int flushes = 0;
        int sync() override
        {
            ++flushes;
            return 0;
        }
    };
    struct Counted {
        std::vector<std::string> lines;
        int flushes = 0;
        long long milliseconds = 0;
    };
    const auto run = [this] {
        Counting counting;
        std::streambuf* const console = std::cout.rdbuf(&counting);
        const auto start = std::chrono::steady_clock::now();
        Counted counted;
        counted.lines = Run();
        counted.milliseconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        std::cout.rdbuf(console);
        counted.flushes = counting.flushes;
        return counted;
    };
    const Counted first = run();
    ASSERT_EQ(ConvertedSheets(first.lines).size(), sheets_.size());
    EXPECT_GE(first.flushes, 2 * static_cast<int>(sheets_.size()));

    const Counted again = run();
    ASSERT_EQ(Current(again.lines), static_cast<int>(sheets_.size()));
    // The build's start, its check and its end flush, and so does the
    // configuration's step, which still builds, as it starts and ends; the
    // current steps at most once a tenth of a second.
    EXPECT_LE(again.flushes, 5 + again.milliseconds / 100) << again.milliseconds << " ms";
}

// A name given to a cache file elsewhere (another sheet's twin), or taken
// from it, changes only its status time: every step that read it stays
// current while it holds the bytes the cache wrote there. Other bytes under
// the same size and times do not.
TEST_F(CueSheetBuildRecordTest, ANameGivenToACacheFileLeavesItsStepsCurrentWhileItHoldsTheCachesBytes)
{
    ASSERT_EQ(ConvertedSheets(Run()).size(), sheets_.size());
    const std::string cached = Cache() + "/PC/BGM.kwb";
    const std::map<std::string, std::string> files = FilesBelow(Cache() + "/PC");
    ASSERT_TRUE(files.count("BGM.kwb"));
    const std::string name = Cache() + "/elsewhere.kwb";
    fs::create_hard_link(cached, name);
    const std::vector<std::string> lines = Run();
    EXPECT_EQ(ConvertedSheets(lines), std::vector<std::string>{});
    EXPECT_EQ(Current(lines), static_cast<int>(sheets_.size()));
    fs::remove(name);
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{});

    const auto written = fs::last_write_time(cached);
    {
        std::fstream file(cached, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(files.at("BGM.kwb").size() / 2));
        file.put(static_cast<char>(files.at("BGM.kwb")[files.at("BGM.kwb").size() / 2] ^ 0x5a));
    }
    fs::last_write_time(cached, written);
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{"BGM"});
    EXPECT_EQ(FilesBelow(Cache() + "/PC").at("BGM.kwb"), files.at("BGM.kwb"));
}

// What a build does for the whole project is done once a build however
// many cue sheets it has: the configuration is converted once a target and
// kind, and each cue sheet's inputs are digested once. Builds one after
// another in one process (the script server's) read the record's file only
// when it is no longer what the last of them left.
TEST_F(CueSheetBuildRecordTest, ABuildDoesItsProjectWideWorkOnceAndKeepsTheRecordBetweenBuilds)
{
    using KfMakeBinary::CueSheetBuildRecord;
    using KfMakeBinary::KfMakeKestoFile;
    ASSERT_GT(sheets_.size(), 2u);
    const std::uint64_t kinds = Settings()->GetMakeInGameKcbFlag() ? 2 : 1;
    std::uint64_t configurations = KfMakeKestoFile::ConfigurationsMadeForTests();
    std::uint64_t digests = CueSheetBuildRecord::SheetDigestsForTests();
    const std::uint64_t reads = CueSheetBuildRecord::FileReadsForTests();
    ASSERT_EQ(ConvertedSheets(Run()).size(), sheets_.size());
    EXPECT_EQ(KfMakeKestoFile::ConfigurationsMadeForTests() - configurations, kinds);
    EXPECT_EQ(CueSheetBuildRecord::SheetDigestsForTests() - digests, sheets_.size());
    EXPECT_EQ(CueSheetBuildRecord::FileReadsForTests() - reads, 1u);

    auto* cue = FindChildObject<KfOoCueSynthCue>(Sheet("BGM"), true, false);
    ASSERT_NE(cue, nullptr);
    Set(cue, "CuePriority", std::to_string(std::stoi(Get(cue, "CuePriority")) + 7));
    configurations = KfMakeKestoFile::ConfigurationsMadeForTests();
    digests = CueSheetBuildRecord::SheetDigestsForTests();
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{"BGM"});
    EXPECT_EQ(KfMakeKestoFile::ConfigurationsMadeForTests() - configurations, kinds);
    EXPECT_LE(CueSheetBuildRecord::SheetDigestsForTests() - digests, sheets_.size());
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{});
    EXPECT_EQ(CueSheetBuildRecord::FileReadsForTests() - reads, 1u);

    // Gone from the disk, the record vouches for nothing.
    ASSERT_TRUE(fs::remove(Cache() + "/" + CueSheetBuildRecord::kFileName));
    EXPECT_EQ(ConvertedSheets(Run()).size(), sheets_.size());
    EXPECT_EQ(CueSheetBuildRecord::FileReadsForTests() - reads, 2u);
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{});
}

// After one cue's edit exactly its cue sheet is converted again; set back
// as it was (an undo), it is converted again too, and renamed, every sheet
// is (what lies outside the sheets names it).
TEST_F(CueSheetBuildRecordTest, OnlyTheCueSheetsWhoseValuesChangedAreConvertedAgain)
{
    ASSERT_GT(sheets_.size(), 2u);
    ASSERT_EQ(ConvertedSheets(Run()).size(), sheets_.size());
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{});

    auto* cue = FindChildObject<KfOoCueSynthCue>(Sheet("BGM"), true, false);
    ASSERT_NE(cue, nullptr);
    const std::string priority = Get(cue, "CuePriority");
    Set(cue, "CuePriority", std::to_string(std::stoi(priority) + 5));
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{"BGM"});
    Set(cue, "CuePriority", priority);
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{"BGM"});
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{});

    Sheet("BGM")->SetName("BGM2");
    EXPECT_EQ(ConvertedSheets(Run()).size(), sheets_.size());
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{});
}

// A large sheet is fingerprinted in parts: an edit in its first, a middle
// or its last part changes its steps' digests and no other sheet's, and the
// sheet is converted again once.
TEST_F(CueSheetBuildRecordTest, AnEditInAnyPartOfALargeSheetChangesItsDigestsAlone)
{
    KfOoCueSheet* bgm = Sheet("BGM");
    auto* first = FindChildObject<KfOoCueSynthCue>(bgm, true, false);
    ASSERT_NE(first, nullptr);
    long long id = 0;
    for (KfOoCueSynthCue* other : FindChildObjects<KfOoCueSynthCue>(root_, true, false))
        id = std::max<long long>(id, other->GetCueID());
    std::vector<KfOoCueSynthCue*> cues;
    for (int i = 0; i < 3500; ++i) {
        auto* copy = static_cast<KfOoCueSynthCue*>(Qivx::Selka::CloneTree(first, true));
        copy->SetName(first->GetName() + "Copy" + std::to_string(i));
        Set(copy, "CueID", std::to_string(++id));
        Qivx::Selka::AppendChild(first->GetParent(), copy);
        cues.push_back(copy);
    }
    ASSERT_GT(CollectChildrenOfType<KfOoBase>(bgm, true, true).size(), 20000u);
    ASSERT_EQ(ConvertedSheets(Run()).size(), sheets_.size());
    std::map<std::string, std::string> last = Digests();
    for (KfOoCueSynthCue* cue : {first, cues[cues.size() / 2], cues.back()}) {
        Set(cue, "CuePriority", std::to_string(std::stoi(Get(cue, "CuePriority")) + 1));
        const std::map<std::string, std::string> now = Digests();
        ASSERT_EQ(now.size(), last.size());
        std::size_t changed = 0;
        for (const auto& [step, digest] : now) {
            const bool differs = last.at(step) != digest;
            changed += differs;
            // The key: the target's place, then the sheet's.
            const std::size_t sheet = step.find('\t') + 1;
            const std::string place = step.substr(sheet, step.find('\t', sheet) - sheet);
            if (differs) {
                EXPECT_TRUE(place.ends_with("/BGM")) << place << ' ' << cue->GetName();
            }
        }
        EXPECT_GT(changed, 0u) << cue->GetName();
        last = now;
    }
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{"BGM"});
    EXPECT_EQ(Digests(), last);
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{});
}

// A build that fails keeps the record of what it did not touch and vouches
// for nothing it did not write.
TEST_F(CueSheetBuildRecordTest, AFailedBuildKeepsTheRecordOfTheOtherCueSheets)
{
    ASSERT_EQ(ConvertedSheets(Run()).size(), sheets_.size());
    KfOoCueSheet* bgm = Sheet("BGM");
    auto* cue = FindChildObject<KfOoCueSynthCue>(bgm, true, false);
    ASSERT_NE(cue, nullptr);
    Set(cue, "CuePriority", std::to_string(std::stoi(Get(cue, "CuePriority")) + 3));
    // A folder where the KCB goes: it cannot be written.
    const std::string kcb = out_ + "/PC/BGM.kcb";
    fs::remove(kcb);
    fs::create_directories(kcb);
    std::vector<std::string> lines = Run(false);
    EXPECT_EQ(ConvertedSheets(lines), std::vector<std::string>{"BGM"});
    EXPECT_EQ(Current(lines), static_cast<int>(sheets_.size()) - 1);
    EXPECT_EQ(ConvertedSheets(Run(false)), std::vector<std::string>{"BGM"});
    fs::remove(kcb);
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{"BGM"});
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{});
}

// A seeded run of edits, each followed by a build that converts what
// changed and a clean build (no cache, no outputs, no record) of the same
// tree: every output of the two is the same, byte for byte.
TEST_F(CueSheetBuildRecordTest, EveryEditBuildsAsACleanBuildDoes)
{
    Settings()->SetMakeInGameKcbFlag(true);
    Settings()->SetHeaderOutputFlag(true);
    Settings()->SetKcbInfoFileOutputFlag(true);
    std::mt19937 random(189);
    const auto pick = [&random](const auto& objects) {
        EXPECT_FALSE(objects.empty());
        return objects[std::uniform_int_distribution<std::size_t>(0, objects.size() - 1)(random)];
    };
    const auto number = [&random](int low, int high) {
        return std::to_string(std::uniform_int_distribution<int>(low, high)(random));
    };
    const auto cues = [this] { return FindChildObjects<KfOoCueSynthCue>(root_, true, false); };
    KfOoCueSynthCue* added = nullptr;
    struct Edit {
        const char* what;
        std::function<void()> make;
    };
    std::vector<Edit> edits{
        {"a cue's priority", [&] { Set(pick(cues()), "CuePriority", number(0, 200)); }},
        {"a cue renamed", [&] {
             KfOoCueSynthCue* cue = pick(cues());
             cue->SetName(cue->GetName() + "R");
         }},
        {"a cue added", [&] { added = CopyCue(pick(sheets_), pick(sheets_)); }},
        {"the added cue deleted", [&] {
             ASSERT_NE(added, nullptr);
             Qivx::Selka::Detach(added);
             Qivx::Selka::DeleteTree(added);
             added = nullptr;
         }},
        {"a material's encode volume",
         [&] { Set(pick(FindChildObjects<KfOoWaveform>(root_, true, false)), "EncodeVolume", number(1, 100)); }},
        {"a category's volume",
         [&] { Set(pick(FindChildObjects<KfOoCategory>(root_, true, true)), "Volume", number(0, 100)); }},
        {"the target's quality", [&] { Set(pc_, "XpaQuality", number(1, 5)); }},
        {"a cue sheet renamed", [&] {
             KfOoCueSheet* sheet = pick(sheets_);
             sheet->SetName(sheet->GetName() + "R");
         }},
        {"no in-game binaries", [&] { Settings()->SetMakeInGameKcbFlag(false); }},
    };
    CopyCue(Sheet("BGM"), Sheet("ForestSE"));
    // An action track of one cue sheet names a cue of another.
    const std::vector<KfOoCueSynthActionTrack*> tracks = FindChildObjects<KfOoCueSynthActionTrack>(root_, true, true);
    ASSERT_FALSE(tracks.empty());
    KfOoCueSheet* holder = FindParentObject<KfOoCueSheet>(tracks.front(), false, false);
    KfOoCueSheet* named = sheets_.front() != holder ? sheets_.front() : sheets_.back();
    auto* aimed = FindChildObject<KfOoCueSynthCue>(named, true, false);
    tracks.front()->SetTargetObject(aimed);
    edits.push_back({"the id of the cue another cue sheet's action track names", [this, aimed] {
                         long long most = 0;
                         for (KfOoCueSynthCue* other : FindChildObjects<KfOoCueSynthCue>(root_, true, false))
                             most = std::max<long long>(most, other->GetCueID());
                         Set(aimed, "CueID", std::to_string(most + 1));
                     }});
    std::shuffle(edits.begin(), edits.end(), random);
    // The added cue is deleted after it was added.
    const auto at = [&edits](const std::string& what) {
        return std::find_if(edits.begin(), edits.end(), [&what](const Edit& edit) { return edit.what == what; });
    };
    if (at("the added cue deleted") < at("a cue added"))
        std::iter_swap(at("the added cue deleted"), at("a cue added"));
    ASSERT_EQ(ConvertedSheets(Run()).size(), sheets_.size());
    const std::string cache = Cache();
    const std::string kept = folder_.path().toStdString() + "/kept";
    std::size_t converted = 0;
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        edit.make();
        if (HasFatalFailure())
            return;
        converted += ConvertedSheets(Run()).size();
        const std::map<std::string, std::string> incremental = FilesBelow(out_);
        // The clean build, with the cache and outputs of the incremental ones aside.
        fs::create_directories(kept);
        fs::rename(out_, kept + "/out");
        fs::rename(cache, kept + "/cache");
        EXPECT_EQ(ConvertedSheets(Run()).size(), sheets_.size());
        const std::map<std::string, std::string> clean = FilesBelow(out_);
        fs::remove_all(out_);
        fs::remove_all(cache);
        fs::rename(kept + "/out", out_);
        fs::rename(kept + "/cache", cache);
        EXPECT_FALSE(clean.empty());
        // What only the incremental builds hold is what other options left,
        // which only a clean build removes.
        std::vector<std::string> differing;
        for (const auto& [path, bytes] : clean)
            if (!incremental.count(path) || Comparable(incremental.at(path)) != Comparable(bytes))
                differing.push_back(path);
        EXPECT_EQ(differing, std::vector<std::string>{});
    }
    // The cue's edits convert their own cue sheets only.
    EXPECT_LT(converted, edits.size() * sheets_.size());
}

// A build sets fields on the tree (where it put the encoded data and the
// banks, the KCB's size); none of them is an input of a step, or no step
// would ever be current. What the analysis of the sources finds is, and the
// first build fills it in. Both kinds, every language.
TEST_F(CueSheetBuildRecordTest, ABuildChangesNoStepsInputs)
{
    Settings()->SetMakeInGameKcbFlag(true);
    CopyCue(Sheet("BGM"), Sheet("HeroLines"));
    Build();
    // Built in full again, with no record of the last build.
    fs::remove(Cache() + "/" + KfMakeBinary::CueSheetBuildRecord::kFileName);
    const std::map<std::string, std::string> before = Digests();
    const std::map<std::string, std::string> fieldsBefore = EveryField(root_);
    for (const auto& [key, digest] : before)
        ASSERT_FALSE(digest.empty()) << key;
    EXPECT_EQ(Converted(Build()), static_cast<int>(sheets_.size()));
    const std::map<std::string, std::string> after = Digests();
    std::string changed;
    for (const auto& [path, value] : EveryField(root_))
        if (fieldsBefore.count(path) && fieldsBefore.at(path) != value)
            changed += path + "\n";
    EXPECT_EQ(after, before) << "the build set:\n" << changed;
    const std::vector<std::string> lines = Build();
    EXPECT_EQ(Converted(lines), 0);
    EXPECT_EQ(Current(lines), static_cast<int>(sheets_.size()));
}

// Two numbers that seven digits write alike are two inputs: each changes
// the digest of its cue sheet's steps, a float's and a double's, and the
// text a record sets a field again with reads back as the same bits.
TEST_F(CueSheetBuildRecordTest, NumbersAreInputsByTheirBits)
{
    auto* cue = FindChildObject<KfOoCueSynthCue>(Sheet("BGM"), true, false);
    ASSERT_NE(cue, nullptr);
    const Qivx::ClassTypeInfo& record = Qivx::GetClassTypeInfo(cue->GetTypeInfo());
    const auto bits = [](auto value) {
        std::uint64_t word = 0;
        std::memcpy(&word, &value, sizeof value);
        return word;
    };
    const auto inputsOf = [this](const std::string& sheet) {
        std::map<std::string, std::string> digests;
        for (const auto& [key, digest] : Digests())
            if (key.find("/" + sheet + "\t") != std::string::npos)
                digests[key] = digest;
        return digests;
    };
    const auto check = [&](const char* key, auto first, auto second) {
        SCOPED_TRACE(std::string(key) + " " + std::to_string(first));
        const Qivx::Reflection::Field& field = record.GetField(key);
        using Number = decltype(first);
        field.SetTypedValue(cue, &first, Qivx::TypeInfoOf<Number>());
        const std::map<std::string, std::string> before = inputsOf("BGM");
        const std::map<std::string, std::string> others = inputsOf("HeroLines");
        field.SetTypedValue(cue, &second, Qivx::TypeInfoOf<Number>());
        const std::map<std::string, std::string> after = inputsOf("BGM");
        ASSERT_FALSE(before.empty());
        for (const auto& [step, digest] : after)
            EXPECT_NE(digest, before.at(step)) << step;
        EXPECT_EQ(inputsOf("HeroLines"), others);
        const std::string text = KfMakeBinary::BuildRecordText::ValueText(cue, field);
        field.SetTypedValue(cue, &first, Qivx::TypeInfoOf<Number>());
        ASSERT_TRUE(Qivx::Selka::Selka2Converter::Convert(cue, field, text)) << text;
        EXPECT_EQ(bits(field.GetValue<Number>(cue)), bits(second)) << text;
    };
    check("Volume", 0.1f, std::nextafter(0.1f, 1.0f));
    check("Volume", 0.99999994f, std::nextafter(0.99999994f, 0.0f));
    check("Volume", std::numeric_limits<float>::min(), std::nextafter(std::numeric_limits<float>::min(), 1.0f));
    check("Volume", 0.0f, -0.0f);
    check("DelayTimeMS", 0.1, std::nextafter(0.1, 1.0));
}

// The plug-in the load bound an instrument track to reaches the binary
// without being a field: bound, or lost again, the sheet builds again.
TEST_F(CueSheetBuildRecordTest, ThePlugInAnInstrumentTrackIsBoundToIsAnInput)
{
    auto* cue = FindChildObject<KfOoCueSynthCue>(Sheet("BGM"), true, false);
    ASSERT_NE(cue, nullptr);
    auto* track = QivTest::AddNode<KfOoCueSynthInstrumentPluginTrack>(cue, "Instrument");
    track->SetVendorName("Maker");
    track->SetEffectName("Piano");
    ASSERT_EQ(ConvertedSheets(Run()).size(), sheets_.size());
    EXPECT_TRUE(ConvertedSheets(Run()).empty());
    for (const int bound : {7, 0}) {
        SCOPED_TRACE(bound);
        track->SetBoundPluginId(bound);
        EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{"BGM"});
        EXPECT_TRUE(ConvertedSheets(Run()).empty());
    }
}

// What a build reads beside the fields: a MIDI file's bytes, which of its
// two controls a TAVEN follows, a track's categories that no slot field
// names. Each, changed alone, changes the digests of the steps that read it.
TEST_F(CueSheetBuildRecordTest, WhatTheBinariesReadBesideTheFieldsIsAnInput)
{
    auto* cue = FindChildObject<KfOoCueSynthCue>(Sheet("BGM"), true, false);
    ASSERT_NE(cue, nullptr);
    auto* track = FindChildObject<KfOoCueSynthTrack>(cue, true, false);
    ASSERT_NE(track, nullptr);
    ASSERT_FALSE(Qivx::GetClassTypeInfo(track->GetTypeInfo()).HasField("Category0"));
    auto* taven = QivTest::AddNode<KfOoTaven>(cue, "Curve");
    auto* category = QivTest::AddNode<KfOoCategory>(FindChildObject<KfOoGlobalFolder>(root_, false, false), "Loud");
    auto* materials = FindChildObject<KfOoWaveformFolder>(root_, true, false);
    ASSERT_NE(materials, nullptr);
    auto* midi = QivTest::AddNode<KfOoMIDI>(materials, "theme.mid");
    const std::string midiFile = folder_.path().toStdString() + "/theme.mid";
    midi->SetMidiPath(midiFile);
    const auto write = [&midiFile](const std::string& bytes) { std::ofstream(midiFile, std::ios::binary) << bytes; };
    write("MThd");

    struct Change {
        const char* what;
        std::function<void()> make;
        // Every step reads what lies outside the sheets.
        bool everyStep;
    };
    const std::vector<Change> changes{
        {"the MIDI file's bytes", [&] { write("MThd and more"); }, true},
        {"the TAVEN's control", [&] { taven->SetControlLinkKind(1); }, false},
        {"the track's categories", [&] { track->SetCategoryObjects({category}); }, false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const std::map<std::string, std::string> before = Digests();
        change.make();
        const std::map<std::string, std::string> after = Digests();
        ASSERT_EQ(after.size(), before.size());
        for (const auto& [step, digest] : after) {
            const bool reads = change.everyStep || step.find("/BGM\t") != std::string::npos;
            EXPECT_EQ(digest != before.at(step), reads) << step;
        }
    }
}

// What the binaries read beside the project's files, a MIDI file outside
// the project's folder and the plug-in an instrument track is bound to:
// changed alone, each is a change the whole project's record sees.
TEST_F(CueSheetBuildRecordTest, TheWholeProjectsRecordSeesWhatTheBinariesReadBesideTheProjectsFiles)
{
    auto* cue = FindChildObject<KfOoCueSynthCue>(Sheet("BGM"), true, false);
    ASSERT_NE(cue, nullptr);
    auto* track = QivTest::AddNode<KfOoCueSynthInstrumentPluginTrack>(cue, "Instrument");
    auto* midi = QivTest::AddNode<KfOoMIDI>(FindChildObject<KfOoWaveformFolder>(root_, true, false), "theme.mid");
    const std::string elsewhere = folder_.path().toStdString() + "/elsewhere";
    fs::create_directories(elsewhere);
    midi->SetMidiPath(elsewhere + "/theme.mid");
    std::ofstream(midi->GetMidiPath(), std::ios::binary) << "MThd";

    const auto build = [&] {
        return Utils::RunCueSheetBuild(&context_.Core(), root_, sheets_, {pc_}, Languages(), Settings(), false,
                                       nullptr, true);
    };
    const auto current = [&] {
        return KfMakeBinary::LastBuildRecord(&context_.Core(), root_, sheets_, {pc_}, Languages(), Settings())
            .TakeIfCurrent();
    };
    ASSERT_TRUE(build()) << context_.Problems();
    ASSERT_TRUE(current());
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"the MIDI file's bytes", [&] { std::ofstream(midi->GetMidiPath(), std::ios::binary) << "MThd and more"; }},
        {"the instrument track's plug-in", [&] { track->SetBoundPluginId(7); }},
    };
    for (const auto& [what, make] : changes) {
        SCOPED_TRACE(what);
        make();
        EXPECT_FALSE(current());
        ASSERT_TRUE(build()) << context_.Problems();
        EXPECT_TRUE(current());
    }
    // An effect's parameters read from its live instance: no file tells them.
    auto* global = FindChildObject<KfOoGlobalFolder>(root_, false, false);
    auto* effect = QivTest::AddNode<KfOoDspFxCustomPlugin>(global, "Live");
    effect->SetFxInstanceID(3);
    EXPECT_FALSE(current());
}

// Every value a cue holds (each number and flag, wherever it lies
// among the others, its colour, its named flags, a reference set or
// emptied), changed alone, changes the digest of its sheet's steps.
TEST_F(CueSheetBuildRecordTest, EveryValueOfACueIsInItsSheetsFingerprint)
{
    using Qivx::Selka::ValueType;
    ASSERT_EQ(ConvertedSheets(Run()).size(), sheets_.size());
    auto* cue = FindChildObject<KfOoCueSynthCue>(Sheet("BGM"), true, false);
    auto* other = FindChildObject<KfOoCueSynthCue>(Sheet("HeroLines"), true, false);
    ASSERT_NE(cue, nullptr);
    ASSERT_NE(other, nullptr);
    const Qivx::ClassTypeInfo& record = Qivx::GetClassTypeInfo(cue->GetTypeInfo());
    const std::map<std::string, std::string> before = Digests();
    int checked = 0;
    for (const std::string& key : record.GetFieldNames(true)) {
        const Qivx::Reflection::Field& field = record.GetField(key);
        const ValueType type = Qivx::Selka::GetValueType(field.GetTypeInfo());
        const std::size_t size = Qivx::Selka::PlainSize(type);
        if (!field.HasSetter() || key == "OoUniqId" || key == "IsEdited" ||
            (size == 0 && type != ValueType::Color && type != ValueType::BoolPairs))
            continue;
        SCOPED_TRACE(key);
        const std::string was = Qivx::Selka::Selka2Converter::ToString(cue, field);
        std::array<unsigned char, 8> bytes{};
        const auto read = [&] {
            std::array<unsigned char, 8> now{};
            if (size != 0)
                std::memcpy(now.data(), field.GetTypedValue(cue, field.GetTypeInfo()), size);
            return now;
        };
        bytes = read();
        if (type == ValueType::ObjectPointer) {
            // Another object of the pointer's class, or none.
            Qivx::Selka::Selka2Object* now = Qivx::Selka::GetReferencedObject(cue, field);
            if (!Qivx::Selka::SetReferencedObject(cue, field, now != nullptr ? nullptr : other))
                continue;
        } else if (type == ValueType::Color || type == ValueType::BoolPairs) {
            const std::string changed = type == ValueType::Color ? (was == "1, 2, 3" ? "4, 5, 6" : "1, 2, 3")
                                                                 : (was.empty() ? "\"a\"=1" : "");
            if (!Qivx::Selka::Selka2Converter::Convert(cue, field, changed))
                continue;
        } else {
            // Its lowest bit turned: a flag flips, a number moves by the least it can.
            std::array<unsigned char, 8> turned = bytes;
            turned[0] = type == ValueType::Bool ? !turned[0] : turned[0] ^ 1;
            field.SetTypedValue(cue, turned.data(), field.GetTypeInfo());
        }
        if (read() == bytes && Qivx::Selka::Selka2Converter::ToString(cue, field) == was)
            continue;
        ++checked;
        for (const auto& [step, digest] : Digests()) {
            if (step.find("/BGM\t") == std::string::npos)
                continue;
            EXPECT_NE(digest, before.at(step)) << step;
        }
        if (size != 0 && type != ValueType::ObjectPointer)
            field.SetTypedValue(cue, bytes.data(), field.GetTypeInfo());
        else
            ASSERT_TRUE(Qivx::Selka::Selka2Converter::Convert(cue, field, was)) << was;
    }
    EXPECT_GT(checked, 100);
    EXPECT_EQ(Digests(), before);
}

// A time is an input by its seconds: in the hour the clocks go back, two
// times an hour apart read alike as local text, and a change from one to
// the other builds again; a record sets a time again to its very second.
TEST_F(CueSheetBuildRecordTest, TimesAnHourApartInTheRepeatedHourAreTwoValues)
{
    const QivTest::TimeZoneGuard zone(QivTest::TimeZoneGuard::kCentralEurope);
    auto* waveform = FindChildObject<KfOoWaveform>(root_, true, false);
    ASSERT_NE(waveform, nullptr);
    const Qivx::Reflection::Field& field =
        Qivx::GetClassTypeInfo(waveform->GetTypeInfo()).GetField("LocalFileLastSyncTime");
    // 2026-10-25 02:30 local, in summer time and then in winter time.
    const qiv_time summer(1792888200);
    const qiv_time winter(summer.GetSeconds() + 3600);
    // The first build syncs the field: it is set after it.
    Build();
    field.SetValue(waveform, summer);
    const std::string summerText = Qivx::Selka::Selka2Converter::ToString(waveform, field);
    const std::string recorded = KfMakeBinary::BuildRecordText::ValueText(waveform, field);
    Build();
    ASSERT_EQ(Converted(Build()), 0);
    field.SetValue(waveform, winter);
    ASSERT_EQ(Qivx::Selka::Selka2Converter::ToString(waveform, field), summerText);
    EXPECT_EQ(Converted(Build()), static_cast<int>(sheets_.size()));
    EXPECT_EQ(Converted(Build()), 0);
    ASSERT_TRUE(KfMakeBinary::BuildRecordText::SetValueText(waveform, field, recorded)) << recorded;
    EXPECT_EQ(field.GetValue<qiv_time>(waveform).GetSeconds(), summer.GetSeconds()) << recorded;
}

// What a target sets reaches the steps of that target alone.
TEST_F(CueSheetBuildRecordTest, ASettingOfAnotherTargetIsNoInput)
{
    auto* other = FindChildObject<KfOoTargetConfigPublic>(root_, true, false);
    ASSERT_NE(other, nullptr);
    const std::map<std::string, std::string> before = Digests();
    Set(other, "PrefetchTime", "321");
    EXPECT_EQ(Digests(), before);
    Set(pc_, "PrefetchTime", "321");
    const std::map<std::string, std::string> after = Digests();
    for (const auto& [step, digest] : after)
        EXPECT_NE(digest, before.at(step)) << step;
}

// The output folder spelt through a link is the same folder: a cue sheet
// built again there whose KCB and bank came out as they were (and so were
// left in place) keeps them, though its last record spelt their paths the
// other way.
TEST_F(CueSheetBuildRecordTest, AnOutputLeftInPlaceStaysWhenTheOutputFolderIsSpeltThroughALink)
{
    ASSERT_EQ(ConvertedSheets(Run()).size(), sheets_.size());
    const std::map<std::string, std::string> outputs = FilesBelow(out_);
    ASSERT_TRUE(outputs.count("PC/BGM.kcb") && outputs.count("PC/BGM.kwb"));
    const std::string linked = folder_.path().toStdString() + "/linked";
    fs::create_directory_symlink(out_, linked);
    Settings()->SetBuildRootAbsolutePath(linked);
    auto* cue = FindChildObject<KfOoCueSynthCue>(Sheet("BGM"), true, false);
    ASSERT_NE(cue, nullptr);
    // Only the C header reads it, and names the folder as spelt.
    Set(cue, "Comment", "again");
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{"BGM"});
    std::map<std::string, std::string> now = FilesBelow(out_);
    std::erase_if(now, [](const auto& file) { return file.first.ends_with(".h"); });
    std::map<std::string, std::string> binaries = outputs;
    std::erase_if(binaries, [](const auto& file) { return file.first.ends_with(".h"); });
    EXPECT_EQ(now, binaries);
    EXPECT_EQ(ConvertedSheets(Run()), std::vector<std::string>{});
}

// A sheet found current still holds its wave banks: a new sheet whose main
// bank is named as its folder bank ("BGM" with the folder "Music", and
// "BGM_Music") would pack over it while the first KCB plays from it.
TEST_F(CueSheetBuildRecordTest, ASheetFoundCurrentKeepsItsWaveBanksFromASheetBuiltBesideIt)
{
    auto* music = FindChildObject<KfOoWaveformSubFolder>(root_, true, false);
    ASSERT_NE(music, nullptr);
    ASSERT_EQ(music->GetName(), "Music");
    music->SetStreamKwbRoot(true);
    KfOoWaveform* step = nullptr;
    for (KfOoWaveform* waveform : FindChildObjects<KfOoWaveform>(root_, true, false))
        if (waveform->GetName() == "footstep_grass.wav")
            step = waveform;
    ASSERT_NE(step, nullptr);
    Set(step, "StreamType", "Stream");
    ASSERT_EQ(ConvertedSheets(Run()).size(), sheets_.size());
    const std::string bank = out_ + "/PC/BGM_Music.kwb";
    ASSERT_TRUE(fs::is_regular_file(bank));
    ASSERT_TRUE(fs::is_regular_file(out_ + "/PC/ForestSE.kwb"));
    const std::string banked = FilesBelow(out_).at("PC/BGM_Music.kwb");

    // A copy of the sheet that streams from its own main bank.
    KfOoCueSheet* forest = Sheet("ForestSE");
    AddBgmMusicCopy(forest, forest->GetParent());

    const std::vector<std::string> lines = Run(false);
    EXPECT_EQ(Current(lines), 3) << ::testing::PrintToString(lines);
    EXPECT_NE(context_.Problems().find("BGM_Music.kwb"), std::string::npos) << context_.Problems();
    EXPECT_TRUE(FilesBelow(out_).at("PC/BGM_Music.kwb") == banked) << "the new sheet packed over BGM's bank";
    EXPECT_FALSE(fs::exists(out_ + "/PC/BGM_Music.kcb"));
}

// With the hierarchy's folders a sheet "BGM_Music" in a sub-folder has a
// main bank of its own, but its copy into the game folder takes the name of
// BGM's folder bank there: the later sheet is not copied, naming the copy and
// the sheet, while BGM is current and while it is built in the same run.
TEST_F(CueSheetBuildRecordTest, ABankOfAnotherSheetKeepsItsCopyInTheGameFolder)
{
    Settings()->SetCueSheetHierarchyOutputFlag(true);
    Settings()->SetUnityInfoOutputFlag(true);
    auto* music = FindChildObject<KfOoWaveformSubFolder>(root_, true, false);
    ASSERT_NE(music, nullptr);
    ASSERT_EQ(music->GetName(), "Music");
    music->SetStreamKwbRoot(true);
    for (KfOoWaveform* waveform : FindChildObjects<KfOoWaveform>(root_, true, false))
        if (waveform->GetName() == "footstep_grass.wav")
            Set(waveform, "StreamType", "Stream");
    KfOoCueSheet* forest = Sheet("ForestSE");
    auto* sub = new KfOoCueSheetSubFolder();
    sub->SetName("S");
    Qivx::Selka::AppendChild(forest->GetParent(), sub);
    ASSERT_EQ(ConvertedSheets(Run()).size(), sheets_.size());
    KfOoCueSheet* copy = AddBgmMusicCopy(forest, sub);

    const std::string gameCopy = out_ + "/PC/Assets/StreamingAssets/BGM_Music.kwb";
    // The other sheets current, then BGM built again, its KCB gone.
    for (const bool rebuilt : {false, true}) {
        SCOPED_TRACE(rebuilt);
        if (rebuilt)
            fs::remove(out_ + "/PC/BGM.kcb");
        const std::vector<std::string> lines = Run(false);
        EXPECT_EQ(Current(lines), rebuilt ? 2 : 3) << ::testing::PrintToString(lines);
        ASSERT_TRUE(fs::is_regular_file(out_ + "/PC/S/BGM_Music.kwb"));
        const std::string problems = context_.Problems();
        EXPECT_NE(problems.find("\"" + gameCopy + "\""), std::string::npos) << problems;
        EXPECT_NE(problems.find(copy->GetToolObjectPath()), std::string::npos) << problems;
        EXPECT_TRUE(FilesBelow(out_).at("PC/Assets/StreamingAssets/BGM_Music.kwb") ==
                    FilesBelow(out_).at("PC/BGM_Music.kwb"))
            << "the sheet in S copied its bank over BGM's";
    }
}

} // namespace QivCueSheetBuildRecordTest
