#include "tools/ogghost/render/time.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "hostkit/error.h"

namespace ogghost {

namespace {

// |time| / 10^7 and |time| mod 10^7, without overflow at INT64_MIN.
void SplitTime(Time100ns time, uint64_t* whole, uint64_t* fraction) {
  const uint64_t magnitude =
      time < 0 ? 0 - static_cast<uint64_t>(time) : static_cast<uint64_t>(time);
  *whole = magnitude / static_cast<uint64_t>(kUnitsPerSecond);
  *fraction = magnitude % static_cast<uint64_t>(kUnitsPerSecond);
}

}  // namespace

double Seconds(Time100ns time) {
  // A division in x87 extended precision can round twice; the decimal text
  // read back by strtod is rounded once, to the nearest double.
  uint64_t whole = 0, fraction = 0;
  SplitTime(time, &whole, &fraction);
  const std::string text = fmt::format("{}{}.{:07}", time < 0 ? "-" : "", whole, fraction);
  return std::strtod(text.c_str(), nullptr);
}

Time100ns FromSeconds(double seconds) {
  if (!std::isfinite(seconds) || std::fabs(seconds) > kLongestSeconds) {
    throw support::Error(fmt::format("{} is not a time in seconds the plug-in can take", seconds));
  }
  return static_cast<Time100ns>(std::llround(seconds * static_cast<double>(kUnitsPerSecond)));
}

std::string TimeText(Time100ns time) {
  if (time == kNoTime) return "none";
  uint64_t whole = 0, fraction = 0;
  SplitTime(time, &whole, &fraction);
  return fmt::format("{}{}.{:07}", time < 0 ? "-" : "", whole, fraction);
}

std::string DurationText(double seconds) { return fmt::format("{:.3f} s", seconds); }

}  // namespace ogghost
