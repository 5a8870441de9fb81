// Times for people and for JSON's numbers: 100 ns units as exact seconds, and
// seconds typed by a user as units.
#ifndef OGGHOST_RENDER_TIME_H
#define OGGHOST_RENDER_TIME_H

#include <string>

#include "host/host_stream.h"

namespace ogghost {

// A Time100ns in seconds, the double nearest the exact decimal value, the
// same on every platform whatever its floating-point unit.
double Seconds(Time100ns time);
// The longest time, in seconds, whose count of 100 ns units fits 64 bits
// with room to spare.
constexpr double kLongestSeconds = 9.2e11;
// Seconds as a Time100ns, rounded to the nearest unit; throws Error when
// `seconds` is not a finite time the 64-bit count can hold.
Time100ns FromSeconds(double seconds);

// A time for a person: "12.3456789" (seven decimals), or "none" for -1.
std::string TimeText(Time100ns time);

// Seconds as "12.345 s", for tables.
std::string DurationText(double seconds);

}  // namespace ogghost

#endif  // OGGHOST_RENDER_TIME_H
