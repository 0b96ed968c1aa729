#include "platform/shell/FileManager.h"

#include <QFileInfo>
#include <QProcess>

namespace Qivx::Platform {

ProgramCall FileManagerCall(const QString& path)
{
    // The desktop opener cannot select an entry, so it opens the folder that
    // holds it. The folder is absolute and so never reads as an option.
    return {QStringLiteral("xdg-open"), {QFileInfo(path).absolutePath()}};
}

bool ShowInFileManager(const QString& path)
{
    const ProgramCall call = FileManagerCall(path);
    return QProcess::startDetached(call.program, call.arguments);
}

} // namespace Qivx::Platform
