// a x b / c: exact wherever the quotient fits, equal to the plain formula
// wherever the plain product does not overflow, saturated beyond.
#include "host/checked_math.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

using oggdemux::MulDiv;
using oggdemux::MulDivSmall;

// The builtin reports overflow without the undefined behaviour of a signed a * b, so a caller may
// form the plain product only after this returns true.
bool PlainProductFits(int64_t a, int64_t b) {
  int64_t p;
  return !__builtin_mul_overflow(a, b, &p);
}

// The 18 edge values are tried in all 5,832 triples, then random ones follow. An ASSERT inside the
// lambda leaves only the lambda, so one mismatch does not stop the remaining triples.
TEST(MulDiv, MatchesThePlainFormulaWhereverItsProductFits) {
  // A fixed seed makes a failing triple come back on the next run.
  std::mt19937_64 rng(42);
  const int64_t edges[] = {0,
                           1,
                           -1,
                           2,
                           255,
                           44100,
                           48000,
                           10000000,
                           80000000,
                           128000,
                           INT32_MAX,
                           INT32_MIN,
                           int64_t{1} << 32,
                           (int64_t{1} << 32) - 1,
                           INT64_MAX,
                           INT64_MIN,
                           INT64_MAX / 10000000,
                           922337203685};
  auto check = [](int64_t a, int64_t b, int64_t c) {
    if (c == 0 || !PlainProductFits(a, b)) return;
    const int64_t p = a * b;
    if (p == INT64_MIN && c == -1) return;  // the plain quotient itself overflows
    ASSERT_EQ(MulDiv(a, b, c), p / c) << a << " * " << b << " / " << c;
    // MulDivSmall is compared only for non-negative a, b from 0 to INT32_MAX and positive c.
    if (a >= 0 && b >= 0 && b <= INT32_MAX && c > 0) {
      ASSERT_EQ(MulDivSmall(a, b, c), p / c);
    }
  };
  for (int64_t a : edges) {
    for (int64_t b : edges) {
      for (int64_t c : edges) check(a, b, c);
    }
  }
  for (int i = 0; i < 200000; ++i) {
    // Shifts of 1 to 63 spread the magnitudes over all bit lengths. Unshifted factors would nearly
    // always overflow, and check would skip them.
    const int shiftA = static_cast<int>(rng() % 63), shiftB = static_cast<int>(rng() % 63);
    const int64_t a = static_cast<int64_t>(rng() >> (1 + shiftA)) * ((rng() & 1) ? 1 : -1);
    const int64_t b = static_cast<int64_t>(rng() >> (1 + shiftB)) * ((rng() & 1) ? 1 : -1);
    // Setting the low bit keeps the divisor from being zero.
    const int64_t c = static_cast<int64_t>(rng() >> (1 + rng() % 63)) | 1;
    check(a, b, rng() & 1 ? c : -c);
  }
}

TEST(MulDiv, IsExactWhenOnlyTheProductOverflows) {
  struct Case {
    int64_t a, b, c, expected;
  };
  // In the first case the product is 10^19, above INT64_MAX (about 9.22 x 10^18), while the
  // quotient, 208333333333333.33, fits and is truncated.
  const Case cases[] = {
      // A granule position past 922,337,203,685 at 48 kHz.
      {1000000000000, 10000000, 48000, 208333333333333},
      // Probe time x file size / duration with a file of 100 GB.
      {36000000000, 100000000000, 36000000000, 100000000000},
      {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX},
      {INT64_MIN, INT64_MAX, INT64_MAX, INT64_MIN},
      {INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN},
      {-(int64_t{1} << 40), int64_t{1} << 40, int64_t{1} << 20, -(int64_t{1} << 60)},
      {INT64_MAX, 3, 7, 3952873730080618203},
  };
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "," << c.b;
}

TEST(MulDiv, SaturatesWhenTheQuotientDoesNotFit) {
  EXPECT_EQ(MulDiv(INT64_MAX, 10000000, 1), INT64_MAX);
  EXPECT_EQ(MulDiv(INT64_MAX, 10000000, -1), INT64_MIN);
  // The quotient is 2^63, one more than INT64_MAX.
  EXPECT_EQ(MulDiv(INT64_MIN, -1, 1), INT64_MAX);
  EXPECT_EQ(MulDiv(INT64_MIN, 1, -1), INT64_MAX);
  // INT64_MIN is the exact quotient here, not a saturated one.
  EXPECT_EQ(MulDiv(INT64_MIN, 1, 1), INT64_MIN);
  EXPECT_EQ(MulDivSmall(INT64_MAX, 10000000, 1), INT64_MAX);
}

}  // namespace
