#pragma once

#include <string>

namespace Qivx::Platform {

// The file name under which the system keeps the shared library that a
// name given with ".dll" stands for ("QivKfApiPython311.dll" is
// "libQivKfApiPython311.so" here). A name without that suffix is taken as the
// bare library name.
std::string SharedLibraryFileName(const std::string& name);

} // namespace Qivx::Platform
