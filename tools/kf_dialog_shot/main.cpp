// kf_dialog_shot: opens one named dialog or widget over a fixture project,
// offscreen, applies a script of inputs, writes every state of each dialog
// as its widget tree (JSON) and a screenshot (PNG), and prints the result.
//
//   kf_dialog_shot --dialog NAME [--project FILE] [--script FILE | --script-json TEXT]
//                  [--out FOLDER] [--arg KEY=VALUE]... [--timeout SECONDS]
//   kf_dialog_shot --list
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "build/convert/KfMakeKcbStageSet.h"
#include "framework/utilities/HelpOption.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "registry/KfInitializeMeta.h"
#include "registry/KfMessageCatalogue.h"
#include "tools/kf_dialog_shot/DialogShotSession.h"
#include "tools/kf_dialog_shot/ShotCatalogue.h"
#include "views/KfViewsStartup.h"

namespace {

void Print(const QJsonObject& object)
{
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int Fail(const QString& message)
{
    Print({{"error", message}});
    return 1;
}

constexpr const char* kUsage =
    "usage: kf_dialog_shot --dialog NAME [--project FILE] [--script FILE | --script-json TEXT]\n"
    "                      [--out FOLDER] [--arg KEY=VALUE]... [--timeout SECONDS]\n"
    "       kf_dialog_shot --list\n"
    "Opens the dialog NAME offscreen, applies the script's inputs, writes each state as JSON and PNG\n"
    "into FOLDER (default .) and prints the result; --list names the dialogs.\n";

} // namespace

int main(int argc, char** argv)
{
    // Answered before the application is made, which needs no display but
    // looks for the user's folders.
    if (const int answer = Qivx::SprockQt::AnswerHelpOrUnknownOption(
            argc, argv, kUsage,
            {{"--dialog", true}, {"--project", true}, {"--script", true}, {"--script-json", true}, {"--out", true},
             {"--arg", true}, {"--timeout", true}, {"--list"}});
        answer >= 0)
        return answer;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    QivDialogShot::DialogShotSession::Options options;
    // Moved in whole: assigning the literal is a false overlap for g++ 12
    // (-Wrestrict).
    options.outputFolder = std::string(".");
    std::string shotName;
    int timeoutSeconds = 120;
    const QStringList arguments = QCoreApplication::arguments();
    const QivDialogShot::ShotCatalogue catalogue = QivDialogShot::MakeShotCatalogue();
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (option == QLatin1String("--list")) {
            for (const auto& shot : catalogue.All())
                std::printf("%s\t%s\n", shot.name.c_str(), shot.description.c_str());
            return 0;
        }
        if (!hasValue)
            return Fail(QStringLiteral("%1 needs a value").arg(option));
        const QString value = arguments[++i];
        if (option == QLatin1String("--dialog")) {
            shotName = value.toStdString();
        } else if (option == QLatin1String("--project")) {
            options.projectPath = value.toStdString();
        } else if (option == QLatin1String("--out")) {
            options.outputFolder = value.toStdString();
        } else if (option == QLatin1String("--timeout")) {
            timeoutSeconds = value.toInt();
        } else if (option == QLatin1String("--arg")) {
            options.arguments[value.section(QLatin1Char('='), 0, 0).toStdString()] =
                value.section(QLatin1Char('='), 1).toStdString();
        } else if (option == QLatin1String("--script") || option == QLatin1String("--script-json")) {
            QByteArray text = value.toUtf8();
            if (option == QLatin1String("--script")) {
                QFile file(value);
                if (!file.open(QIODevice::ReadOnly))
                    return Fail(QStringLiteral("cannot read the script %1").arg(value));
                text = file.readAll();
            }
            QJsonParseError error;
            const QJsonDocument script = QJsonDocument::fromJson(text, &error);
            if (!script.isObject())
                return Fail(QStringLiteral("the script is no JSON object: %1").arg(error.errorString()));
            options.script = script.object();
        } else {
            return Fail(QStringLiteral("unknown option %1").arg(option));
        }
    }
    const QivDialogShot::Shot* shot = catalogue.Find(shotName);
    if (!shot)
        return Fail(QStringLiteral("no dialog named \"%1\" (--list names them)").arg(QString::fromStdString(shotName)));
    if (shot->needsProject && options.projectPath.empty())
        return Fail(QStringLiteral("%1 needs --project").arg(QString::fromStdString(shotName)));

    Qivx::SprockQt::Attributes::SetLocalizeLanguage("en_US");
    Qivx::Zel2::QivKestoForge::KfLocalize::MakeLocalizedTexts();
    Qivx::Zel2::QivKestoForge::KfObjects::Metas::InitializeMeta();
    Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem::InstallKcbStages();
    Qivx::Zel2::QivKestoForge::KfView::UseDarkLook();

    // A dialog that never closes must not hold its caller forever.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [timeoutSeconds] {
        Print({{"error", QStringLiteral("timed out after %1 s").arg(timeoutSeconds)}});
        _exit(3);
    });
    watchdog.start(timeoutSeconds * 1000);

    int exitCode = 0;
    {
        QivDialogShot::DialogShotSession session(options);
        std::string message;
        if (!options.projectPath.empty() && !session.LoadProject(message)) {
            exitCode = Fail(QStringLiteral("cannot load %1: %2")
                                .arg(QString::fromStdString(options.projectPath), QString::fromStdString(message)));
        } else {
            session.ApplyPreviewSettingArguments();
            Print(session.Report(shot->run(session)));
        }
    }
    Qivx::Zel2::QivKestoForge::KfObjects::Metas::ShutdownMeta();
    return exitCode;
}
