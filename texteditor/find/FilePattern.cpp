/*
 * Matches a whole file name against a wildcard pattern by backtracking, and separately checks that
 * a pattern is well formed. MatchFilePattern starts a fresh Matcher, whose Match walks pattern and
 * name together and calls itself for the rest wherever a run can have several lengths. Those
 * nested calls share the step count and the exhausted flag, so the budget covers one whole match.
 * The validator steps over items by the same rules as Match, so a change of syntax has to be made
 * in both.
 */
#include "texteditor/find/FilePattern.h"

#include <cstring>

namespace orv {

namespace {

constexpr char kRunToDot = 0x1A;
constexpr char kQuote = '`';
constexpr long kStepBudget = 1'000'000;

unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

struct Matcher {
    long steps = 0;
    bool exhausted = false;

    bool Match(const char* p, const char* s) {
        for (;;) {
            if (++steps > kStepBudget) {
                exhausted = true;
                return false;
            }
            if (*p == 0) return *s == 0;
            char c = *p++;
            unsigned char b = static_cast<unsigned char>(*s);
            switch (c) {
            case '*': {
                size_t n = std::strlen(s);
                // len goes from n down to 0: "*.c" on "a.c" tries the tails "", "c" and then ".c",
                // which matches.
                for (size_t len = n + 1; len-- > 0;)
                    if (Match(p, s + len)) return true;
                return false;
            }
            case kRunToDot: {
                // The run stops before the dot, which is left for the rest of the pattern to
                // match; without a dot it may reach the end of the name.
                const char* dot = std::strchr(s, '.');
                size_t n = dot ? size_t(dot - s) : std::strlen(s);
                for (size_t len = n + 1; len-- > 0;)
                    if (Match(p, s + len)) return true;
                return false;
            }
            case '?':
                if (b == 0) return false;
                ++s;
                break;
            case '[': {
                bool negate = false;
                if (*p == '!') {
                    negate = true;
                    ++p;
                }
                bool inSet = false;
                bool endOfPattern = false;
                unsigned char lb = Lower(b);
                while (*p != ']') {
                    if (*p == 0) {
                        endOfPattern = true;
                        break;
                    }
                    if (*p == kQuote) ++p;
                    if (*p == 0) {
                        endOfPattern = true;
                        break;
                    }
                    unsigned char first = Lower(static_cast<unsigned char>(*p++));
                    unsigned char second = first;
                    if (*p == '-') {
                        ++p;
                        if (*p == kQuote) ++p;
                        if (*p == 0) {
                            endOfPattern = true;
                            break;
                        }
                        second = Lower(static_cast<unsigned char>(*p++));
                    }
                    if (first <= lb && lb <= second) inSet = true;
                }
                if (endOfPattern || b == 0) return false;
                if (inSet == negate) return false;
                ++p;  // the "]"
                ++s;
                break;
            }
            case kQuote:
                if (*p == 0 || b == 0 || Lower(static_cast<unsigned char>(*p)) != Lower(b)) return false;
                ++p;
                ++s;
                break;
            case '!':
                if (*p == 0) return false;
                // When the inner call runs out of steps, its false turns into true here, so the
                // result counts only while exhausted is unset.
                return !Match(p, s);
            default:
                if (b == 0 || Lower(static_cast<unsigned char>(c)) != Lower(b)) return false;
                ++s;
                break;
            }
        }
    }
};

}  // namespace

int IsValidFilePattern(const char* pattern) {
    if (!pattern) return 0;
    if (std::strlen(pattern) > size_t(kMaxFilePattern)) return 0;
    const char* p = pattern;
    while (*p) {
        char c = *p++;
        if (c == '!' || c == kQuote) {
            if (*p == 0) return 0;
            // A quoted byte is skipped, so "`[" opens no set. After "!" nothing is skipped, and
            // the rest is checked as a pattern.
            if (c == kQuote) ++p;
            continue;
        }
        if (c != '[') continue;
        if (*p == '!') ++p;
        for (;;) {
            if (*p == 0) return 0;
            if (*p == ']') {
                ++p;
                break;
            }
            if (*p == kQuote) ++p;
            if (*p == 0) return 0;
            ++p;  // the item's byte
            // A "-" after an item takes the next byte as the range's end, even a "]": "[a-]"
            // therefore has no closing bracket and is refused.
            if (*p == '-') {
                ++p;
                if (*p == kQuote) ++p;
                if (*p == 0) return 0;
                ++p;
            }
        }
    }
    return 1;
}

int MatchFilePattern(const char* pattern, const char* name) {
    if (!pattern || !name) return 0;
    // A nested Match call starts at least one pattern byte further on, so this limit also bounds
    // the recursion depth.
    if (std::strlen(pattern) > size_t(kMaxFilePattern)) return 0;
    Matcher m;
    bool ok = m.Match(pattern, name);
    return (ok && !m.exhausted) ? 1 : 0;
}

}  // namespace orv
