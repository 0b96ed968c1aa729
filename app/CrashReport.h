#pragma once

#include <string>

#include <QDate>
#include <QFileInfoList>

namespace Qivx::Platform {
struct CrashInfo;
}

namespace Qivx::Zel2::QivKestoForge {

// Crash reports: when the program dies of a fatal fault, a copy of the
// application log ending with the fault and a symbolised stack trace
// ("crashreport_yyyy_MM_dd_HHmmss.log") and a backtrace file
// (".backtrace") are written into a folder per tool version below
// "CrashReport" in the application data folder. Reports older than a week
// are removed at start-up and before each new report.

std::string CrashReport_GetRoot();
std::string CrashReport_GetFolder();
// "crashreport_" + local date and time + the extension.
std::string CrashReport_MakeFileName(const std::string& extension);

// Removes old reports as of `today`.
void CrashReport_CleanOldDumps(const QDate& today = QDate::currentDate());
// Files dated (by creation time, else modification time) more than seven
// days before `today` go: any file directly in the root, and report files in
// the folders below it.
void CrashReport_RemoveOldFiles(const QFileInfoList& entries, const QDate& today, bool inVersionFolder);

// Appends the current thread's stack to the application log.
void CrashReport_WriteStackTrace();

// The fault handler: cleans up, completes the application log with the
// fault and the stack and writes the report files.
void CrashReport_OnFatalFault(const Platform::CrashInfo& crash);
// Installs CrashReport_OnFatalFault for the whole process.
void CrashReport_Install();

} // namespace Qivx::Zel2::QivKestoForge
