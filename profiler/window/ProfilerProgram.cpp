#include "profiler/window/ProfilerProgram.h"

#include "framework/utilities/FileUtility.h"
#include "platform/signal/Interrupts.h"
#include "profiler/core/ProfilerConnector.h"
#include "profiler/core/ProfilerImpl.h"
#include "profiler/window/IPAddressSetting.h"
#include "profiler/window/ProfilerMessageBox.h"
#include "profiler/window/ProfilerResources.h"
#include "profiler/window/ProfilerSettings.h"
#include "profiler/window/ProfilerWindow.h"
#include "profiler/window/ScriptClientBridge.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFont>
#include <QKeyEvent>
#include <QLocale>
#include <QMainWindow>
#include <QMetaObject>
#include <QPalette>
#include <QPointer>
#include <QSettings>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>

namespace Qivx::Zel2::Profiler {
namespace {

constexpr std::uint32_t kConnectorConfiguration = 0x10001;

// A port text as a port; none for a text that is no decimal number up to
// 65535, which cut to 16 bits would connect to another port than the one
// asked for.
std::optional<std::uint16_t> PortNumber(const QString& text)
{
    bool read = false;
    const unsigned int number = text.toUInt(&read, 10);
    if (!read || number > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(number);
}

// How often the event loop looks for an interrupt or termination request.
constexpr int kInterruptPollMs = 50;

void SetGroup(QPalette& palette, QPalette::ColorGroup group, const QColor& windowText, const QColor& button,
              const QColor& light, const QColor& dark, const QColor& mid, const QColor& text,
              const QColor& brightText, const QColor& base, const QColor& window)
{
    palette.setColorGroup(group, windowText, button, light, dark, mid, text, brightText, base, window);
}

} // namespace

KestoForgeStyle::KestoForgeStyle() : QProxyStyle(QStyleFactory::create("fusion")) {}

KestoForgeStyle::~KestoForgeStyle() = default;

void KestoForgeStyle::polish(QPalette& palette)
{
    if (themeMode_ != 1)
        return;
    const QColor b(32, 32, 34);
    const QColor d(8, 8, 10);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        SetGroup(palette, group, QColor(240, 249, 250), b.lighter(100), b.lighter(150), b.darker(200), b.darker(150),
                 QColor(240, 240, 240), Qt::white, b.lighter(150), b);
        palette.setColor(group, QPalette::Highlight, QColor(43, 128, 166));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::ToolTipBase, QColor(16, 16, 16));
        palette.setColor(group, QPalette::ToolTipText, QColor(230, 230, 230));
    }
    SetGroup(palette, QPalette::Disabled, QColor(180, 180, 180), d, Qt::gray, d, d, QColor(160, 160, 160), Qt::gray,
             d.lighter(150), d);
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, Qt::gray);
    palette.setColor(QPalette::All, QPalette::AlternateBase, QColor(64, 64, 68));
}

bool IsToolkitOption(const std::string& argument)
{
    // The options QApplication takes out of the arguments, with one dash or
    // two, and their "=value" forms.
    static const char* const kNames[] = {
        "platform", "platformpluginpath", "platformtheme", "plugin",   "qmljsdebugger", "qwindowgeometry",
        "geometry", "qwindowtitle",       "title",         "qwindowicon", "icon",        "reverse",
        "session",  "style",              "stylesheet",    "widgetcount", "nograb",      "dograb",
        "display",  "name",               "sync",          "visual",      "ncols",       "cmap"};
    std::string name = argument.substr(argument.rfind("--", 0) == 0 ? 2 : 1);
    name = name.substr(0, name.find('='));
    for (const char* known : kNames)
        if (name == known)
            return true;
    return false;
}

ProgramOptions ReadProgramOptions(const QStringList& arguments)
{
    const auto value = [&](const char* option) -> std::optional<std::string> {
        const int at = arguments.indexOf(option);
        if (at < 0 || at + 1 >= arguments.size())
            return std::nullopt;
        return arguments[at + 1].toStdString();
    };
    ProgramOptions options;
    options.ip = value("--ip").value_or("");
    options.port = value("--port");
    options.open = value("--open").value_or("");
    options.scriptServerIp = value("--scriptServerIP");
    options.scriptServerPort = value("--scriptServerPort");
    static const QStringList withValue = {"--ip", "--port", "--open", "--scriptServerIP", "--scriptServerPort"};
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (withValue.contains(argument))
            ++i;
        else if (argument == "--help" || argument == "-h")
            options.help = true;
        else if (argument.size() > 1 && argument.startsWith('-'))
            options.unknown.push_back(argument.toStdString());
    }
    return options;
}

const char* ProfilerProgramUsage()
{
    return "usage: QivKestoProfiler [--ip <address> [--port <port>]] [--open <log folder>]\n"
           "                        [--scriptServerIP <address> --scriptServerPort <port>]\n"
           "  --ip <address>      connect to the game's monitor at this IPv4 address at once and record\n"
           "  --port <port>       the port of that connection (default 2002)\n"
           "  --open <folder>     open the stored log of that folder (not with --ip)\n"
           "  --scriptServerIP <address> --scriptServerPort <port>\n"
           "                      the authoring program's script server, for selecting objects in it\n"
           "  --help              print this and exit\n"
           "Without options the window opens and Start shows the connect dialog.\n";
}

ProfilerProgram::ProfilerProgram(ProfilerConnector& connector, Profiler& instance, QObject* window,
                                 IPAddressSetting& dialog, ScriptClientBridge* scriptClient)
    : connector_(connector)
    , instance_(instance)
    , window_(window)
    , dialog_(dialog)
    , scriptClient_(scriptClient)
{
}

ProfilerProgram::~ProfilerProgram() { RemoveCallbacks(); }

void ProfilerProgram::InstallCallbacks()
{
    connector_.SetErrorStringCallback([](const std::string& text) { std::cerr << text << std::endl; });
    connector_.SetRecordsCallback([this](const QivTcpLogHeader* const* records, std::uint64_t count) {
        instance_.PushRecords(records, count);
    });
    connector_.SetDisconnectedCallback([this] { OnConnectionLost(); });
    // The dialog hands the line to its own thread.
    connector_.SetConnectionLogCallback([this](ProfilerConnector::LogType, const std::string& text) {
        dialog_.AppendLog(QString::fromStdString(text));
    });
    QObject::connect(&dialog_, &IPAddressSetting::connection, &dialog_, [this] { OnDialogConnection(); });
    instance_.SetLogCallback(
        [this](ReceivedEventType type, Profiler::EventParameter parameters) { return OnRequest(type, parameters); });
}

void ProfilerProgram::RemoveCallbacks()
{
    if (std::exchange(callbacksRemoved_, true))
        return;
    connector_.SetConnectionLogCallback({});
    connector_.SetDisconnectedCallback({});
    {
        std::lock_guard lock(lossMutex_);
        shuttingDown_ = true;
    }
    JoinLossWorker();
}

bool ProfilerProgram::AutoConnect(const std::string& ip, const std::optional<std::string>& port)
{
    const std::optional<std::uint16_t> number = port ? PortNumber(QString::fromStdString(*port)) : std::nullopt;
    if (port && !number) {
        AskUser({QMessageBox::Critical, nullptr, "Connection Error",
                 QString("Attempted to auto-connect to IP:%1 but \"%2\" given with --port is no port number "
                         "(0 to 65535).")
                     .arg(QString::fromStdString(ip), QString::fromStdString(*port)),
                 QMessageBox::Ok, QMessageBox::Ok});
        return false;
    }
    state_ = Connecting;
    connector_.SetAddress(ip);
    if (number)
        connector_.port = *number;
    if (connector_.Connect()) {
        const auto logMode = std::uint32_t(dialog_.GetLogMode());
        state_ = Connected;
        // The log starts before the monitor is asked to log: the monitor
        // answers with the session's start record and state dump at once,
        // and a log not yet started would drop them.
        if (auto* window = dynamic_cast<View::ProfilerWindowInterface*>(window_))
            window->StartProfiler(&instance_, logMode);
        if (state_ == Connected)
            connector_.StartLogging(std::int32_t(logMode));
        return true;
    }
    state_ = Disconnected;
    connector_.Disconnect();
    AskUser({QMessageBox::Critical, nullptr, "Connection Error",
             QString("Attempted to auto-connect to IP:%1 but failed.").arg(QString::fromStdString(ip)),
             QMessageBox::Ok, QMessageBox::Ok});
    return false;
}

void ProfilerProgram::OnDialogConnection()
{
    if (state_ != Disconnected)
        return;
    state_ = Connecting;
    connector_.SetAddress(dialog_.GetAddress().toStdString());
    connector_.port = dialog_.GetPortNumber();
    connector_.SetProtocolVersion(dialog_.GetProtocolVersion());
    // The mark is of one connection: this one may be lost as soon as it
    // is made, while its log is still being started.
    {
        std::lock_guard lock(lossMutex_);
        lossHandled_ = false;
    }
    if (!connector_.Connect()) {
        state_ = Disconnected;
        connector_.Disconnect();
        return;
    }
    state_ = Connected;
    const auto logMode = std::uint32_t(dialog_.GetLogMode());
    if (auto* window = dynamic_cast<View::ProfilerWindowInterface*>(window_))
        window->StartProfiler(&instance_, logMode);
    connector_.StartLogging(std::int32_t(logMode));
    // Saves the history and closes the dialog.
    dialog_.accept();
}

bool ProfilerProgram::OnRequest(ReceivedEventType type, const Profiler::EventParameter& parameters)
{
    switch (type) {
    case LogStop:
        connector_.StopLogging();
        state_ = Disconnected;
        return true;
    case ConnectRequest:
        if (state_ == Disconnected) {
            if (!parameters.empty() && parameters[0] != nullptr)
                dialog_.SetLogMode(*static_cast<const std::int32_t*>(parameters[0]));
            dialog_.move(QCursor::pos());
            dialog_.show();
        }
        return state_ == Connected;
    case DisconnectRequest:
        connector_.Disconnect();
        state_ = Disconnected;
        return true;
    case SelectObject:
        if (scriptClient_ != nullptr)
            scriptClient_->SelectObject(parameters);
        return true;
    default:
        return true;
    }
}

void ProfilerProgram::OnConnectionLost()
{
    std::lock_guard lock(lossMutex_);
    if (lossHandled_ || shuttingDown_)
        return;
    lossHandled_ = true;
    // A worker of an earlier loss has finished its three steps by now or
    // soon; it is joined so only one is ever held.
    if (lossWorker_.joinable())
        lossWorker_.join();
    QPointer<QObject> window(window_);
    lossWorker_ = std::thread([this, window] {
        // The window may be gone by the time the GUI thread runs this.
        QMetaObject::invokeMethod(
            qApp,
            [window] {
                if (auto* target = dynamic_cast<View::ProfilerWindowInterface*>(window.data()))
                    target->StopProfiler();
            },
            Qt::QueuedConnection);
        // Closing waits for the connector's own threads, so it runs here.
        connector_.Close();
        state_ = Disconnected;
    });
}

void ProfilerProgram::JoinLossWorker()
{
    std::thread worker;
    {
        std::lock_guard lock(lossMutex_);
        worker.swap(lossWorker_);
    }
    if (worker.joinable())
        worker.join();
}

QString DefaultScriptClientPath()
{
    // Looked for below the program rather than the current folder, so a
    // profiler started from elsewhere finds it too.
    return QDir(QApplication::applicationDirPath()).filePath("robot/remote/Python/qiv/kestoforge/QivKfApiClient");
}

int RunProfilerProgram(int argc, char** argv, const ProgramHooks& hooks)
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    QApplication::setStyle(new KestoForgeStyle());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString(SprockQt::FileUtility::GetGenericDataPath()) +
                           "/QIVTONE/Zel2/QivKestoForge");
    // Answered before the application is made: no display is needed.
    {
        QStringList given;
        for (int i = 0; i < argc; ++i)
            given.push_back(QString::fromLocal8Bit(argv[i]));
        const ProgramOptions asked = ReadProgramOptions(given);
        if (asked.help) {
            std::fputs(ProfilerProgramUsage(), stdout);
            return 0;
        }
        // Refused before the application makes its settings; the toolkit's
        // own options stay its own.
        for (const std::string& unknown : asked.unknown)
            if (!IsToolkitOption(unknown)) {
                std::fprintf(stderr, "QivKestoProfiler: unknown option \"%s\"\n%s", unknown.c_str(),
                             ProfilerProgramUsage());
                return 1;
            }
    }
    QApplication application(argc, argv);
    // SIGINT and SIGTERM are kept and acted on at any moment, also while a
    // box of the start-up waits for an answer: a box up is answered as its
    // cancel button would, and the window closes as the user closes it, so
    // that a log being recorded is stopped and its folder closed.
    Platform::InterruptDeferral interrupts;
    bool interrupted = false;
    QPointer<QMainWindow> shown;
    QTimer interruptWatch;
    QObject::connect(&interruptWatch, &QTimer::timeout, &application, [&interrupted, &shown] {
        if (!interrupted && Platform::TakePendingInterrupt() == 0)
            return;
        interrupted = true;
        // Boxes shown one after another are each answered in turn, as the
        // Escape key answers them: by the cancel button.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(modal, &escape);
            if (auto* dialog = qobject_cast<QDialog*>(modal); dialog != nullptr && dialog->isVisible())
                dialog->reject();
        }
        if (shown != nullptr)
            shown->close();
        QApplication::quit();
    });
    interruptWatch.start(kInterruptPollMs);
    InitializeProfilerResources();

    std::unique_ptr<QSettings> settings = OpenApplicationSettings();
    std::int32_t language = settings->value("language", DefaultLanguage()).toInt();
    QTranslator applicationCatalogue;
    QTranslator viewerCatalogue;
    if (language == 1) {
        if (applicationCatalogue.load(":/language/language/profilerapp_ja"))
            QApplication::installTranslator(&applicationCatalogue);
        // Not among the resources; its load fails and is skipped.
        if (viewerCatalogue.load(":/language/language/profilerviewer_ja"))
            QApplication::installTranslator(&viewerCatalogue);
    }
    QApplication::setFont(QFont("Meiryo UI", 11));
    if (std::strcmp(std::localeconv()->decimal_point, ".") != 0)
        std::setlocale(LC_NUMERIC, "C");
    const QStringList arguments = QApplication::arguments();

    const ProgramOptions options = ReadProgramOptions(arguments);
    // Without the script client the select-object request does nothing.
    ScriptClientBridge scriptClient;
    QString loadError;
    if (scriptClient.Load(hooks.scriptClientPath.isEmpty() ? DefaultScriptClientPath() : hooks.scriptClientPath,
                          loadError)) {
        scriptClient.Connect(options.scriptServerIp, options.scriptServerPort);
    } else {
        AskUser({QMessageBox::Information, nullptr, QString(), loadError, QMessageBox::Ok, QMessageBox::Ok});
    }

    auto connector = std::make_unique<ProfilerConnector_Win>(kConnectorConfiguration);
    Profiler* instance = CreateProfilerInstance();
    instance->Notify(9, {&language});
    QPointer<QObject> window = CreateProfilerWindow(instance);
    auto* mainWindow = qobject_cast<QMainWindow*>(window.data());
    shown = mainWindow;

    auto dialog = std::make_unique<IPAddressSetting>(*settings);
    ProfilerProgram program(*connector, *instance, window, *dialog, &scriptClient);
    program.InstallCallbacks();
    if (window != nullptr)
        QObject::connect(window, &QObject::destroyed, &application, [&dialog] { dialog->close(); });
    if (mainWindow != nullptr)
        mainWindow->show();

    if (!options.ip.empty()) {
        program.AutoConnect(options.ip, options.port);
    } else if (!options.open.empty()) {
        if (auto* target = dynamic_cast<View::ProfilerWindowInterface*>(window.data()))
            target->LoadLog(options.open.data(), options.open.size());
    }
    if (hooks.started && mainWindow != nullptr)
        hooks.started(*mainWindow, program);
    // A signal during the start-up ended it already; the loop would not see
    // the quit that came before it.
    const int result = interrupted ? 0 : QApplication::exec();
    interruptWatch.stop();

    program.RemoveCallbacks();
    // A window still open stops its log and leaves the instance's listeners.
    delete window.data();
    DestroyProfilerInstance(instance);
    scriptClient.Shutdown();
    dialog.reset();
    connector.reset();
    return result;
}

} // namespace Qivx::Zel2::Profiler
