#pragma once

#include <string>

namespace Qivx::Platform {

// The user's documents folder, UTF-8 with "/" separators and no trailing
// one: the desktop's configured documents directory, else the home folder's
// "Documents". Read afresh on every call, so a test may move it.
std::string DocumentsFolder();

} // namespace Qivx::Platform
