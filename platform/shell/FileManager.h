#pragma once

#include <QString>
#include <QStringList>

namespace Qivx::Platform {

// A program to start with its arguments, handed over as a list so that no
// shell ever reads a path.
struct ProgramCall {
    QString program;
    QStringList arguments;
};

// The call that shows `path` in the desktop's file manager.
ProgramCall FileManagerCall(const QString& path);

// Starts the file manager on `path`, detached; true when it could be started.
bool ShowInFileManager(const QString& path);

} // namespace Qivx::Platform
