#pragma once

#include <stdexcept>
#include <string>

namespace Qivx {

// Misuse of the type registry, of field accessors and of the object manager's
// update bracket. The text is the system's own message, unchanged, because
// serializers and scripts pass it on to the user.
class FrameworkError : public std::runtime_error {
public:
    explicit FrameworkError(const char* message) : std::runtime_error(message) {}
    explicit FrameworkError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace Qivx
