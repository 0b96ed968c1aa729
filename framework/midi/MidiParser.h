#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Qivx::Sprock {

// Reads a Standard MIDI File (format 0 or 1) into plain records: per track the
// paired notes, controllers, RPNs, programs, pitch bends, texts and key
// signature; for the file the tempos, time signatures and markers. Times stay
// in ticks. Format 0 is split into one track per channel.
class MidiParser {
public:
    // Thrown by value. Callers turn the kinds into their own messages.
    enum class ProcessStatus { OpenFailed = 1, InvalidHeader = 2, TooLarge = 3 };
    // A file is read whole; one larger than this is refused unread.
    static constexpr std::uint64_t kMaxFileBytes = 64ULL << 20;

    // Base of all records; kinds are told apart by GetType (0 for the base,
    // key signatures and markers).
    class Event {
    public:
        Event() = default;
        Event(std::uint32_t time, std::uint32_t length) : time(time), length(length) {}
        Event(const Event&) = default;
        Event& operator=(const Event&) = default;
        Event(Event&&) = default;
        Event& operator=(Event&&) = default;
        virtual ~Event() = default;
        virtual std::uint8_t GetType() const { return 0; }

        std::uint32_t time = 0;   // absolute ticks from the start of the track chunk
        std::uint32_t length = 0; // ticks
        std::uint8_t reserved = 0;
    };

    class ControlChange : public Event {
    public:
        ControlChange() = default;
        ControlChange(std::uint32_t time, std::uint8_t channel, std::uint8_t controller, std::uint8_t value)
            : Event(time, 0), channel(channel), controller(controller), value(value)
        {
        }
        std::uint8_t GetType() const override { return 1; }
        std::uint8_t channel = 0;
        std::uint8_t controller = 0;
        std::uint8_t value = 0;
    };

    class Note : public Event {
    public:
        Note() = default;
        Note(std::uint32_t time, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity, std::uint8_t isNoteOff)
            : Event(time, 0), channel(channel), key(key), velocity(velocity), isNoteOff(isNoteOff)
        {
        }
        std::uint8_t GetType() const override { return 2; }
        std::uint8_t channel = 0;
        std::uint8_t key = 0;
        std::uint8_t velocity = 0;
        std::uint8_t isNoteOff = 0;
    };

    class ProgramChange : public Event {
    public:
        ProgramChange() = default;
        ProgramChange(std::uint32_t time, std::uint8_t channel, std::uint8_t program)
            : Event(time, 0), channel(channel), program(program)
        {
        }
        std::uint8_t GetType() const override { return 3; }
        std::uint8_t channel = 0;
        std::uint8_t program = 0;
    };

    class Tempo : public Event {
    public:
        Tempo() = default;
        Tempo(std::uint32_t time, std::uint32_t microsecondsPerQuarter)
            : Event(time, 0), microsecondsPerQuarter(microsecondsPerQuarter)
        {
        }
        std::uint8_t GetType() const override { return 4; }
        std::uint32_t microsecondsPerQuarter = 500000;
    };

    class TimeSign : public Event {
    public:
        TimeSign() = default;
        TimeSign(std::uint32_t time, std::uint8_t numerator, std::uint8_t denominatorPower,
                 std::uint8_t clocksPerClick, std::uint8_t thirtySecondsPerQuarter)
            : Event(time, 0), numerator(numerator), denominatorPower(denominatorPower),
              clocksPerClick(clocksPerClick), thirtySecondsPerQuarter(thirtySecondsPerQuarter)
        {
        }
        std::uint8_t GetType() const override { return 6; }
        std::uint8_t numerator = 0;
        std::uint8_t denominatorPower = 0;
        std::uint8_t clocksPerClick = 0;
        std::uint8_t thirtySecondsPerQuarter = 0;
    };

    class PitchBend : public Event {
    public:
        PitchBend() = default;
        PitchBend(std::uint32_t time, std::uint16_t value) : Event(time, 0), value(value) {}
        std::uint8_t GetType() const override { return 8; }
        std::uint16_t value = 0; // LSB + 128 * MSB; 8192 is the centre
    };

    class Rpn : public Event {
    public:
        Rpn() = default;
        Rpn(std::uint32_t time, std::uint8_t parameterMsb, std::uint8_t parameterLsb, std::uint8_t dataMsb,
            std::uint8_t dataLsb)
            : Event(time, 0), parameterMsb(parameterMsb), parameterLsb(parameterLsb), dataMsb(dataMsb),
              dataLsb(dataLsb)
        {
        }
        std::uint8_t GetType() const override { return 9; }
        std::uint8_t parameterMsb = 0;
        std::uint8_t parameterLsb = 0;
        std::uint8_t dataMsb = 0;
        std::uint8_t dataLsb = 0;
    };

    class KeySign : public Event {
    public:
        std::uint8_t sharpsFlats = 0; // two's complement, sharps positive
        std::uint8_t minor = 0;
    };

    class Marker : public Event {
    public:
        Marker() = default;
        explicit Marker(std::uint32_t time) : Event(time, 0) {}
        std::string text; // bytes as in the file
    };

    struct TextEntry {
        std::string text;       // bytes as in the file
        std::uint8_t type = 0;  // meta type 0x01, 0x02, 0x05 or 0x07
    };

    // Notes still waiting for their note-off. They live only while a chunk is
    // read: a copied or moved track starts without them, and assignment keeps
    // the target's own.
    class PendingNotes : public std::vector<Note> {
    public:
        PendingNotes() = default;
        PendingNotes(const PendingNotes&) : std::vector<Note>() {}
        PendingNotes(PendingNotes&&) noexcept : std::vector<Note>() {}
        PendingNotes& operator=(const PendingNotes&) { return *this; }
        PendingNotes& operator=(PendingNotes&&) noexcept { return *this; }
        ~PendingNotes() = default;
    };

    class Track {
    public:
        std::uint8_t GetChannel() const { return channel; }
        // Pointers to every record of the two file-wide lists and of this
        // track, stably sorted by time: at equal times time signatures,
        // tempos, program changes, control changes, RPNs, pitch bends,
        // note-offs, notes. Valid while the track and the lists are unchanged.
        std::vector<const Event*> CollectEvents(const std::vector<Tempo>& tempos,
                                                const std::vector<TimeSign>& timeSigns,
                                                bool excludeProgramChanges) const;

        std::uint32_t endTime = 0; // time of the last channel message
        std::uint8_t channel = 0xFF; // channel of the first channel message
        std::string name;
        std::string instrumentName;
        std::vector<Note> notes; // finished notes, in start order after loading
        std::vector<Note> noteOffs;
        std::vector<ControlChange> controlChanges;
        std::vector<ProgramChange> programChanges;
        std::vector<PitchBend> pitchBends;
        std::vector<Rpn> rpns;
        std::vector<TextEntry> texts;
        KeySign keySign;
        PendingNotes pendingNotes;
    };

    // The registered parameter selected by controllers 101/100 and the data
    // entered for each. It belongs to the reader, not to a channel.
    class RpnState {
    public:
        bool IsSelected() const { return selectedMsb <= 0x7F && selectedLsb <= 0x7F; }
        std::uint16_t GetValue(std::uint8_t msb, std::uint8_t lsb) const;
        void SetValue(std::uint8_t msb, std::uint8_t lsb, std::uint16_t value);
        void SetDataLsb(std::uint8_t lsb);

        std::uint8_t selectedMsb = 0xFF;
        std::uint8_t selectedLsb = 0xFF;
        std::map<std::uint16_t, std::uint16_t> values;
    };

    struct ByteBuffer {
        std::vector<std::uint8_t> data;
        std::uint64_t position = 0;
    };

    MidiParser();
    // Loads at once; a failed load releases the reader and passes the
    // ProcessStatus on.
    explicit MidiParser(const std::string& path);
    MidiParser(const MidiParser&) = delete;
    MidiParser& operator=(const MidiParser&) = delete;
    ~MidiParser();

    // Throws ProcessStatus::OpenFailed when the file cannot be read,
    // ProcessStatus::TooLarge, before reading it, when it is larger than
    // kMaxFileBytes, and ProcessStatus::InvalidHeader when it is not a format
    // 0 or 1 file or is cut short; the reader then holds no tracks or lists.
    void Load(const std::string& path);
    void Clear();

    std::vector<Track> GetTracks() const { return tracks_; }
    const std::string& GetPath() const { return path_; }
    std::uint16_t GetFormat() const { return format_; }
    std::uint16_t GetTrackCount() const { return trackCount_; }
    std::uint16_t GetDivision() const { return division_; }
    const std::vector<Tempo>& GetTempos() const { return tempos_; }
    const std::vector<TimeSign>& GetTimeSigns() const { return timeSigns_; }
    const std::vector<Marker>& GetMarkers() const { return markers_; }

private:
    void ClearResults();
    void ReadHeader();
    void ReadTracks();
    bool FindTrackChunk();
    bool ReadTrack(Track* targets, bool perChannel);
    void ReadChannelMessage(Track& track, std::uint8_t status, std::uint32_t time);
    void EndNote(Track& track, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity, std::uint32_t time);
    void ReadControlChange(Track& track, std::uint8_t channel, std::uint8_t controller, std::uint8_t value,
                           std::uint32_t time);
    bool ReadMetaEvent(Track& track, std::uint32_t time);
    static void FinishUnterminatedNotes(Track& track);
    // Ticks from one time to a later one; 0 rather than a wrapped-around
    // value when the second comes first.
    static std::uint32_t Span(std::uint32_t from, std::uint32_t to) { return to > from ? to - from : 0; }

    std::uint8_t ReadByte(std::uint8_t fallback);
    bool ReadBigEndian(int width, std::uint32_t& value);
    void Skip(std::uint64_t count);
    std::uint64_t ReadVariableLength();
    std::string ReadText(std::uint64_t count);
    std::uint64_t Remaining() const;

    ByteBuffer buffer_;
    std::uint64_t limit_ = 0; // end of the current chunk or event, never past the data
    std::string path_;
    std::vector<Track> tracks_;
    std::vector<Tempo> tempos_;
    std::vector<Marker> markers_;
    std::vector<TimeSign> timeSigns_;
    std::uint16_t format_ = 0;
    std::uint16_t trackCount_ = 0;
    std::uint16_t division_ = 0;
    RpnState rpnState_;
};

} // namespace Qivx::Sprock
