#include "app/KfApplicationLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "framework/utilities/FileUtility.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

bool gLogWritten = false;

} // namespace

std::string ApplicationLogTimeStamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    if (!now.isValid())
        return {};
    return now.toString(QStringLiteral("yyyy/MM/dd H:mm:ss")).toStdString();
}

std::string GetApplicationLogPath()
{
    return SprockQt::FileUtility::GetDocumentsPath() + "/QIVTONE/QivKestoForge/ApplicationLog.txt";
}

void WriteApplicationLog(const std::string& text, bool withTimeStamp)
{
    const QString path = QString::fromStdString(GetApplicationLogPath());
    const bool first = !gLogWritten;
    gLogWritten = true;
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | (first ? QIODevice::Truncate : QIODevice::Append);
    QFile file(path);
    // A fresh user account has no such folder yet; without it every line
    // of the run would be lost. Made only then: the log takes a line at
    // every step of the start.
    if (!file.open(mode) && !(QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(mode)))
        return;
    std::string line = withTimeStamp ? ApplicationLogTimeStamp() + ": " + text : text;
    line += '\n';
    file.write(line.data(), static_cast<qint64>(line.size()));
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
