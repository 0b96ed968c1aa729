#pragma once

namespace QivBuildTest {

// Registers every class once for the build test program (the conversions
// read create commands and graph-type texts from the registry); the
// registries are emptied after the program's last test.
void InitializeMetaOnce();

} // namespace QivBuildTest
