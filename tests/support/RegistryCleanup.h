#pragma once

namespace QivTest {

// Empties the process-wide registries once every test has run, as the
// application does at exit, so that the leak check sees only real leaks.
// Every test program's main installs it.
void AddRegistryCleanup();

} // namespace QivTest
