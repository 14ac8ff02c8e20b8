// UTF-16 and 8-bit legacy text from files (resource strings, font names) to UTF-8. Unlike a strict
// converter these never give up: a lone surrogate or a byte without a character becomes U+FFFD,
// so a damaged name still shows what can be read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace plat::text {

// Code units from bytes, little- or big-endian; an odd last byte is dropped. Stops at a NUL unit
// when stopAtNul is set.
std::string Utf16ToUtf8(std::span<const uint8_t> bytes, bool bigEndian, bool stopAtNul = true);
// Appends one code point (U+FFFD for surrogates and values past U+10FFFF).
void AppendUtf8(std::string& out, uint32_t cp);
// Windows code page 1252 (the five unassigned bytes become U+FFFD).
std::string Cp1252ToUtf8(std::span<const uint8_t> bytes);
// Mac OS Roman, the 8-bit encoding of platform-1 font names.
std::string MacRomanToUtf8(std::span<const uint8_t> bytes);
// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::span<const uint8_t> bytes);
// The text with every byte that starts no well-formed sequence replaced by U+FFFD (a file name
// read from a folder, shown to the user).
std::string ValidUtf8(std::string_view text);

}  // namespace plat::text
