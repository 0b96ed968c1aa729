#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/components/NotifyEventArgs.h"
#include "framework/components/UpdateObjectData.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewManagerImpl.h"
#include "preview/KfPreviewUpdateCore.h"
#include "project/KfModelIncludes.h"
#include "runtime/monitor/QivKestoMonitorPacket.h"
#include "tests/preview/manager/PreviewManagerTestSupport.h"
#include "preview/KfPreviewFinders.h"
#include "tests/project/ProjectTestSupport.h"

namespace {

using namespace QivPreviewManagerTest;
using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfPreview;
using Midi = KfPreviewMidiMessage;

// The in-process previewer with its note calls recorded as text lines, and
// banks 0 and 130 in the project.
class KfPreviewMidiTest : public PreviewManagerTest {
protected:
    void SetUp() override
    {
        PreviewManagerTest::SetUp();
        if (HasFatalFailure())
            return;
        AddSoundProgramBank("Piano", 0);
        AddSoundProgramBank("Strings", 130);
        ASSERT_TRUE(manager_->Connect(true)) << context_.Problems();
        KfPreviewNoteCalls& calls = manager_->noteCalls;
        auto say = [this](std::string line) {
            calls_.push_back(std::move(line));
            return 1;
        };
        calls.noteOn = [=](int p, int k, int v) { return say(Line("on", p, k, v)); };
        calls.noteOff = [=](int p, int k) { return say(Line("off", p, k)); };
        calls.setPlayerKcb = [=](int p, int kcb) { return say(Line("kcb", p, kcb)); };
        calls.clearPlayerKcb = [=](int p) { return say(Line("clear", p)); };
        calls.setProgram = [=](int p, int program) { return say(Line("program", p, program)); };
        calls.controlChange = [=](int p, int c, int v) { return say(Line("cc", p, c, v)); };
        calls.pitchBend = [=](int p, int v) { return say(Line("bend", p, v)); };
        calls.setTavenControl = [=](int p, int c, float v) { return say(Line("taven", p, c, int(v * 127.0F + 0.5F))); };
        calls.loadKcb = [this](const std::string&, int) {
            const int id = nextKcbId_;
            calls_.push_back(Line("load", id));
            return id;
        };
        manager_->CreateMidiChannelPlayers(100);
    }
    void TearDown() override
    {
        if (manager_ != nullptr)
            manager_->Disconnect();
        PreviewManagerTest::TearDown();
    }
    static std::string Line(const char* what, int a, int b = -1, int c = -1)
    {
        std::string line = std::string(what) + " " + std::to_string(a);
        for (int more : {b, c})
            if (more != -1)
                line += " " + std::to_string(more);
        return line;
    }
    // The bank's KCB record, as built: the tests register it, they do not
    // build it.
    std::shared_ptr<KfPreviewKcbInfo> Built(int bankIndex)
    {
        std::shared_ptr<KfPreviewKcbInfo> record = manager_->BankKcbInfo(bankIndex);
        if (record != nullptr) {
            record->kcbRebuild = false;
            record->kwbRebuild = false;
            record->runtimeId = -1;
            record->filePath = "bank.kcb";
        }
        return record;
    }
    template <class T>
    T* Named(const std::string& name)
    {
        for (T* each : CollectChildrenOfExactType<T>(root_, true))
            if (each->GetName() == name)
                return each;
        return nullptr;
    }
    // A MIDI event's values: four integers a message.
    static void AddMessages(KfPreviewEventArgs& event, const std::vector<Midi>& messages)
    {
        for (const Midi& m : messages)
            for (int field : {m.status, m.channel, m.data1, m.data2})
                event.values.emplace_back(field);
    }
    std::vector<std::string> calls_;
    int nextKcbId_ = 7;
};

TEST_F(KfPreviewMidiTest, ChannelMessagesBecomeNoteCallsOnTheirChannelsPlayer)
{
    ASSERT_NE(Built(130), nullptr);
    ASSERT_NE(Built(0), nullptr);
    ASSERT_TRUE(manager_->ProcessMidiMessages({
        {176, 2, 0, 1},   // bank select 1 * 128 ...
        {176, 2, 32, 2},  // ... + 2 = 130
        {192, 2, 5, 0},   // loads bank 130 and attaches it
        {144, 2, 60, 100},
        {144, 2, 60, 0},  // velocity 0: note off
        {128, 2, 61, 64},
        {224, 2, 300, 0},
        {176, 2, 16, 80}, // TAVEN control 63
        {176, 2, 17, 127},
        {176, 2, 16, 0},
        {176, 2, 17, 0},
        {176, 2, 7, 90},
        {176, 17, 7, 90}, // no such channel
    }));
    ASSERT_FALSE(calls_.empty());
    EXPECT_EQ(calls_.front(), "load 7");
    // Loading the bank attached it to every channel without a bank, this one
    // included, before the program change attached it to this channel.
    EXPECT_EQ(std::count_if(calls_.begin(), calls_.end(), [](const std::string& c) { return c.rfind("kcb ", 0) == 0; }),
              17);
    std::vector<std::string> channel2;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(channel2),
                 [](const std::string& c) { return c.find(" 102") != std::string::npos; });
    EXPECT_EQ(channel2, (std::vector<std::string>{"kcb 102 7", "kcb 102 7", "program 102 5", "on 102 60 100",
                                                  "off 102 60", "off 102 61", "bend 102 300", "taven 102 63 127",
                                                  "taven 102 0 0", "cc 102 7 90"}));
    EXPECT_EQ(manager_->GetMidiChannelPlayer(2)->bankIndex, 130);
    EXPECT_TRUE(listener_.Has(2, "Request: MidiCh2, Bank130"));
}

TEST_F(KfPreviewMidiTest, AProgramChangeWithoutBankSelectAsksForBankZero)
{
    ASSERT_NE(Built(0), nullptr);
    // Another channel holds bank 130 already, this one none.
    manager_->GetMidiChannelPlayer(4)->bankIndex = 130;
    ASSERT_TRUE(manager_->ProcessMidiMessages({{192, 4, 3, 0}}));
    EXPECT_EQ(manager_->GetMidiChannelPlayer(4)->bankIndex, 0);
    EXPECT_EQ(calls_.back(), "program 104 3");
    EXPECT_NE(std::find(calls_.begin(), calls_.end(), "kcb 104 7"), calls_.end());

    // A bank index without a bank still sends the program.
    calls_.clear();
    ASSERT_TRUE(manager_->ProcessMidiMessages({{176, 5, 0, 0}, {176, 5, 32, 9}, {192, 5, 1, 0}}));
    EXPECT_TRUE(listener_.Has(3, "Cannot find bank with specified bank index (9)."));
    EXPECT_EQ(calls_, (std::vector<std::string>{"program 105 1"}));
}

TEST_F(KfPreviewMidiTest, AKcbThatDidNotRegisterIsNeverAttachedAndIsRegisteredAgain)
{
    std::shared_ptr<KfPreviewKcbInfo> record = Built(130);
    ASSERT_NE(record, nullptr);
    nextKcbId_ = 0;
    EXPECT_TRUE(manager_->LoadBank(130));
    EXPECT_TRUE(record->loaded);
    EXPECT_EQ(record->runtimeId, 0);
    EXPECT_EQ(calls_, (std::vector<std::string>{"load 0"}));
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ(manager_->GetMidiChannelPlayer(channel)->bankIndex, -1);

    // Id 0 asks for a new build before a new registration, and the new id
    // is attached.
    calls_.clear();
    nextKcbId_ = 8;
    record->filePath.clear();
    EXPECT_TRUE(manager_->LoadBank(130));
    EXPECT_EQ(record->runtimeId, 8);
    EXPECT_NE(record->filePath, "") << "built again";
    ASSERT_FALSE(calls_.empty());
    EXPECT_EQ(calls_.front(), "load 8");
    EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "kcb 100 8"), 1);
    EXPECT_EQ(manager_->GetMidiChannelPlayer(15)->bankIndex, 130);
}

TEST_F(KfPreviewMidiTest, ResettingABankFreesOnlyTheFirstChannelThatUsedIt)
{
    ASSERT_NE(Built(130), nullptr);
    ASSERT_TRUE(manager_->LoadBank(130));
    KfOoSoundProgramBank* bank = nullptr;
    for (auto* each : CollectChildrenOfExactType<KfOoSoundProgramBank>(root_, true))
        if (each->GetBankIndex() == 130)
            bank = each;
    ASSERT_NE(bank, nullptr);
    calls_.clear();
    manager_->ResetBankChannels(bank, -1);
    EXPECT_EQ(manager_->GetMidiChannelPlayer(0)->bankIndex, -1);
    for (int channel = 1; channel < 16; ++channel)
        EXPECT_EQ(manager_->GetMidiChannelPlayer(channel)->bankIndex, 130) << channel;
    EXPECT_EQ(calls_, (std::vector<std::string>{"clear 100"}));
}

TEST_F(KfPreviewMidiTest, ARemotePreviewerIsRefusedWithBothMessagesAndNothingIsSent)
{
    manager_->Disconnect();
    QivPreviewTest::FakeTarget target(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
    RouteTo(target);
    ASSERT_TRUE(manager_->Connect(false)) << context_.Problems();
    listener_.Clear();
    EXPECT_FALSE(manager_->ProcessMidiMessages({{144, 0, 60, 100}, {192, 0, 1, 0}}));
    EXPECT_FALSE(manager_->PlaySoundProgram(Named<KfOoSoundProgram>("PianoProgram"), {{144, 0, 60, 100}}));
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(manager_->GetSoundProgramPlayer(), nullptr) << "note-on players exist only in process";
    EXPECT_TRUE(listener_.Has(4, "When TCPIP is specified as the connection destination, SoundProgramBank cannot be "
                                 "previewed."));
    EXPECT_TRUE(listener_.Has(4, "Check [Preview using the internal previewer] of the corresponding preview preset from "
                                 "project/global setting tree, [TargetConfigs] > [" +
                                     pc_->GetName() + "] > [Edit Preview-Setting...]"));
}

TEST_F(KfPreviewMidiTest, TheMidiEventCarriesWholeMessagesOfFourIntegers)
{
    using Qivx::Selka::Selka2Variant;
    KfPreviewEventArgs event(101);
    // A message, then one with a text in it, then a part of one.
    for (int field : {144, 3, 64, 90})
        event.values.emplace_back(field);
    event.values.emplace_back(128);
    event.values.emplace_back(3);
    event.values.emplace_back(std::string("64"));
    event.values.emplace_back(0);
    event.values.emplace_back(128);
    manager_->updateCore->PreviewMessage(nullptr, nullptr, &event);
    EXPECT_TRUE(event.GetResult());
    EXPECT_EQ(calls_, (std::vector<std::string>{"on 103 64 90"}));
}

TEST_F(KfPreviewMidiTest, ASoundProgramPlaysOnItsOwnPlayerWithItsOwnKcbSentOnce)
{
    const std::shared_ptr<KfPreviewPlayerInfo> player = manager_->GetSoundProgramPlayer();
    ASSERT_NE(player, nullptr) << "made with the in-process connection";
    const std::string p = std::to_string(player->playerId);
    auto* program = Named<KfOoSoundProgram>("StringsProgram");
    ASSERT_NE(program, nullptr);
    program->SetProgramIndex(4);

    KfPreviewEventArgs event(100, program);
    AddMessages(event, {{144, 0, 60, 100}, {128, 0, 60, 0}, {224, 0, 300, 0}, {192, 0, 9, 0}, {176, 0, 7, 1}});
    manager_->updateCore->PreviewMessage(nullptr, nullptr, &event);
    EXPECT_TRUE(event.GetResult());
    EXPECT_EQ(calls_, (std::vector<std::string>{"load 7", "kcb " + p + " 7", "program " + p + " 4",
                                                "on " + p + " 60 100", "off " + p + " 60", "bend " + p + " 300",
                                                "program " + p + " 9"}));
    const auto records = manager_->GetKcbInfos();
    const auto record = std::find_if(records.begin(), records.end(),
                                     [&](const auto& r) { return r->targetObject == program; });
    ASSERT_NE(record, records.end());
    EXPECT_EQ((*record)->programList, (std::vector<Qivx::Selka::Selka2Object*>{program}));
    EXPECT_EQ((*record)->cueSheet->GetName(), "__pcs_sp_Strings_StringsProgram");
    EXPECT_TRUE(listener_.Has(2, "Note On"));

    // The same program again: only the notes.
    calls_.clear();
    ASSERT_TRUE(manager_->PlaySoundProgram(program, {{144, 0, 61, 90}}));
    EXPECT_EQ(calls_, (std::vector<std::string>{"on " + p + " 61 90"}));

    // A change inside the program drops its KCB: the next play builds,
    // registers and attaches it again.
    calls_.clear();
    manager_->RebuildSoundProgramKcbInfos(program);
    EXPECT_EQ(calls_, (std::vector<std::string>{"clear " + p}));
    EXPECT_FALSE((*record)->loaded);
    calls_.clear();
    nextKcbId_ = 9;
    ASSERT_TRUE(manager_->PlaySoundProgram(program, {}));
    EXPECT_EQ(calls_, (std::vector<std::string>{"load 9", "kcb " + p + " 9"}));
}

TEST_F(KfPreviewMidiTest, AProgramWhoseKcbDidNotRegisterPlaysNothing)
{
    nextKcbId_ = 0;
    EXPECT_FALSE(manager_->PlaySoundProgram(Named<KfOoSoundProgram>("PianoProgram"), {{144, 0, 60, 100}}));
    EXPECT_EQ(calls_, (std::vector<std::string>{"load 0"}));
}

TEST_F(KfPreviewMidiTest, AChangeInsideALoadedBankFreesItsFirstChannel)
{
    ASSERT_NE(Built(130), nullptr);
    ASSERT_TRUE(manager_->LoadBank(130));
    calls_.clear();
    manager_->RebuildSoundProgramKcbInfos(Named<KfOoSoundProgram>("StringsProgram"));
    EXPECT_EQ(calls_, (std::vector<std::string>{"clear 100"}));
    EXPECT_TRUE(listener_.Has(2, "RebuildSoundProgramKcbInfos BankIndex : 130"));
    EXPECT_FALSE(manager_->BankKcbInfo(130)->loaded);
}

TEST_F(KfPreviewMidiTest, ResettingTheChannelsUnloadsEveryBankAndForgetsTheirCueSheets)
{
    const std::shared_ptr<KfPreviewKcbInfo> record = Built(130);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(manager_->LoadBank(130));
    manager_->GetMidiChannelPlayer(3)->pendingBank = 130;
    calls_.clear();
    manager_->ResetMidiChannels();
    ASSERT_EQ(calls_.size(), 48u);
    EXPECT_EQ(calls_[0], "cc 100 121 0");
    EXPECT_EQ(calls_[1], "program 100 0");
    EXPECT_EQ(calls_[32], "clear 100");
    EXPECT_EQ(calls_[47], "clear 115");
    for (int channel = 0; channel < 16; ++channel) {
        EXPECT_EQ(manager_->GetMidiChannelPlayer(channel)->bankIndex, -1);
        EXPECT_EQ(manager_->GetMidiChannelPlayer(channel)->pendingBank, 0);
    }
    EXPECT_FALSE(record->loaded);
    EXPECT_TRUE(manager_->GetImpl().bankCueSheets.empty());
}

TEST_F(KfPreviewMidiTest, ADeletedBankTakesItsKcbAndItsPreviewCueSheet)
{
    ASSERT_NE(Built(130), nullptr);
    ASSERT_TRUE(manager_->LoadBank(130));
    ASSERT_NE(Named<KfOoCueSheet>("__pcs_spb_Strings"), nullptr);
    auto* bank = Named<KfOoSoundProgramBank>("Strings");
    manager_->ReleaseBank(bank);
    EXPECT_EQ(Named<KfOoCueSheet>("__pcs_spb_Strings"), nullptr);
    EXPECT_EQ(manager_->GetImpl().bankCueSheets.count(130), 0u);
    const auto records = manager_->GetKcbInfos();
    EXPECT_TRUE(std::none_of(records.begin(), records.end(), [](const auto& r) { return r->runtimeId == 7; }));
    // A bank that never loaded has nothing to release.
    manager_->ReleaseBank(Named<KfOoSoundProgramBank>("Piano"));
    EXPECT_NE(Named<KfOoSoundProgramBank>("Piano"), nullptr);
}

TEST_F(KfPreviewMidiTest, ABanksNewIndexAndItsDeletionReachItsChannelsAndItsPreviewCueSheet)
{
    using Qivx::Core::UpdateObjectData;
    using Qivx::Selka::Selka2Variant;
    ASSERT_NE(Built(130), nullptr);
    ASSERT_TRUE(manager_->LoadBank(130));
    auto* bank = Named<KfOoSoundProgramBank>("Strings");
    calls_.clear();
    bank->SetBankIndex(131);
    manager_->updateCore->ApplyFieldChanges(
        {UpdateObjectData(bank, "BankIndex", Qivx::TypeInfoOf<int>(), Selka2Variant(131), Selka2Variant(130))});
    EXPECT_EQ(calls_, (std::vector<std::string>{"clear 100"}));
    EXPECT_EQ(manager_->GetMidiChannelPlayer(0)->bankIndex, -1);
    EXPECT_EQ(manager_->GetImpl().bankCueSheets.count(130), 0u);

    ASSERT_TRUE(manager_->LoadBank(131));
    manager_->updateCore->ApplyDeletedObjects(Qivx::Core::DeleteObjectsEventArgs({{bank, bank->GetParent()}}));
    EXPECT_EQ(manager_->GetImpl().bankCueSheets.count(131), 0u);
    EXPECT_EQ(Named<KfOoCueSheet>("__pcs_spb_Strings"), nullptr);
}

// The bank chosen last is kept by address: once the deleted bank is freed,
// channel messages find no bank to load rather than reading the freed one.
TEST_F(KfPreviewMidiTest, AFreedBankIsNoLongerTheCurrentOne)
{
    auto* bank = Named<KfOoSoundProgramBank>("Strings");
    manager_->updateCore->ApplySelection(Qivx::Core::SelectedObjectsEventArgs({bank}));
    ASSERT_EQ(manager_->currentSoundProgramBank, bank);
    context_.Core().BeginUpdate("Delete");
    ASSERT_TRUE(context_.Core().DeleteObject(bank, nullptr));
    context_.Core().EndUpdate();
    EXPECT_EQ(manager_->currentSoundProgramBank, bank);

    context_.Core().ClearUndoHistory(false, false);
    EXPECT_EQ(manager_->currentSoundProgramBank, nullptr);
    calls_.clear();
    ASSERT_TRUE(manager_->ProcessMidiMessages({{144, 0, 60, 100}}));
    EXPECT_EQ(calls_, (std::vector<std::string>{"on 100 60 100"}));
}

}  // namespace
