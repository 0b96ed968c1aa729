#pragma once

// Helpers shared by the FileUtility source files; not part of its interface.

#include <QString>

#include <exception>
#include <functional>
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

// How a logged move or copy puts an existing source onto its target.
struct Transfer {
    const char* word;             // "Move" or "Copy", as in the records
    const char* newTargetRecord;  // opens the record when the target is missing
    const char* overwriteRecord;  // opens the record of mode Overwrite
    bool rename;                  // moves rather than copies in mode SkipIfSame
    std::function<bool()> action; // moves or copies the source onto a free target
};

// Streams `source` into a file beside `target` that takes the target's name
// only once every byte has reached the disk: until then the old target
// stays whole, and a failed copy leaves it as it was. A link at the target
// is replaced, never written through.
bool CopyInPlaceOf(const std::string& source, const std::string& target, std::string& why);

// Renames `source` to a `target` where no file or folder stands; a symbolic
// link there, dangling or not, is replaced rather than written through.
// Across file systems a file is copied as above and its source removed.
bool RenameOntoFree(const std::string& source, const std::string& target, std::string& why);

// Runs `transfer` from `source` onto `target`, creating the target's folder
// when the target is missing and following `mode` when it exists.
bool TransferOnto(const Transfer& transfer, const std::string& source, const std::string& target, int mode,
                  std::stringstream& log);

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
