#include "app/ProfilerView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include "framework/utilities/FileUtility.h"
#include "platform/process/ExecutableName.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("Qivx::Zel2::QivKestoForge::KfView::ProfilerView", text);
}

} // namespace

ProfilerView::ProfilerView(KfCore::KfCoreManager* coreManager) : coreManager_(coreManager)
{
    if (coreManager_)
        coreManager_->RegisterComponent(this);
}

ProfilerView::~ProfilerView() = default;

const TypeInfo& ProfilerView::GetTypeInfo() const { return TypeInfoOf<ProfilerView>(); }

void ProfilerView::OnCommonEvent(Core::ComponentBase* sender, KfCore::KfCommonEventArgs* event)
{
    if (!event || sender == this)
        return;
    switch (event->GetCode()) {
    case kStartProfiler:
        StartProfiler();
        break;
    case kStartLocalProfiler:
        StartProfilerProcess(QStringLiteral("127.0.0.1"), QStringLiteral("2004"));
        break;
    case kStartProfilerAt: {
        const auto& values = event->GetValues();
        if (values.size() < 2) {
            StartProfiler();
            break;
        }
        QString address = QString::fromStdString(values[0].ToString());
        if (address == QLatin1String("localhost"))
            address = QStringLiteral("127.0.0.1");
        StartProfilerProcess(address, QString::fromStdString(values[1].ToString()));
        break;
    }
    default:
        break;
    }
}

bool ProfilerView::StartProfiler() { return StartProfilerProcess(QString(), QString()); }

QString ProfilerView::ProfilerProgramPath()
{
    return QDir::current().absoluteFilePath(
        QString::fromStdString(Platform::ExecutableFileName("QivKestoProfiler.exe")));
}

bool ProfilerView::StartProfilerProcess(const QString& address, const QString& port)
{
    KfCore::IKfQuestionPrompt* prompt = coreManager_ ? &coreManager_->GetPrompt() : nullptr;
    // The profiler would read an address that begins with "-" as an option.
    if (address.startsWith(QLatin1Char('-'))) {
        if (prompt)
            prompt->Critical("", Tr("QivKestoProfiler is not started: the address \"%1\" begins with \"-\".")
                                     .arg(address)
                                     .toStdString());
        return false;
    }
    QStringList arguments;
    if (!address.isEmpty())
        arguments << QStringLiteral("--ip") << address;
    if (!port.isEmpty())
        arguments << QStringLiteral("--port") << port;

    // Started by its whole path, so that the program checked here is the one
    // that runs and no search path is asked.
    const QString program = ProfilerProgramPath();
    if (!QFileInfo(program).isFile()) {
        if (prompt)
            prompt->Critical("", Tr("QivKestoProfiler not found (%1)?n please reinstall the tool.").arg(program).toStdString());
        return false;
    }
    if (QProcess::startDetached(program, arguments))
        return true;
    if (prompt &&
        prompt->Critical("",
                         Tr("Failed to start QivKestoProfiler. Please start QivKestoProfiler directly. \nIf the "
                            "problem persists, please contact technical support.\nDo you want to open the folder "
                            "containing QivKestoProfiler?")
                             .toStdString(),
                         {"Yes", "No"}) == 0)
        SprockQt::FileUtility::ShowInExplorer(std::string("./"));
    return false;
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
