#include "profiler/window/ProfilerResources.h"

#include <QtGlobal>

#include <mutex>

void InitializeProfilerResources()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Q_INIT_RESOURCE(profiler_images);
        Q_INIT_RESOURCE(profiler_app);
    });
}
