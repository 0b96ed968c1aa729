#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace Qivx::Platform {

// The fault a test set for the files whose path ends with the fault's
// `pathSuffix`, kept until it is cleared.
template <typename Fault>
class TestFaultSlot {
public:
    void Set(const Fault& fault)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        fault_ = fault;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        fault_.reset();
    }
    std::optional<Fault> For(const std::string& path) const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!fault_ || fault_->pathSuffix.size() > path.size() ||
            path.compare(path.size() - fault_->pathSuffix.size(), std::string::npos, fault_->pathSuffix) != 0)
            return std::nullopt;
        return fault_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<Fault> fault_;
};

} // namespace Qivx::Platform
