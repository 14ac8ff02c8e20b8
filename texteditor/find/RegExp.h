// The editor's own regular expressions: a compiler from pattern text to a node list, a
// backtracking matcher over bytes, and the replacement expander of Replace.
//
// Dialect (one byte at a time):
//   ( )        capturing group (1-63, numbered by their "(" from the left)
//   { }        plain group; either closer closes either kind; ")" or "}" at the top ends the pattern
//   * + ?      greedy repeats;  @ #  lazy "*" and "+"
//   x|y        alternation of ONE element on each side: "ab|cd" is a, then b or c, then d
//   ^ $        start and end of the text;  < >  start and end of a word (ASCII letters and digits)
//   .          any byte;  [..] [^..]  sets with ranges and escapes
//   \C \c      literals compare with / without case from here on
//   \s \S \d \D \w \W \U \L   byte classes (C locale);  \N065 \o101 \x41  byte values
//
// The matcher keeps the leftmost match and, at that start, the first success in the order the
// greedy and lazy heads try their choices (no longest-match rule). A group inside a loop keeps the
// offsets of its first pass. Backtracking runs on an explicit stack, and every step is paid from
// a MatchBudget, so no pattern can exhaust the call stack or hang its caller: a spent budget is a
// result of its own.
//
// Everything works on bytes; character classes and case folding are ASCII (the C locale).
// Compiled patterns are immutable; each call keeps its state in its own objects, so several
// threads may match one pattern at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

constexpr int kPatternSlots = 64;  // slot 0 is the whole match, 1-63 the groups
constexpr int kMaxPatternGroups = 63;
constexpr int kMaxPatternNesting = 256;  // open groups at one time

// Group offsets from the start of the searched text; -1 means unset.
struct PatternMatch {
    int start[kPatternSlots];
    int end[kPatternSlots];
    PatternMatch() { Clear(); }
    void Clear() {
        for (int i = 0; i < kPatternSlots; ++i) start[i] = end[i] = -1;
    }
};

// One entry of the matcher's backtracking stack.
struct MatchFrame {
    uint32_t tag;
    int32_t pos;
    int32_t aux;
};

// The steps the matcher may still take, and its working memory. One budget serves a whole search
// command: it starts at a floor and grows with every byte handed to the matcher, so ordinary
// patterns never meet it and a catastrophic one ends within about a second on a line of ordinary
// length. Not shared between threads.
struct MatchBudget {
    static constexpr uint64_t kFloor = 10'000'000;
    static constexpr uint64_t kPerByte = 64;
    uint64_t left = kFloor;
    bool spent = false;
    void AddBytes(size_t bytes) { left += kPerByte * bytes; }

    // Reused by every call with this budget (kept to save allocations, not state between calls).
    std::vector<MatchFrame> frames;
    std::vector<int> passStart;
};

enum class PatternResult { NoMatch = 0, Match = 1, OutOfSteps = 2 };

class CompiledPattern;
struct CompiledPatternDeleter {
    void operator()(CompiledPattern* p) const;
};
using PatternPtr = std::unique_ptr<CompiledPattern, CompiledPatternDeleter>;

// Null for an empty or malformed pattern (there is no error message: a malformed pattern simply
// finds nothing).
PatternPtr CompilePattern(std::string_view pattern);

// Number of capturing groups of a compiled pattern.
int PatternGroupCount(const CompiledPattern* pattern);

// Looks for the leftmost match starting at or after `start`. `text`/`length` is the whole text
// that "^", "$", "<" and ">" judge; matches consume bytes only below `limit` (-1: the length), so
// a piece of a line can be searched while the anchors still see the real line. On a match, slot
// 0 of `match` holds it. A null pattern gives NoMatch.
PatternResult ExecutePattern(const CompiledPattern* pattern, const char* text, int length, int start,
                             PatternMatch& match, bool matchCase, MatchBudget& budget, int limit = -1);

// The same with a budget of its own for this one call.
PatternResult ExecutePattern(const CompiledPattern* pattern, const char* text, int length, int start,
                             PatternMatch& match, bool matchCase);

// Expands a replacement text against the text a match was found in: \0-\9 groups, \U \L \E \u \l
// case changes, \a \b \n \r \t, \d + 3 decimal, \o + 3 octal, \x + 2 hex digits. 0 on success
// (`out` holds the result); a group that took no part in the match stands for no text. -1 when a
// group lies outside the text, or the replacement ends in a lone backslash (`out` is then empty).
int ExpandReplacement(std::string_view replacement, std::string_view matchedText, const PatternMatch& match,
                      std::string& out);

// Looks at a replacement before anything is replaced with it: the number of the first group it
// names that a pattern of `groups` groups does not have, -1 when it ends in a lone backslash, and
// 0 when it can be used.
int CheckReplacement(std::string_view replacement, int groups);

}  // namespace orv
