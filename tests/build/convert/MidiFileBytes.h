#pragma once

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

// Standard MIDI files written byte by byte for the tests.
namespace MidiTest {

using Bytes = std::vector<std::uint8_t>;

// One track chunk's events; End of Track is added when the file is made.
class TrackBytes {
public:
    TrackBytes& Event(std::uint32_t delta, std::initializer_list<std::uint8_t> bytes)
    {
        Delta(delta);
        events_.insert(events_.end(), bytes);
        return *this;
    }
    TrackBytes& Name(const std::string& name)
    {
        Delta(0);
        events_.insert(events_.end(), {0xFF, 0x03, static_cast<std::uint8_t>(name.size())});
        events_.insert(events_.end(), name.begin(), name.end());
        return *this;
    }
    Bytes Chunk() const
    {
        Bytes body = events_;
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        Bytes chunk{'M', 'T', 'r', 'k'};
        BigEndian(chunk, static_cast<std::uint32_t>(body.size()), 4);
        chunk.insert(chunk.end(), body.begin(), body.end());
        return chunk;
    }
    static void BigEndian(Bytes& out, std::uint32_t value, int width)
    {
        for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(value >> shift));
    }

private:
    void Delta(std::uint32_t delta)
    {
        Bytes reversed{static_cast<std::uint8_t>(delta & 0x7F)};
        for (delta >>= 7; delta != 0; delta >>= 7)
            reversed.push_back(static_cast<std::uint8_t>(0x80 | (delta & 0x7F)));
        events_.insert(events_.end(), reversed.rbegin(), reversed.rend());
    }

    Bytes events_;
};

// A format 1 file.
inline Bytes MidiFile(std::uint16_t division, const std::vector<TrackBytes>& tracks)
{
    Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    TrackBytes::BigEndian(file, static_cast<std::uint32_t>(tracks.size()), 2);
    TrackBytes::BigEndian(file, division, 2);
    for (const TrackBytes& track : tracks) {
        const Bytes chunk = track.Chunk();
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    return file;
}

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

// A conductor track with a tempo of 500000 and 4/4 at tick 0, then "Lead"
// on channel 0 (program 5, note 60 from tick 0 to 480) and "Bass" on
// channel 1 (a note at tick 0, then program 9).
inline Bytes SongFile(std::uint16_t division = 480)
{
    TrackBytes conductor;
    conductor.Event(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}).Event(0, {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});
    TrackBytes lead;
    lead.Name("Lead").Event(0, {0xC0, 0x05}).Event(0, {0x90, 60, 100}).Event(480, {0x80, 60, 64});
    TrackBytes bass;
    bass.Name("Bass").Event(0, {0x91, 40, 90}).Event(10, {0xC1, 0x09}).Event(470, {0x81, 40, 0});
    return MidiFile(division, {conductor, lead, bass});
}

} // namespace MidiTest
