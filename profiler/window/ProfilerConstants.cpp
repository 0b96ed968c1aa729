#include "profiler/window/ProfilerConstants.h"

namespace Qivx::Profiler {
namespace {

// Initialised at load, before main, so the first frame measures from there.
const std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();

}  // namespace

std::chrono::steady_clock::time_point ProcessStartTime() { return startTime; }

const std::array<QColor, 12>& HighlightColors() {
  static const std::array<QColor, 12> colors = {
      QColor::fromHsv(10, 255, 255),  QColor::fromHsv(130, 255, 255), QColor::fromHsv(250, 255, 255),
      QColor::fromHsv(200, 255, 255), QColor::fromHsv(320, 255, 255), QColor::fromHsv(60, 255, 255),
      QColor::fromHsv(10, 255, 120),  QColor::fromHsv(130, 255, 120), QColor::fromHsv(250, 255, 120),
      QColor(254, 254, 254),          QColor(Qt::gray),               QColor(51, 51, 51)};
  return colors;
}

const std::array<QColor, 3>& MeterColors() {
  static const std::array<QColor, 3> colors = {QColor(223, 223, 223), QColor::fromHsv(140, 255, 255),
                                               QColor::fromHsv(180, 255, 255)};
  return colors;
}

}  // namespace Qivx::Profiler
