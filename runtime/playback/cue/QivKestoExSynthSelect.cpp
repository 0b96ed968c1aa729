#include "runtime/playback/cue/QivKestoExSynthSelect.h"

#include <algorithm>
#include <cstring>

#include "runtime/codec/QivKestoCodecBytes.h"
#include "runtime/data/QivKestoExKcb.h"

using QivKestoCodecBytes::Be16;

namespace {

std::int32_t SynthSelectDraw(QivKestoExRngHn rng, std::int32_t low, std::int32_t high)
{
    if (high < low)
        return low;
    const std::int32_t value = qivKestoRandom_GetRange(rng, low, high);
    return std::clamp(value, low, high);
}

bool SynthSelectHasWeights(QivKestoExU16List weights, std::int32_t count)
{
    return weights.data != nullptr && count > 0 && weights.count >= static_cast<std::uint32_t>(count);
}

std::uint32_t SynthSelectWeight(QivKestoExU16List weights, std::int32_t i)
{
    return Be16(weights.data + 2 * i);
}

bool SynthSelectInRecent(const std::uint8_t* recent, std::uint32_t recentCount, std::int32_t track)
{
    for (std::uint32_t r = 0; recent != nullptr && r < recentCount; ++r) {
        if (Be16(recent + 2 * r) == static_cast<std::uint32_t>(track))
            return true;
    }
    return false;
}

void SynthSelectPushRecent(std::uint8_t* recent, std::uint32_t recentCount, std::int32_t track)
{
    if (recent == nullptr || recentCount == 0)
        return;
    std::memmove(recent + 2, recent, 2 * std::size_t(recentCount - 1));
    recent[0] = static_cast<std::uint8_t>(track >> 8);
    recent[1] = static_cast<std::uint8_t>(track);
}

std::uint32_t SynthSelectEntry(const std::uint8_t* entries, std::int32_t width, std::int32_t i)
{
    const std::uint8_t* p = entries + std::size_t(width) * std::size_t(i);
    return width == 4 ? (Be16(p) << 16 | Be16(p + 2)) : Be16(p);
}

// Where an entry of the walked order stood in the row's own list.
std::int32_t SynthSelectOriginalPosition(const QivKestoExTrackChoice& choice, std::int32_t i)
{
    if (choice.walk == choice.list)
        return i;
    const std::size_t width = std::size_t(choice.width);
    for (std::int32_t j = 0; j < choice.trackCount; ++j) {
        if (std::memcmp(choice.list + width * std::size_t(j), choice.walk + width * std::size_t(i), width) == 0)
            return j;
    }
    return i;
}

} // namespace

std::uint16_t qivKestoCue_DrawThreshold(std::int32_t type, std::int32_t trackCount, std::uint16_t index,
                                        QivKestoExRngHn rng, QivKestoExU16List weights, QivKestoExU16List recent,
                                        std::uint32_t formatVersion, std::int32_t* nonZero)
{
    const bool hasWeights = SynthSelectHasWeights(weights, trackCount);
    std::int32_t sum = 0;
    std::int32_t count = 0;
    for (std::int32_t i = 0; hasWeights && i < trackCount; ++i) {
        const std::int32_t w = static_cast<std::int32_t>(SynthSelectWeight(weights, i));
        sum += w;
        count += w != 0 ? 1 : 0;
    }
    if (nonZero != nullptr)
        *nonZero = count;

    std::int32_t d = 0;
    if (type == QIVKESTO_SELECT_RANDOM) {
        d = hasWeights && sum != 0 ? sum : trackCount - 1;
    } else if (type == QIVKESTO_SELECT_RANDOM_NO_REPEAT && formatVersion >= QIVKESTOEX_KCB_VERSION_1_42) {
        std::int32_t c = 0;
        std::int32_t k = 0;
        for (std::int32_t i = 0; i < trackCount; ++i) {
            if (SynthSelectInRecent(recent.data, recent.count, i))
                continue;
            const std::int32_t w = hasWeights ? static_cast<std::int32_t>(SynthSelectWeight(weights, i)) : 1;
            c += w;
            k += w != 0 ? 1 : 0;
        }
        const std::int32_t s = hasWeights ? sum : trackCount;
        if (c > 0 && s >= 100)
            return static_cast<std::uint16_t>(SynthSelectDraw(rng, 0, c));
        d = (k == 0 || s != 0) ? c - s + 100 : k;
    } else if (type == QIVKESTO_SELECT_RANDOM_NO_REPEAT) {
        if (index == QIVKESTO_NO_TRACK) {
            d = hasWeights ? std::max(sum, 100) : trackCount - 1;
        } else if (trackCount == 0) {
            d = 100;
        } else {
            std::int32_t c = trackCount - 1;
            std::int32_t k = trackCount - 1;
            if (hasWeights) {
                c = 0;
                k = 0;
                for (std::int32_t i = 0; i < trackCount; ++i) {
                    if (i == index)
                        continue;
                    const std::int32_t w = static_cast<std::int32_t>(SynthSelectWeight(weights, i));
                    c += w;
                    k += w != 0 ? 1 : 0;
                }
            }
            const std::int32_t s = hasWeights ? sum : 0;
            if (c == 0)
                d = 100 - s;
            else if (s >= 100)
                d = c;
            else if (s != 0)
                d = c - s + 100;
            else
                d = k;
        }
    } else {
        return 0;
    }
    return static_cast<std::uint16_t>(SynthSelectDraw(rng, 0, d));
}

const std::uint8_t* qivKestoCue_AdvanceIndex(std::int32_t type, std::int32_t width, QivKestoExRngHn rng,
                                             std::int32_t trackCount, std::uint16_t* index,
                                             const std::uint8_t* list, std::uint8_t* order,
                                             const QivKestoExComboState* combo)
{
    if (index == nullptr || trackCount <= 0)
        return list;
    const std::uint16_t previous = *index;
    switch (type) {
    case QIVKESTO_SELECT_SEQUENTIAL:
    case QIVKESTO_SELECT_SHUFFLE: {
        // An index out of the list (first start, or a list that shrank) starts over.
        const std::int32_t next = previous >= trackCount ? 0 : previous + 1;
        *index = static_cast<std::uint16_t>(next >= trackCount ? 0 : next);
        break;
    }
    case QIVKESTO_SELECT_COMBO_SEQUENTIAL: {
        std::int32_t next = previous >= trackCount ? 0 : previous + 1;
        if (next >= trackCount) {
            const std::int32_t loopBack = combo != nullptr ? combo->loopBackIndex : -1;
            next = loopBack >= 0 && loopBack < trackCount ? loopBack : 0;
        }
        if (combo != nullptr && combo->sinceStampUs > std::int64_t(combo->intervalMs) * 1000)
            next = 0;
        *index = static_cast<std::uint16_t>(next);
        return list;
    }
    default: return list;
    }
    if (type != QIVKESTO_SELECT_SHUFFLE || order == nullptr || list == nullptr)
        return list;

    const std::size_t w = std::size_t(width);
    const bool firstRound = previous == QIVKESTO_NO_TRACK;
    if (firstRound)
        std::memcpy(order, list, w * std::size_t(trackCount));
    if (*index == 0) {
        std::uint8_t lastOfPrevious[4] = {};
        std::memcpy(lastOfPrevious, order + w * std::size_t(trackCount - 1), w);
        std::uint8_t swap[4];
        for (std::int32_t i = 0; i < trackCount; ++i) {
            const std::int32_t j = SynthSelectDraw(rng, 0, trackCount - 1);
            std::memcpy(swap, order + w * std::size_t(i), w);
            std::memcpy(order + w * std::size_t(i), order + w * std::size_t(j), w);
            std::memcpy(order + w * std::size_t(j), swap, w);
        }
        if (!firstRound && trackCount > 2 && std::memcmp(order, lastOfPrevious, w) == 0) {
            const std::int32_t j = SynthSelectDraw(rng, 1, trackCount - 1);
            std::memcpy(swap, order, w);
            std::memcpy(order, order + w * std::size_t(j), w);
            std::memcpy(order + w * std::size_t(j), swap, w);
        }
    }
    return order;
}

QivKestoExChoiceResult qivKestoCue_ChooseTracks(QivKestoExTrackChoice* choice, QivKestoExTrackChosenFunc chosen,
                                                void* user)
{
    QivKestoExChoiceResult result{};
    if (choice == nullptr || choice->list == nullptr || choice->trackCount <= 0)
        return result;
    const QivKestoExTrackChoice& c = *choice;
    const std::uint8_t* walk = c.walk != nullptr ? c.walk : c.list;
    const bool hasWeights = SynthSelectHasWeights(c.weights, c.trackCount);
    const bool newNoRepeat = c.formatVersion >= QIVKESTOEX_KCB_VERSION_1_42;

    std::int32_t otherCandidates = 0;
    if (c.type == QIVKESTO_SELECT_RANDOM_NO_REPEAT && !newNoRepeat) {
        for (std::int32_t i = 0; i < c.trackCount; ++i) {
            if (i != c.currentIndex && (!hasWeights || SynthSelectWeight(c.weights, i) != 0))
                ++otherCandidates;
        }
    }

    std::uint16_t sum = 0;
    float rangeSum = 0.0F;
    for (std::int32_t i = 0; i < c.trackCount; ++i) {
        bool take = false;
        if (c.forcedTrack != QIVKESTO_NO_TRACK) {
            take = i == c.forcedTrack;
            result.forced = take ? 1 : 0;
        } else {
            const std::uint32_t w = hasWeights ? SynthSelectWeight(c.weights, i) : 1;
            switch (c.type) {
            case QIVKESTO_SELECT_POLYPHONIC:
            case QIVKESTO_SELECT_TRANSITION_BY_SELECTOR: take = true; break;
            case QIVKESTO_SELECT_SEQUENTIAL:
            case QIVKESTO_SELECT_SHUFFLE:
            case QIVKESTO_SELECT_COMBO_SEQUENTIAL:
                take = i == c.currentIndex;
                result.writeIndex = take ? 1 : result.writeIndex;
                break;
            case QIVKESTO_SELECT_RANDOM:
                if (!hasWeights) {
                    take = i == c.threshold;
                } else {
                    sum = static_cast<std::uint16_t>(sum + w);
                    // A track without weight is never drawn.
                    take = w != 0 && sum >= c.threshold;
                }
                break;
            case QIVKESTO_SELECT_RANDOM_NO_REPEAT:
                if (newNoRepeat) {
                    if (SynthSelectInRecent(c.recent, c.recentCount, i))
                        break;
                    sum = static_cast<std::uint16_t>(sum + w);
                    take = w != 0 && sum >= c.threshold;
                    if (take && c.trackCount >= 2)
                        SynthSelectPushRecent(c.recent, c.recentCount, i);
                } else {
                    if (i == c.currentIndex && otherCandidates > 0)
                        break;
                    if (!hasWeights) {
                        take = sum >= c.threshold;
                        sum = static_cast<std::uint16_t>(sum + 1);
                    } else {
                        sum = static_cast<std::uint16_t>(sum + w);
                        take = w != 0 && sum >= c.threshold;
                    }
                    if (take) {
                        choice->currentIndex = static_cast<std::uint16_t>(i);
                        result.writeIndex = c.trackCount >= 2 ? 1 : 0;
                    }
                }
                break;
            case QIVKESTO_SELECT_SWITCH:
                rangeSum += static_cast<float>(w) * 0.001F;
                take = hasWeights && c.switchValue <= rangeSum;
                break;
            case QIVKESTO_SELECT_SWITCH_SELECTOR:
                take = hasWeights && c.labelIsSet != nullptr && c.labelIsSet(c.user, std::uint16_t(w)) != 0;
                break;
            default: break;
            }
        }
        if (!take)
            continue;
        ++result.chosen;
        if (chosen != nullptr)
            chosen(user, SynthSelectOriginalPosition(c, i), SynthSelectEntry(walk, c.width, i));
        if (result.forced != 0)
            break;
        if (c.type >= QIVKESTO_SELECT_SEQUENTIAL && c.type <= QIVKESTO_SELECT_COMBO_SEQUENTIAL)
            break;
    }
    return result;
}

QivKestoExChoiceResult qivKestoCue_SelectRow(QivKestoExKcbObj* kcb, std::int32_t table, std::int32_t row,
                                             const QivKestoExSelectInput* input, QivKestoExTrackChosenFunc chosen,
                                             void* user)
{
    QivKestoExTrackChoice choice{};
    QivKestoExKcbBytes list{};
    QivKestoExKcbBytes weights{};
    QivKestoExKcbBytes recent{};
    if (input == nullptr)
        return {};
    if (table == QIVKESTOEX_KCB_TABLE_SYNTH) {
        QivKestoExKcbSynthRow synth{};
        if (qivKestoExKcb_GetSynthRow(kcb, row, &synth) == 0)
            return {};
        choice.type = synth.type;
        choice.width = 4;
        list = synth.referenceItems;
        weights = synth.weights;
        choice.currentIndex = synth.currentIndex;
        choice.trackCount = static_cast<std::int32_t>(list.size / 4);
    } else {
        QivKestoExKcbSequenceRow sequence{};
        const std::int32_t found = table == QIVKESTOEX_KCB_TABLE_SEQUENCE
                                       ? qivKestoExKcb_GetSequenceRow(kcb, row, &sequence)
                                       : qivKestoExKcb_GetBlockSequenceRow(kcb, row, &sequence);
        if (found == 0)
            return {};
        choice.type = sequence.type;
        choice.width = 2;
        list = sequence.trackIndexes;
        weights = sequence.weights;
        recent = sequence.recentList;
        choice.currentIndex = sequence.currentIndex;
        // The track count is checked against the list it indexes.
        choice.trackCount = std::min<std::int32_t>(sequence.numTracks, static_cast<std::int32_t>(list.size / 2));
        choice.formatVersion = qivKestoExKcb_GetFormatVersion(kcb);
    }
    if (choice.trackCount <= 0)
        return {};

    // Loading takes writable memory, so a cell's own bytes may be written;
    // the shuffle order is used only when the cell holds room for it.
    const std::size_t listBytes = std::size_t(choice.width) * std::size_t(choice.trackCount);
    auto* writableList = const_cast<std::uint8_t*>(list.data);
    std::uint8_t* order = list.size >= 2 * listBytes ? writableList + listBytes : nullptr;
    choice.list = list.data;
    choice.weights = {weights.data, weights.size / 2};
    choice.recent = const_cast<std::uint8_t*>(recent.data);
    choice.recentCount = recent.size / 2;
    choice.forcedTrack = input->forcedTrack;
    choice.switchValue = input->switchValue;
    choice.labelIsSet = input->labelIsSet;
    choice.user = input->labelUser;

    const QivKestoExU16List recentList{choice.recent, choice.recentCount};
    choice.threshold = qivKestoCue_DrawThreshold(choice.type, choice.trackCount, choice.currentIndex, input->rng,
                                                 choice.weights, recentList, choice.formatVersion, nullptr);
    choice.walk = qivKestoCue_AdvanceIndex(choice.type, choice.width, input->rng, choice.trackCount,
                                           &choice.currentIndex, choice.list, order, &input->combo);
    const QivKestoExChoiceResult result = qivKestoCue_ChooseTracks(&choice, chosen, user);
    if (result.writeIndex != 0)
        qivKestoExKcb_WriteCurrentIndex(kcb, table, row, choice.currentIndex);
    return result;
}
