#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QStringList>

class QProcess;

namespace QivTest {

// The per-user folders of this test program: a temporary home whose data,
// configuration and documents folders stand in for the user's, so that no
// test reads or changes the settings of whoever runs it.
const std::string& TestHome();
std::string ReadTextFile(const std::string& path);
// Removes everything below the temporary home.
void ClearTestHome();

// What one run of the program left: its exit code (-1 when it did not end
// normally), its standard output and error, and its application log.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::string log;
};

// Further variables of the program's environment ("LANG", "ja_JP.UTF-8").
using ProgramEnvironment = std::vector<std::pair<QString, QString>>;

// Runs QivKestoForgeC with `home` as its user's home (data and settings
// below it), no display, and `workingDirectory` as the directory it is
// started in.
ProgramRun RunProgram(const std::string& home, const std::string& workingDirectory, const QStringList& arguments,
                      const ProgramEnvironment& environment = {});
// The same in two halves, so that several runs go at once.
std::unique_ptr<QProcess> StartProgram(const std::string& home, const std::string& workingDirectory,
                                       const QStringList& arguments, const ProgramEnvironment& environment = {});
// The same with another copy of the program.
std::unique_ptr<QProcess> StartProgramAt(const std::string& program, const std::string& home,
                                         const std::string& workingDirectory, const QStringList& arguments,
                                         const ProgramEnvironment& environment = {});
ProgramRun FinishProgram(QProcess& process, const std::string& home);

// The names of the cue sheets directly below `folderPath` in the project as
// a new load with every work unit finds it.
std::vector<std::string> CueSheetsAfterLoading(const std::string& projectPath, const std::string& folderPath);
// The names of the work units that a new load with every work unit loads.
std::vector<std::string> WorkUnitsAfterLoading(const std::string& projectPath);

// Whether the program's output holds the text.
inline bool OutputContains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace QivTest
