/*
 * Joins three packets into one laced buffer, computes that buffer's size without building it, and
 * splits it again. The third packet's size is not stored, so splitting gives it whatever follows
 * the second.
 */
#include "oracle/xiph_lacing.h"

namespace support {

Bytes XiphLacing(const Bytes& first, const Bytes& second, const Bytes& third) {
  Bytes out{2};
  for (const Bytes* p : {&first, &second}) {
    size_t n = p->size();
    // A multiple of 255 still needs a closing byte below 255: size 255 becomes 255, 0 and size 300
    // becomes 255, 45.
    for (; n >= 255; n -= 255) out.push_back(255);
    out.push_back(static_cast<uint8_t>(n));
  }
  for (const Bytes* p : {&first, &second, &third}) out.insert(out.end(), p->begin(), p->end());
  return out;
}

size_t XiphLacedSize(size_t first, size_t second, size_t third) {
  // The 3 is the count byte and two closing size bytes: 300, 10 and 5 give 3 + 1 + 0 + 315 = 319.
  return 3 + first / 255 + second / 255 + first + second + third;
}

std::vector<Bytes> SplitXiphLacing(const uint8_t* data, size_t size) {
  if (size < 1 || data[0] != 2) return {};
  size_t at = 1;
  size_t lengths[2] = {0, 0};
  for (size_t& length : lengths) {
    for (;;) {
      if (at >= size) return {};
      const uint8_t step = data[at++];
      length += step;
      if (step != 255) break;
    }
  }
  // Each length is below 255 times the buffer's size, so the sum cannot wrap.
  if (lengths[0] + lengths[1] > size - at) return {};
  const uint8_t* first = data + at;
  const uint8_t* second = first + lengths[0];
  const uint8_t* third = second + lengths[1];
  return {Bytes(first, second), Bytes(second, third), Bytes(third, data + size)};
}

}  // namespace support
