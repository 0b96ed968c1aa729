#include "app/CommandlineBuildManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <QTemporaryDir>

#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectManagementComponent.h"
#include "project/KfWorkUnitUtility.h"
#include "project/core/KfCoreManager.h"
#include "tests/registry/KfMetaTestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;

constexpr const char* kRoot = "/QivKestoForgeV2Root/";
// An action track's target as a save writes it, up to the stored path.
// The sample's action track, with the target it plays.
const std::string kSampleTrack =
    "<Selka SelkaName=\"ActionTrack\" CueSeetNameOfTargetObject=\"BGM\" ObjectColor=\"200, 40, 120, 200\" "
    "TargetId=\"2\" TargetObject=\"/QivKestoForgeV2Root/WorkUnits/Music/CueSheetFolder/BGM/ForestAmbience\" "
    "TargetObjectType=\"Cue\"";
const std::string kTrackTarget = "CueSeetNameOfTargetObject=\"ForestSE\" TargetId=\"1\" TargetObject=\"";

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Replace(const fs::path& path, const std::string& from, const std::string& to)
{
    std::string text = Read(path);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << path;
    text.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary) << text;
}

// Every file and folder below the folder, with the files' contents.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries[fs::relative(entry.path(), folder).string()] = entry.is_regular_file() ? Read(entry.path()) : "/";
    return entries;
}

// Loads of a copy of the sample project through the command line's steps,
// in the process, each on a core manager of its own.
class CommandlineLoadReLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::InitializeMetaOnce();
        const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
        fs::copy(fs::path(fixtures ? fixtures : "tests/fixtures") / "../../examples/SampleGame", Project(),
                 fs::copy_options::recursive);
        // The sample's user settings serve whoever runs the test.
        const fs::path settings = GetUserSettingsFilePath((Project() / "SampleGame.ksfgproject").string());
        if (!fs::exists(settings))
            fs::copy_file(Project() / "SampleGame_sample.user_settings", settings);
    }
    void TearDown() override { Close(); }

    fs::path Project() const { return fs::path(work.path().toStdString()) / "SampleGame"; }

    // Loads with the options, every line of the load kept.
    CommandlineBuildManager& Load(std::vector<std::string> options)
    {
        Close();
        core = std::make_unique<KfCoreManager>();
        core->Initialize();
        core->RegisterComponent(&projectManagement);
        core->SetLogSink([this](int level, const std::string& text) { lines.emplace_back(level, text); });
        lines.clear();
        options.insert(options.begin(), {"SampleGame/SampleGame.ksfgproject", "-nobuild", "-saveproject"});
        request = std::make_unique<CommandlineBuildManager>(core.get(), work.path().toStdString());
        EXPECT_TRUE(request->ParseArguments(options));
        EXPECT_TRUE(request->LoadProject());
        EXPECT_TRUE(request->PrepareWorkUnits());
        return *request;
    }
    void Close()
    {
        if (!core)
            return;
        request.reset();
        core->SetLogSink({});
        core->ClearAndDeleteRoot();
        core->UnregisterComponent(&projectManagement);
        core->Shutdown();
        core.reset();
    }

    Selka2Object* At(const std::string& path) { return Qivx::Selka::FindObjectByPath(request->GetProjectRoot(), path); }
    // Saves after marking the file of the object as edited, as an edit would.
    void SaveWith(const std::string& path)
    {
        auto* file = dynamic_cast<IKfOoFileInfo*>(At(path));
        ASSERT_NE(file, nullptr) << path;
        file->SetIsEdited(true);
        ASSERT_TRUE(request->SaveProject()) << Problems();
    }
    std::string Problems() const
    {
        std::string text;
        for (const auto& [level, line] : lines)
            if (level >= 3)
                text += line + "\n";
        return text;
    }

    QTemporaryDir work;
    std::unique_ptr<KfCoreManager> core;
    KfProjectManageComponent projectManagement;
    std::unique_ptr<CommandlineBuildManager> request;
    std::vector<std::pair<int, std::string>> lines;
};

// A target that moved since its reference was saved is found where it is
// now, and the next save of the referring file names it there.
TEST_F(CommandlineLoadReLinkTest, MovedTargetsResolveAndTheNextSaveWritesTheirNewPath)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path& project)> move;
        std::string holder;  // below the root, after the load
        std::string target;  // below the root, after the load
        std::string top;     // the object of the holder's file
        std::string file;    // that file, relative to the project folder
        std::string written; // the reference as the save writes it
    };
    const std::string sheet = "CueSheetFolder/ForestSE/Footstep";
    const Case cases[] = {
        {"TAVEN link whose TAVEN left a sub-folder",
         [](const fs::path& p) {
             Replace(p / "WorkUnits/Levels/Forest/Forest.ksfgunit", "GlobalTAVENs/FootstepFade",
                     "GlobalTAVENs/Old/FootstepFade");
         },
         "WorkUnits/Levels/Forest/" + sheet + "/FootstepFadeLink", "GlobalSettings/GlobalTAVENs/FootstepFade",
         "WorkUnits/Levels/Forest", "WorkUnits/Levels/Forest/Forest.ksfgunit", "LinkTaven=\"/QivKestoForgeV2Root/GlobalSettings/GlobalTAVENs/FootstepFade\""},
        {"action target in a work unit that moved into a sub-folder",
         [&](const fs::path& p) {
             Replace(p / "WorkUnits/Music/Music.ksfgunit", kSampleTrack,
                     "<Selka SelkaName=\"ActionTrack\" " + kTrackTarget + "/QivKestoForgeV2Root/WorkUnits/Forest/" +
                         sheet + "\" TargetObjectType=\"Cue\"");
         },
         "WorkUnits/Music/CueSheetFolder/BGM/Title/ActionTrack", "WorkUnits/Levels/Forest/" + sheet, "WorkUnits/Music",
         "WorkUnits/Music/Music.ksfgunit", "TargetObject=\"/QivKestoForgeV2Root/WorkUnits/Levels/Forest/" + sheet + "\""},
        {"region of a work unit that was renamed",
         [](const fs::path& p) { fs::rename(p / "WorkUnits/Voices", p / "WorkUnits/Heroes"); },
         "WorkUnits/Heroes/CueSheetFolder/HeroLines/Hello/Track/hero_hello.wav",
         "WorkUnits/Heroes_MaterialInfo/MaterialRootFolder/hero_hello.wav", "WorkUnits/Heroes",
         "WorkUnits/Heroes/Heroes.ksfgunit",
         "LinkWaveform=\"/QivKestoForgeV2Root/WorkUnits/Heroes_MaterialInfo/MaterialRootFolder/hero_hello.wav\""},
        {"bookmark into a work unit that moved into a sub-folder",
         [](const fs::path& p) { fs::rename(p / "WorkUnits/Music", p / "WorkUnits/Levels/Music"); },
         "Bookmarks/Title theme", "WorkUnits/Levels/Music/CueSheetFolder/BGM/Title", "Bookmarks", "SampleGame.bookmarks",
         "BookMarkObject=\"/QivKestoForgeV2Root/WorkUnits/Levels/Music/CueSheetFolder/BGM/Title\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Close();
        fs::remove_all(Project());
        SetUp();
        c.move(Project());
        Load({"-workunitall"});
        EXPECT_EQ(Problems(), "");
        Selka2Object* holder = At(c.holder);
        Selka2Object* target = At(c.target);
        ASSERT_NE(holder, nullptr);
        ASSERT_NE(target, nullptr);
        Selka2Object* held = nullptr;
        if (auto* link = dynamic_cast<KfOoTavenLink*>(holder))
            held = link->GetLinkTaven();
        else if (auto* track = dynamic_cast<KfOoCueSynthActionTrack*>(holder))
            held = track->GetTargetObject();
        else if (auto* region = dynamic_cast<KfOoCueSynthWaveform*>(holder))
            held = region->GetLinkWaveform();
        else if (auto* mark = dynamic_cast<KfOoBookMark*>(holder))
            held = mark->GetBookMarkObject();
        EXPECT_EQ(held, target);

        const fs::path file = Project() / c.file;
        SaveWith(c.top);
        EXPECT_NE(Read(file).find(c.written), std::string::npos) << Read(file);
    }
}

// A link from Music into Forest: a stored path while Forest is out, an
// object while it is in, a stored path again once Forest leaves; Music
// saves the same bytes each time.
TEST_F(CommandlineLoadReLinkTest, ALinkIntoAnotherWorkUnitFollowsThatWorkUnitInAndOut)
{
    const std::string footstep = "WorkUnits/Levels/Forest/CueSheetFolder/ForestSE/Footstep";
    const fs::path music = Project() / "WorkUnits/Music/Music.ksfgunit";
    const fs::path forest = Project() / "WorkUnits/Levels/Forest/Forest.ksfgunit";
    Replace(music, kSampleTrack,
            "<Selka SelkaName=\"ActionTrack\" " + kTrackTarget + std::string(kRoot) + footstep +
                "\" TargetObjectType=\"Cue\"");
    const std::string track = "WorkUnits/Music/CueSheetFolder/BGM/Title/ActionTrack";

    Load({"-workunit", "Music"});
    EXPECT_EQ(Problems(), "");
    auto* stored = dynamic_cast<KfOoCueSynthActionTrack*>(At(track))->GetTargetObject();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetParent(), nullptr);
    EXPECT_EQ(stored->GetName(), kRoot + footstep);
    SaveWith("WorkUnits/Music");
    const std::string saved = Read(music);

    Load({"-workunitall"});
    EXPECT_EQ(Problems(), "");
    EXPECT_EQ(dynamic_cast<KfOoCueSynthActionTrack*>(At(track))->GetTargetObject(), At(footstep));
    SaveWith("WorkUnits/Music");
    EXPECT_EQ(Read(music), saved);

    const std::string forestBefore = Read(forest);
    KfWorkUnitUtility units(core.get(), {}, {});
    ASSERT_EQ(units.ExcludeWorkUnits({dynamic_cast<KfOoWorkUnit*>(At("WorkUnits/Levels/Forest"))}).size(), 1u);
    stored = dynamic_cast<KfOoCueSynthActionTrack*>(At(track))->GetTargetObject();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetParent(), nullptr);
    EXPECT_EQ(stored->GetName(), kRoot + footstep);
    SaveWith("WorkUnits/Music");
    EXPECT_EQ(Read(music), saved);
    EXPECT_EQ(Read(forest), forestBefore);
}

TEST_F(CommandlineLoadReLinkTest, ACueSheetIdentityTakenByAnotherWorkUnitIsRenewedOnce)
{
    // ForestSE is given BGM's identity.
    Replace(Project() / "WorkUnits/Levels/Forest/Forest.ksfgunit", "OoUniqId=\"c47a9e05-6b2d-4f81-8e3c-1a9d5f0b6e72\"",
            "OoUniqId=\"3f6c2d81-7a4e-4b19-9c0d-5e2a8b7f1c34\"");
    Load({"-workunitall"});
    // Music is read first: Forest's cue sheet takes a new identity.
    std::vector<std::string> renewed;
    for (const auto& [level, text] : lines)
        if (text.rfind("[ReLink] Change CueSheet UniqID ", 0) == 0)
            renewed.push_back(std::to_string(level) + " " + text);
    EXPECT_EQ(renewed, std::vector<std::string>{"0 [ReLink] Change CueSheet UniqID \"" + std::string(kRoot) +
                                                "WorkUnits/Levels/Forest/CueSheetFolder/ForestSE\""});
    auto* bgm = dynamic_cast<KfOoCueSheet*>(At("WorkUnits/Music/CueSheetFolder/BGM"));
    auto* forestSe = dynamic_cast<KfOoCueSheet*>(At("WorkUnits/Levels/Forest/CueSheetFolder/ForestSE"));
    EXPECT_NE(bgm->GetOoUniqId(), forestSe->GetOoUniqId());
}

// Loads of the same files give the same files and the same lines. The
// first save settles what the files leave to the load (identities, hashes).
TEST_F(CommandlineLoadReLinkTest, RepeatedLoadsSaveTheSameBytesAndLogTheSameLines)
{
    auto loadAndSaveAll = [&] {
        Load({"-workunitall"});
        std::vector<Selka2Object*> pending{request->GetProjectRoot()};
        while (!pending.empty()) {
            Selka2Object* object = pending.back();
            pending.pop_back();
            if (auto* file = dynamic_cast<IKfOoFileInfo*>(object))
                file->SetIsEdited(true);
            for (Selka2Object* child = object->GetFirstChild(); child; child = child->GetNextSibling())
                pending.push_back(child);
        }
        EXPECT_TRUE(request->SaveProject()) << Problems();
        auto log = lines;
        Close();
        return log;
    };
    loadAndSaveAll();
    fs::remove_all(Project() / "SampleGame_Backup");
    const auto settled = Snapshot(Project());
    const auto firstLog = loadAndSaveAll();
    EXPECT_EQ(Problems(), "");
    // Fewer than fifty under the sanitizers, which make each load slow.
    for (int load = 0; load < 4; ++load) {
        EXPECT_EQ(loadAndSaveAll(), firstLog);
        fs::remove_all(Project() / "SampleGame_Backup");
        EXPECT_EQ(Snapshot(Project()), settled);
    }
}

TEST_F(CommandlineLoadReLinkTest, ALoadWithoutASaveLeavesTheFolderAsItWas)
{
    const auto before = Snapshot(Project());
    Load({"-workunitall"});
    EXPECT_EQ(Problems(), "");
    Close();
    EXPECT_EQ(Snapshot(Project()), before);
}

} // namespace
