#pragma once

// Registers the windowed profiler's two compiled-in resource bundles (images,
// style sheet, Japanese catalogue); later calls do nothing. The bundles live
// in a static library, so something must pull them in by name.
void InitializeProfilerResources();
