#pragma once

#include <cstdint>
#include <vector>

// Starts the monitor with logging of the given record categories for the
// lifetime of the object and reads back the records written meanwhile.
class LogCapture {
public:
    explicit LogCapture(std::uint32_t categoryMask);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The API-name ids of the records written since the last call.
    std::vector<std::int32_t> TakeApiIds();
};
