// UTF-8 as Vorbis comments should hold it: where a well-formed sequence
// stands, and whether a whole text is well formed. The tool shows the bytes
// that are not as U+FFFD; the page walk counts the comments that have them.
#ifndef OGGDEMUX_ORACLE_UTF8_H
#define OGGDEMUX_ORACLE_UTF8_H

#include <cstddef>
#include <string>
#include <string_view>

namespace support {

// The length of the well-formed UTF-8 sequence at text[at], 0 when there is
// none (a stray or missing continuation byte, an overlong form, a surrogate
// or a code point past U+10FFFF).
size_t Utf8SequenceLength(std::string_view text, size_t at);

// Whether every byte of `text` is part of a well-formed sequence.
bool IsUtf8(std::string_view text);

// `text` as well-formed UTF-8: each byte of no well-formed sequence as
// U+FFFD, nothing else changed.
std::string WellFormedUtf8(std::string_view text);

}  // namespace support

#endif  // OGGDEMUX_ORACLE_UTF8_H
