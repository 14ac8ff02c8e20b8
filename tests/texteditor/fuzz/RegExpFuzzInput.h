// One fuzz input for the regular expressions: compile, match and expand, with the invariants a
// result must keep. Shared by the libFuzzer program and the corpus replay test.
//
// Layout: byte 0 holds options (bit 0 match case, bits 1-7 pick the start and limit); the rest is
// pattern, text and replacement separated by 0xFF bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "texteditor/find/RegExp.h"

namespace orv::fuzz {

inline void Check(bool ok) {
    if (!ok) std::abort();
}

inline void RunRegExpInput(const uint8_t* data, size_t size) {
    if (size < 1) return;
    const uint8_t options = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string_view parts[3];
    for (int i = 0; i < 3; ++i) {
        size_t sep = i < 2 ? rest.find('\xFF') : std::string_view::npos;
        parts[i] = rest.substr(0, sep);
        rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
    }
    PatternPtr p = CompilePattern(parts[0]);
    if (!p) return;
    const std::string text(parts[1]);
    const int length = int(text.size());
    const int start = length ? int((options >> 1) & 7) % (length + 1) : 0;
    const int limit = (options & 0x80) ? length - (length - start) / 2 : -1;
    PatternMatch m;
    MatchBudget budget;
    budget.left = 200'000;  // keeps each run short; a spent budget is a valid result
    PatternResult r = ExecutePattern(p.get(), text.data(), length, start, m, (options & 1) != 0, budget, limit);
    if (r != PatternResult::Match) {
        Check(m.start[0] == -1);
        return;
    }
    const int end = limit < 0 ? length : limit;
    Check(m.start[0] >= start && m.start[0] <= m.end[0] && m.end[0] <= end);
    for (int g = 1; g < kPatternSlots; ++g) {
        if (g > PatternGroupCount(p.get())) Check(m.start[g] == -1 && m.end[g] == -1);
        Check(m.start[g] >= -1 && m.start[g] <= end && m.end[g] >= -1 && m.end[g] <= end);
    }
    std::string out;
    int e = ExpandReplacement(parts[2], text, m, out);
    Check(e == 0 || (e == -1 && out.empty()));
}

}  // namespace orv::fuzz
