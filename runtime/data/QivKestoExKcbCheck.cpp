#include "runtime/data/QivKestoExKcbCheck.h"

#include "runtime/base/QivMem.h"
#include "runtime/codec/QivKestoCodecBytes.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExRowCheck.h"
#include "runtime/data/QivKestoExTableColumns.h"
#include "runtime/data/QivKestoExUtfRow.h"

// A namespace of its own: unity batches share one unit with other readers.
namespace QivKestoExKcbRowRules {

using QivKestoCodecBytes::Be16;

enum : std::int32_t {
    kCue = QIVKESTOEX_KCB_TABLE_CUE,
    kCueName = QIVKESTOEX_KCB_TABLE_CUE_NAME,
    kWaveform = QIVKESTOEX_KCB_TABLE_WAVEFORM,
    kTaven = QIVKESTOEX_KCB_TABLE_TAVEN,
    kGraph = QIVKESTOEX_KCB_TABLE_GRAPH,
    kGlobalTaven = QIVKESTOEX_KCB_TABLE_GLOBAL_TAVEN_REFERENCE,
    kSynth = QIVKESTOEX_KCB_TABLE_SYNTH,
    kSequence = QIVKESTOEX_KCB_TABLE_SEQUENCE,
    kTrack = QIVKESTOEX_KCB_TABLE_TRACK,
    kActionTrack = QIVKESTOEX_KCB_TABLE_ACTION_TRACK,
    kBlockSequence = QIVKESTOEX_KCB_TABLE_BLOCK_SEQUENCE,
    kBlock = QIVKESTOEX_KCB_TABLE_BLOCK,
    kStrings = QIVKESTOEX_KCB_TABLE_STRING_VALUE,
    kOutsideLink = QIVKESTOEX_KCB_TABLE_OUTSIDE_LINK,
    kExtension = QIVKESTOEX_KCB_TABLE_WAVEFORM_EXTENSION,
    kBeatSync = QIVKESTOEX_KCB_TABLE_BEAT_SYNC_INFO,
    kCondition = QIVKESTOEX_KCB_TABLE_CONDITION,
    kParameterAction = QIVKESTOEX_KCB_TABLE_PARAMETER_ACTION,
    kStopAction = QIVKESTOEX_KCB_TABLE_STOP_ACTION,
    kAutoModulation = QIVKESTOEX_KCB_TABLE_AUTO_MODULATION,
    kSoundGenerator = QIVKESTOEX_KCB_TABLE_SOUND_GENERATOR,
    kInstrumentTrack = QIVKESTOEX_KCB_TABLE_INSTRUMENT_PLUGIN_TRACK,
    kMidiTrack = QIVKESTOEX_KCB_TABLE_MIDI_TRACK,
    kSeqCommand = QIVKESTOEX_KCB_TABLE_SEQ_COMMAND,
    kTrackCommand = QIVKESTOEX_KCB_TABLE_TRACK_COMMAND,
    kSynthCommand = QIVKESTOEX_KCB_TABLE_SYNTH_COMMAND,
    kTrackEvent = QIVKESTOEX_KCB_TABLE_TRACK_EVENT,
    kSeqPallet = QIVKESTOEX_KCB_TABLE_SEQ_PARAMETER_PALLET,
    kTrackPallet = QIVKESTOEX_KCB_TABLE_TRACK_PARAMETER_PALLET,
    kSynthPallet = QIVKESTOEX_KCB_TABLE_SYNTH_PARAMETER_PALLET,
    kStreamKwb = QIVKESTOEX_KCB_TABLE_STREAM_KWB,
};

// The build writes an action track's events under "CommandIndex".
const QivKestoExIndexRule kIndexRules[] = {
    {kCueName, "CueIndex", kCue},
    {kWaveform, "ExtensionData", kExtension, QIVKESTOEX_KCB_VERSION_1_24},
    {kTaven, "AutoModulationIndex", kAutoModulation},
    {kSynth, "CommandIndex", kSynthCommand},
    {kSynth, "ParameterPallet", kSynthPallet},
    {kSequence, "CommandIndex", kSeqCommand},
    {kSequence, "ParameterPallet", kSeqPallet},
    {kBlockSequence, "CommandIndex", kSeqCommand},
    {kBlockSequence, "ParameterPallet", kSeqPallet},
    {kTrack, "EventIndex", kTrackEvent},
    {kTrack, "CommandIndex", kTrackCommand},
    {kTrack, "ParameterPallet", kTrackPallet},
    {kTrack, "BeatSyncLabel", kStrings},
    {kActionTrack, "EventIndex", kTrackEvent},
    {kActionTrack, "CommandIndex", kTrackEvent},
    {kActionTrack, "ParameterPallet", kTrackPallet},
    {kActionTrack, "BeatSyncLabel", kStrings},
    {kBlock, "Name", kStrings},
    {kOutsideLink, "StringIndex", kStrings},
    {kOutsideLink, "KcbNameStringIndex", kStrings},
    {kBeatSync, "Label", kStrings},
    {kInstrumentTrack, "EventIndex", kTrackEvent},
    {kInstrumentTrack, "CommandIndex", kTrackCommand},
    {kMidiTrack, "EventIndex", kTrackEvent},
    {kMidiTrack, "CommandIndex", kTrackCommand},
    {kMidiTrack, "ParameterPallet", kTrackPallet},
};

const QivKestoExRangeRule kRangeRules[] = {
    {kSynth, "GlobalTavenStartIndex", "GlobalTavenNumRefs", kGlobalTaven},
    {kSequence, "GlobalTavenStartIndex", "GlobalTavenNumRefs", kGlobalTaven},
    {kBlockSequence, "GlobalTavenStartIndex", "GlobalTavenNumRefs", kGlobalTaven},
    {kTrack, "GlobalTavenStartIndex", "GlobalTavenNumRefs", kGlobalTaven},
    {kActionTrack, "GlobalTavenStartIndex", "GlobalTavenNumRefs", kGlobalTaven},
    {kMidiTrack, "GlobalTavenStartIndex", "GlobalTavenNumRefs", kGlobalTaven},
    {kSynth, "ActionTrackStartIndex", "NumActionTracks", kActionTrack},
    {kSequence, "ActionTrackStartIndex", "NumActionTracks", kActionTrack},
    {kBlock, "ActionTrackStartIndex", "NumActionTracks", kActionTrack},
    {kSequence, "InstPluginTrackStartIndex", "NumInstPluginTracks", kInstrumentTrack},
    {kSequence, "MIDITrackStartIndex", "NumMIDITracks", kMidiTrack},
    {kSequence, "WatchActionStartIndex", "NumWatchAction", kParameterAction},
    {kSequence, "StopActionStartIndex", "NumStopAction", kStopAction},
    {kBlockSequence, "WatchActionStartIndex", "NumWatchAction", kParameterAction},
    {kBlockSequence, "StopActionStartIndex", "NumStopAction", kStopAction},
    {kParameterAction, "TriggerCondStart", "TriggerCondLength", kCondition},
    {kParameterAction, "ResetCondStart", "ResetCondLength", kCondition},
};

const QivKestoExListRule kListRules[] = {
    {kSequence, "TrackIndex", kTrack, "NumTracks"},
    {kBlockSequence, "TrackIndex", kTrack, "NumTracks"},
    {kBlock, "TrackIndex", kTrack, "NumTracks"},
    {kBlockSequence, "BlockIndex", kBlock, "NumBlocks"},
    {kBlock, "DestinationBlocks", kBlock, "NumDestinationBlocks"},
    {kTaven, "GraphIndexes", kGraph},
};

// Lists of the cue sheet's own TAVENs (the configuration's are reached by
// the global TAVEN references).
const QivKestoExListRule kTavenLists[] = {
    {kSynth, "LocalTavens", kTaven},         {kSequence, "LocalTavens", kTaven},
    {kBlockSequence, "LocalTavens", kTaven}, {kTrack, "LocalTavens", kTaven},
    {kActionTrack, "LocalTavens", kTaven},   {kMidiTrack, "LocalTavens", kTaven},
    {kInstrumentTrack, "LocalTavens", kTaven}, {kBlock, "Tavens", kTaven},
};

// The table a reference item of the kind names a row of, -1 for a kind
// whose index is no row (a MIDI note's) or that starts nothing.
std::int32_t TableOfItem(std::uint32_t kind)
{
    switch (kind) {
    case 1: return kWaveform;
    case 2:
    case 6: return kSynth;
    case 3:
    case 7: return kSequence;
    case 5: return kOutsideLink;
    case 8:
    case 9: return kBlockSequence;
    case 11: return kSoundGenerator;
    default: return -1;
    }
}

class Checker {
public:
    Checker(QivUtfHn const* tables, std::uint32_t version, char* text, std::size_t room)
        : names_(Names()), rows_(tables, names_.names, QIVKESTOEX_KCB_TABLE_COUNT, text, room), version_(version),
          text_(text), room_(room)
    {
    }

    const char* Check()
    {
        // Every reference into a table is a 16-bit row, so no table can use
        // more rows; refusing them also bounds the checks' time.
        for (std::int32_t t = 0; t < QIVKESTOEX_KCB_TABLE_COUNT; ++t)
            if (rows_.Rows(t) > 0xFFFF) {
                qivStr_Format(text_, room_, "its table \"%s\" has %d rows, more than 16-bit indexes reach",
                              names_.names[t], rows_.Rows(t));
                return text_;
            }
        if (const char* fault = rows_.Each(kIndexRules, version_))
            return fault;
        if (const char* fault = rows_.Each(kRangeRules))
            return fault;
        if (const char* fault = rows_.Each(kListRules, "names a row its table does not have"))
            return fault;
        if (const char* fault = rows_.Each(kTavenLists, "names a TAVEN the cue sheet does not have"))
            return fault;
        if (const char* fault = CheckCueItems())
            return fault;
        if (const char* fault = CheckSynthItems())
            return fault;
        return CheckStreamBanks();
    }

private:
    struct TableNames {
        const char* names[QIVKESTOEX_KCB_TABLE_COUNT];
    };
    static TableNames Names()
    {
        TableNames names{};
        for (std::int32_t t = 0; t < QIVKESTOEX_KCB_TABLE_COUNT; ++t)
            names.names[t] = qivKestoExKcb_TableCell(t);
        return names;
    }

    const char* CheckCueItems()
    {
        QivUtfHn table = rows_.Table(kCue);
        const std::int32_t rows = qivUtf_GetNumRows(table);
        for (std::int32_t r = 0; r < rows; ++r) {
            const QivKestoExUtfRow row{table, r};
            const std::int32_t target = TableOfItem(row.U8("ReferenceType"));
            if (target >= 0 && !rows_.Names(target, row.U16("ReferenceIndex")))
                return rows_.Fault(kCue, r, "ReferenceIndex", "names a row its table does not have");
        }
        return nullptr;
    }

    // (kind, index) pairs of 16 bits each.
    const char* CheckSynthItems()
    {
        QivUtfHn table = rows_.Table(kSynth);
        const std::int32_t rows = qivUtf_GetNumRows(table);
        const std::int32_t column = qivUtf_FindColumn(table, "ReferenceItems");
        for (std::int32_t r = 0; column >= 0 && r < rows; ++r) {
            std::uint32_t size = 0;
            const std::uint8_t* items = qivUtf_GetData(table, r, column, &size);
            if (size % 4 != 0)
                return rows_.Fault(kSynth, r, "ReferenceItems", "is not made of pairs of 16-bit values");
            for (std::uint32_t at = 0; items != nullptr && at < size; at += 4) {
                const std::int32_t target = TableOfItem(Be16(items + at));
                if (target >= 0 && !rows_.Names(target, Be16(items + at + 2)))
                    return rows_.Fault(kSynth, r, "ReferenceItems", "names a row its table does not have");
            }
        }
        return nullptr;
    }

    // A streamed waveform names the stream bank it streams from; before
    // format 1.26 that is the cue sheet's own.
    const char* CheckStreamBanks()
    {
        if (version_ < QIVKESTOEX_KCB_VERSION_1_26)
            return nullptr;
        QivUtfHn table = rows_.Table(kWaveform);
        const std::int32_t rows = qivUtf_GetNumRows(table);
        for (std::int32_t r = 0; r < rows; ++r) {
            const QivKestoExUtfRow row{table, r};
            const std::uint8_t streaming = row.U8("Streaming");
            const std::uint16_t port = row.U16("StreamKwbPortNo");
            if ((streaming == 1 || streaming == 2) && port >= rows_.Rows(kStreamKwb))
                return rows_.Fault(kWaveform, r, "StreamKwbPortNo", "names a stream bank the cue sheet does not have");
        }
        return nullptr;
    }

    TableNames names_;
    QivKestoExRowCheck rows_;
    std::uint32_t version_;
    char* text_;
    std::size_t room_;
};

} // namespace QivKestoExKcbRowRules

const char* qivKestoExKcb_CheckRows(QivUtfHn const* tables, std::uint32_t version, char* text, std::size_t room)
{
    return QivKestoExKcbRowRules::Checker(tables, version, text, room).Check();
}
