#include "runtime/base/QivErr.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t MessageBufferSize = 512;

constinit std::atomic<QivErrCallbackFunc> userCallback{nullptr};
constinit std::atomic<QivErrCallbackFunc> monitorCallback{nullptr};
constinit std::atomic<std::int64_t> numErrors{0};
constinit std::atomic<std::int64_t> numWarnings{0};

// The server thread and application threads report at the same time, so
// each formats into its own buffer.
thread_local char messageBuffer[MessageBufferSize];

// Appends one conversion with its value; the value is passed as the type
// the conversion reads, so a narrow "%d" never reads a 64-bit argument.
std::size_t FormatOne(char* out, std::size_t room, const char* spec, std::size_t specLength,
                      std::int64_t value)
{
    char conversion[32];
    if (specLength >= sizeof conversion)
        return 0;
    std::memcpy(conversion, spec, specLength);
    conversion[specLength] = '\0';
    const char type = spec[specLength - 1];
    int longs = 0;
    for (std::size_t i = 1; i + 1 < specLength; ++i)
        if (spec[i] == 'l' || spec[i] == 'j' || spec[i] == 'z' || spec[i] == 't')
            ++longs;
    // Plain long is 32-bit where the messages were written; keep it so.
    char normalised[40];
    std::size_t n = 0;
    for (std::size_t i = 0; i < specLength; ++i) {
        const char c = conversion[i];
        if (c == 'l' || c == 'j' || c == 'z' || c == 't' || c == 'h')
            continue;
        if (i == specLength - 1 && longs >= 2 && type != 's' && type != 'p' && type != 'c')
            normalised[n++] = 'l', normalised[n++] = 'l';
        normalised[n++] = c;
    }
    normalised[n] = '\0';
    int written = 0;
    switch (type) {
    case 'd':
    case 'i':
        written = longs >= 2 ? std::snprintf(out, room, normalised, static_cast<long long>(value))
                             : std::snprintf(out, room, normalised, static_cast<int>(value));
        break;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        written = longs >= 2
                      ? std::snprintf(out, room, normalised, static_cast<unsigned long long>(value))
                      : std::snprintf(out, room, normalised, static_cast<unsigned int>(value));
        break;
    case 'c':
        written = std::snprintf(out, room, normalised, static_cast<int>(value));
        break;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
        written = std::snprintf(out, room, normalised, static_cast<double>(value));
        break;
    case 's': {
        const char* text = reinterpret_cast<const char*>(static_cast<std::intptr_t>(value));
        written = std::snprintf(out, room, normalised, text != nullptr ? text : "(null)");
        break;
    }
    case 'p':
        written = std::snprintf(out, room, normalised,
                                reinterpret_cast<void*>(static_cast<std::intptr_t>(value)));
        break;
    default:
        return 0;
    }
    if (written < 0)
        return 0;
    return static_cast<std::size_t>(written) < room ? static_cast<std::size_t>(written) : room - 1;
}

bool IsConversion(char c) { return std::strchr("diuxXocsfFeEgGp", c) != nullptr; }
bool IsFlagOrWidth(char c) { return std::strchr("-+ #0123456789.lhjzt", c) != nullptr; }

} // namespace

void qivErr_SetCallback(QivErrCallbackFunc callback)
{
    const QivErrCallbackFunc installed = userCallback.load();
    if (callback != nullptr && installed != nullptr && installed != callback) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2023120461:An error callback function is already registered.");
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2023120462:The registered error callback function is replaced.");
    }
    userCallback.store(callback);
}

bool qivErr_IsCallbackSet() { return userCallback.load() != nullptr; }

void qivErr_SetMonitorCallback(QivErrCallbackFunc callback) { monitorCallback.store(callback); }

void qivErr_NotifyCore(int level, const char* message, std::int64_t value1, std::int64_t value2,
                       const void* address)
{
    if (level == QIV_ERR_LEVEL_ERROR)
        numErrors.fetch_add(1);
    else
        numWarnings.fetch_add(1);
    if (const QivErrCallbackFunc callback = userCallback.load())
        callback(message != nullptr ? message : "", value1, value2, address);
    if (const QivErrCallbackFunc monitor = monitorCallback.load())
        monitor(message != nullptr ? message : "", value1, value2, address);
}

void qivErr_Notify(int level, const char* message)
{
    qivErr_NotifyCore(level, message, 0, 0, nullptr);
}

void qivErr_Notify1(int level, const char* format, std::int64_t value1)
{
    qivErr_NotifyCore(level, qivErr_FormatMessage(format, value1, 0), value1, 0, nullptr);
}

void qivErr_Notify2(int level, const char* format, std::int64_t value1, std::int64_t value2)
{
    qivErr_NotifyCore(level, qivErr_FormatMessage(format, value1, value2), value1, value2, nullptr);
}

const char* qivErr_GetCodeText(int code)
{
    switch (code) {
    case 0: return "<No Error>";
    case -1: return "Some kind of error.";
    case -2: return "Invalid parameter.";
    case -3: return "Failed to allocate memory.";
    case -4: return "Thread-unsafe function has been executed in parallel.";
    case -5: return "Function not implemented.";
    case -6: return "Initialize the library before calling this function.";
    default: return "Unknown Error.";
    }
}

void qivErr_NotifyCode(int level, const char* id, int code)
{
    char message[MessageBufferSize];
    std::snprintf(message, sizeof message, "%s:%s", id != nullptr ? id : "",
                  qivErr_GetCodeText(code));
    qivErr_NotifyCore(level, message, code, 0, nullptr);
}

const char* qivErr_FormatMessage(const char* format, std::int64_t value1, std::int64_t value2)
{
    char* out = messageBuffer;
    std::size_t length = 0;
    const std::size_t room = MessageBufferSize;
    out[0] = '\0';
    if (format == nullptr)
        return out;
    const std::int64_t values[2] = {value1, value2};
    int used = 0;
    for (const char* p = format; *p != '\0' && length + 1 < room;) {
        if (*p != '%') {
            out[length++] = *p++;
            continue;
        }
        if (p[1] == '%') {
            out[length++] = '%';
            p += 2;
            continue;
        }
        std::size_t specLength = 1;
        while (p[specLength] != '\0' && IsFlagOrWidth(p[specLength]))
            ++specLength;
        if (!IsConversion(p[specLength]) || used == 2) {
            // Not a conversion this formatter fills in: keep it as text.
            out[length++] = *p++;
            continue;
        }
        ++specLength;
        length += FormatOne(out + length, room - length, p, specLength, values[used++]);
        p += specLength;
    }
    out[length] = '\0';
    return out;
}

std::int64_t qivErr_GetNumErrors() { return numErrors.load(); }
std::int64_t qivErr_GetNumWarnings() { return numWarnings.load(); }
