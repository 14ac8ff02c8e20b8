// UTF-8 as the printers read it: one character at a time, a byte that starts no valid sequence
// read as U+FFFD, a sequence cut off at the end of the bytes reported as such (more bytes may
// complete it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv::output {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Reads the character at `at`: its length in bytes (1 for an invalid byte, read as U+FFFD), or
// 0 when the bytes end inside a sequence that is valid so far.
size_t DecodeUtf8(std::string_view bytes, size_t at, char32_t& out);
void AppendUtf8(std::string& out, char32_t c);
// The bytes with every invalid byte replaced by U+FFFD.
std::string ValidUtf8(std::string_view bytes);
// True for bytes that are valid UTF-8 and hold no NUL: text, for printing.
bool IsUtf8TextWithoutNul(std::string_view bytes, bool mayEndInsideCharacter);

}  // namespace orv::output
