#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Qivx::Zel2::Profiler::Utility {

// The log's page file could not be made or grown. The code is the one the
// window reports: 112 for a full disk (or quota), else the system's error
// number.
class MemoryMapException : public std::runtime_error {
public:
    static constexpr std::uint32_t kDiskFull = 112;

    MemoryMapException(const std::string& what, std::uint32_t code) : std::runtime_error(what), code_(code) {}
    std::uint32_t Code() const { return code_; }

    // The code for a system error number.
    static std::uint32_t CodeOf(int error);

private:
    std::uint32_t code_;
};

} // namespace Qivx::Zel2::Profiler::Utility
