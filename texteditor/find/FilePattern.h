// Wildcard patterns of file names (the extension lists of the source types).
//   *          any run of bytes (longest first)      ?      any one byte
//   byte 0x1A  any run up to the next "."             [..]   a set of bytes and ranges, [!..] its complement
//   `x         the byte x itself                      !rest  the rest must not match
// Matching never considers case. Patterns longer than kMaxFilePattern bytes are refused, and a
// match gives up (no match) after a fixed number of steps, so "*a*a*a...b" cannot hang.
#pragma once

namespace orv {

constexpr int kMaxFilePattern = 255;

// 1 when the pattern is well formed, 0 for null or malformed.
int IsValidFilePattern(const char* pattern);
// 1 when the whole name matches the whole pattern (either null gives 0). Does not check the
// pattern: callers check it with IsValidFilePattern first.
int MatchFilePattern(const char* pattern, const char* name);

}  // namespace orv
