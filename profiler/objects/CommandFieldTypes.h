#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Fields of command classes that are more than one parameter's value; the
// hooks of CommandHooks.h fill them.
namespace Qivx::Zel2::Profiler::Objects {

// The levels of one channel of a bus analysis.
struct ChannelLevel {
    float peakLevel = 0.0F;
    float rmsLevel = 0.0F;
    float peakHoldLevel = 0.0F;
    bool operator==(const ChannelLevel&) const = default;
};
using ChannelLevels = std::vector<ChannelLevel>;

// What an ignored change named its parameter by: a name, or an id or index.
// The name comes first so that an empty initialiser clears all of it.
union ChangeTarget {
    // NUL-terminated; a longer name is cut to fit.
    char name[512];
    std::uint32_t number;
};

// The value an ignored change carried, as its kind says.
union ChangeValue {
    float real;
    std::uint32_t unsignedValue;
    std::int32_t signedValue;
};

// Owned texts by key.
using NamesByKey = std::map<std::int32_t, std::string>;

} // namespace Qivx::Zel2::Profiler::Objects
