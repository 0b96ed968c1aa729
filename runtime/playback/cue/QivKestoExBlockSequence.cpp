#include "runtime/playback/cue/QivKestoExBlockSequence.h"

#include "runtime/base/QivErr.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/command/QivKestoExCommandStream.h"
#include "runtime/playback/cue/QivKestoExCueEngine.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/cue/QivKestoExSequence.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/playback/cue/QivKestoExSynthSelect.h"
#include "runtime/playback/cue/QivKestoExSynthStart.h"
#include "runtime/playback/cue/QivKestoExTrackItem.h"
#include "runtime/playback/cue/QivKestoExTrackSetup.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"

namespace {

constexpr std::int32_t kBlockSeqReasonStop = 45;
constexpr std::int32_t kBlockSeqReasonTimedStop = 72;

std::uint16_t BlockSeqBe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// A u16 list of a row, no longer than its bytes.
QivKestoExU16List BlockSeqList(const QivKestoExKcbBytes& bytes, std::uint32_t count)
{
    const std::uint32_t listed = bytes.data != nullptr ? bytes.size / 2 : 0;
    return QivKestoExU16List{bytes.data, count < listed ? count : listed};
}

bool BlockSeqContains(QivKestoExU16List list, std::int32_t value)
{
    for (std::uint32_t i = 0; i < list.count; ++i)
        if (BlockSeqBe16(list.data + 2 * i) == value)
            return true;
    return false;
}

QivKestoExRngHn BlockSeqRng(const QivKestoExPlaybackInfo* playback)
{
    return playback != nullptr && playback->player != nullptr ? qivKestoExPlayer_GetRng(playback->player)
                                                              : qivKestoEx_GetRng();
}

void BlockSeqClearRequest(QivKestoExSequenceItem* holder)
{
    if (holder->playback != nullptr)
        holder->playback->block_setting = -1;
}

std::int32_t BlockSeqRequest(const QivKestoExSequenceItem* holder)
{
    return holder->playback != nullptr ? holder->playback->block_setting : -1;
}

// The block list of the holder's block sequence.
QivKestoExU16List BlockSeqBlocks(const QivKestoExSequenceItem* holder)
{
    QivKestoExKcbSequenceRow row{};
    if (qivKestoExKcb_GetBlockSequenceRow(holder->cue_sheet, holder->sequence_index, &row) == 0)
        return QivKestoExU16List{nullptr, 0};
    return BlockSeqList(row.blockIndexes, row.numBlocks);
}

bool BlockSeqCurrentRow(const QivKestoExSequenceItem* holder, QivKestoExKcbBlockRow* row)
{
    return holder->block_indexes[1] >= 0 &&
           qivKestoExKcb_GetBlockRow(holder->cue_sheet, holder->block_indexes[1], row) != 0;
}

bool BlockSeqForbids(const QivKestoExSequenceItem* holder, std::int32_t number)
{
    QivKestoExKcbBlockRow row{};
    return BlockSeqCurrentRow(holder, &row) &&
           BlockSeqContains(BlockSeqList(row.forbiddenBlocks, row.numForbiddenBlocks), number);
}

// The block sequence playback takes the block's fields.
void BlockSeqTakeFields(QivKestoExSequenceItem* block, const QivKestoExKcbBlockRow& row)
{
    block->block_timing = row.transitionTiming;
    block->beat_count = static_cast<std::int16_t>(row.transitionTimingValue);
    block->transition_type = row.playbackType;
    block->previous_block_behaviour = row.jumpPreviousBehavior;
    block->beat_indexed_start = row.jumpDestination;
    block->block_length_us = row.lengthMs * 1000U + row.lengthUs;
    block->block_start_time_us = std::int64_t(row.startPositionMs) * 1000 + row.startPositionUs;
    block->block_loop_value = row.numLoops;
    // A repeat count of n plays the block n + 1 times.
    const auto loops = static_cast<std::int16_t>(row.numLoops);
    block->block_repeat_counter = static_cast<std::uint16_t>(loops >= 0 ? loops + 1 : loops);
}

// Makes the block the holder's current one and starts its tracks.
void BlockSeqBegin(QivKestoExSequenceItem* holder, QivKestoExSequenceItem* block, const QivKestoCueEngineContext* c,
                   std::int32_t number, std::int32_t blockRow, const QivKestoExKcbBlockRow& row)
{
    holder->current_block = block;
    holder->block_indexes[0] = static_cast<std::int16_t>(number);
    holder->block_indexes[1] = static_cast<std::int16_t>(blockRow);
    if (block->stopped != 0)
        return;
    if (row.tavens.size >= 2 && block->parameters != nullptr) {
        const QivKestoExTavenAttach tavens{block->parameters,
                                           c->playback != nullptr ? c->playback->parameters : nullptr,
                                           block->cue_sheet,
                                           static_cast<std::int32_t>(row.tavens.size / 2),
                                           row.tavens.data,
                                           0,
                                           QIVKESTO_TAVENS_LIST,
                                           &block->time_taven,
                                           nullptr,
                                           static_cast<QivKestoExSeqAutoModulation*>(block->taven_area),
                                           block->parameters->control_capacity,
                                           "W2020030201:The specified TAVEN(%d) cannot be found.",
                                           "W2012122701:This sound uses TAVEN more than %d."};
        qivKestoCue_AttachTavens(&tavens);
    }
    QivKestoCueEngineContext inner = *c;
    inner.current_sequence = block;
    inner.parameter_block = nullptr;
    inner.taken_blocks = nullptr;
    if (row.actionTrackStart != 0xFFFF)
        qivKestoCue_SetUpActionTracks(&inner, row.actionTrackStart, row.actionTrackCount, block);
    const QivKestoExU16List tracks = BlockSeqList(row.trackIndexes, row.numTracks);
    for (std::uint32_t i = 0; i < tracks.count; ++i)
        qivKestoCue_StartTrackRow(&inner, block, static_cast<std::int32_t>(i), BlockSeqBe16(tracks.data + 2 * i));
    if (qivKestoExSequencer_HasQueuedItems() != 0)
        qivKestoCue_CommitVoiceRequests(&inner, block);
    qivKestoCue_ReleaseParameterBlocks(&inner);
}

// The holder joins the calling sequence, or the playback's running list.
bool BlockSeqJoin(QivKestoCueEngineContext* c, QivKestoExSequenceItem* holder)
{
    if (c->current_sequence != nullptr) {
        QivKestoExSequenceItem* parent = c->current_sequence;
        holder->next = nullptr;
        if (parent->children_tail != nullptr)
            parent->children_tail->next = holder;
        else
            parent->children_head = holder;
        parent->children_tail = holder;
        ++parent->child_count;
        return true;
    }
    if (c->playback == nullptr)
        return false;
    auto* root = static_cast<QivKestoExSequenceInfo*>(c->playback->sequence);
    if (root == nullptr) {
        root = qivKestoExSequencer_AllocateSequenceInfo(c->playback);
        if (root == nullptr)
            return false;
        c->playback->sequence = root;
        qivKestoExSequencer_StartSequenceInfo(root);
    }
    c->sequence_root = root;
    qivKestoExSequencer_AddItem(root, holder);
    return true;
}

void BlockSeqStart(QivKestoCueEngineContext* c)
{
    QivKestoExKcbSequenceRow row{};
    if (qivKestoExKcb_GetBlockSequenceRow(c->cue_sheet, c->item_index, &row) == 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2012082701:Could not find specified cue. (Block sequence index %d)",
                       c->item_index);
        return;
    }
    QivKestoExSequenceItem* holder = qivKestoExSequencer_AllocateBlockItem();
    if (holder == nullptr)
        return;
    holder->playback = c->playback;
    holder->playback_id = c->playback != nullptr ? qivKestoExPlaybackId_FromInfo(c->playback) : 0;
    holder->cue_sheet = c->cue_sheet;
    holder->sequence_index = c->item_index;
    if (!BlockSeqJoin(c, holder)) {
        qivKestoExSequencer_FreeBlockItem(holder);
        return;
    }
    QivKestoCueEngineContext inner = *c;
    inner.current_sequence = holder;
    QivKestoExSequenceItem* block = qivKestoCue_MakeSequence(&inner);
    if (block == nullptr)
        return; // the empty holder ends in its first step
    const std::int32_t mode = c->current_sequence == nullptr ? QIVKESTO_COMMAND_MODE_CUE : QIVKESTO_COMMAND_MODE_LEVEL;
    if (qivKestoCue_ApplySetupStream(c, block->parameters, QIVKESTOEX_KCB_TABLE_SEQ_PARAMETER_PALLET,
                                     row.parameterPallet, QIVKESTO_COMMAND_MODE_LEVEL) == 0 ||
        qivKestoCue_ApplySetupStream(c, block->parameters, QIVKESTOEX_KCB_TABLE_SEQ_COMMAND, row.commandIndex,
                                     mode) == 0) {
        block->stopped = 1;
        return;
    }
    // The set-up an action start carries, e.g. the first block.
    if (c->extra_parameters.data != nullptr && c->extra_parameters.size > 0 && block->parameters != nullptr) {
        const QivKestoExCommandBytes extra{c->extra_parameters.data, c->extra_parameters.size, nullptr};
        QivKestoExCueLimitRecord record{};
        std::int32_t go = 1;
        qivKestoExParameterCommand_Apply(block->parameters, &extra, c, &record, mode, &go);
    }
    const QivKestoExU16List blocks = BlockSeqList(row.blockIndexes, row.numBlocks);
    std::int32_t first = c->first_block_index;
    if (first == 0xFFFF)
        first = c->playback != nullptr && c->playback->player != nullptr
                    ? qivKestoExPlayer_GetFirstBlockIndex(c->playback->player)
                    : 0;
    if (first < 0 || first >= static_cast<std::int32_t>(blocks.count)) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2012021401:Cannot find specified block.");
        first = 0;
    }
    QivKestoExKcbBlockRow blockRow{};
    const std::int32_t rowIndex = blocks.count > 0 ? BlockSeqBe16(blocks.data + 2 * first) : -1;
    if (rowIndex < 0 || qivKestoExKcb_GetBlockRow(c->cue_sheet, rowIndex, &blockRow) == 0) {
        block->stopped = 1;
        return;
    }
    if (c->start_offset_us > 0) {
        block->start_offset_us = c->start_offset_us;
        block->seeking = 1;
    }
    BlockSeqTakeFields(block, blockRow);
    BlockSeqBegin(holder, block, &inner, first, rowIndex, blockRow);
}

// The holder whose blocks include the block, among the running sequences.
QivKestoExSequenceItem* BlockSeqFindHolder(QivKestoExSequenceItem* head, const QivKestoExSequenceItem* block)
{
    for (QivKestoExSequenceItem* item = head; item != nullptr; item = item->next) {
        if (item->kind != 0) {
            for (QivKestoExSequenceItem* child = item->children_head; child != nullptr; child = child->next)
                if (child == block)
                    return item;
        }
        if (QivKestoExSequenceItem* found = BlockSeqFindHolder(item->children_head, block))
            return found;
    }
    return nullptr;
}

QivKestoExSequenceItem* BlockSeqHolderOf(const QivKestoExSequenceItem* block)
{
    for (QivKestoExSequenceInfo* info = qivKestoExSequencer_GetFirstRunning(); info != nullptr; info = info->next)
        if (QivKestoExSequenceItem* holder = BlockSeqFindHolder(info->items_head, block))
            return holder;
    return nullptr;
}

// A block jump of a playing block: only a requested block starts here.
std::int32_t BlockSeqJump(QivKestoExSequenceItem* holder, QivKestoExSequenceItem*, std::int64_t offsetUs,
                          std::int32_t beatIndex)
{
    const std::int32_t requested = BlockSeqRequest(holder);
    std::int32_t kind = 0;
    if (requested < 0 || qivKestoCue_CheckBlockJump(holder, &kind, requested) == 0)
        return 0;
    return qivKestoCue_SwitchBlock(holder, offsetUs, kind, requested, beatIndex);
}

void BlockSeqTrackEnd(QivKestoExSeqTrackItem* track, QivKestoExSequenceItem* block, QivKestoCueEngineContext* context)
{
    qivKestoSeqTrack_EndBlock(track, block, context);
}

} // namespace

std::int32_t qivKestoCue_ChooseNextBlock(QivKestoExSequenceItem* holder, QivKestoExRngHn rng, std::int32_t type)
{
    QivKestoExKcbBlockRow row{};
    if (holder == nullptr || type < QIVKESTO_SELECT_SEQUENTIAL || type > QIVKESTO_SELECT_RANDOM_NO_REPEAT ||
        !BlockSeqCurrentRow(holder, &row))
        return -1;
    const QivKestoExU16List candidates = BlockSeqList(row.destinationBlocks, row.numDestinationBlocks);
    const auto count = static_cast<std::int32_t>(candidates.count);
    if (count == 0)
        return -1;
    const QivKestoExU16List weights = BlockSeqList(row.destinationWeights, candidates.count);
    const bool weighted = weights.count == candidates.count;
    std::uint16_t index = row.currentIndex;
    // Blocks keep the older selection rules, whatever the format.
    const std::uint16_t threshold =
        qivKestoCue_DrawThreshold(type, count, index, rng, weighted ? weights : QivKestoExU16List{nullptr, 0},
                                  QivKestoExU16List{nullptr, 0}, 0, nullptr);
    qivKestoCue_AdvanceIndex(type, 2, rng, count, &index, candidates.data, nullptr, nullptr);
    const auto writeBack = [&](std::uint16_t value) {
        if (count >= 2)
            qivKestoExKcb_WriteCurrentIndex(holder->cue_sheet, QIVKESTOEX_KCB_TABLE_BLOCK, holder->block_indexes[1],
                                            value);
    };
    std::int32_t sum = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t candidate = BlockSeqBe16(candidates.data + 2 * i);
        switch (type) {
        case QIVKESTO_SELECT_SEQUENTIAL:
        case QIVKESTO_SELECT_SHUFFLE:
            if (i != index)
                continue;
            writeBack(index);
            return candidate;
        case QIVKESTO_SELECT_RANDOM:
            // Without weights the draw is a position, as for tracks.
            if (weighted ? (sum += BlockSeqBe16(weights.data + 2 * i)) >= threshold : i == threshold)
                return candidate;
            continue;
        default: // RandomNoRepeat
            if (i == row.currentIndex && count > 1)
                continue;
            sum += weighted ? BlockSeqBe16(weights.data + 2 * i) : 1;
            if (sum < threshold)
                continue;
            writeBack(static_cast<std::uint16_t>(i));
            return candidate;
        }
    }
    return -1;
}

std::int32_t qivKestoCue_ChooseBlock(QivKestoExSequenceItem* holder, QivKestoExRngHn rng, std::int32_t* kind,
                                     std::int32_t requested, std::int32_t* blockRow, std::int32_t* blockNumber)
{
    const QivKestoExU16List blocks = BlockSeqBlocks(holder);
    const auto count = static_cast<std::int32_t>(blocks.count);
    const std::int32_t current = holder->block_indexes[0];
    std::int32_t number = -1;
    if (requested >= 0) {
        if (requested >= count) {
            qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2012021402:Cannot find specified block(index:%d).", requested);
        } else if (BlockSeqForbids(holder, requested)) {
            BlockSeqClearRequest(holder);
        } else {
            *kind = QIVKESTO_BLOCK_REQUESTED;
            number = requested;
        }
    }
    if (number < 0) {
        if (*kind >= QIVKESTO_SELECT_SEQUENTIAL && *kind <= QIVKESTO_SELECT_RANDOM_NO_REPEAT) {
            const std::int32_t row = qivKestoCue_ChooseNextBlock(holder, rng, *kind);
            if (row < 0)
                return 0;
            // A row outside the list keeps the current number.
            number = current;
            for (std::int32_t i = 0; i < count; ++i) {
                if (BlockSeqBe16(blocks.data + 2 * i) == row) {
                    number = i;
                    break;
                }
            }
            *blockRow = row;
            *blockNumber = number;
            return 1;
        }
        if (*kind == QIVKESTO_BLOCK_NEXT_IN_ORDER && current + 1 < count)
            number = current + 1;
        else if (*kind == QIVKESTO_BLOCK_SAME && current >= 0 && current < count)
            number = current;
        else
            return 0;
    }
    *blockRow = BlockSeqBe16(blocks.data + 2 * number);
    *blockNumber = number;
    return 1;
}

std::int32_t qivKestoCue_CheckBlockJump(QivKestoExSequenceItem* holder, std::int32_t* kind, std::int32_t requested)
{
    const auto count = static_cast<std::int32_t>(BlockSeqBlocks(holder).count);
    if (requested >= 0) {
        if (requested >= count) {
            qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2015092922:Cannot find specified block.");
            // The request can never be met; left in place it would warn every step.
            BlockSeqClearRequest(holder);
            return 0;
        }
        if (BlockSeqForbids(holder, requested)) {
            BlockSeqClearRequest(holder);
            return 0;
        }
        *kind = QIVKESTO_BLOCK_REQUESTED;
        return 1;
    }
    if ((*kind >= QIVKESTO_SELECT_SEQUENTIAL && *kind <= QIVKESTO_SELECT_RANDOM_NO_REPEAT) ||
        *kind == QIVKESTO_BLOCK_SAME)
        return 1;
    return *kind == QIVKESTO_BLOCK_NEXT_IN_ORDER && holder->block_indexes[0] + 1 < count ? 1 : 0;
}

std::int32_t qivKestoCue_SwitchBlock(QivKestoExSequenceItem* holder, std::int64_t timeOffsetUs, std::int32_t kind,
                                     std::int32_t requested, std::int32_t repeatPosition)
{
    if (holder == nullptr)
        return 0;
    QivKestoExPlaybackInfo* playback = holder->playback;
    const QivKestoExRngHn rng = BlockSeqRng(playback);
    std::int32_t rowIndex = -1;
    std::int32_t number = -1;
    QivKestoExKcbBlockRow row{};
    if (qivKestoCue_ChooseBlock(holder, rng, &kind, requested, &rowIndex, &number) == 0 ||
        qivKestoExKcb_GetBlockRow(holder->cue_sheet, rowIndex, &row) == 0)
        return 0;
    QivKestoCueEngineContext c;
    qivKestoCue_InitContext(&c);
    c.cue_sheet = holder->cue_sheet;
    c.playback = playback;
    c.current_sequence = holder;
    c.origin = QIVKESTO_CUE_ORIGIN_COMMAND;
    c.rng = rng;
    QivKestoExSequenceItem* block = qivKestoCue_MakeSequence(&c);
    if (block == nullptr)
        return 0; // the old block keeps playing
    // The block sequence's own parameters hold for every block. They are set
    // again rather than copied: a copy of the old set would take its list links.
    QivKestoExKcbSequenceRow sequenceRow{};
    if (qivKestoExKcb_GetBlockSequenceRow(holder->cue_sheet, holder->sequence_index, &sequenceRow) != 0)
        qivKestoCue_ApplySetupStream(&c, block->parameters, QIVKESTOEX_KCB_TABLE_SEQ_PARAMETER_PALLET,
                                     sequenceRow.parameterPallet, QIVKESTO_COMMAND_MODE_LEVEL);
    if (kind != QIVKESTO_BLOCK_SAME)
        BlockSeqClearRequest(holder);
    // -1 would read as a block that has not started yet.
    if (timeOffsetUs != 0 && timeOffsetUs != -1)
        block->position_us = timeOffsetUs;
    BlockSeqTakeFields(block, row);
    if (block->block_timing == 1 && block->beat_count > 0 && repeatPosition > 0 &&
        repeatPosition < block->beat_count) {
        block->start_offset_us = std::int64_t(block->block_length_us / std::uint32_t(block->beat_count)) * repeatPosition;
        block->seeking = 1;
    }
    const QivKestoExSequenceItem* old = holder->current_block;
    if (kind == QIVKESTO_BLOCK_SAME && old != nullptr)
        block->block_repeat_counter = old->block_repeat_counter;
    BlockSeqBegin(holder, block, &c, number, rowIndex, row);
    QivKestoExPlayerObj* player = playback != nullptr ? playback->player : nullptr;
    if (player != nullptr && player->blockTransitionCallback != nullptr) {
        const QivKestoExBlockTransitionInfo info{qivKestoExPlaybackId_FromInfo(playback), number};
        player->blockTransitionCallback(player->blockTransitionUser, &info);
    }
    return 1;
}

std::int32_t qivKestoSeqTrack_EndBlock(QivKestoExSeqTrackItem* track, QivKestoExSequenceItem* block,
                                       QivKestoCueEngineContext* context)
{
    (void)context;
    QivKestoExSequenceItem* holder = BlockSeqHolderOf(block);
    // The time of the block end within this step.
    const std::int64_t position =
        static_cast<std::int64_t>(track->user[0]) + block->lookahead_offset_us - track->time_balance_us;
    // The next block steps right after this one, its start delayed to the end.
    const std::int64_t offset = -position;
    std::int32_t jumped = 0;
    if (holder != nullptr && holder->current_block == block && track == block->tracks_head) {
        if (block->block_repeat_counter > 0)
            --block->block_repeat_counter;
        const std::int32_t requested = block->block_timing != 0 ? -1 : BlockSeqRequest(holder);
        std::int32_t kind = qivKestoSequence_BlockStartReason(block, 0);
        if (kind != 0 || requested >= 0)
            jumped = qivKestoCue_SwitchBlock(holder, offset, kind, requested, 0);
        if (jumped == 0 && block->block_repeat_counter > 0) {
            kind = qivKestoSequence_BlockStartReason(block, 0);
            if (kind != 0)
                jumped = qivKestoCue_SwitchBlock(holder, offset, kind, -1, 0);
        }
    } else if (holder != nullptr && holder->current_block != block) {
        // The first track has already moved on to another block.
        jumped = 1;
    }
    if (jumped != 0) {
        switch (block->previous_block_behaviour) {
        case 0:
            if (position > 0) {
                if (track->transition_role != 1)
                    track->stop_timer_us = position;
                qivKestoSeqTrack_StopAll(track, kBlockSeqReasonTimedStop, 0);
            } else {
                qivKestoSeqTrack_StopAll(track, kBlockSeqReasonStop, 0);
            }
            break;
        case 1:
            track->pending_item = -1;
            break;
        default:
            qivErr_Notify1(QIV_ERR_LEVEL_WARNING,
                           "W2011092910:Not support type of previous behavior when block jump(%d)",
                           block->previous_block_behaviour);
            return jumped;
        }
    }
    track->state = 3;
    return jumped;
}

void qivKestoCue_InstallBlockSequences()
{
    static const bool done = [] {
        qivKestoCue_SetItemStarter(QIVKESTO_ITEM_BLOCK_SEQUENCE, BlockSeqStart);
        qivKestoSequence_SetBlockStarter(BlockSeqJump);
        qivKestoCue_SetBlockEndHandler(BlockSeqTrackEnd);
        return true;
    }();
    (void)done;
}
