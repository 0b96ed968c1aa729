#pragma once

#include <string>

namespace QivTest {

// The per-user folders of a test program: HOME, XDG_DATA_HOME ("data"),
// XDG_CONFIG_HOME ("config") and XDG_CACHE_HOME ("cache") below a temporary
// home of the program's own, XDG_RUNTIME_DIR beside it, so that no test
// reads or changes the settings of whoever runs it and two runs at once
// share none of those files. The first call points the environment there
// (the test mains call it before Qt reads it); the folder goes when the
// program ends. The programs a test starts inherit it, as do test programs
// started by a test, which keep their parent's.
const std::string& OwnHome();
// A folder of the program's own beside that home, for what its tests write
// (made when asked for, gone with the home): no other run has the same.
std::string OwnFolder(const std::string& name);

} // namespace QivTest
