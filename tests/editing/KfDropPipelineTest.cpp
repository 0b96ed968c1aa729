#include <algorithm>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "editing/KfCategoryDrop.h"
#include "editing/KfCopyPaste.h"
#include "editing/KfDropPipeline.h"
#include "editing/KfMaterialFolderDrop.h"
#include "editing/KfNaturalOrder.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Undo/ISelka2UndoCommand.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "model/KfObjectTreeQuery.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"
#include "tests/editing/EditingTestTree.h"
#include "tests/support/NumberedName.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;

// Answers every question with the listed buttons and ticks in turn (the last
// entry repeats) and keeps what was asked.
class ListedAnswersPrompt : public IKfQuestionPrompt {
public:
    explicit ListedAnswersPrompt(std::vector<KfPromptAnswer> answers) : answers_(std::move(answers)) {}
    KfPromptAnswer Ask(const KfPromptQuestion& question) override
    {
        asked.push_back(question);
        const std::size_t at = std::min(asked.size() - 1, answers_.size() - 1);
        return answers_[at];
    }
    bool AskText(const std::string&, const std::string&, std::string&) override { return false; }
    std::vector<KfPromptQuestion> asked;

private:
    std::vector<KfPromptAnswer> answers_;
};

// A silent mono 16-bit WAV file.
std::string WriteSilentWave(const QString& folder, const std::string& name)
{
    static const char image[] = "RIFF\x28\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\xe8\x03\x00\x00\xd0\x07\x00\x00"
                     "\x02\x00\x10\x00"
                     "data\x04\x00\x00\x00\x00\x00\x00\x00";
    const QString path = folder + "/" + QString::fromStdString(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(image, sizeof(image) - 1);
    return path.toStdString();
}

std::vector<std::string> ChildNames(Selka2Object* parent)
{
    std::vector<std::string> names;
    for (Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
        names.push_back(child->GetName());
    return names;
}

class DropPipelineTest : public ::testing::Test, protected QivTest::CueSheetTree {
protected:
    void TearDown() override { Core().SetPrompt(nullptr); }
    KfCoreManager& Core() { return tree.Core(); }
    Qivx::Selka::Undo::Selka2UndoManager& Undo() { return *Core().GetSelka2Manager()->GetUndoManager(); }
    std::string LastStep() { return Undo().GetCurrentCommand() ? Undo().GetCurrentCommand()->GetName() : ""; }
    bool Logged(int level, const std::string& text) const { return tree.Context().HasLine(level, text); }

    template <class T>
    T* Add(Selka2Object* parent, const std::string& name)
    {
        return tree.Add<T>(parent, name);
    }
    KfOoCueSynthCue* AddCue(Selka2Object* parent, const std::string& name, unsigned int id)
    {
        auto* added = Add<KfOoCueSynthCue>(parent, name);
        added->SetCueID(id);
        return added;
    }
    Selka2Object* SheetFolder() { return sheet->GetParent(); }
    KfOoCategory* AddCategory(const std::string& group, const std::string& name)
    {
        auto* folder = tree.GlobalFolder<KfOoCategoryFolder>();
        Selka2Object* groupObject = nullptr;
        for (Selka2Object* child = folder->GetFirstChild(); child; child = child->GetNextSibling())
            if (child->GetName() == group)
                groupObject = child;
        if (!groupObject)
            groupObject = Add<KfOoCategoryGroup>(folder, group);
        return Add<KfOoCategory>(groupObject, name);
    }
    KfOoWaveform* Material(Selka2Object* folder, const std::string& name, bool withFile = true)
    {
        auto* waveform = Add<KfOoWaveform>(folder, name);
        waveform->SetSrcFileAbsolutePath(withFile ? WriteSilentWave(files.path(), name)
                                                  : files.path().toStdString() + "/" + name);
        return waveform;
    }

    QTemporaryDir files;
};

TEST(NaturalNameOrder, DigitRunsCompareByValueAndRepeatsGo)
{
    KfOoCueSynthCue cue2;
    cue2.SetName("Cue2");
    KfOoCueSynthCue cue10;
    cue10.SetName("Cue10");
    KfOoCueSynthCue cue010;
    cue010.SetName("Cue010b");
    KfOoCueSynthCue lower;
    lower.SetName("cue3");
    EXPECT_TRUE(Utils::NaturalNameLess(&cue2, &cue10));
    EXPECT_FALSE(Utils::NaturalNameLess(&cue10, &cue2));
    EXPECT_TRUE(Utils::NaturalNameLess(&lower, &cue10));
    EXPECT_TRUE(Utils::NaturalNameLess(&cue10, &cue010));

    std::vector<Selka2Object*> objects = {&cue10, &cue2, &lower, &cue2, &cue010, &cue10};
    Utils::SortObjectsByName(objects);
    EXPECT_EQ(objects, (std::vector<Selka2Object*>{&cue2, &lower, &cue10, &cue010}));
}

TEST_F(DropPipelineTest, DropActionFollowsTheRuleTableAndItsExceptions)
{
    auto* track = Add<KfOoCueSynthTrack>(cue, "Track");
    auto* automation = Add<KfOoTaven>(cue, "Automation");
    automation->SetTavenType(TavenType::Automation);
    auto* materials = Add<KfOoWaveformFolder>(tree.Global(), "Materials");
    auto* waveform = Add<KfOoWaveform>(materials, "a.wav");
    auto* unitFile = Add<KfOoWorkUnitFile>(tree.WorkUnits(), "Locked");
    struct Case {
        const char* what;
        Selka2Object* source;
        Selka2Object* target;
        int action;
    };
    const std::vector<Case> cases = {
        {"cue onto its cue sheet", cue, sheet, 3},
        {"onto itself", cue, cue, 0},
        {"cue sheet onto a track below it", sheet, track, 0},
        {"cue onto a cue links", AddCue(sheet, "Other", 2), cue, 1},
        {"a cue's automation", automation, cue, 0},
        {"onto a cue's automation", track, automation, 0},
        {"waveform with rule 3", waveform, materials, 2},
        {"a work-unit file that cannot be copied", unitFile, tree.WorkUnits(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utils::GetDropAction(c.source, c.target, nullptr), c.action) << c.what;
    EXPECT_EQ(Utils::LookUpDropRule(28, 26), 3);
    EXPECT_EQ(Utils::LookUpDropRule(25, 13), 0);
    EXPECT_EQ(Utils::LookUpDropRule(62, 13), 0);
}

TEST_F(DropPipelineTest, PasteChecksReportEachErrorWithItsText)
{
    auto* track = Add<KfOoCueSynthTrack>(cue, "Track");
    auto* taven = Add<KfOoTaven>(cue, "Curve");
    auto* globalTavens = tree.GlobalFolder<KfOoGlobalTavenFolder>();
    auto* materials = Add<KfOoWaveformFolder>(tree.Global(), "Materials");
    auto* waveform = Add<KfOoWaveform>(materials, "a.wav");
    auto* off = Add<KfOoEventOff>(cue, "Off");
    auto* otherCue = AddCue(sheet, "Other", 2);
    auto* otherOff = Add<KfOoEventOff>(otherCue, "Off");
    struct Case {
        Selka2Object* object;
        Selka2Object* destination;
        CopyPasteError error;
        std::string text;
    };
    const std::vector<Case> cases = {
        {sheet, tree.Global(), CopyPasteError::CannotPaste,
         "Paste Error. Failed to paste. \"" + sheet->GetDisplayToolObjectPath() + "\""},
        {taven, globalTavens, CopyPasteError::SequenceTavenIntoTavenFolder,
         "Paste Error. Can not paste sequence TAVEN into TAVEN folder."},
        {cue, cue, CopyPasteError::SameObject, "Paste Error. Copy or cut source and paste destination are the same."},
        {sheet, track, CopyPasteError::DestinationInsideObject, "Paste Error. Can not paste parent object."},
        {waveform, sheet, CopyPasteError::MaterialPaste, "Paste Error. Material is not support paste operation."},
        {materials, sheet, CopyPasteError::MaterialPaste, "Paste Error. Material is not support paste operation."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CopyPasteUtil::CheckPasteObject(c.object, c.destination), c.error) << c.text;
        std::vector<std::string> texts;
        EXPECT_FALSE(CopyPasteUtil::CanPasteObjects({c.object}, c.destination,
                                                    [&](CopyPasteError, const std::string& text) {
                                                        texts.push_back(text);
                                                    }));
        EXPECT_EQ(texts, std::vector<std::string>{c.text});
    }

    std::string text;
    EXPECT_FALSE(CopyPasteUtil::CanPasteObjects(
        {otherOff}, cue, [&](CopyPasteError, const std::string& message) { text = message; }));
    EXPECT_EQ(CopyPasteUtil::CheckPasteObject(otherOff, cue), CopyPasteError::SingleInstanceExists);
    EXPECT_NE(text.find("Paste Error. "), std::string::npos) << text;
    EXPECT_NE(text.find("\n: " + otherOff->GetPath()), std::string::npos) << text;
    (void)off;

    // The remembered cue moved away: the paste names where it was.
    const CopyPasteUtil::ObjectRecord record = CopyPasteUtil::MakeRecord(otherCue);
    otherCue->SetName("Renamed");
    std::vector<std::pair<CopyPasteError, std::string>> reports;
    EXPECT_TRUE(CopyPasteUtil::TryPasteObject(SheetFolder(), {record}, &Core(), nullptr,
                                              [&](CopyPasteError error, const std::string& message) {
                                                  reports.emplace_back(error, message);
                                              })
                    .empty());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, CopyPasteError::RememberedObjectGone);
    EXPECT_EQ(reports[0].second, "Paste Error. copied object not found. The copy object has been deleted or moved. \"" +
                                     record.path.substr(1) + "\"");
}

TEST_F(DropPipelineTest, CategoryLimitWithoutGlobalFolderCancelsTheDrop)
{
    // A cue in a tree of its own: no project root, no global folder.
    auto* freeSheet = new KfOoCueSheet();
    auto* freeCue = new KfOoCueSynthCue();
    freeCue->SetName("Full");
    ASSERT_TRUE(Qivx::Selka::AppendChild(freeSheet, freeCue));
    for (int i = 0; i < 16; ++i)
        freeCue->SetCategoryAt(i, AddCategory(QivTest::Numbered("Group", i), QivTest::Numbered("C", i)));
    KfOoCategory* extra = AddCategory("Extra", "More");

    for (bool console : {false, true}) {
        ListedAnswersPrompt prompt({{0, false}});
        Core().SetPrompt(console ? nullptr : &prompt);
        EXPECT_FALSE(Utils::CheckCategoryDrop({freeCue}, extra, &Core(), nullptr));
        EXPECT_TRUE(Logged(4, "Cannot add category more than 16. Cue : \"Full\""));
        if (!console) {
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_NE(prompt.asked[0].text.find("Max Number Categories"), std::string::npos);
        }
    }
    Qivx::Selka::DeleteTree(freeSheet);
}

TEST_F(DropPipelineTest, SameGroupCategoryIsSwitchedOnlyWhenConfirmed)
{
    KfOoCategory* old = AddCategory("Voices", "Hero");
    KfOoCategory* replacement = AddCategory("Voices", "Villain");
    cue->SetCategoryAt(0, old);

    ListedAnswersPrompt prompt({{0, false}});
    Core().SetPrompt(&prompt);
    EXPECT_TRUE(Utils::CheckCategoryDrop({cue}, replacement, &Core(), nullptr));
    EXPECT_TRUE(Logged(4, "Already a Category in the same Category Group is set. Category Group : \"Voices\" "
                          "Category : \"Hero\" Cue : \"Cue\""));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Do you want to switch categories in the same category group?");
    EXPECT_TRUE(Utils::AddCategoryToCue(cue, replacement, &Core(), nullptr));
    EXPECT_EQ(cue->GetCategoryAt(0), replacement);
    EXPECT_EQ(cue->GetCategoryAt(1), nullptr);
    EXPECT_TRUE(Logged(0, "Change Category. Category : \"Hero\" to : \"Villain\""));

    Core().SetPrompt(nullptr);
    cue->SetCategoryAt(0, old);
    EXPECT_FALSE(Utils::CheckCategoryDrop({cue}, replacement, &Core(), nullptr));

    tree.Context().ClearLines();
    EXPECT_FALSE(Utils::AddCategoryToCue(cue, old, &Core(), nullptr));
    EXPECT_TRUE(Logged(4, "Specified Category is already set. Category : \"Hero\" Cue : \"Cue\""));
}

TEST_F(DropPipelineTest, CueSheetsDroppedOnACategoryTagEveryCueInside)
{
    AddCue(sheet, "Second", 2);
    auto* otherSheet = Add<KfOoCueSheet>(SheetFolder(), "Other");
    AddCue(otherSheet, "Third", 1);
    KfOoCategory* category = AddCategory("Kinds", "SE");

    const auto made = Utils::DropObjects(&Core(), {sheet, otherSheet}, category, nullptr, Utils::kDropModeDrop, 0,
                                         nullptr);
    EXPECT_EQ(made.size(), 3u);
    EXPECT_EQ(cue->GetCategoryAt(0), category);
    EXPECT_TRUE(Logged(0, "Added 3 Cue(s) to Category SE."));
    EXPECT_EQ(LastStep(), "dragdrop");
}

TEST_F(DropPipelineTest, SameNameConflictAsksOnceWhenAppliedToAll)
{
    auto* otherSheet = Add<KfOoCueSheet>(SheetFolder(), "Other");
    auto* first = AddCue(otherSheet, "Cue", 5);
    auto* second = AddCue(otherSheet, "Cue_1", 6);
    AddCue(sheet, "Cue_1", 7);
    const std::vector<Selka2Object*> sources = {first, second};

    Core().SetPrompt(nullptr);
    EXPECT_TRUE(Utils::DropObjects(&Core(), sources, sheet, nullptr, Utils::kDropModeCopy, 0, nullptr).empty());
    EXPECT_EQ(ChildNames(sheet), (std::vector<std::string>{"Cue", "Cue_1"}));
    EXPECT_FALSE(tree.Context().LinesOfLevel(3).empty());

    ListedAnswersPrompt prompt({{0, true}});
    Core().SetPrompt(&prompt);
    const auto made = Utils::DropObjects(&Core(), sources, sheet, nullptr, Utils::kDropModeCopy, 0, nullptr);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text,
              "An object with the same name already exists in the copy destination. \n(Cue)");
    const std::vector<std::string> names = ChildNames(sheet);
    EXPECT_EQ(names.size(), 4u);
    EXPECT_NE(made[0]->GetName(), "Cue");
    EXPECT_NE(made[1]->GetName(), "Cue_1");
    EXPECT_NE(made[0]->GetName(), made[1]->GetName());
}

// Two cues of one name from two sheets, both clashing with a cue of the
// destination: each copied or moved cue takes a name of its own.
TEST_F(DropPipelineTest, SameNamedSourcesFromTwoSheetsTakeNamesOfTheirOwn)
{
    ListedAnswersPrompt prompt({{0, true}});
    Core().SetPrompt(&prompt);
    for (const int mode : {Utils::kDropModeCopy, Utils::kDropModeMove}) {
        SCOPED_TRACE(mode);
        auto* destination = Add<KfOoCueSheet>(SheetFolder(), QivTest::Numbered("Destination", mode));
        AddCue(destination, "Cue", 1);
        auto* first = AddCue(Add<KfOoCueSheet>(SheetFolder(), QivTest::Numbered("First", mode)), "Cue", 5);
        auto* second = AddCue(Add<KfOoCueSheet>(SheetFolder(), QivTest::Numbered("Second", mode)), "Cue", 6);
        const auto made = Utils::DropObjects(&Core(), {first, second}, destination, nullptr, mode, 0, nullptr);
        ASSERT_EQ(made.size(), 2u);
        std::vector<std::string> names = ChildNames(destination);
        ASSERT_EQ(names.size(), 3u);
        std::sort(names.begin(), names.end());
        EXPECT_TRUE(std::adjacent_find(names.begin(), names.end()) == names.end())
            << names[0] << " " << names[1] << " " << names[2];
    }
}

// A cue folder pasted into a sheet that has the name of one of its cues: that
// cue's copy is renamed, and the copied link to it follows it, name and all.
TEST_F(DropPipelineTest, ACopiedLinkFollowsItsRenamedTargetByNameAndReference)
{
    auto* source = Add<KfOoCueSheet>(SheetFolder(), "Source");
    auto* folder = Add<KfOoCueFolder>(source, "Folder");
    auto* target = AddCue(folder, "Cue", 5);
    Add<KfOoCueSynthLink>(AddCue(folder, "Caller", 6), "Cue")->SetLinkCueSynth(target);
    ListedAnswersPrompt prompt({{0, true}});
    Core().SetPrompt(&prompt);
    const auto made = Utils::DropObjects(&Core(), {folder}, sheet, nullptr, Utils::kDropModeCopy, 0, nullptr);
    ASSERT_EQ(made.size(), 1u);
    auto* copiedTarget = dynamic_cast<KfOoCueSynthCue*>(made[0]->GetFirstChild());
    auto* copiedLink = Qivx::Selka::FindChildOf<KfOoCueSynthLink>(made[0], true);
    ASSERT_TRUE(copiedTarget && copiedLink);
    ASSERT_NE(copiedTarget->GetName(), "Cue");
    EXPECT_EQ(copiedLink->GetLinkCueSynth(), copiedTarget);
    EXPECT_EQ(copiedLink->GetName(), copiedTarget->GetName());
}

TEST_F(DropPipelineTest, LinkLeavingItsTargetsSheetBecomesExternal)
{
    auto* target = AddCue(sheet, "Target", 9);
    auto* holder = AddCue(sheet, "Holder", 3);
    auto* link = Add<KfOoCueSynthLink>(holder, "Link");
    link->SetLinkCueSynth(target);
    auto* otherSheet = Add<KfOoCueSheet>(SheetFolder(), "Other");

    const Utils::ReferenceMap map = Utils::CollectCueLinkReferences({holder}, otherSheet);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at(link), Utils::kRefConvertExternal);

    const auto made = Utils::DropObjects(&Core(), {holder}, otherSheet, nullptr, Utils::kDropModeCopy, 0, nullptr);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(LastStep(), "dragdrop");
    Selka2Object* copiedLink = made[0]->GetFirstChild();
    ASSERT_NE(copiedLink, nullptr);
    auto* external = dynamic_cast<KfOoCueSynthExternalSynthLink*>(copiedLink);
    ASSERT_NE(external, nullptr) << copiedLink->GetName();
    EXPECT_EQ(external->GetExternalLinkCueId(), 9u);
    EXPECT_EQ(external->GetLinkCueSheet(), sheet);
    EXPECT_EQ(link->GetLinkCueSynth(), target);
}

TEST_F(DropPipelineTest, LinkToACueTheDestinationAlsoHasIsRelinkedWhenAsked)
{
    auto* target = AddCue(sheet, "Target", 9);
    auto* holder = AddCue(sheet, "Holder", 3);
    auto* link = Add<KfOoCueSynthLink>(holder, "Link");
    link->SetLinkCueSynth(target);
    auto* otherSheet = Add<KfOoCueSheet>(SheetFolder(), "Other");
    auto* twin = AddCue(otherSheet, "Target", 9);
    EXPECT_EQ(Utils::CollectCueLinkReferences({holder}, otherSheet).at(link),
              Utils::kRefDuplicateInDestination | Utils::kRefConvertExternal | Utils::kRefReLink);

    Core().SetPrompt(nullptr);
    EXPECT_TRUE(Utils::DropObjects(&Core(), {holder}, otherSheet, nullptr, Utils::kDropModeCopy, 0, nullptr).empty());
    EXPECT_EQ(ChildNames(otherSheet), std::vector<std::string>{"Target"});

    ListedAnswersPrompt prompt({{0, false}});
    Core().SetPrompt(&prompt);
    const auto made = Utils::DropObjects(&Core(), {holder}, otherSheet, nullptr, Utils::kDropModeCopy, 0, nullptr);
    ASSERT_EQ(made.size(), 1u);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].buttons.front(), "Re-Link to copy destination Cue");
    auto* copiedLink = dynamic_cast<KfOoCueSynthLink*>(made[0]->GetFirstChild());
    ASSERT_NE(copiedLink, nullptr);
    EXPECT_EQ(copiedLink->GetLinkCueSynth(), twin);
    EXPECT_EQ(link->GetLinkCueSynth(), target);
}

TEST_F(DropPipelineTest, SettingDropsAssignOrLinkInOneStep)
{
    auto* track = Add<KfOoCueSynthTrack>(cue, "Track");
    auto* region = Add<KfOoCueSynthWaveform>(track, "a.wav");
    auto* group = Add<KfOoVoiceLimitGroup>(tree.GlobalFolder<KfOoVoiceLimitGroupFolder>(), "Limit");
    auto* actions = Add<KfOoCueSynthActionTrack>(AddCue(sheet, "Actions", 2), "Action");
    KfOoCategory* category = AddCategory("Kinds", "SE");
    auto* taven = Add<KfOoTaven>(tree.GlobalFolder<KfOoGlobalTavenFolder>(), "Wind");
    taven->SetTavenType(TavenType::Taven);

    const auto drop = [&](Selka2Object* source, Selka2Object* target) {
        return Utils::DropObjects(&Core(), {source}, target, nullptr, Utils::kDropModeDrop, 0, nullptr);
    };
    EXPECT_EQ(drop(cue, group).size(), 1u);
    EXPECT_EQ(region->GetVoiceLimitGroup(), group);
    EXPECT_EQ(LastStep(), "dragdrop");
    Undo().GetCurrentCommand()->Undo();
    EXPECT_EQ(region->GetVoiceLimitGroup(), nullptr);

    EXPECT_EQ(drop(category, actions).size(), 1u);
    EXPECT_EQ(actions->GetTargetObject(), category);

    const auto links = drop(taven, track);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]->GetParent(), track);
    EXPECT_EQ(links[0]->GetName(), "LinkWind");

    // A pair without a rule changes nothing.
    EXPECT_TRUE(drop(group, cue).empty());
}

TEST_F(DropPipelineTest, WaveformOnACueSheetFolderBuildsSheetCueTrackAndRegion)
{
    auto* materials = Add<KfOoWaveformFolder>(tree.Global(), "Materials");
    KfOoWaveform* waveform = Material(materials, "boom.wav");
    const auto made = Utils::DropObjects(&Core(), {waveform}, SheetFolder(), nullptr, Utils::kDropModeDrop, 0,
                                         nullptr);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->GetTypeInfo(), Qivx::TypeInfoOf<KfOoCueSheet>());
    EXPECT_EQ(made[0]->GetName(), "boom");
    Selka2Object* newCue = made[0]->GetFirstChild();
    ASSERT_NE(newCue, nullptr);
    EXPECT_EQ(newCue->GetName(), "boom");
    ASSERT_NE(newCue->GetFirstChild(), nullptr);
    Selka2Object* track = Qivx::Zel2::QivKestoForge::FindChildOfType<KfOoCueSynthTrack>(newCue, true, false);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetName(), "Track_boom");
    EXPECT_EQ(ChildNames(track), std::vector<std::string>{"boom.wav"});

    KfOoWaveform* missing = Material(materials, "gone.wav", false);
    EXPECT_TRUE(
        Utils::DropObjects(&Core(), {missing}, sheet, nullptr, Utils::kDropModeDrop, 0, nullptr).empty());
    EXPECT_TRUE(Logged(4, "The audio file is not found. \"" +
                              QDir(files.path()).absoluteFilePath("gone.wav").toStdString() + "\""));
}

TEST_F(DropPipelineTest, MaterialFolderChoiceGivesNestedSubFoldersOrCancels)
{
    auto* materials = Add<KfOoWaveformFolder>(tree.Global(), "Music");
    auto* inner = Add<KfOoWaveformSubFolder>(materials, "Battle");
    Material(inner, "drums.wav");
    auto* deeper = Add<KfOoWaveformSubFolder>(inner, "Boss");
    Material(deeper, "horns.wav");

    Core().SetPrompt(nullptr);
    EXPECT_TRUE(
        Utils::DropObjects(&Core(), {inner}, SheetFolder(), nullptr, Utils::kDropModeDrop, 0, nullptr).empty());
    EXPECT_EQ(ChildNames(SheetFolder()), std::vector<std::string>{"Sheet"});

    ListedAnswersPrompt prompt({{1, false}});
    Core().SetPrompt(&prompt);
    const auto made =
        Utils::DropObjects(&Core(), {inner}, SheetFolder(), nullptr, Utils::kDropModeDrop, 0, nullptr);
    ASSERT_EQ(made.size(), 1u);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].buttons[1], "Create CueSheets from materials");
    EXPECT_EQ(made[0]->GetTypeInfo(), Qivx::TypeInfoOf<KfOoCueSheetSubFolder>());
    EXPECT_EQ(made[0]->GetName(), "Battle");
    EXPECT_EQ(ChildNames(made[0]), (std::vector<std::string>{"drums", "Boss"}));
    Selka2Object* nested = made[0]->GetLastChild();
    EXPECT_EQ(nested->GetTypeInfo(), Qivx::TypeInfoOf<KfOoCueSheetSubFolder>());
    EXPECT_EQ(ChildNames(nested), std::vector<std::string>{"horns"});
}

TEST_F(DropPipelineTest, UnreadableMidiFileLeavesNoCue)
{
    auto* materials = Add<KfOoWaveformFolder>(tree.Global(), "Materials");
    auto* midi = Add<KfOoMIDI>(materials, "song.mid");
    const QString path = files.path() + "/song.mid";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a MIDI file");
    file.close();
    midi->SetMidiPath(path.toStdString());

    EXPECT_TRUE(Utils::DropObjects(&Core(), {midi}, sheet, nullptr, Utils::kDropModeDrop, 0, nullptr).empty());
    EXPECT_EQ(ChildNames(sheet), std::vector<std::string>{"Cue"});
    EXPECT_TRUE(Logged(4, "Failed to create MIDI Cue. MIDI files in this format cannot be read. (\"" +
                              midi->GetPath() + "\")"));
}

TEST_F(DropPipelineTest, DuplicateCopiesBesideTheObjectInOneStep)
{
    auto* target = AddCue(sheet, "Target", 9);
    auto* link = Add<KfOoCueSynthLink>(cue, "Link");
    link->SetLinkCueSynth(target);
    auto* outer = Add<KfOoCueSheetSubFolder>(SheetFolder(), "Outer");
    auto* nested = Add<KfOoCueSheetSubFolder>(outer, "Inner");

    const auto copies = Utils::DuplicateObject(&Core(), {cue}, nullptr);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->GetParent(), sheet);
    EXPECT_NE(copies[0]->GetName(), "Cue");
    EXPECT_EQ(LastStep(), "Duplicate Objects");
    auto* copiedLink = dynamic_cast<KfOoCueSynthLink*>(copies[0]->GetFirstChild());
    ASSERT_NE(copiedLink, nullptr);
    EXPECT_EQ(copiedLink->GetLinkCueSynth(), target);
    Undo().GetCurrentCommand()->Undo();
    EXPECT_EQ(ChildNames(sheet), (std::vector<std::string>{"Cue", "Target"}));

    // Objects that may not be copied are refused before anything changes.
    const std::size_t steps = Undo().GetHistory().size();
    EXPECT_TRUE(Utils::DuplicateObject(&Core(), {nested}, nullptr).empty());
    EXPECT_EQ(ChildNames(outer), std::vector<std::string>{"Inner"});
    EXPECT_EQ(Undo().GetHistory().size(), steps);

    auto* materials = Add<KfOoWaveformFolder>(tree.Global(), "Materials");
    auto* waveform = Add<KfOoWaveform>(materials, "a.wav");
    EXPECT_TRUE(Utils::DuplicateObject(&Core(), {waveform}, nullptr).empty());
    EXPECT_TRUE(Logged(4, "Copy Error. Object is not support copy operation. \"" +
                              waveform->GetDisplayToolObjectPath() + "\""));
}

} // namespace
