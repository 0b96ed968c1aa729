#pragma once

namespace Qivx::SprockQt {

// The product's version text: "Ver." and three numbers of one, two and two
// digits.
inline constexpr const char* kToolVersionText = "Ver.3.54.08";

} // namespace Qivx::SprockQt
