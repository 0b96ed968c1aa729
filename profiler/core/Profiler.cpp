#include "profiler/core/Profiler.h"

namespace Qivx::Zel2::Profiler {

Profiler::Profiler() = default;

// Copies nothing: the class has no data.
Profiler::Profiler(const Profiler&) {}

Profiler::~Profiler() = default;

Profiler& Profiler::operator=(const Profiler&) { return *this; }

} // namespace Qivx::Zel2::Profiler
