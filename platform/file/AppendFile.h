#pragma once

#include <cstddef>
#include <string>

namespace Qivx::Platform {

// Adds the bytes at the end of the file at the path in one write, making the
// file when it is missing; false when it cannot be opened or written, with
// `why` (when given) in the system's words. With `fresh`, whatever file
// stands at the path goes first and the bytes begin a new one: emptying a
// file in place waits until the disk has taken what the system was still
// writing of it. Only a regular file is appended to: a symbolic link at the
// path is never written through, and a pipe or a device is refused.
bool AppendToFile(const std::string& path, const char* data, std::size_t size, bool fresh,
                  std::string* why = nullptr);

} // namespace Qivx::Platform
