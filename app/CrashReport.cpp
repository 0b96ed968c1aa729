#include "app/CrashReport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <sstream>

#include "app/KfApplication.h"
#include "app/KfApplicationLog.h"
#include "app/KfApplicationSetting.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "platform/crash/CrashHandler.h"

namespace Qivx::Zel2::QivKestoForge {

using KfCore::WriteApplicationLog;

namespace {

constexpr int kKeepDays = 7;
constexpr int kMaxFrames = 100;

const QStringList kReportFilePatterns = {QStringLiteral("crashreport_*.log"), QStringLiteral("crashreport_*.backtrace")};

QFileInfoList ListEntries(const QString& folder, const QStringList& nameFilters)
{
    QDir dir(folder);
    dir.setFilter(QDir::AllDirs | QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    dir.setSorting(QDir::Unsorted);
    dir.setNameFilters(nameFilters);
    return dir.entryInfoList();
}

// Where the file system keeps no creation time, the last change stands in.
QDate FileDate(const QFileInfo& file)
{
    const QDateTime born = file.birthTime();
    return (born.isValid() ? born : file.lastModified()).date();
}

void WriteBacktraceFile(const Platform::CrashInfo& crash, const std::vector<void*>& frames)
{
    const QString folder = QString::fromStdString(CrashReport_GetFolder());
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + QString::fromStdString(CrashReport_MakeFileName(".backtrace")));
    // As the log's copy, an earlier crash's report of the same second is
    // left whole: its log is never paired with this crash's backtrace.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    std::ostringstream text;
    text << Platform::CrashSignalName(crash.signal) << " (" << crash.signal << "), code " << crash.code
         << ", address " << crash.address << "\n";
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::string name;
        std::uintptr_t start = 0;
        text << "#" << i << " " << frames[i];
        if (Platform::LookupSymbol(frames[i], name, start))
            text << " " << name << " + 0x" << std::hex << (reinterpret_cast<std::uintptr_t>(frames[i]) - start)
                 << std::dec;
        text << "\n";
    }
    const std::string bytes = text.str();
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

} // namespace

std::string CrashReport_GetRoot() { return KfCore::KfApplicationSetting::GetApplicationDataFolder() + "/CrashReport"; }

std::string CrashReport_GetFolder()
{
    return CrashReport_GetRoot() + "/" + SprockQt::StringUtility::ReplaceAll(Product::kToolVersion, ".", "_");
}

std::string CrashReport_MakeFileName(const std::string& extension)
{
    const QDateTime now = QDateTime::currentDateTime();
    return "crashreport_" + now.toString(QStringLiteral("yyyy_MM_dd_HHmmss")).toStdString() + extension;
}

void CrashReport_CleanOldDumps(const QDate& today)
{
    CrashReport_RemoveOldFiles(ListEntries(QString::fromStdString(CrashReport_GetRoot()), {}), today, false);
}

void CrashReport_RemoveOldFiles(const QFileInfoList& entries, const QDate& today, bool inVersionFolder)
{
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            CrashReport_RemoveOldFiles(ListEntries(entry.absoluteFilePath(), kReportFilePatterns), today, true);
            continue;
        }
        if (inVersionFolder && !QDir::match(kReportFilePatterns, entry.fileName()))
            continue;
        if (FileDate(entry) < today.addDays(-kKeepDays))
            QFile::remove(entry.absoluteFilePath());
    }
}

void CrashReport_WriteStackTrace()
{
    WriteApplicationLog(std::string(19, '=') + " stack trace " + std::string(19, '='), false);
    const std::vector<void*> frames = Platform::CaptureStackFrames(kMaxFrames);
    WriteApplicationLog("frames : " + std::to_string(frames.size()), false);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::string name;
        std::uintptr_t address = 0;
        if (!Platform::LookupSymbol(frames[i], name, address)) {
            name = "<unknown>";
            address = reinterpret_cast<std::uintptr_t>(frames[i]);
        }
        char hex[32];
        std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(address));
        WriteApplicationLog(std::to_string(frames.size() - i - 1) + ": " + name + " - 0x" + hex, false);
    }
}

void CrashReport_OnFatalFault(const Platform::CrashInfo& crash)
{
    CrashReport_CleanOldDumps();
    WriteApplicationLog("\nCrash!!\n", false);
    char line[1024];
    std::snprintf(line, sizeof line,
                  "ExceptionAddress=0x%x, ExceptionCode=0x%x, ExceptionFlags=0x%x, ExceptionInformation=0x%x, "
                  "NumberParameters=0x%x",
                  static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(crash.address)),
                  static_cast<unsigned int>(crash.signal), static_cast<unsigned int>(crash.code), 0u, 0u);
    WriteApplicationLog(line, false);
    CrashReport_WriteStackTrace();
    std::stringstream dropped;
    SprockQt::FileUtility::Copy(KfCore::GetApplicationLogPath(),
                                CrashReport_GetFolder() + "/" + CrashReport_MakeFileName(".log"),
                                SprockQt::FileUtility::Cancel, dropped);
    WriteBacktraceFile(crash, Platform::CaptureStackFrames(kMaxFrames));
}

void CrashReport_Install() { Platform::InstallCrashHandler(&CrashReport_OnFatalFault); }

} // namespace Qivx::Zel2::QivKestoForge
