#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Starts the monitor with logging of the given record categories for the
// lifetime of the object and reads back the records written meanwhile.
class LogCapture {
public:
    struct Record {
        std::int32_t apiId;
        std::uint64_t timeStamp;
        std::uint64_t threadId;
        bool operator==(const Record&) const = default;
    };
    // `keepStart` keeps the records that opening the session writes (the
    // state dump) for the first read.
    explicit LogCapture(std::uint32_t categoryMask, bool keepStart = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The API-name ids of the records written since the last call.
    std::vector<std::int32_t> TakeApiIds();
    std::vector<Record> TakeRecords();

    // The playback-id records written since the last call.
    struct PlaybackIdRecord {
        std::uint32_t playbackId;
        std::uint32_t parentPlaybackId;
        std::string kcbName;
        std::string cueName;
    };
    std::vector<PlaybackIdRecord> TakePlaybackIds();
};

namespace QivTest {
// Every packet byte waiting in the monitor's send buffer, taken out.
std::vector<std::uint8_t> DrainMonitorSendBuffer();
// The unsigned big-endian value of `bytes` bytes at `p`, as packets hold them.
std::uint64_t ReadBigEndian(const std::uint8_t* p, int bytes);
} // namespace QivTest
