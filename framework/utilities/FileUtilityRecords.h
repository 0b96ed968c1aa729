#pragma once

// Helpers shared by the FileUtility source files; not part of its interface.

#include <QString>

#include <exception>
#include <sstream>
#include <stdexcept>
#include <string>

namespace Qivx::SprockQt::FileRecords {

inline QString ToQ(const std::string& text) { return QString::fromStdString(text); }

inline std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// "<source>" -> "<target>", the tail of most records.
inline std::string QuotedPair(const std::string& source, const std::string& target)
{
    return Quoted(source) + " -> " + Quoted(target);
}

// The folder a target is created in: empty when the path names no folder,
// so that a bare file name never gets a directory of its own name.
std::string ContainingDirectory(const std::string& path);

// Creates a missing `directory` (when not empty) with its records.
void CreateDirectoryWithRecord(const std::string& directory, std::stringstream& log);

// Removes an existing target file that is not the source itself, so that a
// rename or copy onto it can go ahead; a directory stays.
void RemoveTargetFile(const std::string& source, const std::string& target);

// Turns the outcome of a compare-and-copy into the records and the result
// of a move or copy in mode SkipIfSame; `word` is "Move" or "Copy".
bool SettleSkipIfSame(const char* word, const std::string& source, const std::string& target, bool succeeded,
                      bool done, const std::string& message, std::stringstream& log);

// Logs an exception caught by a logged operation. `word` is the operation
// ("Copy", "Move", ...); the record starts with the error marker twice.
inline void WriteExceptionRecord(std::stringstream& log, const char* word, const std::exception& error)
{
    const char* rank = "exception";
    if (dynamic_cast<const std::length_error*>(&error))
        rank = "length_error";
    else if (dynamic_cast<const std::logic_error*>(&error))
        rank = "logic_error";
    std::stringstream text;
    text << "ERR# " << rank << "::what : File " << word << " Exception: " << error.what() << '\n';
    log << "ERR#" << text.str();
}

// The program folder with a trailing build-configuration folder
// ("Debug"/"Release") taken off.
QString ProgramBaseDirectory(const QString& programDirectory);

} // namespace Qivx::SprockQt::FileRecords
