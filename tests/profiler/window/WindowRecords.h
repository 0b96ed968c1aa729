#pragma once
// Command objects for the window's tests: a record of the command's code
// with a log id and a time stamp, whose typed fields a test then sets.
#include "profiler/objects/CommandBaseObject.h"
#include "tests/profiler/objects/RecordBuilder.h"

#include <cstdint>
#include <memory>

namespace QivProfilerTest {

template <typename T>
std::shared_ptr<T> MakeCommand(std::uint32_t commandIndex, std::uint64_t logId, std::uint64_t time)
{
    const std::vector<std::uint8_t> bytes =
        RecordBuilder(static_cast<std::uint16_t>(2000 + commandIndex)).LogId(logId).TimeStamp(time).Bytes();
    return std::make_shared<T>(bytes.data(), bytes.size());
}

} // namespace QivProfilerTest
