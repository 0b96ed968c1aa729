#pragma once

#include <string>
#include <vector>

namespace Qivx {

// Cuts `text` at `separator`, left to right: at every occurrence when
// `splitAll` is set, else at the first only. Empty parts are kept; an empty
// text gives no parts.
void SplitString(const std::string& text, const std::string& separator, std::vector<std::string>& out,
                 bool splitAll);

} // namespace Qivx
