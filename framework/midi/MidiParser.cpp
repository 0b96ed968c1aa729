#include "framework/midi/MidiParser.h"

#include "platform/file/ReadingFile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace Qivx::Sprock {

namespace {

constexpr int kChannelCount = 16;

// Keeps reads inside one event's declared bytes and restores the chunk's
// bound afterwards.
class LimitScope {
public:
    LimitScope(std::uint64_t& limit, std::uint64_t inner) : limit_(limit), outer_(limit) { limit_ = inner; }
    ~LimitScope() { limit_ = outer_; }
    LimitScope(const LimitScope&) = delete;
    LimitScope& operator=(const LimitScope&) = delete;

private:
    std::uint64_t& limit_;
    std::uint64_t outer_;
};

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& data)
{
    // Only a regular file is read: a FIFO would block the open and a device
    // give bytes without end.
    Platform::ReadingFile file;
    if (!file.Open(path, ~std::uint64_t{0}))
        return false;
    if (file.Size() > MidiParser::kMaxFileBytes)
        throw MidiParser::ProcessStatus::TooLarge;
    return file.ReadAll(data);
}

} // namespace

MidiParser::MidiParser()
{
    tracks_.reserve(kChannelCount);
}

MidiParser::MidiParser(const std::string& path) : MidiParser()
{
    try {
        Load(path);
    } catch (...) {
        Clear();
        throw;
    }
}

MidiParser::~MidiParser()
{
    Clear();
}

void MidiParser::Clear()
{
    buffer_ = ByteBuffer();
    limit_ = 0;
    rpnState_.values.clear();
    ClearResults();
    path_.clear();
}

void MidiParser::ClearResults()
{
    tracks_.clear();
    tempos_.clear();
    markers_.clear();
    timeSigns_.clear();
    format_ = 0;
    trackCount_ = 0;
    division_ = 0;
}

void MidiParser::Load(const std::string& path)
{
    path_.clear();
    ClearResults();
    path_ = path;

    buffer_ = ByteBuffer();
    if (!ReadWholeFile(path, buffer_.data)) {
        buffer_ = ByteBuffer();
        throw ProcessStatus::OpenFailed;
    }
    limit_ = buffer_.data.size();
    try {
        ReadHeader();
        ReadTracks();
    } catch (ProcessStatus) {
        // A file that fails leaves nothing half-read behind.
        ClearResults();
        buffer_ = ByteBuffer();
        limit_ = 0;
        throw;
    }

    if (!tracks_.empty()) {
        std::uint32_t maxEnd = 0;
        for (const Track& track : tracks_)
            maxEnd = std::max(maxEnd, track.endTime);
        if (!markers_.empty() && markers_.back().length == 0)
            markers_.back().length = Span(markers_.back().time, maxEnd);
        if (!tempos_.empty() && tempos_.back().length == 0)
            tempos_.back().length = Span(tempos_.back().time, maxEnd);
    }
    buffer_ = ByteBuffer();
    limit_ = 0;
}

void MidiParser::ReadHeader()
{
    // "MThd", a length of exactly 6, then format, track count and division.
    if (buffer_.data.size() < 14 || std::memcmp(buffer_.data.data(), "MThd", 4) != 0)
        throw ProcessStatus::InvalidHeader;
    buffer_.position = 4;
    std::uint32_t length = 0;
    std::uint32_t format = 0;
    std::uint32_t trackCount = 0;
    std::uint32_t division = 0;
    ReadBigEndian(4, length);
    if (length != 6)
        throw ProcessStatus::InvalidHeader;
    ReadBigEndian(2, format);
    if (format > 1)
        throw ProcessStatus::InvalidHeader;
    ReadBigEndian(2, trackCount);
    ReadBigEndian(2, division);
    format_ = static_cast<std::uint16_t>(format);
    trackCount_ = static_cast<std::uint16_t>(trackCount);
    division_ = static_cast<std::uint16_t>(division);
}

void MidiParser::ReadTracks()
{
    if (format_ == 1) {
        for (unsigned i = 0; i < trackCount_; ++i) {
            // Fewer track chunks than the header announces, or one cut off
            // before its End of Track: the file is truncated.
            if (!FindTrackChunk())
                throw ProcessStatus::InvalidHeader;
            Track track;
            if (!ReadTrack(&track, false))
                throw ProcessStatus::InvalidHeader;
            if (track.notes.empty() && !track.pendingNotes.empty())
                FinishUnterminatedNotes(track);
            // The first track of a format 1 file usually only carries the
            // tempo map.
            if (i == 0 && track.notes.empty())
                continue;
            tracks_.push_back(std::move(track));
        }
    } else {
        tracks_.assign(kChannelCount, Track());
        if (!FindTrackChunk() || !ReadTrack(tracks_.data(), true))
            throw ProcessStatus::InvalidHeader;
        for (Track& track : tracks_)
            if (track.notes.empty() && !track.pendingNotes.empty())
                FinishUnterminatedNotes(track);
        std::erase_if(tracks_, [](const Track& track) { return track.notes.empty(); });
    }
    // Notes are appended as they end; put them back in start order.
    for (Track& track : tracks_)
        std::stable_sort(track.notes.begin(), track.notes.end(),
                         [](const Note& a, const Note& b) { return a.time < b.time; });
}

bool MidiParser::FindTrackChunk()
{
    // Chunks of other types may stand between track chunks; they are passed
    // over by their length.
    const std::vector<std::uint8_t>& data = buffer_.data;
    while (data.size() - buffer_.position >= 8) {
        if (std::memcmp(data.data() + buffer_.position, "MTrk", 4) == 0)
            return true;
        buffer_.position += 4;
        std::uint32_t length = 0;
        ReadBigEndian(4, length);
        Skip(length);
    }
    return false;
}

bool MidiParser::ReadTrack(Track* targets, bool perChannel)
{
    buffer_.position += 4;
    std::uint32_t declared = 0;
    ReadBigEndian(4, declared);
    const std::uint64_t chunkEnd = buffer_.position + declared;
    const std::uint64_t dataEnd = buffer_.data.size();
    limit_ = std::min(chunkEnd, dataEnd);

    std::uint32_t time = 0;
    std::uint8_t running = 0;
    bool ended = false;
    while (!ended && buffer_.position < limit_) {
        time += static_cast<std::uint32_t>(ReadVariableLength());
        if (buffer_.position >= limit_)
            break;
        std::uint8_t status = buffer_.data[buffer_.position];
        if (status >= 0x80)
            ++buffer_.position;
        else
            status = running;
        // A data byte with no status to repeat is passed over: it is read as
        // the next delta time.
        if (status < 0x80)
            continue;

        if (status < 0xF0) {
            running = status;
            const std::uint8_t channel = status & 0x0F;
            Track& track = perChannel ? targets[channel] : targets[0];
            if (track.channel == 0xFF)
                track.channel = channel;
            ReadChannelMessage(track, status, time);
            track.endTime = time;
            continue;
        }
        // Running status repeats channel messages only. Files often carry it
        // on across meta and system-exclusive events, so those leave it as it
        // was; a well-formed file gives a status byte there anyway.
        switch (status) {
        case 0xF0:
        case 0xF7:
            Skip(ReadVariableLength());
            break;
        case 0xF1:
        case 0xF3:
            Skip(1);
            break;
        case 0xF2:
            Skip(2);
            break;
        case 0xFF:
            ended = ReadMetaEvent(targets[0], time);
            break;
        default:
            break;
        }
    }
    // The next chunk starts after this one's declared length, whatever was
    // read of it.
    buffer_.position = limit_;
    limit_ = dataEnd;
    return ended || chunkEnd <= dataEnd;
}

bool MidiParser::ReadMetaEvent(Track& track, std::uint32_t time)
{
    const std::uint8_t type = ReadByte(0);
    const std::uint64_t length = ReadVariableLength();
    const std::uint64_t eventEnd = buffer_.position + std::min(length, Remaining());
    {
        LimitScope scope(limit_, eventEnd);
        switch (type) {
        case 0x01:
        case 0x02:
        case 0x05:
        case 0x07:
            track.texts.push_back({ReadText(length), type});
            break;
        case 0x03:
            track.name = ReadText(length);
            break;
        case 0x04:
            track.instrumentName = ReadText(length);
            break;
        case 0x06: {
            if (!markers_.empty())
                markers_.back().length = Span(markers_.back().time, time);
            markers_.emplace_back(time);
            markers_.back().text = ReadText(length);
            break;
        }
        case 0x51: {
            // Only a three-byte tempo is a tempo; its data may be cut short.
            if (length != 3)
                break;
            std::uint32_t microseconds = 500000;
            ReadBigEndian(3, microseconds);
            if (!tempos_.empty())
                tempos_.back().length = Span(tempos_.back().time, time);
            tempos_.emplace_back(time, microseconds);
            break;
        }
        case 0x58: {
            const std::uint8_t numerator = ReadByte(0);
            const std::uint8_t denominatorPower = ReadByte(0);
            const std::uint8_t clocksPerClick = ReadByte(0);
            const std::uint8_t thirtySeconds = ReadByte(0);
            timeSigns_.emplace_back(time, numerator, denominatorPower, clocksPerClick, thirtySeconds);
            break;
        }
        case 0x59:
            track.keySign.sharpsFlats = ReadByte(0);
            track.keySign.minor = ReadByte(0);
            break;
        default:
            break;
        }
    }
    buffer_.position = eventEnd;
    return type == 0x2F;
}

std::uint64_t MidiParser::Remaining() const
{
    return buffer_.position < limit_ ? limit_ - buffer_.position : 0;
}

std::uint8_t MidiParser::ReadByte(std::uint8_t fallback)
{
    if (Remaining() == 0)
        return fallback;
    return buffer_.data[buffer_.position++];
}

bool MidiParser::ReadBigEndian(int width, std::uint32_t& value)
{
    if (Remaining() < static_cast<std::uint64_t>(width))
        return false;
    std::uint32_t result = 0;
    for (int i = 0; i < width; ++i)
        result = result << 8 | buffer_.data[buffer_.position++];
    value = result;
    return true;
}

void MidiParser::Skip(std::uint64_t count)
{
    buffer_.position += std::min(count, Remaining());
}

std::uint64_t MidiParser::ReadVariableLength()
{
    std::uint64_t value = 0;
    while (Remaining() > 0) {
        const std::uint8_t byte = buffer_.data[buffer_.position++];
        value = value * 128 + (byte & 0x7F);
        if ((byte & 0x80) == 0)
            break;
    }
    return value;
}

std::string MidiParser::ReadText(std::uint64_t count)
{
    count = std::min(count, Remaining());
    if (count == 0)
        return std::string();
    std::string text(reinterpret_cast<const char*>(buffer_.data.data() + buffer_.position),
                     static_cast<std::size_t>(count));
    buffer_.position += count;
    return text;
}

} // namespace Qivx::Sprock
