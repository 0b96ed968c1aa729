#include "app/CommandlineBuildManager.h"

#include <QCoreApplication>
#include <QStringList>

#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge {

CommandlineBuildManager::CommandlineBuildManager(KfCore::KfCoreManager* manager, std::string startDirectory)
    : manager_(manager), startDirectory_(std::move(startDirectory))
{
}

void CommandlineBuildManager::Run()
{
    const QStringList arguments = QCoreApplication::arguments();
    programPath_ = arguments.isEmpty() ? std::string() : arguments.front().toStdString();
    if (arguments.size() <= 1) {
        exitCode_ = 0;
        manager_->SendLogs(nullptr, 0, "No command line yet: this program takes no options.");
        return;
    }
    exitCode_ = 1;
    manager_->SendLogs(nullptr, 4, "Options are not supported yet: \"" + arguments.at(1).toStdString() + "\"");
}

} // namespace Qivx::Zel2::QivKestoForge
