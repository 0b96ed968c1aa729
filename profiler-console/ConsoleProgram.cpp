#include "profiler-console/ConsoleProgram.h"

#include "platform/console/ConsoleInput.h"
#include "platform/signal/Interrupts.h"
#include "profiler-console/ConsoleCsv.h"
#include "profiler-console/ConsoleOptions.h"
#include "profiler/core/MemoryMapException.h"
#include "profiler/core/Profiler.h"
#include "profiler/core/ProfilerConnector.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace Qivx::Zel2::Profiler::Console {

namespace {

constexpr const char* kVersion = "2.0.3";
constexpr std::uint32_t kProfilerChannel = 1;

using Clock = std::chrono::steady_clock;

// What the threads of one recording share.
struct Recording {
    std::atomic<bool> end{false};
    std::atomic<bool> running{false};
    std::atomic<bool> enter{false};
    std::string typed;
    std::atomic<std::size_t> typedLength{0};
    std::string lastShown;
    std::deque<std::string> commands;
    std::string logFolder;
    std::mutex console;
    std::mutex queue;
    std::mutex key;
    std::condition_variable keyWake;
};

void KeyboardInputThread(Recording& r, Platform::RawKeyboard& keyboard)
{
    while (r.running.load()) {
        const int key = keyboard.ReadKey(50);
        if (key == Platform::kNoKey)
            continue;
        const bool enter = key == 10 || key == 13;
        std::string line;
        {
            std::lock_guard<std::mutex> guard(r.key);
            // Terminals send DEL (127) for Backspace.
            if (key == 8 || key == 127) {
                if (!r.typed.empty())
                    r.typed.pop_back();
            } else if (enter) {
                line = std::move(r.typed);
                r.typed.clear();
            } else if (key >= 33 && key <= 126) {
                r.typed.push_back(static_cast<char>(key));
            }
            r.typedLength = r.typed.size();
        }
        // Each line is a command of its own, queued as it ends: lines typed
        // or pasted faster than the status pass runs are neither joined nor
        // lost.
        if (enter) {
            std::lock_guard<std::mutex> guard(r.queue);
            r.commands.push_back(std::move(line));
            r.enter = true;
        }
        r.keyWake.notify_one();
    }
}

void StandardInputThread(Recording& r)
{
    std::string word;
    const auto deliver = [&] {
        if (word.empty())
            return;
        if (r.typedLength.load() == 0) {
            std::lock_guard<std::mutex> guard(r.queue);
            r.commands.push_back(word);
        }
        word.clear();
    };
    char buffer[256];
    while (r.running.load()) {
        const long got = Platform::ReadStandardInput(buffer, sizeof buffer, 50);
        if (got == Platform::kInputTimedOut)
            continue;
        if (got <= 0) {
            // The input's end: its last word counts, nothing further comes.
            deliver();
            return;
        }
        for (long i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
                deliver();
            else
                word.push_back(c);
        }
    }
}

// One pass over the status line and the queued commands; false when "stop"
// came.
bool StatusPass(Recording& r, Clock::time_point start, bool quietTimer)
{
    std::unique_lock<std::mutex> queue(r.queue);
    r.keyWake.wait_until(queue, Clock::now() + std::chrono::milliseconds(1), [&] { return r.enter.load(); });
    std::string typed;
    {
        std::lock_guard<std::mutex> guard(r.key);
        if (r.enter.exchange(false)) {
            std::lock_guard<std::mutex> console(r.console);
            Out() << "\n" << std::flush;
        }
        typed = r.typed;
    }
    if (!typed.empty()) {
        if (typed != r.lastShown) {
            r.lastShown = typed;
            std::lock_guard<std::mutex> console(r.console);
            Out() << "\r" << std::string(64, ' ') << "\r" << "command : " << typed << std::flush;
        }
    } else if (!quietTimer) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
        const std::string text = FormatLoggingTime(static_cast<std::uint64_t>(elapsed));
        if (text != r.lastShown) {
            r.lastShown = text;
            std::lock_guard<std::mutex> console(r.console);
            Out() << "\r" << "logging time : " << text << std::flush;
        }
    }
    if (r.commands.empty())
        return true;
    const std::string command = std::move(r.commands.front());
    r.commands.pop_front();
    queue.unlock();
    if (command == "stop")
        return false;
    Out() << "Unkown Command : \"" << command << "\"\n" << std::flush;
    return true;
}

// The port option as the connector's port; false for a text that is no
// port number.
bool PortNumber(const std::string& text, std::uint16_t* port)
{
    std::int32_t value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || failure != std::errc() || end != text.data() + text.size() || value < 0 || value > 65535)
        return false;
    *port = static_cast<std::uint16_t>(value);
    return true;
}

int RunLogging(Profiler* profiler)
{
    ConsoleOptions& options = Options();
    auto r = std::make_unique<Recording>();
    auto connector = std::make_unique<ProfilerConnector_Win>(std::uint32_t(options.platform) |
                                                             kProfilerChannel << 16);
    const bool quietRuntime = options.quietRuntimeMessage;
    Recording* state = r.get();
    connector->SetRuntimeMessageCallback([state, quietRuntime](const std::string& text) {
        if (quietRuntime)
            return;
        std::lock_guard<std::mutex> console(state->console);
        Err() << "\r" << text << "\n" << std::flush;
    });
    connector->SetRecordCallback([profiler](const QivTcpLogHeader* record) { profiler->PushRecord(record); });
    connector->SetRecordsCallback([profiler](const QivTcpLogHeader* const* records, std::uint64_t count) {
        profiler->PushRecords(records, count);
    });
    connector->SetMessageCallback([state](ProfilerConnector::LogType, const std::string& text) {
        std::lock_guard<std::mutex> console(state->console);
        Err() << "\r" << text << "\n" << std::flush;
    });
    connector->SetDisconnectCallback([state] {
        state->end = true;
        std::lock_guard<std::mutex> console(state->console);
        Out() << "\rMessage : The connection point has been terminated.\n" << std::flush;
    });

    Out() << "Connection Target : " << options.ipAddress << ":" << options.port << "\n" << std::flush;
    std::uint16_t port = 0;
    if (!PortNumber(options.port, &port)) {
        Err() << "Invalid Port Number.\n" << std::flush;
        return -1;
    }
    connector->SetIpAddress(options.ipAddress);
    connector->port = port;
    connector->SetProtocolVersion(options.protocolVersion);
    // A signal ends the wait for a game that does not answer.
    connector->SetCancelCheck([] { return Platform::PendingInterrupt() != 0; });

    ProfilerConnector* link = connector.get();
    profiler->SetLogCallback([state, link](ReceivedEventType kind, Profiler::EventParameter parameters) {
        if (kind == LogStart && parameters.size() > 1 && parameters[1] != nullptr) {
            state->logFolder = static_cast<const char*>(parameters[1]);
        } else if (kind == LogStop) {
            link->StopLog();
            link->Close();
            state->end = true;
        }
        return true;
    });

    if (!connector->Connect()) {
        if (const int signal = Platform::TakePendingInterrupt())
            Out() << "Interrupted (" << Platform::InterruptName(signal) << ")\n" << std::flush;
        Err() << "Failed Connection\n" << std::flush;
        r->end = true;
        profiler->SetLogCallback({});
        return 0;
    }
    std::int32_t mode = -1;
    std::string name = options.logName.string();
    bool started = false;
    try {
        started = profiler->Notify(0, {&mode, name.data()});
    } catch (const Utility::MemoryMapException& failure) {
        Err() << "Failed start logging. " << failure.what() << "\n";
        if (failure.Code() == Utility::MemoryMapException::kDiskFull)
            Err() << "There is no disk space available.\n";
        Err() << std::flush;
        profiler->SetLogCallback({});
        return -1;
    }
    if (!started) {
        Err() << "Failed start logging.\n" << std::flush;
        profiler->SetLogCallback({});
        return -1;
    }
    // The monitor answers the start with its first records at once: the log
    // takes records before it is asked for them.
    connector->StartLog(-1);

    Out() << "output log folder : " << r->logFolder << "\n"
          << "Start Logging...\n"
          << "To stop, enter the \"stop\" command. or close the application to which you are connecting.\n"
          << std::flush;

    r->typed.clear();
    r->enter = false;
    r->running = true;
    // The keyboard reads the terminal; standard input is read on its own
    // unless it is that terminal.
    std::unique_ptr<Platform::RawKeyboard> keyboard = Platform::RawKeyboard::Open();
    std::vector<std::thread> inputs;
    if (keyboard != nullptr)
        inputs.emplace_back([&] { KeyboardInputThread(*r, *keyboard); });
    if (keyboard == nullptr || !keyboard->IsStandardInput())
        inputs.emplace_back([&] { StandardInputThread(*r); });

    const Clock::time_point start = Clock::now();
    bool whole = true;
    {
        // SIGINT and SIGTERM end the recording as "stop" does, so the log is
        // closed; put in place after the keyboard's, which they then reach
        // only when not taken here.
        Platform::InterruptDeferral interrupts;
        while (!r->end.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (const int signal = Platform::TakePendingInterrupt()) {
                std::lock_guard<std::mutex> console(r->console);
                Out() << "\nInterrupted (" << Platform::InterruptName(signal) << ")" << std::flush;
                break;
            }
            if (!StatusPass(*r, start, options.quietTimer))
                break;
        }
        Out() << "\n" << std::flush;
        profiler->Notify(1, {&whole});
    }
    r->running = false;
    for (std::thread& input : inputs)
        input.join();
    keyboard.reset();

    // The recording is closed as usual when its CSV cannot be written.
    bool exported = true;
    if (options.csvRequested) {
        options.csvLogFolder = std::filesystem::path(r->logFolder);
        exported = RunCsvExport(profiler);
    }
    Out() << "Finish Logging..." << std::flush;
    connector->StopLog();
    Out() << "Complete.\n" << "Close Connection..." << std::flush;
    connector->Close();
    Out() << "Complete.\n" << "output log folder : " << r->logFolder << "\n" << std::flush;

    connector->SetMessageCallback({});
    connector->SetRecordCallback({});
    connector->SetRecordsCallback({});
    connector->SetDisconnectCallback({});
    connector->SetRuntimeMessageCallback({});
    profiler->SetLogCallback({});
    if (!whole) {
        // The store's own line above says why (a full disk, say).
        Err() << "Failed logging. The log in " << r->logFolder << " lacks the records that could not be stored.\n"
              << std::flush;
        return 1;
    }
    return exported ? 0 : 1;
}

} // namespace

std::string FormatLoggingTime(std::uint64_t seconds)
{
    char text[48];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
    return text;
}

// A signal that came while nothing could stop for it (parsing the command
// line, closing the log, writing the CSV) ends the program once that is
// done, named as in the recording.
namespace {

int EndTold(int code)
{
    if (const int signal = Platform::TakePendingInterrupt())
        Out() << "Interrupted (" << Platform::InterruptName(signal) << ")\n" << std::flush;
    return code;
}

int RunProgram(int argc, char** argv)
{
    const std::vector<Argment> table = InitializeArgments();
    Out() << "QIV Kesto Profiler Ver." << kVersion << "\n"
          << "Build on " << __DATE__ << " " << __TIME__ << "\n"
          << std::flush;
    ArgumentList arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    if (arguments.empty()) {
        PrintUsage(table);
        return 0;
    }
    // A help option given alone has done what was asked of it.
    const bool helpAlone =
        arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "--helpitem" ||
                                  arguments[0] == "-hi" || arguments[0] == "--helpaction" || arguments[0] == "-ha" ||
                                  arguments[0] == "--helptarget" || arguments[0] == "-ht");
    if (!ParseArguments(table, std::move(arguments)))
        return helpAlone ? 0 : -1;

    std::unique_ptr<Profiler, void (*)(Profiler*)> profiler(CreateProfilerInstance(), DestroyProfilerInstance);
    ConsoleOptions& options = Options();
    std::string root = options.logRoot.string();
    if (!root.empty())
        profiler->Notify(8, {root.data()});
    if (options.csvOnlyMode) {
        if (options.csvLogFolder.empty()) {
            Err() << "Invalid Log Folder\n" << std::flush;
            return -1;
        }
        return RunCsvExport(profiler.get()) ? 0 : 1;
    }
    if (Platform::PendingInterrupt() != 0)
        return 0;
    return RunLogging(profiler.get());
}

} // namespace

int RunConsoleProgram(int argc, char** argv)
{
    // Held for the whole run, so that a signal in any phase ends it with a
    // line and with no file left half written.
    Platform::InterruptDeferral interrupts;
    return EndTold(RunProgram(argc, argv));
}

} // namespace Qivx::Zel2::Profiler::Console
