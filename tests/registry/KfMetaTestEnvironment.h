#pragma once

namespace QivTest {

// Runs the start-up registration of every class once per test program; the
// registries are emptied again after the program's last test.
void InitializeMetaOnce();

} // namespace QivTest
