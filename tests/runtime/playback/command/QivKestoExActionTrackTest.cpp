#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/command/QivKestoExActionCommand.h"
#include "runtime/playback/cue/QivKestoExBeatSync.h"
#include "runtime/playback/cue/QivKestoExCueEngine.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/cue/QivKestoExSequence.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/playback/cue/QivKestoExSynthSelect.h"
#include "runtime/playback/cue/QivKestoExTrackSetup.h"
#include "runtime/playback/parameter/QivKestoExTaven.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTransition.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoInstrument.h"
#include "runtime/voice/QivKestoVoicePool.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/LogCapture.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/SampleKcf.h"
#include "tests/runtime/playback/SequenceTrackSupport.h"
#include "tests/runtime/playback/SyntheticCueSheet.h"

namespace {

using QivTest::AsBlob;
using QivTest::B0;
using QivTest::B1;
using QivTest::B2;
using QivTest::B3;
using QivTest::Big16;
using QivTest::Column;
using QivTest::CommandBytes;
using QivTest::DataColumn;
using QivTest::FloatColumn;
using QivTest::IntColumn;
using QivTest::TextColumn;
using QivTest::WriteTable;

constexpr std::uint64_t kActionTestNone = 0xFFFF;
constexpr std::uint32_t kActionTestTarget = 1;
constexpr std::uint32_t kActionTestActor = 2;
constexpr std::uint32_t kActionTestBlocks = 3;

// A wait long enough that a track outlives every test.
CommandBytes& ActionTestHold(CommandBytes& bytes)
{
    const std::uint32_t ms = 100000;
    return bytes.Add(2001, {B3(ms), B2(ms), B1(ms), B0(ms)});
}

std::string ActionTestBlob(CommandBytes bytes)
{
    return std::string(bytes.Bytes().begin(), bytes.Bytes().end());
}

struct ActionTestTrack {
    CommandBytes events;
    std::uint64_t targetType = QIVKESTO_ACTION_TARGET_CUE;
    std::uint64_t targetId = kActionTestTarget;
    std::string targetName;
    std::uint64_t match = 0;
};

struct ActionTestMidiTrack {
    CommandBytes events;
    std::uint64_t channel = 0;
    std::uint64_t program = 0;
    std::vector<std::uint16_t> tavens;
    std::uint64_t globalStart = kActionTestNone;
    std::uint64_t globalCount = 0;
};

struct ActionTestTaven {
    std::uint64_t type = 0;
    std::uint64_t controlId = 1;
    std::uint64_t controlType = 0;
    std::uint64_t defaultFlag = 0;
    float defaultControl = 0.0F;
};

// Cue "target" (id 1) plays a sequence of one track that only waits; cue
// "actor" (id 2) plays a sequence made of the given action, instrument and
// MIDI tracks. The build writes no MIDI-track rows, so they are written
// here.
struct ActionTestSheet {
    std::vector<ActionTestTrack> actions;
    std::vector<CommandBytes> instruments;
    std::vector<ActionTestMidiTrack> midis;
    std::vector<ActionTestTaven> tavens;
    std::vector<std::string> globals;
    std::vector<std::string> strings;
    std::int64_t actionCount = -1; // the row's count; -1: as many as given
    // Cue "blocks" (id 3): a block sequence of this many blocks, each
    // playing the waiting track; its first block has the block actions.
    std::uint64_t blocks = 0;
    std::vector<ActionTestTrack> blockActions;
    std::string targetSequenceTavens; // big-endian u16 TAVEN indexes
    std::string targetTrackTavens;
    std::string blockTavens; // every block's

    std::vector<std::uint8_t> Write() const
    {
        std::vector<std::string> events;
        CommandBytes hold;
        events.push_back(ActionTestBlob(ActionTestHold(hold)));
        std::vector<Column> header = {TextColumn("Name", {"Actions"}),
                                      IntColumn("Version", QIVUTF_TYPE_U32, {0x01420000})};
        const auto add = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
            header.push_back(DataColumn(name, {AsBlob(bytes)}));
        };
        const std::uint32_t cues = blocks != 0 ? 3 : 2;
        add("CueTable", WriteTable("Cue", {IntColumn("CueId", QIVUTF_TYPE_U32, {kActionTestTarget, kActionTestActor,
                                                                                kActionTestBlocks}),
                                           IntColumn("ReferenceType", QIVUTF_TYPE_U8, {3, 3, 8}),
                                           IntColumn("ReferenceIndex", QIVUTF_TYPE_U16, {0, 1, 0})},
                                   cues));
        add("CueNameTable", WriteTable("CueName", {TextColumn("CueName", {"target", "actor", "blocks"}),
                                                   IntColumn("CueIndex", QIVUTF_TYPE_U16, {0, 1, 2})},
                                       cues));
        if (blocks != 0) {
            std::string list;
            for (std::uint16_t b = 0; b < blocks; ++b)
                list += Big16({b});
            std::vector<std::uint64_t> starts(blocks, kActionTestNone), counts(blocks, 0);
            if (!blockActions.empty()) {
                starts[0] = actions.size();
                counts[0] = blockActions.size();
            }
            add("BlockSequenceTable",
                WriteTable("BlockSequence", {IntColumn("NumTracks", QIVUTF_TYPE_U16, {0}),
                                             IntColumn("NumBlocks", QIVUTF_TYPE_U16, {blocks}),
                                             DataColumn("BlockIndex", {list}),
                                             IntColumn("CommandIndex", QIVUTF_TYPE_U16, {kActionTestNone}),
                                             IntColumn("ParameterPallet", QIVUTF_TYPE_U16, {kActionTestNone})},
                           1));
            add("BlockTable",
                WriteTable("Block", {IntColumn("NumTracks", QIVUTF_TYPE_U16, std::vector<std::uint64_t>(blocks, 1)),
                                     DataColumn("TrackIndex", std::vector<std::string>(blocks, Big16({0}))),
                                     IntColumn("ActionTrackStartIndex", QIVUTF_TYPE_U16, starts),
                                     IntColumn("NumActionTracks", QIVUTF_TYPE_U16, counts),
                                     DataColumn("Tavens", std::vector<std::string>(blocks, blockTavens))},
                           static_cast<std::uint32_t>(blocks)));
        }
        const auto first = [](std::size_t n) { return n != 0 ? 0 : kActionTestNone; };
        add("SequenceTable",
            WriteTable("Sequence",
                       {IntColumn("Type", QIVUTF_TYPE_U8, {QIVKESTO_SELECT_POLYPHONIC, QIVKESTO_SELECT_POLYPHONIC}),
                        IntColumn("NumTracks", QIVUTF_TYPE_U16, {1, 0}), DataColumn("TrackIndex", {Big16({0}), ""}),
                        IntColumn("CommandIndex", QIVUTF_TYPE_U16, {kActionTestNone, kActionTestNone}),
                        IntColumn("ParameterPallet", QIVUTF_TYPE_U16, {kActionTestNone, kActionTestNone}),
                        IntColumn("ActionTrackStartIndex", QIVUTF_TYPE_U16, {kActionTestNone, first(actions.size())}),
                        IntColumn("NumActionTracks", QIVUTF_TYPE_U16,
                                  {0, actionCount >= 0 ? std::uint64_t(actionCount) : actions.size()}),
                        IntColumn("InstPluginTrackStartIndex", QIVUTF_TYPE_U16, {kActionTestNone, first(instruments.size())}),
                        IntColumn("NumInstPluginTracks", QIVUTF_TYPE_U16, {0, instruments.size()}),
                        IntColumn("MIDITrackStartIndex", QIVUTF_TYPE_U16, {kActionTestNone, first(midis.size())}),
                        IntColumn("NumMIDITracks", QIVUTF_TYPE_U16, {0, midis.size()}),
                        DataColumn("LocalTavens", {targetSequenceTavens, ""})},
                       2));
        add("TrackTable", WriteTable("Track", {IntColumn("EventIndex", QIVUTF_TYPE_U16, {0}),
                                               IntColumn("CommandIndex", QIVUTF_TYPE_U16, {kActionTestNone}),
                                               IntColumn("ParameterPallet", QIVUTF_TYPE_U16, {kActionTestNone}),
                                               DataColumn("LocalTavens", {targetTrackTavens})},
                                   1));
        std::vector<ActionTestTrack> allActions = actions;
        allActions.insert(allActions.end(), blockActions.begin(), blockActions.end());
        if (!allActions.empty()) {
            std::vector<std::uint64_t> eventRows, types, ids, matches;
            std::vector<std::string> names, sheets;
            for (const ActionTestTrack& a : allActions) {
                eventRows.push_back(events.size());
                events.push_back(ActionTestBlob(a.events));
                types.push_back(a.targetType);
                ids.push_back(a.targetId);
                names.push_back(a.targetName);
                sheets.push_back("Actions");
                matches.push_back(a.match);
            }
            const auto rows = static_cast<std::uint32_t>(allActions.size());
            add("ActionTrackTable",
                WriteTable("ActionTrack",
                           {IntColumn("EventIndex", QIVUTF_TYPE_U16, eventRows),
                            IntColumn("CommandIndex", QIVUTF_TYPE_U16, std::vector<std::uint64_t>(rows, kActionTestNone)),
                            IntColumn("TargetType", QIVUTF_TYPE_U8, types), TextColumn("TargetName", names),
                            IntColumn("TargetId", QIVUTF_TYPE_U32, ids), TextColumn("TargetKcbName", sheets),
                            IntColumn("Scope", QIVUTF_TYPE_U8, std::vector<std::uint64_t>(rows, 0)),
                            IntColumn("TargetIdentificationCondition", QIVUTF_TYPE_U8, matches)},
                           rows));
        }
        if (!instruments.empty()) {
            std::vector<std::uint64_t> eventRows;
            for (const CommandBytes& i : instruments) {
                eventRows.push_back(events.size());
                events.push_back(ActionTestBlob(i));
            }
            const auto rows = static_cast<std::uint32_t>(instruments.size());
            add("InstrumentPluginTrackTable",
                WriteTable("InstPluginTrack",
                           {IntColumn("EventIndex", QIVUTF_TYPE_U16, eventRows),
                            IntColumn("CommandIndex", QIVUTF_TYPE_U16, std::vector<std::uint64_t>(rows, kActionTestNone)),
                            TextColumn("PluginName", std::vector<std::string>(rows, "Piano")),
                            IntColumn("PluginIndex", QIVUTF_TYPE_U32, std::vector<std::uint64_t>(rows, 0x10007))},
                           rows));
        }
        if (!midis.empty()) {
            std::vector<std::uint64_t> eventRows, channels, programs, starts, counts;
            std::vector<std::string> tavenLists;
            for (const ActionTestMidiTrack& m : midis) {
                eventRows.push_back(events.size());
                events.push_back(ActionTestBlob(m.events));
                channels.push_back(m.channel);
                programs.push_back(m.program);
                starts.push_back(m.globalStart);
                counts.push_back(m.globalCount);
                std::string list;
                for (std::uint16_t t : m.tavens)
                    list += Big16({t});
                tavenLists.push_back(list);
            }
            const auto rows = static_cast<std::uint32_t>(midis.size());
            add("MIDITrackTable",
                WriteTable("MIDITrack",
                           {IntColumn("EventIndex", QIVUTF_TYPE_U16, eventRows),
                            IntColumn("CommandIndex", QIVUTF_TYPE_U16, std::vector<std::uint64_t>(rows, kActionTestNone)),
                            IntColumn("ParameterPallet", QIVUTF_TYPE_U16, std::vector<std::uint64_t>(rows, kActionTestNone)),
                            IntColumn("TPQN", QIVUTF_TYPE_U16, std::vector<std::uint64_t>(rows, 480)),
                            IntColumn("SoundProgramNo", QIVUTF_TYPE_U16, programs),
                            IntColumn("ChannelNo", QIVUTF_TYPE_U16, channels), DataColumn("LocalTavens", tavenLists),
                            IntColumn("GlobalTavenStartIndex", QIVUTF_TYPE_U16, starts),
                            IntColumn("GlobalTavenNumRefs", QIVUTF_TYPE_U16, counts)},
                           rows));
        }
        if (!tavens.empty()) {
            std::vector<std::uint64_t> types, controls, controlTypes, flags;
            std::vector<float> defaults;
            for (const ActionTestTaven& t : tavens) {
                types.push_back(t.type);
                controls.push_back(t.controlId);
                controlTypes.push_back(t.controlType);
                flags.push_back(t.defaultFlag);
                defaults.push_back(t.defaultControl);
            }
            const auto rows = static_cast<std::uint32_t>(tavens.size());
            add("TavenTable",
                WriteTable("Taven",
                           {IntColumn("Type", QIVUTF_TYPE_U8, types), IntColumn("ControlId", QIVUTF_TYPE_U16, controls),
                            IntColumn("ControlType", QIVUTF_TYPE_U8, controlTypes),
                            IntColumn("AutoModulationIndex", QIVUTF_TYPE_U16, std::vector<std::uint64_t>(rows, kActionTestNone)),
                            IntColumn("DefaultControlFlag", QIVUTF_TYPE_U8, flags),
                            FloatColumn("DefaultControl", defaults)},
                           rows));
        }
        if (!globals.empty())
            add("GlobalTavenReferenceTable",
                WriteTable("GlobalTavenReference", {TextColumn("Name", globals)},
                           static_cast<std::uint32_t>(globals.size())));
        if (!strings.empty())
            add("StringValueTable", WriteTable("StringValue", {TextColumn("StringValue", strings)},
                                               static_cast<std::uint32_t>(strings.size())));
        add("TrackEventTable",
            WriteTable("TrackEvent", {DataColumn("Command", events)}, static_cast<std::uint32_t>(events.size())));
        return WriteCueSheetHeader(header);
    }
};

class QivKestoExActionTrackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kcf_ = QivTest::ReadSampleKcf();
        ASSERT_FALSE(kcf_.empty());
        location_ = QivTest::KcfInMemory(kcf_);
        // With the platform running the default rack's clock moves, so
        // sequences step.
        QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
        config.kesto_ex.kcf_info = &location_;
        harness_.StartPlatform(&config);
        ASSERT_NE(qivKestoEx_IsInitialized(), 0) << ::testing::PrintToString(harness_.ErrorIds());
        harness_.ClearErrors();
    }
    void TearDown() override
    {
        qivKestoCue_SetVoiceRequest(nullptr);
        qivKestoCue_SetInstrumentVoiceResolver(nullptr);
        for (QivKestoExSeqActionParameterItem* item : held_)
            qivKestoExSequencer_FreeActionParameterItem(item);
        for (QivKestoExPlayerHn player : players_)
            qivKestoExPlayer_Destroy(player);
        sheet_.reset();
        harness_.StopPlatform();
    }

    // Server frames of 1/60 s, the output drained as it goes.
    void Render(std::int32_t frames)
    {
        std::vector<float> block(48000 * 8);
        for (std::int32_t i = 0; i < frames; ++i) {
            harness_.Execute(1);
            while (harness_.Device().Take(block.data(), 48000) > 0) {
            }
        }
    }

    // Stops what plays the previous cue sheet before it goes.
    void Load(const ActionTestSheet& sheet)
    {
        for (QivKestoExPlayerHn player : players_)
            qivKestoExPlayer_StopImmediately(player, 1);
        Render(2);
        sheet_.reset();
        bytes_ = sheet.Write();
        const auto size = static_cast<std::int64_t>(bytes_.size());
        work_.assign(static_cast<std::size_t>(qivKestoExKcb_CalculateWorkSize(bytes_.data(), size)), 0);
        kcb_ = qivKestoExKcb_LoadKcbData(bytes_.data(), size, nullptr, nullptr, work_.data(),
                                         static_cast<std::int32_t>(work_.size()));
        ASSERT_NE(kcb_, nullptr);
        sheet_.reset(kcb_);
    }

    QivKestoExPlaybackInfo* Play(std::uint32_t cueId)
    {
        QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        EXPECT_NE(player, nullptr);
        players_.push_back(player);
        qivKestoExPlayer_SetCueId(player, kcb_, static_cast<std::int32_t>(cueId));
        const QivKestoExPlaybackId id = qivKestoExPlayer_Start(player);
        EXPECT_NE(id, QIVKESTOEX_INVALID_PLAYBACK_ID);
        return qivKestoExPlaybackId_GetInfo(id);
    }

    // Leaves `count` action parameter items free.
    void KeepFreeActionParameters(std::int32_t count)
    {
        while (qivKestoExSequencer_GetNumFreeActionParameterItems() > count)
            held_.push_back(qivKestoExSequencer_AllocateActionParameterItem());
    }

    static QivKestoExSeqTrackItem* Tracks(const QivKestoExPlaybackInfo* playback)
    {
        const auto* root = static_cast<const QivKestoExSequenceInfo*>(playback->sequence);
        return root != nullptr && root->items_head != nullptr ? root->items_head->tracks_head : nullptr;
    }

    std::int32_t Count(const char* id) const
    {
        std::int32_t n = 0;
        for (const std::string& e : harness_.ErrorIds())
            n += e == id ? 1 : 0;
        return n;
    }

    struct KcbRelease {
        void operator()(QivKestoExKcbObj* kcb) const { qivKestoExKcb_Release(kcb); }
    };
    OfflineHarness harness_;
    std::vector<std::uint8_t> kcf_;
    QivKestoExKcfLocation location_{};
    std::vector<std::uint8_t> bytes_;
    std::vector<unsigned char> work_;
    QivKestoExKcbHn kcb_ = nullptr;
    std::unique_ptr<QivKestoExKcbObj, KcbRelease> sheet_;
    std::vector<QivKestoExPlayerHn> players_;
    std::vector<QivKestoExSeqActionParameterItem*> held_;
};

ActionTestTrack ActionTestOf(CommandBytes events)
{
    ActionTestTrack track;
    track.events = std::move(events);
    ActionTestHold(track.events);
    return track;
}

TEST_F(QivKestoExActionTrackTest, ParameterChangesMoveTheTargetOverTheTime)
{
    // Time operands count ten-thousandths of a millisecond.
    const std::uint32_t time = 5000000;
    const float half = 0.75F;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &half, sizeof bits);
    struct Case {
        const char* what;
        CommandBytes command;
        bool changes;
        float value;
        std::uint32_t durationMs;
        std::int32_t curve;
    };
    Case cases[] = {
        {"fixed point", CommandBytes().Add(7103, {0, 0, B3(time), B2(time), B1(time), B0(time), 0x13, 0x88}), true,
         0.5F, 500, 0},
        {"float", CommandBytes().Add(7105, {0, 0, B3(time), B2(time), B1(time), B0(time), B3(bits), B2(bits), B1(bits),
                                            B0(bits)}),
         true, 0.75F, 500, 0},
        {"with curve", CommandBytes().Add(7107, {2, 50, 0, 0, 0, 0, 0, 0, B3(bits), B2(bits), B1(bits), B0(bits)}),
         true, 0.75F, 0, 2},
        {"operands cut short", CommandBytes().Add(7103, {0, 0, B3(time), B2(time), B1(time)}), false, 0.0F, 0, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ActionTestSheet sheet;
        sheet.actions.push_back(ActionTestOf(c.command));
        Load(sheet);
        QivKestoExPlaybackInfo* target = Play(kActionTestTarget);
        ASSERT_NE(target, nullptr);
        Play(kActionTestActor);
        Render(2);
        const KestoSoundParameterTransition* t = qivKestoSoundParameter_FindTransition(target->parameters, 0, -1);
        if (!c.changes) {
            EXPECT_EQ(t, nullptr);
        } else if (c.durationMs == 0) {
            const std::uint32_t raw = qivKestoSoundParameter_GetRaw(target->parameters, 0);
            float volume = -1.0F;
            std::memcpy(&volume, &raw, sizeof volume);
            EXPECT_EQ(t, nullptr);
            EXPECT_FLOAT_EQ(volume, c.value) << "a change without time is made at once";
        } else {
            ASSERT_NE(t, nullptr);
            EXPECT_FLOAT_EQ(t->start_value + t->change, c.value);
            EXPECT_EQ(t->duration, c.durationMs);
            EXPECT_EQ(t->curve_type, c.curve);
        }
    }
}

TEST_F(QivKestoExActionTrackTest, FadesMoveTheTargetsFadeLevelAtTheirRate)
{
    // 7110 over 500 ms on the cue by id; 7111 over 250 ms on the cue by name.
    ActionTestSheet sheet;
    sheet.actions.push_back(ActionTestOf(CommandBytes().Add(7110, {0x01, 0xF4, 0, 100})));
    ActionTestTrack byName = ActionTestOf(CommandBytes().Add(7111, {0x00, 0xFA, 0, 100}));
    byName.targetId = 0xFFFFFFFFU;
    byName.targetName = "actor";
    sheet.actions.push_back(byName);
    Load(sheet);
    QivKestoExPlaybackInfo* target = Play(kActionTestTarget);
    QivKestoExPlaybackInfo* actor = Play(kActionTestActor);
    Render(1);
    struct Case {
        const char* what;
        QivKestoExPlaybackInfo* playback;
        std::uint8_t state;
        float perSecond;
    } cases[] = {{"fade out", target, QIVKESTO_SEQUENCE_FADE_OUT, -2.0F}, {"mute", actor, QIVKESTO_SEQUENCE_FADE_MUTING, -4.0F}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto* root = static_cast<const QivKestoExSequenceInfo*>(c.playback->sequence);
        ASSERT_NE(root, nullptr);
        QivKestoExSequenceItem* sequence = root->items_head;
        EXPECT_EQ(sequence->fade_state, c.state);
        const KestoSoundParameterTransition* t = qivKestoSoundParameter_FindTransition(sequence->parameters, 151, -1);
        ASSERT_NE(t, nullptr);
        ASSERT_GT(t->duration, 0U);
        EXPECT_FLOAT_EQ(t->change / static_cast<float>(t->duration) * 1000.0F, c.perSecond);
    }
}

TEST_F(QivKestoExActionTrackTest, TrackMuteNeedsAnItemForEveryBeatSyncedTarget)
{
    ActionTestSheet sheet;
    const std::uint16_t fade = 100;
    sheet.actions.push_back(ActionTestOf(CommandBytes().Add(7102, {0, 0, B1(fade), B0(fade), 1})));
    Load(sheet);
    std::vector<QivKestoExPlaybackInfo*> targets;
    for (int i = 0; i < 3; ++i)
        targets.push_back(Play(kActionTestTarget));
    Render(1);
    const auto muted = [&] {
        std::int32_t n = 0;
        for (QivKestoExPlaybackInfo* t : targets)
            n += Tracks(t) != nullptr && Tracks(t)->mute_mask != 0 ? 1 : 0;
        return n;
    };
    // Two targets under beat sync need three items.
    std::vector<QivKestoExBeatSyncInfoObj*> synced;
    for (int i = 0; i < 2; ++i) {
        synced.push_back(qivKestoExBeatSync_AllocateInfo());
        ASSERT_NE(synced.back(), nullptr);
        qivKestoExBeatSync_AddToPlayback(targets[static_cast<std::size_t>(i)], synced.back());
    }
    KeepFreeActionParameters(2);
    Play(kActionTestActor);
    Render(2);
    EXPECT_EQ(Count("W2013122411"), 1);
    EXPECT_EQ(muted(), 0);
    EXPECT_EQ(qivKestoExSequencer_GetNumFreeActionParameterItems(), 2);

    // Without beat sync the first two targets get an item; the third none.
    for (QivKestoExPlaybackInfo* t : targets)
        qivKestoExBeatSync_FreePlaybackInfos(t);
    harness_.ClearErrors();
    Play(kActionTestActor);
    Render(2);
    EXPECT_EQ(Count("W2013122411"), 0);
    EXPECT_EQ(muted(), 2);
    EXPECT_EQ(qivKestoExSequencer_GetNumFreeActionParameterItems(), 2) << "the items are given back";
}

TEST_F(QivKestoExActionTrackTest, NextBlockCommandsSetEveryTargetsRequest)
{
    ActionTestSheet sheet;
    sheet.actions.push_back(ActionTestOf(CommandBytes().Add(7113, {0, 2})));
    Load(sheet);
    QivKestoExPlaybackInfo* a = Play(kActionTestTarget);
    QivKestoExPlaybackInfo* b = Play(kActionTestTarget);
    Play(kActionTestActor);
    Render(2);
    EXPECT_EQ(a->block_setting, 2);
    EXPECT_EQ(b->block_setting, 2);

    // A block name that the cue does not have asks for no block. Name
    // index 0 is the cue sheet's first string.
    ActionTestSheet byName;
    byName.actions.push_back(ActionTestOf(CommandBytes().Add(7114, {0, 0})));
    Load(byName);
    a = Play(kActionTestTarget);
    a->block_setting = 5;
    Play(kActionTestActor);
    Render(2);
    EXPECT_EQ(a->block_setting, -1);

    // Operands that do not fit change nothing.
    ActionTestSheet cut;
    cut.actions.push_back(ActionTestOf(CommandBytes().Add(7113, {2})));
    Load(cut);
    a = Play(kActionTestTarget);
    a->block_setting = 4;
    Play(kActionTestActor);
    Render(2);
    EXPECT_EQ(a->block_setting, 4);
}

// The playbacks of a player other than `except`, in start order.
std::vector<QivKestoExPlaybackInfo*> ActionTestOthers(QivKestoExPlaybackInfo* except)
{
    std::vector<QivKestoExPlaybackInfo*> found;
    for (auto* p = static_cast<QivKestoExPlaybackInfo*>(except->player->playbackHead); p != nullptr;
         p = p->pool_node.next)
        if (p != except)
            found.push_back(p);
    return found;
}

TEST_F(QivKestoExActionTrackTest, StartActionsPlayTheTargetCueOnTheSequencesPlayer)
{
    // By name, and by id carrying the set-up of the block to start with.
    ActionTestTrack byName = ActionTestOf(CommandBytes().Add(7100, {}));
    byName.targetId = 0xFFFFFFFFU;
    byName.targetName = "target";
    ActionTestTrack withBlock = ActionTestOf(CommandBytes().Add(7099, {0, 126, 2, 0, 1, 0, 0, 0}));
    withBlock.targetId = kActionTestBlocks;
    ActionTestTrack unknown = ActionTestOf(CommandBytes().Add(7100, {}));
    unknown.targetId = 99;
    ActionTestSheet sheet;
    sheet.blocks = 3;
    sheet.actions = {byName, withBlock, unknown};
    Load(sheet);
    QivKestoExPlaybackInfo* actor = Play(kActionTestActor);
    ASSERT_NE(actor, nullptr);
    Render(2);
    const std::vector<QivKestoExPlaybackInfo*> started = ActionTestOthers(actor);
    ASSERT_EQ(started.size(), 2U) << "an unknown cue starts nothing";
    EXPECT_EQ(started[0]->cue_index, 0);
    EXPECT_EQ(started[0]->data_kind, QIVKESTOEXPLAYER_DATA_CUE_NAME);
    EXPECT_EQ(started[1]->cue_index, 2);
    for (QivKestoExPlaybackInfo* p : started) {
        ASSERT_NE(p->sequence, nullptr);
        EXPECT_EQ(p->parent, nullptr) << "a playback of its own";
    }
    const auto* blocks = static_cast<const QivKestoExSequenceInfo*>(started[1]->sequence);
    ASSERT_NE(blocks->items_head, nullptr);
    EXPECT_EQ(blocks->items_head->block_indexes[0], 1);
    EXPECT_EQ(actor->player->lastPlaybackId, qivKestoExPlaybackId_FromInfo(started[1]));

    // The started cues play on and stop with their player.
    Render(10);
    EXPECT_EQ(ActionTestOthers(actor).size(), 2U);
    QivKestoExPlayerHn player = actor->player; // the info goes with the stop
    qivKestoExPlayer_StopImmediately(player, 1);
    Render(2);
    EXPECT_EQ(player->playbackCount, 0);
}

TEST_F(QivKestoExActionTrackTest, BlocksRunTheirActionTracksAndABlockIndexPastTheBlocksChangesNothing)
{
    ActionTestSheet sheet;
    sheet.blocks = 3;
    sheet.blockActions.push_back(ActionTestOf(CommandBytes().Add(7113, {0, 2})));
    ActionTestTrack past = ActionTestOf(CommandBytes().Add(7113, {0, 3}));
    past.targetId = kActionTestBlocks;
    ActionTestTrack last = ActionTestOf(CommandBytes().Add(7113, {0, 2}));
    last.targetId = kActionTestBlocks;
    sheet.actions = {past};
    Load(sheet);
    QivKestoExPlaybackInfo* target = Play(kActionTestTarget);
    QivKestoExPlaybackInfo* blocks = Play(kActionTestBlocks);
    ASSERT_NE(blocks, nullptr);
    Render(2);
    EXPECT_EQ(target->block_setting, 2) << "the first block's action track ran";
    Play(kActionTestActor);
    Render(2);
    EXPECT_EQ(blocks->block_setting, -1) << "block 3 of three";
    sheet.actions = {last};
    Load(sheet);
    blocks = Play(kActionTestBlocks);
    Play(kActionTestActor);
    Render(2);
    EXPECT_EQ(blocks->block_setting, 2);
}

TEST_F(QivKestoExActionTrackTest, StopActionsRunOnAStopByPlaybackIdButNotOnAFaderStop)
{
    ActionTestSheet sheet;
    sheet.actions.push_back(ActionTestOf(CommandBytes().Add(7113, {0, 1})));
    Load(sheet);
    QivKestoExPlaybackInfo* target = Play(kActionTestTarget);
    struct Case {
        std::int32_t reason;
        std::int16_t expected;
    } cases[] = {{QIVKESTOEX_STOP_REASON_PLAYBACK_ID, 1}, {53, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        QivKestoExPlaybackInfo* actor = Play(kActionTestActor);
        ASSERT_NE(actor, nullptr);
        const QivKestoExPlaybackId id = qivKestoExPlaybackId_FromInfo(actor);
        Render(2);
        ASSERT_EQ(target->block_setting, 1) << "the action track ran while playing";
        target->block_setting = -1;
        if (c.reason == QIVKESTOEX_STOP_REASON_PLAYBACK_ID)
            qivKestoExPlayback_Stop(id);
        else
            qivKestoExPlayback_StopWithReason(id, c.reason);
        EXPECT_EQ(target->block_setting, c.expected);
        // A second stop does not run them again.
        target->block_setting = -1;
        qivKestoExPlayback_Stop(id);
        EXPECT_EQ(target->block_setting, -1);
        Render(2);
    }
}

TEST_F(QivKestoExActionTrackTest, AnUnknownActionTargetEndsTheActionTrackSetUp)
{
    ActionTestSheet sheet;
    ActionTestTrack missing = ActionTestOf(CommandBytes());
    missing.targetType = QIVKESTO_ACTION_TARGET_SELECTOR;
    missing.targetName = "NoSuchSelector";
    sheet.actions.push_back(ActionTestOf(CommandBytes()));
    sheet.actions.push_back(missing);
    sheet.actions.push_back(ActionTestOf(CommandBytes()));
    Load(sheet);
    const std::int32_t free = qivKestoExSequencer_GetNumFreeActionTargetItems();
    QivKestoExPlaybackInfo* actor = Play(kActionTestActor);
    EXPECT_EQ(Count("W2021111502"), 1);
    std::int32_t tracks = 0;
    for (QivKestoExSeqTrackItem* t = Tracks(actor); t != nullptr; t = t->next)
        tracks += t->action_target != nullptr ? 1 : 0;
    EXPECT_EQ(tracks, 1) << "the track before the missing target stays";
    EXPECT_EQ(qivKestoExSequencer_GetNumFreeActionTargetItems(), free - 1);
    qivKestoExPlayer_StopImmediately(players_.back(), 1);
    Render(3);
    EXPECT_EQ(qivKestoExSequencer_GetNumFreeActionTargetItems(), free) << "freed tracks give their targets back";
}

// An action-track run or a TAVEN list past its table would have its cue
// play without its actions or curves: the sheet is refused at load.
TEST_F(QivKestoExActionTrackTest, AnActionTrackRunOrTavenListPastItsTableIsRefusedAtLoad)
{
    ActionTestSheet run;
    run.actions.push_back(ActionTestOf(CommandBytes().Add(7113, {0, 2})));
    run.actionCount = 3;
    ActionTestSheet curves;
    curves.tavens.resize(2);
    ActionTestMidiTrack missing;
    missing.tavens = {42};
    ActionTestHold(missing.events);
    curves.midis = {missing};
    const std::pair<const ActionTestSheet*, const char*> cases[] = {
        {&run, "row 1 of \"SequenceTable\": \"ActionTrackStartIndex\" and \"NumActionTracks\" run past the rows of "
               "its table"},
        {&curves, "row 0 of \"MIDITrackTable\": \"LocalTavens\" names a TAVEN the cue sheet does not have"},
    };
    for (const auto& [sheet, text] : cases) {
        const std::string said = text;
        SCOPED_TRACE(said);
        std::vector<std::uint8_t> bytes = sheet->Write();
        ErrorCapture errors;
        EXPECT_EQ(qivKestoExKcb_LoadKcbData(bytes.data(), static_cast<std::int64_t>(bytes.size()), nullptr, nullptr,
                                            nullptr, 0),
                  nullptr);
        EXPECT_EQ(errors.Count("E2022030203"), 1);
        const std::vector<std::string> messages = errors.Messages();
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                                [&](const std::string& m) { return m.find(said) != std::string::npos; }))
            << ::testing::PrintToString(messages);
    }
}

TEST_F(QivKestoExActionTrackTest, MidiBroadcastsReachTheTracksOfTheirChannel)
{
    ActionTestSheet sheet;
    // Program change 7 and volume 64 on channel 0.
    sheet.actions.push_back(
        ActionTestOf(CommandBytes().Add(9856, {0, B1(9220), B0(9220), 1, 7, B1(9479), B0(9479), 1, 64})));
    Load(sheet);
    QivKestoExPlaybackInfo* target = Play(kActionTestTarget);
    Play(kActionTestActor);
    Render(2);
    ASSERT_NE(Tracks(target), nullptr);
    EXPECT_EQ(Tracks(target)->program_number, 7);
    EXPECT_EQ(Tracks(target)->midi_volume, 64);
}

TEST_F(QivKestoExActionTrackTest, StopPauseAndResumeActOnTheTargets)
{
    // Pause and resume are a pause by playback id; a mute-type fade off
    // resumes a playback that a finished mute left paused, one that turns
    // the mute on does not.
    struct Case {
        const char* what;
        std::uint16_t code;
        bool fade;
        bool pausedBefore;
        bool paused;
        bool stopped;
    } cases[] = {
        {"pause", 7108, false, false, true, false},
        {"resume", 7109, false, true, false, false},
        {"mute-type fade off", 7112, true, true, false, false},
        {"mute-type fade on", 7111, true, true, true, false},
        {"stop", 7101, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ActionTestSheet sheet;
        // Fades over 100 ms, linear.
        sheet.actions.push_back(ActionTestOf(c.fade ? CommandBytes().Add(c.code, {0x00, 0x64, 0, 100})
                                                    : CommandBytes().Add(c.code)));
        Load(sheet);
        QivKestoExPlaybackInfo* target = Play(kActionTestTarget);
        ASSERT_NE(target, nullptr);
        if (c.pausedBefore)
            qivKestoExPlaybackInfo_SetPauseFlags(target, QIVKESTOEX_PAUSE_BY_APPLICATION, true);
        Play(kActionTestActor);
        Render(2);
        EXPECT_EQ((target->pause_flags & QIVKESTOEX_PAUSE_BY_APPLICATION) != 0, c.paused);
        EXPECT_EQ(target->pause_flags & QIVKESTOEX_PAUSE_HELD, 0U);
        EXPECT_EQ(target->stop_requested != 0, c.stopped);
    }
}

TEST_F(QivKestoExActionTrackTest, SelectorLabelActionsSetTheLabelByName)
{
    std::int32_t surface = -1;
    std::int32_t stone = -1;
    ASSERT_EQ(qivKestoExKcf_FindSelectorLabel("Surface", "Stone", &surface, &stone), 1);
    ActionTestSheet sheet;
    sheet.strings = {"Surface", "Stone", "Mud"};
    ActionTestTrack global = ActionTestOf(CommandBytes().Add(7115, {0, 1}).Add(7115, {0, 2}));
    global.targetType = QIVKESTO_ACTION_TARGET_SELECTOR;
    global.targetName = "Surface";
    sheet.actions.push_back(global);
    sheet.actions.push_back(ActionTestOf(CommandBytes().Add(7104, {0, 0, 0, 1})));
    Load(sheet);
    QivKestoExPlaybackInfo* target = Play(kActionTestTarget);
    Play(kActionTestActor);
    Render(2);
    QivKestoExKcfSelectorRow row{};
    ASSERT_EQ(qivKestoExKcf_GetSelectorRow(surface, &row), 1);
    EXPECT_EQ(row.currentLabel, stone) << "the global label follows the first command";
    EXPECT_EQ(Count("W2021111501"), 1) << "a label the selector does not have";
    const QivKestoExPlayerParameter* store = target->player->parameter;
    const auto wanted = static_cast<std::uint32_t>(surface) << 16 | static_cast<std::uint32_t>(stone);
    bool found = false;
    for (std::int32_t i = 0; i < store->selectorLabelCount; ++i)
        found = found || store->selectorLabels[i] == wanted;
    EXPECT_TRUE(found) << "the target's player holds the label";
}

const char* ActionTestRackSetting(std::int32_t rack) { return rack == 0 || rack == 2 ? "Mixer" : nullptr; }

TEST_F(QivKestoExActionTrackTest, DspBusSettingActionsAreLoggedForTheRacksThatUseTheSetting)
{
    qivKestoExActionCommand_SetRackSettingQuery(ActionTestRackSetting);
    const std::uint32_t ms = 250;
    ActionTestSheet sheet;
    sheet.strings = {"NoSuchSnapshot"};
    ActionTestTrack dsp = ActionTestOf(CommandBytes()
                                           .Add(7117, {0xFF, 0xFF, B3(ms), B2(ms), B1(ms), B0(ms)})
                                           .Add(7117, {0x00, 0x00, B3(ms), B2(ms), B1(ms), B0(ms)}));
    dsp.targetType = QIVKESTO_ACTION_TARGET_DSP_SETTING;
    dsp.targetName = "Mixer";
    ActionTestTrack missing = dsp;
    missing.targetName = "NoSuchSetting";
    sheet.actions = {dsp, missing};
    Load(sheet);
    std::vector<std::int32_t> records;
    {
        LogCapture log(1U << 2);
        Play(kActionTestActor);
        Render(2);
        // Packets of kind 107 carrying the record's API name id.
        const std::vector<std::uint8_t> bytes = QivTest::DrainMonitorSendBuffer();
        for (std::size_t at = 0; at + 32 <= bytes.size();) {
            const std::size_t size = QivTest::ReadBigEndian(&bytes[at], 4);
            if (size < 32 || at + size > bytes.size())
                break;
            const auto code = static_cast<std::int32_t>(QivTest::ReadBigEndian(&bytes[at + 16], 2));
            if (QivTest::ReadBigEndian(&bytes[at + 4], 2) == 107 && code - QIVKESTO_LOG_CODE_BASE == 538)
                records.push_back(code);
            at += size;
        }
    }
    qivKestoExActionCommand_SetRackSettingQuery(nullptr);
    EXPECT_EQ(records.size(), 2U) << ::testing::PrintToString(harness_.ErrorIds()) << "one record per rack that uses the setting, none for a missing snapshot";
    EXPECT_EQ(Count("W2024080102"), 1);
    EXPECT_EQ(Count("W2024080500"), 1);
}

// --- Instrument and MIDI tracks, TAVENs --------------------------------------

struct ActionTestInstrumentNotes {
    std::vector<QivKestoInstrumentEvent> events;
    std::vector<QivKestoInstrumentHn> instances; // the instance of each event
};
ActionTestInstrumentNotes* g_actionTestInstrument = nullptr;

const QivKestoInstrumentInterface kActionTestFake = [] {
    QivKestoInstrumentInterface ops{};
    ops.version = 3;
    ops.name = "ActionTestSynth";
    ops.calculateWorkSize = [](const QivKestoInstrumentInstanceConfig*) { return std::int32_t(sizeof(void*)); };
    ops.create = [](const QivKestoInstrumentInstanceConfig*, void* work, std::int32_t) -> QivKestoInstrumentHn {
        return work;
    };
    ops.sendEvents = [](QivKestoInstrumentHn instance, const QivKestoInstrumentEvent* events, std::int32_t count) {
        if (g_actionTestInstrument == nullptr)
            return;
        g_actionTestInstrument->events.insert(g_actionTestInstrument->events.end(), events, events + count);
        g_actionTestInstrument->instances.insert(g_actionTestInstrument->instances.end(),
                                                 static_cast<std::size_t>(count), instance);
    };
    ops.isActive = [](QivKestoInstrumentHn) { return std::int32_t(1); };
    ops.getOutputFormat = [](QivKestoInstrumentHn, std::int32_t* channels, std::int32_t* rate) {
        *channels = 2;
        *rate = 48000;
        return 0;
    };
    ops.render = [](QivKestoInstrumentHn, float* const* outputs, std::int32_t channels, std::int32_t frames) {
        for (std::int32_t c = 0; c < channels; ++c)
            std::memset(outputs[c], 0, sizeof(float) * static_cast<std::size_t>(frames));
    };
    return ops;
}();

std::vector<std::string> g_actionTestPluginRequests;
std::int32_t g_actionTestPluginResult = 0;
void* g_actionTestVoice = nullptr;

std::int32_t ActionTestVoiceRequest(std::int32_t kind, void* record, QivKestoExPlaybackInfo*)
{
    if (kind == QIVKESTO_VOICE_REQUEST_PLUGIN) {
        g_actionTestPluginRequests.push_back(static_cast<const QivKestoCueInstrumentRequest*>(record)->name);
        return g_actionTestPluginResult;
    }
    return kind == QIVKESTO_VOICE_REQUEST_COMMIT ? 0 : -1;
}

TEST_F(QivKestoExActionTrackTest, InstrumentTracksPlayNotesOnTheirVoiceAtTheCommandTimes)
{
    qivKestoInstrument_ResetRegistryForTest();
    ASSERT_TRUE(qivKestoInstrument_RegisterInterface(&kActionTestFake));
    QivKestoExInstrumentVoicePoolConfig pool;
    pool.num_voices = 1;
    pool.player_config.interface_name = "ActionTestSynth";
    QivKestoExVoicePoolHn voices = qivKestoExVoicePool_AllocateInstrumentVoicePool(&pool, nullptr, 0);
    ASSERT_NE(voices, nullptr) << ::testing::PrintToString(harness_.ErrorIds());
    g_actionTestVoice = qivKestoVoicePool_GetVoice(voices, 0)->player;
    ActionTestInstrumentNotes notes;
    g_actionTestInstrument = &notes;
    g_actionTestPluginRequests.clear();
    qivKestoCue_SetVoiceRequest(ActionTestVoiceRequest);
    qivKestoCue_SetInstrumentVoiceResolver([](QivKestoExPlaybackInfo*, std::int32_t) { return g_actionTestVoice; });

    // Note on now, note off 100 ms later.
    const std::uint32_t ms = 100;
    CommandBytes events;
    events.Add(9000).Add(2001, {B3(ms), B2(ms), B1(ms), B0(ms)}).Add(9001);
    ActionTestHold(events);
    ActionTestSheet sheet;
    sheet.instruments = {events, events};
    Load(sheet);

    // A refused voice ends the set-up of the instrument tracks after it.
    g_actionTestPluginResult = -1;
    QivKestoExPlaybackInfo* refused = Play(kActionTestActor);
    EXPECT_EQ(g_actionTestPluginRequests, std::vector<std::string>{"QIVTONE/VST3BridgeForPreviewer"});
    EXPECT_EQ(Tracks(refused), nullptr);

    g_actionTestPluginResult = 0;
    g_actionTestPluginRequests.clear();
    sheet.instruments = {events};
    Load(sheet);
    Play(kActionTestActor);
    EXPECT_EQ(g_actionTestPluginRequests.size(), 1U);
    Render(3); // 50 ms
    ASSERT_EQ(notes.events.size(), 1U);
    EXPECT_EQ(notes.events[0].kind, 1);
    EXPECT_EQ(notes.events[0].note, 69);
    EXPECT_FLOAT_EQ(notes.events[0].velocity, 1.0F);
    Render(6); // 150 ms
    ASSERT_EQ(notes.events.size(), 2U);
    EXPECT_EQ(notes.events[1].kind, 2);

    // The plug-in's host is asked for an instance when the track starts and
    // attaches its own; the track's notes go to that one.
    struct Request {
        std::int32_t kind = -1;
        std::uint16_t pluginIndex = 0;
        std::string pluginName;
        void* player = nullptr;
    };
    static Request request;
    static int hostInstance = 0;
    request = Request{};
    qivKestoCue_SetInstrumentInstanceCallback(
        [](void* object, std::int32_t kind, const void* description, std::uint64_t, std::uint64_t, void* player) {
            const auto* d = static_cast<const QivKestoExInstrumentDescription*>(description);
            request = Request{kind, d->pluginIndex, d->pluginName != nullptr ? d->pluginName : "", player};
            qivKestoInstrumentPlayer_SetInstance(static_cast<QivKestoPlayerHn>(player), object);
        },
        &hostInstance);
    notes = ActionTestInstrumentNotes{};
    Play(kActionTestActor);
    EXPECT_EQ(request.kind, 0);
    EXPECT_EQ(request.pluginIndex, 7) << "the low 16 bits of the build's plug-in index";
    EXPECT_EQ(request.pluginName, "Piano");
    EXPECT_EQ(request.player, g_actionTestVoice);
    Render(3);
    ASSERT_EQ(notes.instances.size(), 1U);
    EXPECT_EQ(notes.instances[0], static_cast<QivKestoInstrumentHn>(&hostInstance));
    qivKestoCue_SetInstrumentInstanceCallback(nullptr, nullptr);

    Load(ActionTestSheet{});
    g_actionTestInstrument = nullptr;
    qivKestoExVoicePool_Free(voices);
    qivKestoInstrument_ResetRegistryForTest();
}

struct ActionTestNote {
    std::uint8_t note;
    std::uint8_t velocity;
    std::uint16_t program;
    std::uint8_t channel;
};
std::vector<ActionTestNote> g_actionTestNotes;

TEST_F(QivKestoExActionTrackTest, MidiTrackEventsReachTheTrackInOrder)
{
    ActionTestMidiTrack midi;
    midi.channel = 3;
    midi.program = 1;
    const std::uint32_t ms = 50;
    midi.events.Add(9220, {5})
        .Add(9217, {60, 100})
        .Add(2001, {B3(ms), B2(ms), B1(ms), B0(ms)})
        .Add(9216, {60, 0})
        .Add(9217, {62, 90})
        .Add(9222, {0x3F, 0xFF});
    ActionTestHold(midi.events);
    ActionTestSheet sheet;
    sheet.midis = {midi};
    Load(sheet);
    g_actionTestNotes.clear();
    qivKestoCue_SetItemStarter(QIVKESTO_ITEM_MIDI_NOTE, [](QivKestoCueEngineContext* c) {
        g_actionTestNotes.push_back({c->note_number, c->velocity, c->program_number,
                                     c->track != nullptr ? c->track->midi_channel : std::uint8_t(0xFF)});
    });
    QivKestoExPlaybackInfo* actor = Play(kActionTestActor);
    QivKestoExSeqTrackItem* track = Tracks(actor);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->midi_channel, 3);
    EXPECT_EQ(track->program_number, 1);
    Render(8);
    qivKestoCue_SetItemStarter(QIVKESTO_ITEM_MIDI_NOTE, nullptr);
    ASSERT_EQ(g_actionTestNotes.size(), 2U) << ::testing::PrintToString(harness_.ErrorIds());
    EXPECT_EQ(g_actionTestNotes[0].note, 60);
    EXPECT_EQ(g_actionTestNotes[0].velocity, 100);
    EXPECT_EQ(g_actionTestNotes[0].program, 5);
    EXPECT_EQ(g_actionTestNotes[0].channel, 3);
    EXPECT_EQ(g_actionTestNotes[1].note, 62);
    EXPECT_EQ(g_actionTestNotes[1].velocity, 90);
}

TEST_F(QivKestoExActionTrackTest, TavensAttachUpToThePerSoundLimit)
{
    ActionTestSheet sheet;
    // TAVEN 0 follows sequence time, TAVEN 1 has a default, the rest plain.
    sheet.tavens.resize(10);
    sheet.tavens[0].controlType = 1;
    sheet.tavens[1] = ActionTestTaven{0, 7, 0, 1, 0.25F};
    ActionTestMidiTrack nine;
    for (std::uint16_t t = 0; t < 9; ++t)
        nine.tavens.push_back(t);
    ActionTestHold(nine.events);
    sheet.midis = {nine};
    Load(sheet);
    QivKestoExPlaybackInfo* actor = Play(kActionTestActor);
    QivKestoExSeqTrackItem* track = Tracks(actor);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(Count("W2012112701"), 1) << "the ninth TAVEN is one too many";
    EXPECT_EQ(qivKestoSoundParameter_GetAttachedTavenCount(track->parameters), 8);
    EXPECT_EQ(track->time_taven, 0);
    const auto* root = static_cast<const QivKestoExSequenceInfo*>(actor->sequence);
    KestoSoundParameter* sequence = root->items_head->parameters;
    const std::int32_t entry = qivKestoSoundParameter_FindControl(sequence, 0x10000 + 7);
    ASSERT_GE(entry, 0);
    EXPECT_FLOAT_EQ(sequence->control_values[entry], 0.25F);
    EXPECT_LT(qivKestoSoundParameter_FindControl(sequence, 0x10000 + 1), 0) << "the time TAVEN takes no default";
    Render(10);
    const std::int32_t time = qivKestoSoundParameter_FindControl(track->parameters, 0x20000);
    ASSERT_GE(time, 0) << "it follows the sequence time";
    EXPECT_GT(track->parameters->control_values[time], 0.0F);
}

TEST_F(QivKestoExActionTrackTest, SequencesAndTheirStartTracksTakeTheirRowsTavens)
{
    ActionTestSheet sheet;
    sheet.tavens.resize(2);
    sheet.tavens[0].controlType = 1;
    sheet.tavens[1] = ActionTestTaven{0, 7, 0, 1, 0.25F};
    sheet.targetSequenceTavens = Big16({1});
    sheet.targetTrackTavens = Big16({0});
    Load(sheet);
    QivKestoExPlaybackInfo* target = Play(kActionTestTarget);
    const auto* root = static_cast<const QivKestoExSequenceInfo*>(target->sequence);
    ASSERT_NE(root, nullptr);
    QivKestoExSequenceItem* sequence = root->items_head;
    EXPECT_EQ(qivKestoSoundParameter_GetAttachedTavenIndex(sequence->parameters, 0), 1);
    const std::int32_t entry = qivKestoSoundParameter_FindControl(target->parameters, 0x10000 + 7);
    ASSERT_GE(entry, 0) << "the playback takes the sequence TAVEN's default";
    EXPECT_FLOAT_EQ(target->parameters->control_values[entry], 0.25F);
    ASSERT_NE(Tracks(target), nullptr);
    EXPECT_EQ(qivKestoSoundParameter_GetAttachedTavenIndex(Tracks(target)->parameters, 0), 0);
    EXPECT_EQ(Tracks(target)->time_taven, 0) << "the track follows the sequence time";
}

TEST_F(QivKestoExActionTrackTest, AnUnknownGlobalTavenEndsTheItemsGlobalReferences)
{
    const std::uint16_t known = qivKestoExKcf_FindGlobalTaven("FootstepFade");
    ASSERT_NE(known, 0xFFFF);
    ActionTestSheet sheet;
    sheet.globals = {"FootstepFade", "Nope", "Nope", "FootstepFade"};
    ActionTestMidiTrack first;
    first.globalStart = 0;
    first.globalCount = 2;
    ActionTestHold(first.events);
    ActionTestMidiTrack second = first;
    second.globalStart = 2;
    sheet.midis = {first, second};
    Load(sheet);
    QivKestoExPlaybackInfo* actor = Play(kActionTestActor);
    QivKestoExSeqTrackItem* a = Tracks(actor);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->next, nullptr);
    EXPECT_EQ(qivKestoSoundParameter_GetAttachedTavenCount(a->parameters), 1);
    EXPECT_EQ(qivKestoSoundParameter_GetAttachedTavenIndex(a->parameters, 0), known | QIVKESTO_TAVEN_GLOBAL_BIT);
    EXPECT_EQ(qivKestoSoundParameter_GetAttachedTavenCount(a->next->parameters), 0)
        << "the name after the unknown one is not reached";
}

TEST_F(QivKestoExActionTrackTest, BlocksTakeTheirRowsTavensUpToTheLimit)
{
    ActionTestSheet sheet;
    sheet.blocks = 2;
    sheet.tavens.resize(10);
    sheet.tavens[0].controlType = 1;
    sheet.tavens[1] = ActionTestTaven{0, 7, 0, 1, 0.25F};
    std::vector<std::uint16_t> list;
    for (std::uint16_t t = 0; t < 9; ++t)
        list.push_back(t);
    for (std::uint16_t t : list)
        sheet.blockTavens += Big16({t});
    Load(sheet);
    QivKestoExPlaybackInfo* blocks = Play(kActionTestBlocks);
    ASSERT_NE(blocks, nullptr);
    const auto* root = static_cast<const QivKestoExSequenceInfo*>(blocks->sequence);
    ASSERT_NE(root, nullptr);
    const QivKestoExSequenceItem* block = root->items_head->current_block;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Count("W2012122701"), 1) << "the ninth TAVEN is one too many";
    EXPECT_EQ(qivKestoSoundParameter_GetAttachedTavenCount(block->parameters), 8);
    EXPECT_EQ(block->time_taven, 0);
    const std::int32_t entry = qivKestoSoundParameter_FindControl(blocks->parameters, 0x10000 + 7);
    ASSERT_GE(entry, 0);
    EXPECT_FLOAT_EQ(blocks->parameters->control_values[entry], 0.25F);
}

}  // namespace
