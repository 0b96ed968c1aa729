#pragma once

#include <string>

namespace Qivx::Platform {

// The login name of the user running the program, UTF-8; empty when the
// system does not know it.
std::string LoginName();

} // namespace Qivx::Platform
