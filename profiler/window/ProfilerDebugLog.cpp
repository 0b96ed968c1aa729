#include "profiler/window/ProfilerDebugLog.h"

Q_LOGGING_CATEGORY(lcProfilerDebug, "qiv.profiler.panes", QtWarningMsg)
