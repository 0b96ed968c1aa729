#pragma once

#include <string>

namespace Qivx::Platform {

// The file name under which the system keeps the program that a name given
// with ".exe" stands for ("QivKestoProfiler.exe" is "QivKestoProfiler"
// here). A name without that suffix is taken as it is.
std::string ExecutableFileName(const std::string& name);

} // namespace Qivx::Platform
