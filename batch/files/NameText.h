// Character work on file names, which are bytes: a valid UTF-8 sequence is one character, a byte
// that starts no valid sequence is one character of its own. Case changes follow the user's
// locale (its LC_CTYPE; the C.UTF-8 rules where that locale is not UTF-8).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv::batch {

// Length in bytes of the character that starts at text[pos] (1 for an invalid byte).
size_t CharLengthAt(std::string_view text, size_t pos);
// The character converted to upper or lower case; an invalid byte stays as it is.
std::string UpperChar(std::string_view ch);
std::string LowerChar(std::string_view ch);
std::string ToLowerText(std::string_view text);
// True when the texts are equal without regard to case.
bool EqualNoCase(std::string_view a, std::string_view b);

// NAME_MAX and PATH_MAX of Linux file systems.
inline constexpr size_t kMaxNameBytes = 255;
inline constexpr size_t kMaxPathBytes = 4096;

}  // namespace orv::batch
