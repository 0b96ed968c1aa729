#pragma once

#include <string>

#include <QStringList>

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

// Runs QivKestoForgeC with `home` as its user's home (data and settings
// below it), no display, and `workingDirectory` as the directory it is
// started in.
ProgramRun RunProgram(const std::string& home, const std::string& workingDirectory, const QStringList& arguments);

} // namespace QivTest
