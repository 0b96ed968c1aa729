#include <QByteArray>
#include <QDir>
#include <QLocale>
#include <QTranslator>

#include <clocale>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandlineBuildManager.h"
#include "app/CommandlineWindow.h"
#include "app/CrashReport.h"
#include "app/KfApplication.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "platform/memory/StartupHeap.h"
#include "platform/signal/FileSizeLimit.h"
#include "platform/signal/Interrupts.h"
#include "registry/KfMessageCatalogue.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;

// Nothing here needs a display; a toolkit platform, if one is ever loaded,
// must not look for one either.
void RunWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Numbers written and read through the C library always use a full stop.
void UseFullStopForNumbers()
{
    const std::lconv* conventions = std::localeconv();
    if (!conventions || std::strcmp(conventions->decimal_point, ".") != 0)
        std::setlocale(LC_NUMERIC, "C");
}

std::vector<std::unique_ptr<QTranslator>> InstallTranslators(const std::string& language)
{
    static const char* const kResources[] = {
        ":/language/language/qtbase_",   ":/language/language/QivKestoForge_", ":/language/language/KfMetas_",
        ":/language/language/KfAttributes_", ":/language/language/profiler_",
    };
    std::vector<std::unique_ptr<QTranslator>> translators;
    bool anyLoaded = false;
    for (const char* resource : kResources) {
        auto translator = std::make_unique<QTranslator>();
        const bool loaded = translator->load(QString::fromLatin1(resource) + QString::fromStdString(language));
        if (loaded || translators.empty())
            QCoreApplication::installTranslator(translator.get());
        anyLoaded = anyLoaded || loaded;
        translators.push_back(std::move(translator));
    }
    Qivx::SprockQt::Attributes::SetTranslationsLoaded(anyLoaded);
    return translators;
}

// The toolkit's plain event dispatcher rather than the GLib one, which wakes
// its own loop through a descriptor whenever a socket's notifier changes:
// twice for every script-server reply. Set only while the application
// object makes its dispatcher, so the programs this one starts see the
// environment it was given.
class PlainEventDispatcherChoice {
public:
    PlainEventDispatcherChoice() : set_(!qEnvironmentVariableIsSet("QT_NO_GLIB"))
    {
        if (set_)
            qputenv("QT_NO_GLIB", "1");
    }
    ~PlainEventDispatcherChoice() { Release(); }
    void Release()
    {
        if (set_)
            qunsetenv("QT_NO_GLIB");
        set_ = false;
    }

private:
    bool set_;
};

} // namespace

int main(int argc, char** argv)
{
    {
        // Asked for the usage, or given an option it does not know, the
        // program answers before it makes any per-user folder or log.
        std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
        const int answer = AnswerUsageOrUnknownOption(arguments, QDir::currentPath().toStdString());
        if (answer >= 0)
            return answer;
    }
    // Ctrl+C and SIGTERM are held from here on: the script server's run ends
    // on them with its lines and whole files; the other runs let them act
    // once their arguments are read.
    Qivx::Platform::BeginStartHold();
    Qivx::Platform::FailWritesPastFileSizeLimit();  // a write past `ulimit -f` fails, not the program
    // The start registers the whole object model: a few megabytes of small
    // records.
    Qivx::Platform::ReserveStartupHeap(8u << 20);
    CrashReport_CleanOldDumps();
    CrashReport_Install();
    RunWithoutDisplay();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    int exitCode = 0;
    {
        PlainEventDispatcherChoice dispatcherChoice;
        KfApplication application(argc, argv);
        dispatcherChoice.Release();
        const std::string startDirectory = QDir::currentPath().toStdString();
        QDir::setCurrent(QString::fromStdString(Qivx::SprockQt::FileUtility::GetApplicationBaseDirectory()));
        UseFullStopForNumbers();
        const std::string language = ChooseInterfaceLanguage(QLocale::system().name().toStdString());
        SetUiFontForLanguage();
        // The catalogue is complete before any other thread starts; from then
        // on it is only read, without a lock.
        Qivx::SprockQt::Attributes::SetLocalizeLanguage(language);
        KfLocalize::MakeLocalizedTexts();
        const auto translators = InstallTranslators(language);

        if (!application.Initialize())
            return -1;
        auto* window = new CommandlineWindow(application.GetCoreManager(), startDirectory);
        application.SetCommandlineWindow(window);
        application.GetCoreManager()->RegisterComponent(application.GetLoggingComponent());
        window->GetBuildManager().SetProcessEndsAfterRun();
        window->Run();
        exitCode = window->GetExitCode();
    }
    // The run has said its last line: a request that came while it was
    // ending, or comes now, has nothing left to cut short.
    Qivx::Platform::IgnoreInterrupts();
    Qivx::Platform::TakePendingInterrupt();
    Qivx::Platform::EndStartHold();
    return exitCode;
}
