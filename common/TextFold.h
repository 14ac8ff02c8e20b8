// Comparing texts without case, the way the program compares names and typed texts.
#pragma once

#include <string>
#include <string_view>

namespace orv {

// The text case-folded for comparison: Unicode folding (and canonical composition) for valid
// UTF-8, ASCII folding of the bytes otherwise.
std::string FoldCase(std::string_view text);

// Whether two texts are equal ignoring case.
bool EqualNoCase(std::string_view a, std::string_view b);

}  // namespace orv
