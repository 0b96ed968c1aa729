#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include "platform/process/ProcessRunner.h"

// The tools' command lines and output, on Qt's debug output; off unless
// QT_LOGGING_RULES="qiv.encoder.tool.debug=true".
Q_DECLARE_LOGGING_CATEGORY(qivEncoderTool)

// What the codecs need of their outside encoder programs and libraries: the
// path of a tool in its folder, whether it exists, whether it is a 32-bit or
// a 64-bit x86 file, its product version, and a run as a child process whose
// output goes to the debug log and whose exit code is the answer.
namespace Qivx::Zel2::Codecs {

// The context of one tool run's output handlers and the translation context
// of that output.
class CommandLineToolEncoderImpl : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Written to the tool's standard input, which is then closed.
        std::string standardInput;
        // -1: no limit. A tool still running at the limit is killed.
        int timeLimitMs = -1;
        // Each line of the tool's standard error as it ends, with its line
        // feed (a last line that has none once the tool ended, without),
        // besides the debug output.
        std::function<void(const std::string&)> onStandardError;
        // When given, how the run ended, with the tool's standard output.
        Platform::ProcessResult* result = nullptr;
    };

    // The exit code, or -1 when the tool did not start, did not end by
    // itself in time or crashed.
    int Execute(const QString& program, const std::vector<std::string>& arguments, const QString& argumentText,
                const Options& options);
};

namespace CodecToolUtility {

// Appends the folder and the file to the buffer: a separator first when the
// buffer is not empty, and one between them unless the folder already ends
// in "/" or "\".
void JoinPath(std::string& buffer, const std::string& folder, const std::string& file, const std::string& separator);
bool FileExists(const std::string& path);
// 332 for a 32-bit x86 program or library, 512 for a 64-bit x86-64 one, 0
// for anything else, a mixed pair of machine and format included, and for
// a file that cannot be read. PE files and this platform's ELF files are
// recognised.
int GetExecutableMachine(const std::string& path);
// True when the file has a version resource with a translation list; the
// version is its "ProductVersion" string, empty when it has none.
bool GetProductVersion(const std::string& path, std::string& version);
// The string of the key under the translation (language in the low 16 bits,
// code page in the high ones), else under the first of the 12 code pages ×
// 45 languages of the version resource's documented tables that holds it.
bool QueryVersionString(std::string& value, const std::vector<unsigned char>& resource, unsigned int translation,
                        const std::string& key);
// Up to three parts split at ".": a part the text does not reach is left as
// it was; false, with nothing changed, for an empty text.
bool SplitVersion(const std::string& version, std::string& major, std::string& minor, std::string& revision);
// Runs the program with the arguments, each passed as it is (no shell, no
// splitting of a quoted text), and waits for it; the exit code or -1.
int RunTool(const std::string& program, const std::vector<std::string>& arguments);
int RunTool(const std::string& program, const std::vector<std::string>& arguments,
            const CommandLineToolEncoderImpl::Options& options);

} // namespace CodecToolUtility

} // namespace Qivx::Zel2::Codecs
