#include "tests/runtime/ErrorCapture.h"

#include "runtime/base/QivErr.h"

#include <mutex>

namespace {

std::mutex capturedMutex;
std::vector<std::string> captured;

void Collect(const char* message, std::int64_t, std::int64_t, const void*)
{
    std::lock_guard<std::mutex> guard(capturedMutex);
    captured.emplace_back(message);
}

} // namespace

ErrorCapture::ErrorCapture()
{
    Clear();
    qivErr_SetCallback(nullptr);
    qivErr_SetCallback(Collect);
}

ErrorCapture::~ErrorCapture() { qivErr_SetCallback(nullptr); }

std::vector<std::string> ErrorCapture::Messages() const
{
    std::lock_guard<std::mutex> guard(capturedMutex);
    return captured;
}

std::vector<std::string> ErrorCapture::Ids() const
{
    std::vector<std::string> ids;
    for (const std::string& message : Messages())
        ids.push_back(message.substr(0, message.find(':')));
    return ids;
}

int ErrorCapture::Count(const std::string& id) const
{
    int count = 0;
    for (const std::string& each : Ids())
        count += each == id ? 1 : 0;
    return count;
}

void ErrorCapture::Clear()
{
    std::lock_guard<std::mutex> guard(capturedMutex);
    captured.clear();
}
