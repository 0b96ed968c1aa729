#pragma once

#include <cstddef>
#include <string>

namespace Qivx::Platform {

// Adds the bytes at the end of the file at the path in one write, making the
// file when it is missing; false when it cannot be opened or written. With
// `fresh`, whatever file stands at the path goes first and the bytes begin a
// new one: emptying a file in place waits until the disk has taken what the
// system was still writing of it.
bool AppendToFile(const std::string& path, const char* data, std::size_t size, bool fresh);

} // namespace Qivx::Platform
