#include "project/operations/KfNameValidation.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "model/KfObjectTreeSearch.h"
#include "model/KfOoToolConfig.h"
#include "project/KfModelIncludes.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfo;
using Qivx::Selka::Selka2Object;
using QivTest::AddNode;
using QivTest::OwnedTree;

const std::string kNotAllowed =
    "The name contains characters that are not allowed (i.e., full-width characters or special characters such as "
    "\\ / ' \" : ; ).";
const std::string kNotAllowedWithDot =
    "The name contains characters that are not allowed (i.e., full-width characters or special characters such as "
    "\\ / ' \" : ; . ).";

// Records what the checks say; questions get the answer set beforehand.
struct Recorder {
    bool answer = false;
    std::vector<std::pair<std::string, bool>> calls;
    KfNameCallback Callback()
    {
        return [this](const std::string& text, bool ask) {
            calls.emplace_back(text, ask);
            return answer;
        };
    }
};

class NameValidation : public ::testing::Test {
protected:
    bool Rename(Selka2Object* object, const std::string& name)
    {
        said.calls.clear();
        return ValidateRename(object, name, &context.Core(), said.Callback());
    }
    // The one report of the last check, or "" when it said nothing.
    std::string Report() const
    {
        if (said.calls.size() != 1 || said.calls.front().second)
            return said.calls.empty() ? "" : "(unexpected calls)";
        return said.calls.front().first;
    }

    QivTest::ProjectTestContext context;
    Recorder said;
    OwnedTree root{AddNode<KfOoKestoForgeV2Root>(nullptr, "Root")};
    KfOoWorkUnitFolder* units = AddNode<KfOoWorkUnitFolder>(root.get(), "WorkUnits");
    KfOoWorkUnitFile* music = AddNode<KfOoWorkUnitFile>(units, "Music");
    KfOoCueSheetFolder* sheets = AddNode<KfOoCueSheetFolder>(root.get(), "CueSheetFolder");
    KfOoCueSheet* bgm = AddNode<KfOoCueSheet>(sheets, "Bgm");
    KfOoCueSynthCue* cue = AddNode<KfOoCueSynthCue>(bgm, "Hit");
    KfOoCueSynthCue* other = AddNode<KfOoCueSynthCue>(bgm, "Miss");
    KfOoWaveform* wave = AddNode<KfOoWaveform>(AddNode<KfOoWaveformFolder>(root.get(), "Materials"), "se.wav");
    KfOoGlobalFolder* globals = AddNode<KfOoGlobalFolder>(root.get(), "GlobalSettings");
    KfOoTaven* taven = AddNode<KfOoTaven>(cue, "Volume");
};

TEST_F(NameValidation, LengthCountsUtf16Units)
{
    EXPECT_TRUE(Rename(cue, std::string(128, 'a')));
    EXPECT_EQ(Report(), "");
    const std::string long129(129, 'a');
    EXPECT_FALSE(Rename(cue, long129));
    EXPECT_EQ(Report(), "Invalid input value. Over 128 characters.\"" + long129 + "\"");
    // U+1F600 takes two UTF-16 units.
    const std::string emoji = "\xF0\x9F\x98\x80";
    EXPECT_TRUE(Rename(cue, std::string(126, 'a') + emoji));
    EXPECT_FALSE(Rename(cue, std::string(127, 'a') + emoji));
}

TEST_F(NameValidation, CharactersFollowTheClassAndPlace)
{
    const std::string fullWidthA = "\xEF\xBC\xA1";     // U+FF21
    const std::string fullWidthOne = "\xEF\xBC\x91";   // U+FF11
    EXPECT_FALSE(Rename(taven, "Vol" + fullWidthA));
    EXPECT_EQ(Report(), "Invalid input value. \"Vol" + fullWidthA + "\" " + kNotAllowedWithDot);
    EXPECT_TRUE(Rename(cue, "Vol" + fullWidthA));
    EXPECT_TRUE(Rename(taven, "Vol" + fullWidthOne));
    EXPECT_TRUE(Rename(wave, "se_2.wav"));
    EXPECT_FALSE(Rename(cue, "a.b"));
    EXPECT_EQ(Report(), "Invalid input value. \"a.b\" ");
    EXPECT_FALSE(Rename(cue, "a/b"));

    std::string error = "untouched";
    auto* inGlobals = AddNode<KfOoBase>(globals, "Buses");
    EXPECT_FALSE(ValidateNameCharacters(&context.Core(), inGlobals, StaticTypeInfoOf<KfOoCueSynthWaveform>(), "a:b",
                                        &error));
    EXPECT_EQ(error, "Invalid input value. \"a:b\" " + kNotAllowed);
    error = "untouched";
    EXPECT_FALSE(ValidateNameCharacters(&context.Core(), bgm, StaticTypeInfoOf<KfOoCueSynthCue>(), "a:b", &error));
    EXPECT_EQ(error, "untouched");
    EXPECT_TRUE(ValidateNameCharacters(nullptr, nullptr, StaticTypeInfoOf<KfOoWaveform>(), "a.b", nullptr));
}

TEST_F(NameValidation, AsciiOnlyWhereNamesLeaveTheTool)
{
    auto* instruments = AddNode<KfOoSoundInstrumentFolder>(root.get(), "Instruments");
    KfOoToolConfig config;
    const TypeInfo& base = StaticTypeInfoOf<KfOoBase>();
    EXPECT_TRUE(RequiresAsciiName(StaticTypeInfoOf<KfOoEventOn>(), nullptr, nullptr));
    EXPECT_FALSE(RequiresAsciiName(base, nullptr, nullptr));
    EXPECT_FALSE(RequiresAsciiName(base, globals, nullptr));
    EXPECT_TRUE(RequiresAsciiName(base, AddNode<KfOoBase>(globals, "Inner"), nullptr));
    EXPECT_TRUE(RequiresAsciiName(base, instruments, nullptr));
    EXPECT_FALSE(RequiresAsciiName(StaticTypeInfoOf<KfOoCueSheet>(), sheets, &context.Core()));
    context.Core().SetToolConfig(&config);
    config.SetNoUseFullwidthCharactersForOutputFilenameFlag(true);
    EXPECT_TRUE(RequiresAsciiName(StaticTypeInfoOf<KfOoCueSheet>(), sheets, &context.Core()));
    EXPECT_TRUE(RequiresAsciiName(StaticTypeInfoOf<KfOoProjectV2>(), root.get(), &context.Core()));
    EXPECT_FALSE(RequiresAsciiName(StaticTypeInfoOf<KfOoProjectV2>(), root.get(), nullptr));
    context.Core().SetToolConfig(nullptr);
}

TEST_F(NameValidation, EmptyUnchangedAndTakenNames)
{
    EXPECT_FALSE(Rename(cue, "   "));
    EXPECT_EQ(Report(), "The name entered is empty. \"   \"");
    EXPECT_TRUE(Rename(cue, "  Hit  "));
    EXPECT_EQ(Report(), "");
    EXPECT_FALSE(Rename(cue, "Miss "));
    EXPECT_EQ(Report(), "Cannot specify a name already being used. \"Miss \"");
    EXPECT_TRUE(Rename(cue, "miss"));
    // Work-unit files are files on disk: letter case does not make a name new.
    EXPECT_FALSE(Rename(music, "MUSIC"));
    EXPECT_EQ(Report(), "Cannot specify a name already being used. \"MUSIC\"");
    EXPECT_TRUE(Rename(bgm, "BGM"));
    EXPECT_FALSE(ValidateRename(nullptr, "a", nullptr, {}));
}

TEST_F(NameValidation, BankRenameAsksFirst)
{
    auto* instruments = AddNode<KfOoSoundInstrumentFolder>(root.get(), "Instruments");
    auto* bank = AddNode<KfOoSoundProgramBank>(instruments, "Piano");
    AddNode<KfOoSoundProgramBank>(instruments, "Organ");
    const std::string question =
        "Rename sound program bank name \"Piano\" to \"Organ\". This change cannot be undone. Are you sure?";

    said.answer = false;
    EXPECT_FALSE(Rename(bank, "Organ"));
    ASSERT_EQ(said.calls.size(), 1u);
    EXPECT_EQ(said.calls[0], std::make_pair(question, true));

    said.answer = true;
    EXPECT_FALSE(Rename(bank, "Organ"));
    ASSERT_EQ(said.calls.size(), 2u);
    EXPECT_EQ(said.calls[1], std::make_pair(std::string("Cannot specify a name already being used. \"Organ\""), false));
    EXPECT_TRUE(ValidateRename(bank, "Organ2", nullptr, {}));

    // Without a window nobody can answer: the question is logged and
    // answered No.
    KfLoggedQuestionPrompt prompt(&context.Core());
    context.ClearLines();
    EXPECT_FALSE(ValidateRename(bank, "Strings", &context.Core(), MakeNameCallback(&context.Core(), prompt, "Rename")));
    EXPECT_EQ(context.LinesOfLevel(3),
              std::vector<std::string>{
                  "Rename : Rename sound program bank name \"Piano\" to \"Strings\". This change cannot be undone. Are "
                  "you sure? (answered \"No\")"});
    EXPECT_TRUE(context.LinesOfLevel(4).empty());
    EXPECT_FALSE(ValidateRename(cue, "", &context.Core(), MakeNameCallback(&context.Core(), prompt, "Rename")));
    EXPECT_EQ(context.LinesOfLevel(4), std::vector<std::string>{"The name entered is empty. \"\""});
}

} // namespace
