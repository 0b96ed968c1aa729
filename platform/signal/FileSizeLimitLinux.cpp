#include "platform/signal/FileSizeLimit.h"

#include <signal.h>

namespace Qivx::Platform {

void FailWritesPastFileSizeLimit() { ::signal(SIGXFSZ, SIG_IGN); }

} // namespace Qivx::Platform
