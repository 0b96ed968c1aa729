#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectManagementComponent.h"
#include "project/KfProjectReader.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfWorkUnitUtility.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiDispatcher.h"
#include "tests/registry/KfMetaTestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every file below the folder with its content, the encode cache left out.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = fs::relative(entry.path(), folder).string();
        if (entry.is_regular_file() && relative.rfind("SampleGame_Cache", 0) != 0)
            files[relative] = Read(entry.path());
    }
    return files;
}

// One project session on a core manager of its own, as the script server
// runs it: the project-management component registered, every work unit
// included, requests through the dispatcher.
class Session {
public:
    explicit Session(const std::string& projectFile)
    {
        core_.Initialize();
        core_.RegisterComponent(&component_);
        core_.SetLogSink([this](int level, const std::string& text) { lines_.emplace_back(level, text); });
        root_ = KfProjectReader(&core_).LoadProject(projectFile);
        EXPECT_NE(root_, nullptr);
        core_.NotifyCommon(nullptr, KfCommonAfterProjectLoad);
        if (root_) {
            EXPECT_TRUE(KfWorkUnitUtility(&core_, {}, {})
                            .IncludeAllWorkUnits(KfSearchObjectUtility::FindWorkUnitFolderChild(root_)));
        }
        core_.NotifyCommon(nullptr, KfCommonWorkUnitsIncluded);
        dispatcher_ = std::make_unique<KfApi::KfApiDispatcher>(core_);
    }
    ~Session()
    {
        dispatcher_.reset();
        core_.SetLogSink({});
        core_.UnregisterComponent(&component_);
        core_.Shutdown();
    }

    QJsonObject Send(const std::string& function, const QJsonObject& arguments = {})
    {
        std::vector<char> buffer(1 << 16);
        std::string log;
        dispatcher_->Dispatch(nullptr, "m", function, arguments, buffer.data(), static_cast<int>(buffer.size()), log);
        return QJsonDocument::fromJson(buffer.data()).object()["response"].toObject();
    }
    // The reply's message, empty for a success.
    std::string Call(const std::string& function, std::initializer_list<std::pair<const char*, std::string>> items)
    {
        QJsonObject arguments;
        for (const auto& [key, value] : items)
            arguments[key] = QString::fromStdString(value);
        const QJsonObject reply = Send(function, arguments);
        return reply["status"].toString() == "success" ? std::string() : reply["message"].toString().toStdString();
    }
    std::string Find(const std::string& type, const std::string& name)
    {
        const QJsonObject reply = Send("find_object", {{"type", QString::fromStdString(type)},
                                                       {"name", QString::fromStdString(name)}});
        const std::string id = reply["data"].toString().toStdString();
        EXPECT_FALSE(id.empty()) << type << " " << name;
        return id;
    }
    std::string Problems() const
    {
        std::string text;
        for (const auto& [level, line] : lines_)
            if (level == KfLogError)
                text += line + "\n";
        return text;
    }
    Selka2Object* Root() const { return root_; }

private:
    KfCoreManager core_;
    KfProjectManageComponent component_;
    KfOoKestoForgeV2Root* root_ = nullptr;
    std::unique_ptr<KfApi::KfApiDispatcher> dispatcher_;
    std::vector<std::pair<int, std::string>> lines_;
};

class MaterialMovesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::InitializeMetaOnce();
        std::stringstream log;
        const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
        const std::string sample = std::string(fixtures ? fixtures : "tests/fixtures") + "/../../examples/SampleGame";
        directory_ = folder_.path().toStdString() + "/SampleGame";
        ASSERT_TRUE(Qivx::SprockQt::FileUtility::CopyDirectory(sample, directory_, log)) << log.str();
    }
    std::string ProjectFile() const { return directory_ + "/SampleGame.ksfgproject"; }
    // A fresh copy of the sample for the next case.
    void Fresh()
    {
        fs::remove_all(directory_);
        SetUp();
    }

    // What a fresh load of the project with every work unit finds: its
    // error lines, and for each region named `region` the key of the
    // material it links, whose file must be on disk, as a build needs it.
    std::string Reloaded(const std::string& region, std::vector<std::string>& keys)
    {
        Session session(ProjectFile());
        std::vector<Selka2Object*> regions;
        Qivx::Selka::CollectChildrenIf(
            session.Root(), regions, [](Selka2Object* object) { return dynamic_cast<KfOoCueSynthWaveform*>(object); },
            true);
        std::string problems = session.Problems();
        for (Selka2Object* object : regions) {
            KfOoWaveform* waveform = static_cast<KfOoCueSynthWaveform*>(object)->GetLinkWaveform();
            if (!waveform || Qivx::Selka::IsNameAbsolutePath(waveform) ||
                !fs::is_regular_file(waveform->GetSrcFileAbsolutePath())) {
                problems += "unlinked: " + object->GetPath() + "\n";
                continue;
            }
            if (object->GetName() == region) {
                const std::string path = waveform->GetPath();
                keys.push_back(path.substr(path.find("MaterialRootFolder")));
            }
        }
        return problems;
    }

    QTemporaryDir folder_;
    std::string directory_;
};

// What a step does to the session, and what a script is told: empty for a
// success.
using Step = std::function<std::string(Session&)>;

Step Rename(std::string type, std::string name, std::string to)
{
    return [=](Session& s) {
        return s.Call("set_value", {{"target", s.Find(type, name)}, {"field", "Name"}, {"value", to}});
    };
}

Step Move(std::string type, std::string name, std::string intoType, std::string into)
{
    return [=](Session& s) {
        return s.Call("move_object", {{"target", s.Find(type, name)}, {"destination_parent", s.Find(intoType, into)}});
    };
}

Step MoveInto(std::string type, std::string name, std::function<std::string(Session&)> into)
{
    return [=](Session& s) {
        return s.Call("move_object", {{"target", s.Find(type, name)}, {"destination_parent", into(s)}});
    };
}

Step Exclude(std::string unit)
{
    return [=](Session& s) { return s.Call("exclude_workunit", {{"workunit", s.Find("WorkUnit", unit)}}); };
}

Step Include(std::string unit)
{
    return [=](Session& s) { return s.Call("include_workunit", {{"workunit_name", unit}}); };
}

std::string VoicesMaterials(Session& s)
{
    const QString voices = QString::fromStdString(s.Find("WorkUnit", "Voices"));
    return s.Send("get_material_rootfolder", {{"workunit", voices}})["data"].toString().toStdString();
}

std::string ProjectMaterials(Session& s)
{
    return s.Send("get_project_material_rootfolder")["data"].toString().toStdString();
}

// Moves and renames of materials inside the project's material file, with
// the unit that links them loaded, excluded and included again, or still
// excluded when the project is saved: after the save a fresh load links
// each of them where it went, with its file there.
TEST_F(MaterialMovesTest, EveryLinkingWorkUnitFindsTheMovedMaterialAfterTheSave)
{
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::string region;
        std::vector<std::string> keys;
        std::string unitFile = "WorkUnits/Levels/Forest/Forest.ksfgunit";
    };
    const std::string grass = "footstep_grass.wav";
    const std::vector<std::string> renamedSe = {"MaterialRootFolder/SE2/footstep_grass.wav"};
    const std::vector<std::string> grassInMusic = {"MaterialRootFolder/Music/footstep_grass.wav"};
    const Case cases[] = {
        {"folder renamed, unit loaded", {Rename("WaveformSubFolder", "SE", "SE2")}, grass, renamedSe},
        {"folder renamed, unit excluded and included",
         {Exclude("Forest"), Rename("WaveformSubFolder", "SE", "SE2"), Include("Forest")}, grass, renamedSe},
        {"folder renamed, unit excluded at the save",
         {Exclude("Forest"), Rename("WaveformSubFolder", "SE", "SE2")}, grass, renamedSe},
        {"folder renamed twice, unit excluded and included",
         {Exclude("Forest"), Rename("WaveformSubFolder", "SE", "SE2"), Rename("WaveformSubFolder", "SE2", "SE3"),
          Include("Forest")},
         grass, {"MaterialRootFolder/SE3/footstep_grass.wav"}},
        {"waveform moved, unit loaded", {Move("Waveform", grass, "WaveformSubFolder", "Music")}, grass, grassInMusic},
        {"waveform moved, unit excluded and included",
         {Exclude("Forest"), Move("Waveform", grass, "WaveformSubFolder", "Music"), Include("Forest")}, grass,
         grassInMusic},
        {"waveform moved, unit excluded at the save",
         {Exclude("Forest"), Move("Waveform", grass, "WaveformSubFolder", "Music")}, grass, grassInMusic},
        {"waveform renamed, unit excluded at the save",
         {Exclude("Forest"), Rename("Waveform", grass, "grass.wav")}, "footstep_grass.wav",
         {"MaterialRootFolder/SE/grass.wav"}},
        {"folder moved into a folder, unit excluded, then moved back with the unit loaded",
         {Exclude("Forest"), Move("WaveformSubFolder", "SE", "WaveformSubFolder", "Music"), Include("Forest"),
          MoveInto("WaveformSubFolder", "SE", ProjectMaterials)},
         grass, {"MaterialRootFolder/SE/footstep_grass.wav"}},
        {"folder moved into a folder, unit excluded at the save",
         {Exclude("Forest"), Move("WaveformSubFolder", "SE", "WaveformSubFolder", "Music")}, grass,
         {"MaterialRootFolder/Music/SE/footstep_grass.wav"}},
        {"a unit's own material renamed", {Rename("Waveform", "hero_hello.wav", "hello.wav")}, "hero_hello.wav",
         {"MaterialRootFolder/hello.wav"}, "WorkUnits/Voices/Voices.ksfgunit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        {
            Session session(ProjectFile());
            for (const Step& step : c.steps)
                EXPECT_EQ(step(session), "");
            EXPECT_EQ(session.Call("save_project_all", {}), "");
            EXPECT_EQ(session.Problems(), "");
        }
        std::vector<std::string> keys;
        EXPECT_EQ(Reloaded(c.region, keys), "");
        EXPECT_EQ(keys, c.keys);
        // The unit's file names the material where it is.
        EXPECT_NE(Read(directory_ + "/" + c.unitFile).find(c.keys.front() + "\""), std::string::npos);
    }
}

// A work unit finds its materials in its own material file only: a move
// into another one is refused while anything links the material, loaded or
// not, naming both files and what links it, and nothing changes on disk.
// Without a link, the material goes with its file. The other refusals of
// materials say why too.
TEST_F(MaterialMovesTest, AMaterialLinkedFromItsFileStaysThereAndAnUnlinkedOneMoves)
{
    const std::string project = "the project's material file \"SampleGame.materialinfo\"";
    const std::string voices = "the material file \"WorkUnits/Voices/Voices.materialinfo\" of work unit \"Voices\"";
    const std::string tail = ", and a work unit finds its materials only in its own material file.";
    struct Case {
        const char* what;
        std::vector<Step> before;
        Step refused;
        std::string message;
    };
    const Case cases[] = {
        {"waveform into a unit's own materials", {},
         MoveInto("Waveform", "title_theme_loop.wav", VoicesMaterials),
         "Failed to move the object. Failed to move \"title_theme_loop.wav\" from " + project + " into " + voices +
             ": \"/WorkUnits/Music/CueSheetFolder/BGM/TitleLoop/Track/title_theme_loop.wav\" links it" + tail},
        {"a unit's own waveform into the project's materials", {},
         MoveInto("Waveform", "hero_hello.wav", ProjectMaterials),
         "Failed to move the object. Failed to move \"hero_hello.wav\" from " + voices + " into " + project +
             ": \"/WorkUnits/Voices/CueSheetFolder/HeroLines/Hello/Track/hero_hello.wav\" links it" + tail},
        {"folder linked by an excluded unit", {Exclude("Forest")},
         MoveInto("WaveformSubFolder", "SE", VoicesMaterials),
         "Failed to move the object. Failed to move \"SE\" from " + project + " into " + voices +
             ": work unit \"Forest\", which is not included, links a material in it" + tail},
        {"folder linked by an excluded unit after a rename",
         {Exclude("Forest"), Rename("WaveformSubFolder", "SE", "Steps")},
         MoveInto("WaveformSubFolder", "Steps", VoicesMaterials),
         "Failed to move the object. Failed to move \"Steps\" from " + project + " into " + voices +
             ": work unit \"Forest\", which is not included, links a material in it" + tail},
        {"waveform renamed to a sibling's name in another case", {},
         Rename("Waveform", "footstep_grass.wav", "Footstep_Stone.wav"),
         "Failed to set a value. Already a file of the same name exists. \"" + directory_ +
             "/Materials/SE/footstep_stone.wav\" (names on disk are compared without letter case)."},
        {"cue copied into a unit with its own materials", {},
         [](Session& s) {
             return s.Call("copy_object", {{"target", s.Find("Cue", "Title")},
                                           {"destination_parent", s.Find("CueSheet", "HeroLines")}});
         },
         "Failed to copy the object. Its materials are registered in the material file of the project, the "
         "destination's in that of work unit \"Voices\": it is not copied with this command, since copying the "
         "material files over needs an answer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Session session(ProjectFile());
        for (const Step& step : c.before)
            EXPECT_EQ(step(session), "");
        const auto before = Snapshot(directory_);
        EXPECT_EQ(c.refused(session), c.message);
        EXPECT_EQ(Snapshot(directory_), before);
    }

    // Nothing links the loop once its cue is gone: it moves, file and all.
    Fresh();
    {
        Session session(ProjectFile());
        EXPECT_EQ(session.Call("delete_object", {{"target", session.Find("Cue", "TitleLoop")}}), "");
        EXPECT_EQ(MoveInto("Waveform", "title_theme_loop.wav", VoicesMaterials)(session), "");
        EXPECT_EQ(session.Call("save_project_all", {}), "");
    }
    EXPECT_TRUE(fs::is_regular_file(directory_ + "/WorkUnits/Voices/Materials/title_theme_loop.wav"));
    EXPECT_FALSE(fs::exists(directory_ + "/Materials/Music/title_theme_loop.wav"));
    EXPECT_NE(Read(directory_ + "/WorkUnits/Voices/Voices.materialinfo").find("title_theme_loop.wav"),
              std::string::npos);
    std::vector<std::string> keys;
    EXPECT_EQ(Reloaded("hero_hello.wav", keys), "");
    EXPECT_EQ(keys, std::vector<std::string>{"MaterialRootFolder/hero_hello.wav"});
}

} // namespace
