#pragma once

#include <QLoggingCategory>

// The tracing lines of the window and its panes ("[Load Table] ...",
// "PageLogLoaded Actual", "FPS: "): off unless asked for, for example with
// QT_LOGGING_RULES="qiv.profiler.panes.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcProfilerDebug)
