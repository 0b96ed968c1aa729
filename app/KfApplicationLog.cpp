#include "app/KfApplicationLog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <ctime>

#include "framework/utilities/FileUtility.h"
#include "platform/file/AppendFile.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

bool gLogWritten = false;

} // namespace

std::string ApplicationLogTimeStamp()
{
    // The stamp reads to the second, and each local-time conversion reads
    // the system's time zone anew: the text of a second is made once and
    // kept until the clock reaches the next one.
    thread_local std::time_t stampedSecond = 0;
    thread_local std::string stamp;
    const std::time_t second = std::time(nullptr);
    if (second == static_cast<std::time_t>(-1))
        return {};
    if (stamp.empty() || second != stampedSecond) {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(second));
        if (!now.isValid())
            return {};
        stamp = now.toString(QStringLiteral("yyyy/MM/dd H:mm:ss")).toStdString();
        stampedSecond = second;
    }
    return stamp;
}

std::string GetApplicationLogPath()
{
    return SprockQt::FileUtility::GetDocumentsPath() + "/QIVTONE/QivKestoForge/ApplicationLog.txt";
}

void WriteApplicationLog(const std::string& text, bool withTimeStamp)
{
    const std::string path = GetApplicationLogPath();
    const bool first = !gLogWritten;
    gLogWritten = true;
    std::string line = withTimeStamp ? ApplicationLogTimeStamp() + ": " + text : text;
    line += '\n';
    // The first line of a run starts a new file in place of the last run's
    // log. A fresh user account has no such folder yet; without it every line
    // of the run would be lost. Made only then: the log takes a line at every
    // step of the start.
    if (!Platform::AppendToFile(path, line.data(), line.size(), first) &&
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath()))
        Platform::AppendToFile(path, line.data(), line.size(), first);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
