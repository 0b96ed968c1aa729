#include "platform/shell/DocumentsFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace Qivx::Platform {

std::string DocumentsFolder()
{
    // Qt reads the XDG user directories and falls back to $HOME/Documents.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/Documents");
    folder = QDir::fromNativeSeparators(folder);
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder.toStdString();
}

} // namespace Qivx::Platform
