#pragma once

#include <functional>

namespace Qivx::Selka {

// Called after each object that the XML writer or reader has done, with the
// running count and the total; setting `cancel` stops the write or read.
using Selka2ProgressHandler = std::function<void(const int& done, const int& total, bool& cancel)>;

} // namespace Qivx::Selka
