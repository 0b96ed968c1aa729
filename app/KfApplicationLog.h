#pragma once

#include <string>

namespace Qivx::Zel2::QivKestoForge::KfCore {

// "ApplicationLog.txt" below the user's documents folder.
std::string GetApplicationLogPath();

// Appends one line to the application log; the first write of the process
// empties the file first. With a time stamp the line reads
// "yyyy/MM/dd H:mm:ss: text". The log's folder is created when missing;
// other failures lose the line silently.
void WriteApplicationLog(const std::string& text, bool withTimeStamp);
// The local time as "yyyy/MM/dd H:mm:ss"; empty when the clock cannot be read.
std::string ApplicationLogTimeStamp();

} // namespace Qivx::Zel2::QivKestoForge::KfCore
