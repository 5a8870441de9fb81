// a x b / c on signed 64-bit values without overflow.
//
// Times, byte positions and durations are signed 64-bit values, and three
// products of them (granule position x 10,000,000 / sample rate, probe time x
// file size / duration, file size x 80,000,000 / nominal bit rate) can exceed
// 64 bits although their quotient does not. The product is formed in 128 bits
// from 32-bit halves, portable to every compiler we build with: no __int128,
// no floating point. Beside the host's types, because a host reckons the
// same times and rates as the plug-in does (ogghost's durations and bit
// rates).
#ifndef OGGDEMUX_HOST_CHECKED_MATH_H
#define OGGDEMUX_HOST_CHECKED_MATH_H

#include <cstdint>

namespace oggdemux {

namespace detail {

constexpr uint64_t kLow32 = 0xFFFFFFFFu;

// |v| as an unsigned value; exact for INT64_MIN too.
constexpr uint64_t Magnitude(int64_t v) {
  return v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

// The quotient of the 128-bit value hi:lo by d. Requires hi < d, so that the
// quotient fits in 64 bits. Plain restoring division: this path only runs
// when the product does not fit in 64 bits.
inline uint64_t Divide128By64(uint64_t hi, uint64_t lo, uint64_t d) {
  for (int i = 0; i < 64; ++i) {
    const uint64_t carry = hi >> 63;
    hi = (hi << 1) | (lo >> 63);
    lo <<= 1;
    if (carry != 0 || hi >= d) {
      hi -= d;
      lo |= 1;
    }
  }
  return lo;
}

// The truncated quotient |a| x |b| / |c| of magnitudes. Returns false when it
// does not fit in 64 bits.
inline bool MagnitudeMulDiv(uint64_t a, uint64_t b, uint64_t c, uint64_t* quotient) {
  if ((a >> 32) == 0 && (b >> 32) == 0) {
    *quotient = (a * b) / c;
    return true;
  }
  const uint64_t a0 = a & kLow32, a1 = a >> 32;
  const uint64_t b0 = b & kLow32, b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t middle = (p00 >> 32) + (p01 & kLow32) + (p10 & kLow32);
  const uint64_t lo = (middle << 32) | (p00 & kLow32);
  const uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
  if (hi == 0) {
    *quotient = lo / c;
    return true;
  }
  if (hi >= c) return false;
  *quotient = Divide128By64(hi, lo, c);
  return true;
}

}  // namespace detail

// Returns a x b / c, the quotient truncated toward zero, exactly whenever it
// fits in a signed 64-bit value; so wherever the plain product a * b does not
// overflow, the result equals the plain expression a * b / c. A quotient
// outside the 64-bit range saturates to INT64_MAX or INT64_MIN by its sign.
// Requires c != 0.
inline int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
  const bool negative = (a < 0) != (b < 0) ? (c > 0) : (c < 0);
  uint64_t q = 0;
  const bool fits =
      detail::MagnitudeMulDiv(detail::Magnitude(a), detail::Magnitude(b), detail::Magnitude(c), &q);
  if (q == 0 && fits) return 0;
  if (negative) {
    if (!fits || q > uint64_t{1} << 63) return INT64_MIN;
    return q == uint64_t{1} << 63 ? INT64_MIN : -static_cast<int64_t>(q);
  }
  if (!fits || q > static_cast<uint64_t>(INT64_MAX)) return INT64_MAX;
  return static_cast<int64_t>(q);
}

// The same for a non-negative a and a positive b, the granule-to-time
// conversion on the reading path: a plain multiply whenever a x b cannot
// overflow, the split product only beyond that. With b a constant, as there,
// the bound folds to a constant.
inline int64_t MulDivSmall(int64_t a, int64_t b, int64_t c) {
  if (a >= 0 && b > 0 && c > 0 && a <= INT64_MAX / b) return a * b / c;
  return MulDiv(a, b, c);
}

}  // namespace oggdemux

#endif  // OGGDEMUX_HOST_CHECKED_MATH_H
