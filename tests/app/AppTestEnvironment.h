#pragma once

#include <string>

namespace QivTest {

// The per-user folders of this test program: a temporary home whose data,
// configuration and documents folders stand in for the user's, so that no
// test reads or changes the settings of whoever runs it.
const std::string& TestHome();
std::string ReadTextFile(const std::string& path);
// Removes everything below the temporary home.
void ClearTestHome();

} // namespace QivTest
