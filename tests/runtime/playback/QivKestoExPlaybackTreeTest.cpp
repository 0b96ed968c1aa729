#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/spatial/QivKestoEx3d.h"
#include "runtime/playback/spatial/QivKestoEx3dObjects.h"
#include "runtime/playback/command/QivKestoExActionCommand.h"
#include "runtime/playback/player/QivKestoExFader.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerParameter.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/voice/QivKestoExApiLock.h"
#include "tests/runtime/playback/SequenceRenderFixture.h"

namespace {

using QivTest::SequenceRenderFixture;
using QivTest::IntColumn;
using QivTest::SyntheticCueSheet;
using QivTest::ThreeWaveforms;
using QivTest::WriteTable;

// Playback trees built by hand on the library's pool, with sequences taken
// from the sequencer's pools.
class PlaybackTreeTest : public SequenceRenderFixture {
protected:
    void TearDown() override
    {
        for (QivKestoExSequenceInfo* sequence : sequences_)
            qivKestoExSequencer_FreeSequenceInfo(sequence);
        for (QivKestoExPlaybackInfo* info : roots_)
            qivKestoExPlaybackInfo_Free(info);
        SequenceRenderFixture::TearDown();
    }

    QivKestoExPlaybackInfo* Root()
    {
        roots_.push_back(qivKestoExPlaybackInfo_Allocate(nullptr, nullptr, 0));
        return roots_.back();
    }

    // A cue playback of `kcb`'s cue at `index`.
    static void PlaysCue(QivKestoExPlaybackInfo* info, QivKestoExKcbHn kcb, std::uint16_t index)
    {
        info->data_kind = QIVKESTOEXPLAYER_DATA_CUE_INDEX;
        info->cue_sheet = kcb;
        info->cue_index = index;
    }

    // A sequence info of `owner` with one item of `itemPlayback` holding one
    // track numbered `track`; `own` links it as the owner's sequence,
    // otherwise it only runs in the sequencer.
    QivKestoExSequenceItem* AddSequence(QivKestoExPlaybackInfo* owner, QivKestoExPlaybackInfo* itemPlayback,
                                        std::uint16_t track, bool own = true)
    {
        QivKestoExSequenceInfo* sequence = qivKestoExSequencer_AllocateSequenceInfo(owner);
        QivKestoExSequenceItem* item = qivKestoExSequencer_AllocateSequenceItem(nullptr, itemPlayback);
        QivKestoExSeqTrackItem* t = qivKestoExSequencer_AllocateTrackItem();
        EXPECT_NE(t, nullptr);
        t->track_number = track;
        qivKestoExSequencer_AddTrack(item, t);
        qivKestoExSequencer_AddItem(sequence, item);
        if (own)
            owner->sequence = sequence;
        else
            qivKestoExSequencer_StartSequenceInfo(sequence);
        sequences_.push_back(sequence);
        return item;
    }

    std::vector<QivKestoExPlaybackInfo*> roots_;
    std::vector<QivKestoExSequenceInfo*> sequences_;
    // Bytes a loaded cue sheet was given anew; they outlive its release.
    std::vector<std::vector<std::uint8_t>> replacements_;
};

std::vector<QivKestoExPlaybackInfo*> Children(const QivKestoExPlaybackInfo* info)
{
    std::vector<QivKestoExPlaybackInfo*> children;
    for (QivKestoExPlaybackInfo* c = info->children.head; c != nullptr; c = c->child_node.next)
        children.push_back(c);
    return children;
}

TEST_F(PlaybackTreeTest, RotatingChildrenMovesTheFirstToTheEnd)
{
    for (std::size_t n = 0; n <= 3; ++n) {
        QivKestoExPlaybackInfo* root = Root();
        std::vector<QivKestoExPlaybackInfo*> kids;
        for (std::size_t i = 0; i < n; ++i)
            kids.push_back(qivKestoExPlaybackInfo_AllocateChild(root, 0));
        qivKestoExPlaybackInfo_RotateChildren(root);
        std::vector<QivKestoExPlaybackInfo*> expected = kids;
        if (!expected.empty())
            std::rotate(expected.begin(), expected.begin() + 1, expected.end());
        EXPECT_EQ(Children(root), expected) << n << " children";
        EXPECT_EQ(root->children.tail, expected.empty() ? nullptr : expected.back());
        EXPECT_EQ(root->children.count, static_cast<std::int32_t>(n));
    }
}

TEST_F(PlaybackTreeTest, ActionTargetsMatchCueSheetAndCueOverTheWholeTree)
{
    sheets_.push_back(SyntheticCueSheet::WithCues("A", {10, 20, 30}, {"intro_a", "loop_b", "outro_a"}));
    const QivKestoExKcbHn a = sheets_.back()->Get();
    sheets_.push_back(SyntheticCueSheet::WithCues("B", {10}, {"intro_b"}));
    const QivKestoExKcbHn b = sheets_.back()->Get();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // root (A intro_a) > [c1 (A loop_b) > [g (A outro_a)], c2 (B intro_b), c3 (A intro_a, no sequence)]
    QivKestoExSequenceInfo marker{};
    QivKestoExPlaybackInfo* root = Root();
    QivKestoExPlaybackInfo* c1 = qivKestoExPlaybackInfo_AllocateChild(root, 0);
    QivKestoExPlaybackInfo* g = qivKestoExPlaybackInfo_AllocateChild(c1, 0);
    QivKestoExPlaybackInfo* c2 = qivKestoExPlaybackInfo_AllocateChild(root, 0);
    QivKestoExPlaybackInfo* c3 = qivKestoExPlaybackInfo_AllocateChild(root, 0);
    PlaysCue(root, a, 0);
    PlaysCue(c1, a, 1);
    PlaysCue(g, a, 2);
    PlaysCue(c2, b, 0);
    PlaysCue(c3, a, 0);
    for (QivKestoExPlaybackInfo* p : {root, c1, g, c2})
        p->sequence = &marker;

    struct Case {
        const char* sheet;
        std::uint8_t lookup;
        std::uint8_t match;
        std::int32_t id;
        const char* pattern;
        std::vector<QivKestoExPlaybackInfo*> expected;
    };
    const std::vector<Case> cases = {
        {"A", 1, 0, 20, nullptr, {c1}},
        {"A", 2, 0, -1, "outro_a", {g}},
        {"", 2, 1, -1, "intro", {root, c2}},
        {"A", 2, 2, -1, "_a", {root, g}},
        {"", 1, 0, 10, nullptr, {root, c2}},
        {"B", 2, 0, -1, "intro_a", {}},
        {"A", 0, 0, 10, "intro_a", {}},
    };
    for (const Case& c : cases) {
        QivKestoExActionTargetList list{};
        const QivKestoExActionTargetRequest request{&list, c.sheet, c.lookup, c.match, c.id, c.pattern};
        qivKestoExPlaybackInfo_CollectActionTargets(root, &request);
        std::vector<QivKestoExPlaybackInfo*> found;
        for (QivKestoExPlaybackInfo* p = list.head; p != nullptr; p = p->target_node.next)
            found.push_back(p);
        EXPECT_EQ(found, c.expected) << c.sheet << " " << int(c.lookup) << " " << int(c.match);
        EXPECT_EQ(list.count, static_cast<std::int32_t>(c.expected.size()));
        qivKestoExActionTarget_Release(&list);
    }
    for (QivKestoExPlaybackInfo* p : {root, c1, g, c2})
        p->sequence = nullptr;
}

TEST_F(PlaybackTreeTest, ActionParameterReachesTheSequenceTracksOfEveryDescendant)
{
    // root > [c1 > [g], c2]; c2 has no sequence of its own, but one runs for it.
    QivKestoExPlaybackInfo* root = Root();
    QivKestoExPlaybackInfo* c1 = qivKestoExPlaybackInfo_AllocateChild(root, 0);
    QivKestoExPlaybackInfo* g = qivKestoExPlaybackInfo_AllocateChild(c1, 0);
    QivKestoExPlaybackInfo* c2 = qivKestoExPlaybackInfo_AllocateChild(root, 0);
    std::vector<QivKestoExSequenceItem*> muted = {AddSequence(root, root, 3), AddSequence(c1, c1, 3),
                                                  AddSequence(g, g, 3), AddSequence(c2, c2, 3, false)};
    QivKestoExSeqTrackItem* otherTrack = qivKestoExSequencer_AllocateTrackItem();
    ASSERT_NE(otherTrack, nullptr);
    otherTrack->track_number = 2;
    qivKestoExSequencer_AddTrack(muted[1], otherTrack);

    QivKestoExSeqActionParameterItem item{};
    item.track_number = 3;
    item.on = 1;
    item.bit = 1U << 4;
    qivKestoExPlaybackInfo_ApplyActionParameter(root, &item);
    for (QivKestoExSequenceItem* s : muted)
        EXPECT_EQ(s->tracks_head->mute_mask, 1U << 4);
    EXPECT_EQ(otherTrack->mute_mask, 0U);

    item.on = 0;
    qivKestoExPlaybackInfo_ApplyActionParameter(c1, &item);
    EXPECT_EQ(muted[0]->tracks_head->mute_mask, 1U << 4);
    EXPECT_EQ(muted[1]->tracks_head->mute_mask, 0U);
    EXPECT_EQ(muted[2]->tracks_head->mute_mask, 0U);
    for (QivKestoExPlaybackInfo* p : {root, c1, g})
        p->sequence = nullptr;
}

TEST_F(PlaybackTreeTest, ReappliedParametersMoveTheTreesSourceCountsAndKeepTheFaderVolume)
{
    player_ = qivKestoExPlayer_Create(nullptr, nullptr, 0);
    QivKestoEx3dSourceHn first = qivKestoEx3dSource_Create(nullptr, nullptr, 0);
    QivKestoEx3dSourceHn second = qivKestoEx3dSource_Create(nullptr, nullptr, 0);
    ASSERT_NE(second, nullptr);
    qivKestoExPlayer_Set3dSourceHn(player_, first);
    const std::int32_t firstHeld = first->playerReferences.load();
    const std::int32_t secondHeld = second->playerReferences.load();
    const QivKestoExPlaybackParameterSource source{
        [](KestoSoundParameter* set, const void* store) {
            qivKestoExPlayerParameter_ApplyTo(set, static_cast<const QivKestoExPlayerParameter*>(store), 1);
        },
        player_->parameter, player_, nullptr};
    QivKestoExPlaybackInfo* root = qivKestoExPlaybackInfo_Allocate(nullptr, &source, 0);
    ASSERT_NE(root, nullptr);
    roots_.push_back(root);
    qivKestoExPlaybackInfo_AllocateChild(qivKestoExPlaybackInfo_AllocateChild(root, 0), 0);
    EXPECT_EQ(first->playerReferences.load(), firstHeld + 3);
    qivKestoSoundParameter_SetFloat(root->parameters, QIVKESTOEX_FADER_VOLUME_PARAMETER, 0.25F);

    qivKestoExPlayer_Set3dSourceHn(player_, second);
    qivKestoExPlaybackInfo_ReapplyParameters(root, player_->parameter);
    EXPECT_EQ(first->playerReferences.load(), firstHeld - 1) << "the player let go of it too";
    EXPECT_EQ(second->playerReferences.load(), secondHeld + 1 + 3);
    EXPECT_EQ(qivKestoSoundParameter_GetRaw(root->parameters, QIVKESTOEX_FADER_VOLUME_PARAMETER),
              std::bit_cast<std::uint32_t>(0.25F));

    // Locked parameters stay as they are.
    root->parameters_locked = 1;
    qivKestoExPlayer_Set3dSourceHn(player_, first);
    qivKestoExPlaybackInfo_ReapplyParameters(root, player_->parameter);
    EXPECT_EQ(second->playerReferences.load(), secondHeld + 3);
    root->parameters_locked = 0;

    roots_.clear();
    qivKestoExPlaybackInfo_Free(root);
    EXPECT_EQ(second->playerReferences.load(), secondHeld);
    qivKestoExPlayer_Destroy(player_);
    player_ = nullptr;
    qivKestoEx3dSource_Destroy(first);
    qivKestoEx3dSource_Destroy(second);
}

TEST_F(PlaybackTreeTest, SequenceTimeStatusAndStopFollowTheSequenceItems)
{
    QivKestoExPlaybackInfo* root = Root();
    QivKestoExPlaybackInfo* child = qivKestoExPlaybackInfo_AllocateChild(root, 0);
    EXPECT_EQ(qivKestoExPlaybackInfo_GetSequenceTime(root, nullptr), -1);
    EXPECT_EQ(qivKestoExPlaybackInfo_GetSequenceStatus(root), 0);
    EXPECT_FALSE(qivKestoExPlaybackInfo_SignalSequences(root, 0, 5));
    EXPECT_FALSE(qivKestoExPlaybackInfo_IsSequenceStopping(root));

    QivKestoExSequenceItem* own = AddSequence(root, root, 0);
    // Before its first step an item has no start time.
    EXPECT_EQ(qivKestoExPlaybackInfo_GetSequenceTime(root, nullptr), 0);
    own->stepped = 1;
    own->start_time_us = qivKestoExSequencer_GetCurrentTime() - 250000;
    // The child's sequence item belongs to its parent: no time of its own.
    QivKestoExSequenceItem* borrowed = AddSequence(child, root, 0);
    borrowed->stepped = 1;
    borrowed->start_time_us = own->start_time_us;
    EXPECT_EQ(qivKestoExPlaybackInfo_GetSequenceTime(root, nullptr), 250);
    EXPECT_EQ(qivKestoExPlaybackInfo_GetTime(root), 250);
    EXPECT_EQ(qivKestoExPlaybackInfo_GetSequenceTime(child, nullptr), 0);
    EXPECT_EQ(qivKestoExPlaybackInfo_GetSequenceStatus(root), QIVKESTOEX_PLAYBACK_STATUS_PLAYING);

    EXPECT_TRUE(qivKestoExPlaybackInfo_SignalSequences(root, 0, 5));
    EXPECT_TRUE(qivKestoExPlaybackInfo_IsSequenceStopping(root));
    EXPECT_EQ(own->stop_reason, 5);
    EXPECT_FALSE(qivKestoExPlaybackInfo_IsSequenceStopping(child));

    const std::int32_t freeItems = qivKestoExSequencer_GetNumFreeSequenceItems();
    qivKestoExPlaybackInfo_StopSequences(root, 0);
    EXPECT_EQ(root->sequence, nullptr);
    EXPECT_EQ(child->sequence, nullptr);
    EXPECT_EQ(qivKestoExSequencer_GetNumFreeSequenceItems(), freeItems + 2);
    EXPECT_EQ(qivKestoExPlaybackInfo_GetSequenceTime(root, nullptr), -1);
}

// What a playback's sequence time counts from changes only with a move of
// the sequencer's layout count (a settled player keeps it while the count
// stands): items coming and going, a first step and a looping restart.
TEST_F(PlaybackTreeTest, TheSequenceOriginChangesOnlyWithTheSequencersLayoutCount)
{
    QivKestoExPlaybackInfo* root = Root();
    std::uint64_t count = qivKestoExSequencer_GetLayoutGeneration();
    const auto moved = [&count] {
        const std::uint64_t now = qivKestoExSequencer_GetLayoutGeneration();
        const bool changed = now != count;
        count = now;
        return changed;
    };
    QivKestoExSequenceInfo* sequence = qivKestoExSequencer_AllocateSequenceInfo(root);
    ASSERT_NE(sequence, nullptr);
    EXPECT_TRUE(moved());
    root->sequence = sequence;
    EXPECT_EQ(qivKestoExPlaybackInfo_GetSequenceOrigin(root), kQivKestoExNoSequenceOrigin);

    // An item of another playback of the tree comes first: no time here.
    QivKestoExPlaybackInfo* child = qivKestoExPlaybackInfo_AllocateChild(root, 0);
    QivKestoExSequenceItem* borrowed = qivKestoExSequencer_AllocateSequenceItem(nullptr, child);
    borrowed->stepped = 1;
    borrowed->start_time_us = 1000;
    qivKestoExSequencer_AddItem(sequence, borrowed);
    EXPECT_TRUE(moved());
    EXPECT_EQ(qivKestoExPlaybackInfo_GetSequenceOrigin(root), kQivKestoExNoSequenceOrigin);

    // The root's own item, looping without tracks: every step starts it over.
    QivKestoExSequenceItem* own = qivKestoExSequencer_AllocateSequenceItem(nullptr, root);
    own->looping = 1;
    qivKestoExSequencer_AddItem(sequence, own);
    EXPECT_TRUE(moved());
    qivKestoExSequencer_StartSequenceInfo(sequence);
    harness_.Execute(1);
    EXPECT_TRUE(moved()) << "the borrowed item ended, the own one took its first step";
    EXPECT_EQ(sequence->items_head, own);
    EXPECT_EQ(qivKestoExPlaybackInfo_GetSequenceOrigin(root), own->start_time_us);
    for (int frame = 0; frame < 3; ++frame) {
        harness_.Execute(1);
        EXPECT_TRUE(moved()) << "a looping restart sets the start time again";
        EXPECT_EQ(qivKestoExPlaybackInfo_GetSequenceOrigin(root), own->start_time_us);
        EXPECT_EQ(qivKestoExPlaybackInfo_GetSequenceTime(root, nullptr), 0);
    }

    qivKestoExPlaybackInfo_StopSequences(root, 0);
    EXPECT_TRUE(moved());
    EXPECT_EQ(root->sequence, nullptr);
    harness_.Execute(1);
    EXPECT_TRUE(moved()) << "the emptied sequence info was freed";
}

// Cues 1 to n, each playing the one sequence, whose track starts waveform 0
// and then waits a second before it ends.
std::vector<std::pair<const char*, std::vector<std::uint8_t>>> WaitingSequenceCues(std::uint64_t n)
{
    std::vector<std::uint64_t> ids;
    std::vector<std::uint64_t> rows;
    for (std::uint64_t i = 0; i < n; ++i) {
        ids.push_back(i + 1);
        rows.push_back(i);
    }
    auto tables = QivTest::OneTrackSequenceTables();
    tables[2] = {"TrackEventTable",
                 WriteTable("TrackEvent",
                            {QivTest::DataColumn("Command", {std::string("\x07\xD0\x04\x00\x01\x00\x00"
                                                                         "\x07\xD1\x04\x00\x00\x03\xE8\x00\x00\x00",
                                                                         17)})},
                            1)};
    tables.push_back({"CueTable", WriteTable("Cue", {IntColumn("CueId", QIVUTF_TYPE_U32, ids),
                                                     IntColumn("ReferenceType", QIVUTF_TYPE_U8,
                                                               std::vector<std::uint64_t>(n, QIVKESTO_ITEM_SEQUENCE)),
                                                     IntColumn("ReferenceIndex", QIVUTF_TYPE_U16,
                                                               std::vector<std::uint64_t>(n, 0))},
                                             static_cast<std::uint32_t>(n))});
    std::vector<std::string> names;
    for (std::uint64_t id : ids)
        names.push_back("cue" + std::to_string(id));
    tables.push_back({"CueNameTable", WriteTable("CueName", {QivTest::TextColumn("CueName", names),
                                                             IntColumn("CueIndex", QIVUTF_TYPE_U16, rows)},
                                                 static_cast<std::uint32_t>(n))});
    tables.push_back(ThreeWaveforms());
    return tables;
}

TEST_F(PlaybackTreeTest, StoppingTheCuesOfACueSheetLeavesThoseOfOthers)
{
    const QivKestoExKcbHn a = Load("A", WaitingSequenceCues(2));
    const QivKestoExKcbHn b = Load("B", WaitingSequenceCues(1));
    struct Started {
        QivKestoExKcbHn kcb;
        std::int32_t cue;
        QivKestoExPlayerHn player;
        QivKestoExPlaybackId id;
    };
    std::vector<Started> started = {{a, 1, nullptr, 0}, {a, 2, nullptr, 0}, {b, 1, nullptr, 0}};
    for (Started& s : started) {
        s.player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        qivKestoExPlayer_SetCueId(s.player, s.kcb, s.cue);
        s.id = qivKestoExPlayer_Start(s.player);
        ASSERT_NE(s.id, QIVKESTOEX_INVALID_PLAYBACK_ID);
    }
    Render(1);
    const auto alive = [](QivKestoExPlaybackId id) {
        return qivKestoExPlayback_GetStatus(id) != QIVKESTOEX_PLAYBACK_STATUS_REMOVED;
    };
    for (const Started& s : started)
        ASSERT_TRUE(alive(s.id));

    // Looking without stopping changes nothing; note playbacks are not cues.
    EXPECT_TRUE(qivKestoExPlayer_StopPlaybacksOfKcb(a, 0, 1));
    EXPECT_FALSE(qivKestoExPlayer_StopNotePlaybacksOfKcb(a, 1, 1));
    EXPECT_FALSE(qivKestoExPlayer_StopNotePlaybacksOfKcb(nullptr, 1, 1));
    EXPECT_FALSE(qivKestoExPlayer_StopPlaybacksOfKcb(nullptr, 1, 1));
    Render(1);
    for (const Started& s : started)
        EXPECT_TRUE(alive(s.id));

    EXPECT_TRUE(qivKestoExPlayer_StopPlaybacksOfKcb(a, 1, 1));
    Render(1);
    EXPECT_FALSE(alive(started[0].id));
    EXPECT_FALSE(alive(started[1].id));
    EXPECT_TRUE(alive(started[2].id));
    EXPECT_FALSE(qivKestoExPlayer_StopPlaybacksOfKcb(a, 1, 1));
    EXPECT_TRUE(qivKestoExPlayer_StopPlaybacksOfKcb(b, 0, 1));
    for (const Started& s : started)
        qivKestoExPlayer_Destroy(s.player);
}

TEST_F(PlaybackTreeTest, ReleasingACueSheetWhenIdleWaitsUntilItsCuesHaveEnded)
{
    const QivKestoExKcbHn a = Load("A", WaitingSequenceCues(1));
    const QivKestoExPlaybackId id = StartCue(a, 1);
    ASSERT_NE(id, QIVKESTOEX_INVALID_PLAYBACK_ID);
    Render(1);
    ASSERT_EQ(qivKestoExPlayback_GetStatus(id), QIVKESTOEX_PLAYBACK_STATUS_PLAYING);
    // The wait runs the server itself until the cue's second has passed.
    ReleaseWhenIdle(a);
    EXPECT_EQ(qivKestoExPlayback_GetStatus(id), QIVKESTOEX_PLAYBACK_STATUS_REMOVED);
    EXPECT_FALSE(qivKestoExPlayer_StopPlaybacksOfKcb(a, 0, 0));
    EXPECT_EQ(qivKestoExKcb_FindByName("A", -1, nullptr), nullptr);
}

TEST_F(PlaybackTreeTest, NextBlockGoesToThePlaybacksOfTheSelectedCueOnly)
{
    const QivKestoExKcbHn a = Load("A", WaitingSequenceCues(2));
    player_ = qivKestoExPlayer_Create(nullptr, nullptr, 0);
    // Selects the cue at an index (0 or 1) the way the case names.
    struct Case {
        const char* how;
        std::function<void(std::int32_t)> select;
    };
    const std::vector<Case> cases = {
        {"id", [&](std::int32_t i) { qivKestoExPlayer_SetCueId(player_, a, i + 1); }},
        {"name", [&](std::int32_t i) { qivKestoExPlayer_SetCueName(player_, a, i == 0 ? "cue1" : "cue2"); }},
        {"index", [&](std::int32_t i) { qivKestoExPlayer_SetCueIndex(player_, a, i); }},
    };
    for (const Case& c : cases) {
        for (std::int32_t current = 0; current < 2; ++current) {
            qivKestoExPlayer_StopWithoutReleaseTime(player_);
            c.select(1 - current);
            const QivKestoExPlaybackId other = qivKestoExPlayer_Start(player_);
            c.select(current);
            const QivKestoExPlaybackId selected = qivKestoExPlayer_Start(player_);
            qivKestoExPlayer_SetNextBlockIndexOfCurrentCue(player_, 3);
            const QivKestoExPlaybackInfo* otherInfo = qivKestoExPlaybackId_GetInfo(other);
            const QivKestoExPlaybackInfo* selectedInfo = qivKestoExPlaybackId_GetInfo(selected);
            ASSERT_NE(otherInfo, nullptr);
            ASSERT_NE(selectedInfo, nullptr);
            EXPECT_EQ(selectedInfo->block_setting, 3) << c.how << " " << current;
            EXPECT_EQ(otherInfo->block_setting, -1) << c.how << " " << current;
        }
    }
}

TEST_F(PlaybackTreeTest, ASelectionChangeStartsTheNewlySelectedCue)
{
    const QivKestoExKcbHn a = Load("A", WaitingSequenceCues(2));
    player_ = qivKestoExPlayer_Create(nullptr, nullptr, 0);
    const std::vector<std::function<void()>> selectB = {
        [&] { qivKestoExPlayer_SetCueId(player_, a, 2); },
        [&] { qivKestoExPlayer_SetCueIndex(player_, a, 1); },
        [&] { qivKestoExPlayer_SetCueName(player_, a, "cue2"); },
    };
    for (const auto& select : selectB) {
        qivKestoExPlayer_SetCueId(player_, a, 1);
        const QivKestoExPlaybackInfo* first = qivKestoExPlaybackId_GetInfo(qivKestoExPlayer_Start(player_));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->cue_index, 0);
        select();
        const QivKestoExPlaybackInfo* second = qivKestoExPlaybackId_GetInfo(qivKestoExPlayer_Start(player_));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->cue_index, 1);
        EXPECT_EQ(player_->cueLookup.index, 1);
    }
    QivKestoExKcbCueRow row{};
    EXPECT_EQ(qivKestoExPlayer_GetCueReference(player_, &row), 1);
    EXPECT_EQ(row.cueId, 2U);
    EXPECT_EQ(row.referenceType, QIVKESTO_ITEM_SEQUENCE);
    qivKestoExPlayer_SetFile(player_, nullptr, "x.wav");
    EXPECT_EQ(qivKestoExPlayer_GetCueReference(player_, &row), 0);
    EXPECT_EQ(player_->cueLookup.valid, 0);
}

// New data under a cue sheet's handle may place a cue at another row: the
// next start of a player that selected the cue by id or name plays that cue,
// not the row the earlier data had it at.
TEST_F(PlaybackTreeTest, AfterNewDataTheSelectedCueIsLookedUpInThem)
{
    const QivKestoExKcbHn a = Load("A", WaitingSequenceCues(2));
    ASSERT_NE(a, nullptr);
    player_ = qivKestoExPlayer_Create(nullptr, nullptr, 0);
    struct Case {
        const char* how;
        std::function<void()> select;
    };
    const std::vector<Case> cases = {
        {"id", [&] { qivKestoExPlayer_SetCueId(player_, a, 2); }},
        {"name", [&] { qivKestoExPlayer_SetCueName(player_, a, "cue2"); }},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].how);
        // Each round swaps the two cues' rows: cue 2 lies at row 1, then 0.
        const std::uint16_t before = i % 2 == 0 ? 1 : 0;
        const std::uint16_t after = 1 - before;
        cases[i].select();
        const QivKestoExPlaybackInfo* first = qivKestoExPlaybackId_GetInfo(qivKestoExPlayer_Start(player_));
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(first->cue_index, before);
        qivKestoExPlayer_StopWithoutReleaseTime(player_);

        auto tables = WaitingSequenceCues(2);
        const std::vector<std::uint64_t> ids = after == 0 ? std::vector<std::uint64_t>{2, 1}
                                                          : std::vector<std::uint64_t>{1, 2};
        std::vector<std::string> names;
        for (std::uint64_t id : ids)
            names.push_back("cue" + std::to_string(id));
        for (auto& [column, bytes] : tables) {
            if (std::string(column) == "CueTable")
                bytes = WriteTable("Cue", {IntColumn("CueId", QIVUTF_TYPE_U32, ids),
                                           IntColumn("ReferenceType", QIVUTF_TYPE_U8,
                                                     {QIVKESTO_ITEM_SEQUENCE, QIVKESTO_ITEM_SEQUENCE}),
                                           IntColumn("ReferenceIndex", QIVUTF_TYPE_U16, {0, 0})},
                                   2);
            else if (std::string(column) == "CueNameTable")
                bytes = WriteTable("CueName", {QivTest::TextColumn("CueName", names),
                                               IntColumn("CueIndex", QIVUTF_TYPE_U16, {0, 1})},
                                   2);
        }
        std::vector<QivTest::Column> header = {QivTest::TextColumn("Name", {"A"}),
                                               IntColumn("Version", QIVUTF_TYPE_U32, {0x01420000})};
        for (const auto& [column, bytes] : tables)
            header.push_back(QivTest::DataColumn(column, {QivTest::AsBlob(bytes)}));
        replacements_.push_back(QivTest::WriteCueSheetHeader(header));
        std::vector<std::uint8_t>& fresh = replacements_.back();
        qivKestoEx_EnterLock();
        const std::int32_t replaced =
            qivKestoExKcb_ReplaceData(a, fresh.data(), static_cast<std::int64_t>(fresh.size()));
        qivKestoEx_LeaveLock();
        ASSERT_EQ(replaced, 1);

        const QivKestoExPlaybackInfo* second = qivKestoExPlaybackId_GetInfo(qivKestoExPlayer_Start(player_));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->cue_index, after);
        QivKestoExKcbCueRow row{};
        ASSERT_EQ(qivKestoExKcb_GetCueRow(a, second->cue_index, &row), 1);
        EXPECT_EQ(row.cueId, 2U);
        qivKestoExPlayer_StopWithoutReleaseTime(player_);
    }
}

// A game that releases a cue sheet and loads another into the same work
// area gets the same handle back: what still played from the released sheet
// stops, and reads nothing of the sheet that now lies there.
TEST_F(PlaybackTreeTest, WhatPlayedFromAReleasedCueSheetStopsThoughAnotherTakesItsWorkArea)
{
    const auto bytesOf = [](const char* name, const std::vector<std::pair<const char*, std::vector<std::uint8_t>>>& tables) {
        std::vector<QivTest::Column> header = {QivTest::TextColumn("Name", {name}),
                                               IntColumn("Version", QIVUTF_TYPE_U32, {0x01420000})};
        for (const auto& [column, bytes] : tables)
            header.push_back(QivTest::DataColumn(column, {QivTest::AsBlob(bytes)}));
        return QivTest::WriteCueSheetHeader(header);
    };
    replacements_.push_back(bytesOf("A", WaitingSequenceCues(1)));
    replacements_.push_back(bytesOf("B", WaitingSequenceCues(1)));
    std::vector<std::uint8_t>& first = replacements_[replacements_.size() - 2];
    std::vector<std::uint8_t>& second = replacements_.back();
    const auto sizeOf = [](const std::vector<std::uint8_t>& bytes) { return static_cast<std::int64_t>(bytes.size()); };
    std::vector<unsigned char> work(static_cast<std::size_t>(
        std::max(qivKestoExKcb_CalculateWorkSize(first.data(), sizeOf(first)),
                 qivKestoExKcb_CalculateWorkSize(second.data(), sizeOf(second)))));
    ASSERT_FALSE(work.empty());
    const QivKestoExKcbHn a = qivKestoExKcb_LoadKcbData(first.data(), sizeOf(first), nullptr, nullptr, work.data(),
                                                        static_cast<std::int32_t>(work.size()));
    ASSERT_NE(a, nullptr);
    const QivKestoExPlaybackId id = StartCue(a, 1);
    ASSERT_NE(id, QIVKESTOEX_INVALID_PLAYBACK_ID);
    Render(1);
    ASSERT_EQ(qivKestoExPlayback_GetStatus(id), QIVKESTOEX_PLAYBACK_STATUS_PLAYING);

    qivKestoExKcb_Release(a);
    const QivKestoExKcbHn b = qivKestoExKcb_LoadKcbData(second.data(), sizeOf(second), nullptr, nullptr, work.data(),
                                                        static_cast<std::int32_t>(work.size()));
    ASSERT_EQ(b, a);
    // The cue waits a second; its end comes long before that.
    for (int frame = 0; frame < 10 && qivKestoExPlayback_GetStatus(id) != QIVKESTOEX_PLAYBACK_STATUS_REMOVED; ++frame)
        Render(1);
    EXPECT_EQ(qivKestoExPlayback_GetStatus(id), QIVKESTOEX_PLAYBACK_STATUS_REMOVED);
    EXPECT_FALSE(qivKestoExPlayer_StopPlaybacksOfKcb(b, 0, 0));
    qivKestoExPlayer_StopWithoutReleaseTime(player_);
    qivKestoExKcb_ReleaseWhenIdle(b);
}

} // namespace
