#pragma once

#include <cstddef>
#include <memory>

// Console input for programs that read keys while they work: single keys
// without echo from the terminal, and standard input read with a time
// limit, so that a reading thread can be told to end.
namespace Qivx::Platform {

inline constexpr int kNoKey = -1;
inline constexpr long kInputTimedOut = -2;

// The controlling terminal switched to reading single keys without echo;
// its previous mode comes back when this ends, and also when the process is
// ended by an interrupt or termination signal meanwhile.
class RawKeyboard {
public:
    // Null when the process has no controlling terminal.
    static std::unique_ptr<RawKeyboard> Open();
    ~RawKeyboard();
    RawKeyboard(const RawKeyboard&) = delete;
    RawKeyboard& operator=(const RawKeyboard&) = delete;

    // The next key's code, or kNoKey when none came within the time.
    int ReadKey(int timeoutMilliseconds);
    // True when the terminal is also the process's standard input.
    bool IsStandardInput() const { return standardInput_; }

private:
    explicit RawKeyboard(int descriptor, bool standardInput);

    int descriptor_;
    bool standardInput_;
};

// Bytes read from standard input (0 at its end, -1 on failure), or
// kInputTimedOut when nothing came within the time.
long ReadStandardInput(char* buffer, std::size_t size, int timeoutMilliseconds);

// What standard input is: a terminal, a pipe or socket that another
// program writes to, or anything else (a file, a device such as the null
// device, or none at all), whose end says nothing about the user.
enum class StandardInputKind { Terminal, Stream, Other };
StandardInputKind GetStandardInputKind();

} // namespace Qivx::Platform
