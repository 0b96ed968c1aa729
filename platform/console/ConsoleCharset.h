#pragma once

namespace Qivx::Platform {

// True when text written to the console is shown as UTF-8: the locale's
// character set is UTF-8, or it is plain ASCII (the "C" locale of containers
// and build machines), whose terminals show UTF-8. Another character set,
// such as a Shift-JIS locale, answers false. Reads the locale that the
// process has set for its character handling.
bool ConsolePrintsUtf8();

} // namespace Qivx::Platform
