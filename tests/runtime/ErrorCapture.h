#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Installs an error callback for the lifetime of the object and collects the
// messages reported meanwhile, from any thread.
class ErrorCapture {
public:
    ErrorCapture();
    ~ErrorCapture();
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    std::vector<std::string> Messages() const;
    // The ids (the text before the first colon) in the order reported.
    std::vector<std::string> Ids() const;
    // How many messages carried the id.
    int Count(const std::string& id) const;
    void Clear();
};
