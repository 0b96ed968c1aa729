#pragma once

#include <cstdint>

namespace Qivx::Zel2::Profiler::ProfilerLocalize {

// The interface language; the same numbers are stored as an int under the
// application setting "language".
enum Locale : std::int64_t {
    English = 0,
    Japanese = 1,
};

} // namespace Qivx::Zel2::Profiler::ProfilerLocalize
