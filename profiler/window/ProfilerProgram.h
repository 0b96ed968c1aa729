#pragma once
// The start-up of the windowed profiler: the application with its style,
// font, language and settings folder, the command line, the connector and
// instance, the main window and connect dialog wired together, the automatic
// connection or "--open", and the teardown.
#include "profiler/core/Profiler.h"

#include <QProxyStyle>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QMainWindow;
class QObject;

namespace Qivx::Zel2::Profiler {

class IPAddressSetting;
class ProfilerConnector;
class ScriptClientBridge;

// "fusion" with the profiler's dark palette.
class KestoForgeStyle : public QProxyStyle {
    Q_OBJECT

public:
    KestoForgeStyle();
    ~KestoForgeStyle() override;
    void polish(QPalette& palette) override;
    using QProxyStyle::polish;

private:
    int themeMode_ = 1;
};

struct ProgramOptions {
    std::string ip;
    // The text of "--port" when given.
    std::optional<std::string> port;
    std::string open;
    // "--scriptServerIP" and "--scriptServerPort" when given.
    std::optional<std::string> scriptServerIp;
    std::optional<std::string> scriptServerPort;
    // "--help" or "-h" was given.
    bool help = false;
    // Arguments that look like options but are none of the above, in order;
    // the program refuses them, except the toolkit's own.
    std::vector<std::string> unknown;
};

// An option QApplication reads ("-style", "--platform=offscreen"...).
bool IsToolkitOption(const std::string& argument);

// Each option's first occurrence counts; its value is the next argument, and
// an option given last, without one, counts as absent.
ProgramOptions ReadProgramOptions(const QStringList& arguments);

// What "--help" prints.
const char* ProfilerProgramUsage();

enum ConnectionState : std::int32_t { Connecting = 0, Connected = 1, Disconnected = 2 };

// What the entry owns for the whole run, and the handlers between the
// connector, the instance, the window and the connect dialog.
class ProfilerProgram {
public:
    // Select-object requests go to `scriptClient` when it is given.
    ProfilerProgram(ProfilerConnector& connector, Profiler& instance, QObject* window, IPAddressSetting& dialog,
                    ScriptClientBridge* scriptClient = nullptr);
    ~ProfilerProgram();
    ProfilerProgram(const ProfilerProgram&) = delete;
    ProfilerProgram& operator=(const ProfilerProgram&) = delete;

    // The connector's error-string, records and disconnected callbacks, the
    // dialog's connection log and connect button, the instance's requests.
    void InstallCallbacks();
    // Before the instance goes: nothing of the connector calls back any more
    // and the loss worker has ended. Later calls do nothing.
    void RemoveCallbacks();

    // The "--ip" connection; a failure shows one critical box.
    bool AutoConnect(const std::string& ip, const std::optional<std::string>& port);
    void OnDialogConnection();
    bool OnRequest(ReceivedEventType type, const Profiler::EventParameter& parameters);
    // The connector's disconnected callback (its own thread).
    void OnConnectionLost();

    ConnectionState State() const { return state_.load(); }
    // Waits until the loss worker, if one ran, has ended.
    void JoinLossWorker();

private:
    ProfilerConnector& connector_;
    Profiler& instance_;
    QObject* window_;
    IPAddressSetting& dialog_;
    ScriptClientBridge* scriptClient_;
    std::atomic<ConnectionState> state_{Disconnected};
    std::mutex lossMutex_;
    bool lossHandled_ = false;
    std::thread lossWorker_;
    std::atomic<bool> shuttingDown_{false};
    bool callbacksRemoved_ = false;
};

struct ProgramHooks {
    // Called once the window is shown and the automatic connection or the
    // "--open" load has run, before the event loop.
    std::function<void(QMainWindow& window, ProfilerProgram& program)> started;
    // The script client's library without its suffix; empty: the one beside
    // the program.
    QString scriptClientPath;
};

// Where start-up looks for the script client's library (without the
// platform's suffix), below the program's folder.
QString DefaultScriptClientPath();

// The whole program; returns the event loop's exit code.
int RunProfilerProgram(int argc, char** argv, const ProgramHooks& hooks = {});

} // namespace Qivx::Zel2::Profiler
