#include "app/CommandlineBuildManager.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "framework/utilities/StringUtility.h"
#include "platform/signal/Interrupts.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "script/KfScriptPluginHost.h"

namespace Qivx::Zel2::QivKestoForge {

namespace {

// Shared by the console loop and its reader thread. The reader may still be
// blocked in a read when the loop has ended, so both hold it.
struct ConsoleQueue {
    std::mutex lock;
    std::deque<std::string> lines;
    bool running = true;
};

// Console lines are looked at this often; requests do not wait for it.
constexpr int kConsolePollMs = 50;

} // namespace

// Reads console lines until the loop no longer wants them or the input ends;
// the end of the input leaves the server running.
void ConsoleLineReader(std::shared_ptr<ConsoleQueue> queue)
{
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::lock_guard<std::mutex> guard(queue->lock);
        if (!queue->running)
            return;
        queue->lines.push_back(line);
    }
}

bool CommandlineBuildManager::RunRobotServer()
{
    const std::string port = std::to_string(scriptServerPort_);
    LogInfo("Running Robot Server ...");
    LogInfo("\tIP   : " + scriptServerAddress_);
    LogInfo("\tPort : " + port);
    KfCore::KfScriptEventArgs start(7, scriptServerAddress_, static_cast<std::uint16_t>(scriptServerPort_));
    manager_->Notify(nullptr, &start);
    KfScript::KfScriptPluginHost* host = manager_->GetScriptPluginHost();
    if (!host || host->GetServerState() == 0) {
        Log(4, "The robot server could not start on " + scriptServerAddress_ + ":" + port);
        return false;
    }
    LogInfo("\nTo exit, enter -serverexit");

    const std::vector<std::string> commands = {"serverreboot", "serverexit"};
    auto queue = std::make_shared<ConsoleQueue>();
    std::thread(ConsoleLineReader, queue).detach();

    // SIGINT and SIGTERM end the loop as -serverexit does.
    Platform::InterruptDeferral deferral;
    QEventLoop loop;
    QTimer console;
    console.setInterval(kConsolePollMs);
    QObject::connect(&console, &QTimer::timeout, &loop, [&] {
        blankLinePending_ = true;
        std::deque<std::string> lines;
        {
            std::lock_guard<std::mutex> guard(queue->lock);
            lines.swap(queue->lines);
        }
        for (const std::string& line : lines) {
            if (line.empty())
                continue;
            const std::string command = SprockQt::StringUtility::ToLower(line).substr(1);
            if (std::find(commands.begin(), commands.end(), command) == commands.end()) {
                Log(3, "Unkown Command : \"" + line + "\"");
                LogInfo("support commands");
                for (const std::string& each : commands)
                    LogInfo("\t[-" + each + "]");
                continue;
            }
            bool unknown = false;
            ParseOptions({line}, unknown);
        }
        if (const int signal = Platform::TakePendingInterrupt()) {
            LogInfo(std::string("Interrupted (") + Platform::InterruptName(signal) + ")");
            scriptServerMode_ = false;
        }
        if (scriptServerMode_ || !console.isActive())
            return;
        // Stopped here, since this may run inside a request's wait for a
        // preview connection, which gives up once the server has stopped.
        console.stop();
        LogInfo("Shutdown Robot Server ...");
        KfCore::KfScriptEventArgs stop(8, scriptServerAddress_, static_cast<std::uint16_t>(scriptServerPort_));
        manager_->Notify(nullptr, &stop);
        loop.quit();
    });
    console.start();
    loop.exec();
    console.stop();

    {
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->running = false;
    }
    LogInfo("Complete.");
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge
