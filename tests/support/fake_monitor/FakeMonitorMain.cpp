// fake_monitor [--version <hex>] [--silent] [--send <script>] [--close-after]
//              [--after-version <script>]
//
// The scripted monitor as a program of its own, for the console profiler's
// tests: prints "listening on 127.0.0.1:<port>", answers the version request
// (or not; with --after-version the script's bytes follow the answer at
// once), sends the script's bytes (FakeMonitor::Scripted) when logging
// starts (then ends the connection with --close-after) and ends when the
// peer has gone or its input ends.
#include "tests/support/fake_monitor/FakeMonitor.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    FakeMonitor::Script script;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--version" && i + 1 < argc) {
            script.version = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 16));
        } else if (arg == "--silent") {
            script.silent = true;
        } else if (arg == "--send" && i + 1 < argc) {
            script.onLogStart = FakeMonitor::Scripted(argv[++i]);
            if (script.onLogStart.empty()) {
                std::fprintf(stderr, "fake_monitor: no script \"%s\"\n", argv[i]);
                return 1;
            }
        } else if (arg == "--after-version" && i + 1 < argc) {
            script.afterVersion = FakeMonitor::Scripted(argv[++i]);
            if (script.afterVersion.empty()) {
                std::fprintf(stderr, "fake_monitor: no script \"%s\"\n", argv[i]);
                return 1;
            }
        } else if (arg == "--close-after") {
            script.closeAfterSending = true;
        } else {
            std::fprintf(stderr, "fake_monitor: unknown argument \"%s\"\n", arg.c_str());
            return 1;
        }
    }
    FakeMonitor monitor(script);
    if (monitor.Port() == 0) {
        std::fprintf(stderr, "fake_monitor: cannot listen\n");
        return 1;
    }
    std::printf("listening on 127.0.0.1:%u\n", static_cast<unsigned>(monitor.Port()));
    std::fflush(stdout);
    bool inputOpen = true;
    while (!monitor.WaitForPeerClose(std::chrono::milliseconds(20))) {
        if (!inputOpen)
            continue;
        pollfd entry{STDIN_FILENO, POLLIN, 0};
        char byte;
        if (::poll(&entry, 1, 0) > 0 && ::read(STDIN_FILENO, &byte, 1) <= 0)
            break;
    }
    return 0;
}
