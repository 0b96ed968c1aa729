#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "editing/KfEditValidation.h"
#include "project/KfModelIncludes.h"
#include "tests/editing/EditingTestTree.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;

constexpr int kDetail = 2;
constexpr int kError = 4;

class EditValidationTest : public ::testing::Test {
protected:
    bool Check(Qivx::Selka::Selka2Object* object, const char* key, const QVariant& value, bool checkIds = true)
    {
        t.tree.Context().ClearLines();
        return Utils::IsValidEdit(object, key, value, &t.tree.Core(), checkIds);
    }
    bool Logged(int level, const std::string& text) const { return t.tree.Context().HasLine(level, text); }
    bool Silent() const { return t.tree.Context().Lines().empty(); }

    QivTest::CueSheetTree t;
};

TEST_F(EditValidationTest, UnknownKeyAndNullObjectAreRefusedSilently)
{
    EXPECT_FALSE(Check(t.cue, "NoSuchField", 1));
    EXPECT_TRUE(Silent());
    EXPECT_FALSE(Utils::IsValidEdit(nullptr, "CueID", 1, nullptr, true));
}

TEST_F(EditValidationTest, CueIdsAreUniqueOnlyWhenIdsAreChecked)
{
    auto* other = t.tree.Add<KfOoCueSynthCue>(t.sheet, "Other");
    t.cue->SetCueID(1);
    other->SetCueID(2);

    EXPECT_TRUE(Check(t.cue, "CueID", 1));
    EXPECT_TRUE(Logged(kDetail, "no edit and no change."));
    EXPECT_FALSE(Check(t.cue, "CueID", 2));
    EXPECT_TRUE(Logged(kError, "Cannot specify a CueID(2) already being used."));
    EXPECT_TRUE(Check(t.cue, "CueID", 2, false));
    EXPECT_TRUE(Check(t.cue, "CueID", 3));
}

TEST_F(EditValidationTest, NamesAreCheckedTrimmed)
{
    t.tree.Add<KfOoCueSynthCue>(t.sheet, "Other");
    // The unchanged name passes at once, blanks around it included.
    EXPECT_TRUE(Check(t.cue, "DisplayName", " Cue "));
    EXPECT_TRUE(Silent());
    EXPECT_FALSE(Check(t.cue, "DisplayName", " Other "));
    EXPECT_FALSE(Check(t.cue, "DisplayName", std::string(129, 'a').c_str()));
    EXPECT_FALSE(t.tree.Errors().empty());
    EXPECT_TRUE(Check(t.cue, "DisplayName", "Fresh"));
}

TEST_F(EditValidationTest, ACueNameIsRefusedWhenAnyCueOfTheSheetHasItInAnyCase)
{
    auto* folder = t.tree.Add<KfOoCueFolder>(t.sheet, "Deep");
    auto* namesake = t.tree.Add<KfOoCueSynthCue>(folder, "VOICE13");
    for (const char* key : {"DisplayName", "SelkaName"}) {
        SCOPED_TRACE(key);
        for (const char* name : {"VOICE13", "voice13", " Voice13 "}) {
            EXPECT_FALSE(Check(t.cue, key, name)) << name;
            EXPECT_TRUE(Logged(kError, "Invalid input value. \"" + QString(name).trimmed().toStdString() +
                                           "\" A cue of the same cue sheet already has the name: \"" +
                                           namesake->GetPath() + "\""));
        }
        // The cue's own name in another case is no clash.
        EXPECT_TRUE(Check(namesake, key, "Voice13"));
    }
}

TEST_F(EditValidationTest, CategoryNamesIgnoreCaseAndIdsAreAlwaysUnique)
{
    auto* folder = t.tree.GlobalFolder<KfOoCategoryFolder>();
    auto* group = t.tree.Add<KfOoCategoryGroup>(folder, "Group");
    auto* first = t.tree.Add<KfOoCategory>(group, "First");
    auto* second = t.tree.Add<KfOoCategory>(group, "Second");
    first->SetCategoryId(1);
    second->SetCategoryId(2);

    EXPECT_TRUE(Check(first, "DisplayName", "First"));
    EXPECT_FALSE(Check(first, "DisplayName", "FIRST"));
    EXPECT_TRUE(Logged(kError, "Invalid input value. \"FIRST\""));
    EXPECT_TRUE(Check(first, "CategoryId", 1));
    EXPECT_TRUE(Logged(kDetail, "no edit and no change."));
    EXPECT_FALSE(Check(first, "CategoryId", 2, false));
    EXPECT_TRUE(Logged(kError, "Cannot specify a CategoryID(2) already being used."));
}

TEST_F(EditValidationTest, LanguageFolderNames)
{
    auto* parent = t.tree.GlobalFolder<KfOoLanguageSettingFolder>();
    auto* japanese = t.tree.Add<KfOoLanguageSetting>(parent, "Japanese");
    auto* english = t.tree.Add<KfOoLanguageSetting>(parent, "English");
    japanese->SetOutputFolderName("jp");

    // Empty reference folder names clash; empty output folder names do not.
    EXPECT_FALSE(Check(english, "ReplaceFolderName", ""));
    EXPECT_TRUE(Logged(kError, "Cannot specify the Reference Folder Name being used."));
    EXPECT_TRUE(Check(english, "OutputFolderName", ""));
    EXPECT_FALSE(Check(english, "OutputFolderName", "jp"));
    EXPECT_TRUE(Logged(kError, "Cannot specify the Output Folder Name being used."));
}

TEST_F(EditValidationTest, WaveformNamesKeepSuffixAndAvoidFilesOnDisk)
{
    QTemporaryDir dir;
    QFile(dir.filePath("taken.WAV")).open(QIODevice::WriteOnly);
    auto* info = t.tree.Add<KfOoMaterialInfoFile>(t.tree.Root(), "Materials");
    auto* waveform = t.tree.Add<KfOoWaveform>(info, "a.wav");
    waveform->SetSrcFileAbsolutePath(dir.filePath("a.wav").toStdString());

    EXPECT_FALSE(Check(waveform, "DisplayName", "b.WAV"));
    EXPECT_TRUE(Logged(kError, "Cannot change waveform suffix."));
    // The entry that has the name in another case is named, the waveform's
    // own file included.
    QFile(dir.filePath("a.wav")).open(QIODevice::WriteOnly);
    for (const char* taken : {"taken.wav", "A.wav"}) {
        const QString entry = QString(taken) == "A.wav" ? "a.wav" : "taken.WAV";
        EXPECT_FALSE(Check(waveform, "DisplayName", taken)) << taken;
        EXPECT_TRUE(Logged(kError, "Already a file of the same name exists. \"" + dir.filePath(entry).toStdString() +
                                       "\" (names on disk are compared without letter case)."))
            << taken;
    }
    EXPECT_TRUE(Check(waveform, "DisplayName", "b.wav"));
}

TEST_F(EditValidationTest, MaterialRootPathsThatEscapeAreRefused)
{
    auto* info = t.tree.Add<KfOoMaterialInfoFile>(t.tree.Root(), "Materials");
    for (const char* path : {"./a", "/.a", "a...b", "a//b"}) {
        EXPECT_FALSE(Check(info, "MaterialRootPath", path)) << path;
        EXPECT_TRUE(Logged(kError, std::string("Invalid input path. \"") + path + "\"")) << path;
    }
}

TEST_F(EditValidationTest, EncodingLockOfWaveformFolders)
{
    auto* info = t.tree.Add<KfOoMaterialInfoFile>(t.tree.Root(), "Materials");
    auto* folder = t.tree.Add<KfOoWaveformSubFolder>(info, "Voices");
    auto* waveform = t.tree.Add<KfOoWaveform>(folder, "a.wav");

    // Only a stream KWB root may be locked.
    EXPECT_FALSE(Check(folder, "LockEditMaterial", true));
    folder->SetStreamKwbRoot(true);
    EXPECT_TRUE(Check(folder, "LockEditMaterial", true));
    folder->SetLockEditMaterial(true);
    EXPECT_FALSE(Check(waveform, "StreamType", 1));
    EXPECT_TRUE(Logged(kError, "ERR#Can't change the setting about encoding because Voices folder is locked."));
    EXPECT_TRUE(Check(waveform, "Comment", "note"));
}

TEST_F(EditValidationTest, KeyGroupsMayNotOverlap)
{
    auto* bank = t.tree.Add<KfOoSoundProgramBank>(t.tree.Root(), "Bank");
    auto* program = t.tree.Add<KfOoSoundProgram>(bank, "Program");
    auto* low = t.tree.Add<KfOoSoundProgramKeyGroup>(program, "Low");
    auto* high = t.tree.Add<KfOoSoundProgramKeyGroup>(program, "High");
    low->SetMinNoteNumber(0);
    low->SetMaxNoteNumber(59);
    high->SetMinNoteNumber(72);
    high->SetMaxNoteNumber(127);

    EXPECT_FALSE(Check(low, "MaxNoteNumber", 72));
    EXPECT_TRUE(Logged(kError, "C4 cannot be used because it covers the range of another group."));
    EXPECT_TRUE(Check(low, "MaxNoteNumber", 71));
}

TEST_F(EditValidationTest, WorkUnitFileNamesIgnoreCase)
{
    // In a sub folder, so that the siblings' check does not see "Unit".
    auto* sub = t.tree.Add<KfOoWorkUnitSubFolder>(t.tree.WorkUnits(), "Sub");
    auto* file = t.tree.Add<KfOoWorkUnitFile>(sub, "Other");
    EXPECT_FALSE(Check(file, "DisplayName", "unit"));
    EXPECT_TRUE(Logged(kError, "A file of same name exists. change name: \"unit\" path:" + file->GetPath()));
}

TEST(EditValidationMask, KeyCodeIsNeverShownExceptZero)
{
    EXPECT_EQ(Utils::MaskKeyCode("KeyCode", 12345, "Invalid input value. \"12345\""),
              "Invalid input value. \"********\"");
    EXPECT_EQ(Utils::MaskKeyCode("KeyCode", 0, "value 0"), "value 0");
    EXPECT_EQ(Utils::MaskKeyCode("CueID", 12345, "12345"), "12345");
}

} // namespace
