// Search engine of the source views (see TextSearch.h).
//
// Plain text without case compares upper-cased copies: the find text once per search, each line
// once as it is searched. Regular expressions are compiled once per search and run over the
// whole line (plus the joined lines a "\n" in the pattern asks for), with the search start and
// end given as offsets, so "^", "$", "<" and ">" and the whole-word test judge the real line and
// not the piece that is searched.
#include "texteditor/find/TextSearch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <wctype.h>
#include <locale.h>

#include "texteditor/parsers/SyntaxParser.h"

namespace orv {

namespace {

// The C.UTF-8 locale for Unicode case mapping (never the user's LANG); null when missing.
locale_t Utf8Locale() {
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    return loc;
}

// Decodes one UTF-8 sequence of 2-4 bytes at s (n bytes left); 0 when it is not well formed.
int DecodeUtf8(const unsigned char* s, size_t n, char32_t& cp) {
    unsigned char c = s[0];
    int len;
    char32_t v;
    if (c >= 0xC2 && c <= 0xDF)
        len = 2, v = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        len = 3, v = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        len = 4, v = c & 0x07;
    else
        return 0;
    if (size_t(len) > n) return 0;
    for (int i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        v = (v << 6) | (s[i] & 0x3F);
    }
    if ((len == 3 && v < 0x800) || (len == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    cp = v;
    return len;
}

int EncodeUtf8(char32_t v, unsigned char* out) {
    if (v < 0x80) {
        out[0] = static_cast<unsigned char>(v);
        return 1;
    }
    if (v < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (v >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (v & 0x3F));
        return 2;
    }
    if (v < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (v >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((v >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (v & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (v >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((v >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((v >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (v & 0x3F));
    return 4;
}

// The position of an offset in lines joined with line feeds; `starts` holds the offset at which
// each joined line begins (a line may hold line-feed bytes of its own, so they are not counted).
TextPos OffsetToPosition(const std::vector<int>& starts, int firstLine, int offset) {
    size_t k = 0;
    while (k + 1 < starts.size() && starts[k + 1] <= offset) ++k;
    return TextPos{offset - starts[k], firstLine + int(k)};
}

bool IsBefore(TextPos a, TextPos b) { return a.y < b.y || (a.y == b.y && a.x < b.x); }

// The first occurrence of `find` (two bytes or more) in [text, text + size), or null. Sixteen
// places are tested at a time for the find text's first and last bytes; only where both agree
// are the bytes between compared. Lines are short, so no table is built per call.
const char* FindBytes(const char* text, size_t size, const char* find, size_t findSize) {
    if (size < findSize) return nullptr;
    const char first = find[0], last = find[findSize - 1];
    const size_t inner = findSize - 2;
    size_t i = 0;
#ifdef __SSE2__
    const __m128i firsts = _mm_set1_epi8(first), lasts = _mm_set1_epi8(last);
    for (; i + findSize - 1 + 16 <= size; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + findSize - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, firsts), _mm_cmpeq_epi8(b, lasts))));
        while (mask != 0) {
            const size_t at = i + size_t(__builtin_ctz(mask));
            if (std::memcmp(text + at + 1, find + 1, inner) == 0) return text + at;
            mask &= mask - 1;
        }
    }
#endif
    for (; i + findSize <= size; ++i)
        if (text[i] == first && text[i + findSize - 1] == last && std::memcmp(text + i + 1, find + 1, inner) == 0)
            return text + i;
    return nullptr;
}

bool IsWordByte(char c) { return IsIdentChar(static_cast<unsigned char>(c)); }

// A forward search with case for plain text over lines [line, lastLine], from byte `from` of the
// first: the lines are read a batch at a time, and each run of lines whose bytes follow one
// another in memory (the next line starting right after the one before or at most a line end's
// two bytes later, as the lines of a loaded file lie) is searched as one piece. A hit counts only
// when it lies inside one line, so the bytes between lines never make one. On a hit, `at` and
// `atLine` hold its place and its line.
bool FindInLineRuns(const SearchLineSource& lines, std::string_view find, bool wholeWord, int line, int from,
                    int lastLine, TextPos& at, std::string_view& atLine) {
    thread_local std::vector<std::string_view> views;
    const size_t findLength = find.size();
    // Small batches first: the next hit is often a few lines away.
    int batch = 64;
    while (line <= lastLine) {
        const int n = std::min(batch, lastLine - line + 1);
        if (views.size() < size_t(n)) views.resize(size_t(n));
        lines.QueryLines(line, n, views.data());
        for (int i = 0; i < n;) {
            int j = i;
            while (j + 1 < n) {
                const uintptr_t end = uintptr_t(views[size_t(j)].data()) + views[size_t(j)].size();
                const uintptr_t next = uintptr_t(views[size_t(j) + 1].data());
                if (next < end || next - end > 2) break;
                ++j;
            }
            const std::string_view first = views[size_t(i)];
            const char* s = first.data() + (i == 0 ? std::min(size_t(from), first.size()) : 0);
            const char* const runEnd = views[size_t(j)].data() + views[size_t(j)].size();
            int k = i;
            while (size_t(runEnd - s) >= findLength) {
                const char* h = findLength == 1 ? static_cast<const char*>(std::memchr(s, find[0], size_t(runEnd - s)))
                                                : FindBytes(s, size_t(runEnd - s), find.data(), findLength);
                if (!h) break;
                // The line that holds the hit's first byte (an empty line never holds one).
                while (k < j && views[size_t(k) + 1].data() <= h) ++k;
                const std::string_view l = views[size_t(k)];
                const char* const lineEnd = l.data() + l.size();
                if (h >= l.data() && h + findLength <= lineEnd &&
                    (!wholeWord || ((h == l.data() || !IsWordByte(h[-1])) &&
                                    (h + findLength == lineEnd || !IsWordByte(h[findLength]))))) {
                    at = TextPos{int(h - l.data()), line + k};
                    atLine = l;
                    return true;
                }
                s = h + 1;
            }
            i = j + 1;
        }
        line += n;
        from = 0;
        if (batch < 4096) batch *= 2;
    }
    return false;
}

}  // namespace

void FoldSearchCaseInPlace(std::string& text) {
    unsigned char* s = reinterpret_cast<unsigned char*>(text.data());
    size_t n = text.size();
    locale_t loc = nullptr;
    for (size_t i = 0; i < n;) {
        unsigned char c = s[i];
        if (c < 0x80) {
            if (c >= 'a' && c <= 'z') s[i] = static_cast<unsigned char>(c - 32);
            ++i;
            continue;
        }
        char32_t cp;
        int len = DecodeUtf8(s + i, n - i, cp);
        if (len == 0) {
            ++i;
            continue;
        }
        if (!loc) loc = Utf8Locale();
        if (loc) {
            char32_t up = char32_t(towupper_l(wint_t(cp), loc));
            unsigned char buf[4];
            if (up != cp && EncodeUtf8(up, buf) == len) std::memcpy(s + i, buf, size_t(len));
        }
        i += size_t(len);
    }
}

std::string FoldSearchCase(std::string_view text) {
    std::string out(text);
    FoldSearchCaseInPlace(out);
    return out;
}

int CountSubstring(std::string_view text, std::string_view sub) {
    if (sub.empty()) return 0;
    int count = 0;
    for (size_t at = text.find(sub); at != std::string_view::npos; at = text.find(sub, at + sub.size())) ++count;
    return count;
}

int CountCharacter(std::string_view text, char c) {
    const char* p = text.data();
    const size_t n = text.size();
    size_t i = 0, count = 0;
#ifdef __SSE2__
    // 16 bytes at a time: a match adds one to its byte's tally (-1 subtracted), summed every 255 rounds
    const __m128i want = _mm_set1_epi8(c), zero = _mm_setzero_si128();
    while (n - i >= 16) {
        __m128i tally = zero;
        for (int round = 0; round < 255 && n - i >= 16; ++round, i += 16)
            tally = _mm_sub_epi8(tally, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), want));
        const __m128i sums = _mm_sad_epu8(tally, zero);
        count += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; i < n; ++i) count += p[i] == c;
    return int(count);
}

int SearchInLine(std::string_view text, int from, int limit, std::string_view findText, uint32_t flags, int& hitLength,
                 const CompiledPattern* pattern, PatternMatch& match, MatchBudget& budget, bool& outOfSteps) {
    outOfSteps = false;
    int size = int(text.size());
    if (limit < 0 || limit > size) limit = size;
    if (from < 0) from = 0;
    if (flags & SEARCH_REGEXP) {
        if (!pattern) return -1;
        PatternResult r =
            ExecutePattern(pattern, text.data(), size, from, match, (flags & SEARCH_MATCH_CASE) != 0, budget, limit);
        if (r == PatternResult::OutOfSteps) {
            outOfSteps = true;
            return -1;
        }
        if (r != PatternResult::Match) return -1;
        hitLength = match.end[0] - match.start[0];
        return match.start[0];
    }
    int findLength = int(findText.size());
    if (findLength == 0) return -1;
    hitLength = findLength;
    int pos = from;
    while (limit - pos >= findLength) {
        const void* p = findLength == 1
                            ? std::memchr(text.data() + pos, findText[0], size_t(limit - pos))
                            : FindBytes(text.data() + pos, size_t(limit - pos), findText.data(), size_t(findLength));
        if (!p) return -1;
        int h = int(static_cast<const char*>(p) - text.data());
        if (!(flags & SEARCH_WHOLE_WORD)) return h;
        bool wordBefore = h > 0 && IsIdentChar(static_cast<unsigned char>(text[size_t(h - 1)]));
        bool wordAfter = h + findLength < size && IsIdentChar(static_cast<unsigned char>(text[size_t(h + findLength)]));
        if (!wordBefore && !wordAfter) return h;
        pos = h + 1;
    }
    return -1;
}

SearchResult SearchInRange(const SearchLineSource& lines, SearchState& state, std::string_view findText, TextPos start,
                           TextPos rangeStart, TextPos rangeEnd, uint32_t flags, bool wrap, TextPos& hit) {
    if (findText.empty() || rangeStart == rangeEnd) return SearchResult::NotFound;
    int lineCount = lines.QueryLineCount();
    if (lineCount <= 0) return SearchResult::NotFound;
    TextPos p = IsBefore(start, rangeStart) ? rangeStart : start;

    const bool regexp = (flags & SEARCH_REGEXP) != 0;
    const bool foldCase = !regexp && !(flags & SEARCH_MATCH_CASE);
    const int joined = regexp ? CountSubstring(findText, "\\n") : 0;
    std::string find(findText);
    if (foldCase) FoldSearchCaseInPlace(find);
    if (regexp && (!state.compiledPattern || state.compiledFrom != findText)) {
        state.compiledFrom.clear();
        state.compiledPattern = CompilePattern(findText);
        if (!state.compiledPattern) return SearchResult::NotFound;  // malformed: finds nothing
        state.compiledFrom = findText;
    }
    const CompiledPattern* pattern = state.compiledPattern.get();

    MatchBudget budget;
    PatternMatch match;
    std::string text;
    std::vector<int> starts;  // where each joined line begins in `text`
    bool outOfSteps = false;
    int length = 0;

    auto accept = [&](std::string_view matchedText, TextPos at, int hitLength) {
        state.lastMatchLength = hitLength;
        state.lastMatch = match;
        state.matchedText.assign(matchedText);
        state.hasMatchedText = true;
        hit = at;
        return SearchResult::Found;
    };

    if (!(flags & SEARCH_BACKWARD)) {
        for (;;) {
            if (!regexp && !foldCase) {
                // Plain text with case: many lines at a time.
                const int lastLine = std::min(rangeEnd.y, lineCount - 1);
                if (p.y <= lastLine) {
                    TextPos at;
                    std::string_view atLine;
                    if (FindInLineRuns(lines, find, (flags & SEARCH_WHOLE_WORD) != 0, p.y, p.x < 0 ? 0 : p.x, lastLine,
                                       at, atLine)) {
                        if (IsBefore(at, rangeEnd)) return accept(atLine, at, int(find.size()));
                    } else {
                        state.matchedText.clear();
                        state.hasMatchedText = false;
                    }
                }
                if (!wrap) return SearchResult::NotFound;
                wrap = false;
                p = rangeStart;
                continue;
            }
            while (p.y <= rangeEnd.y && p.y < lineCount) {
                std::string_view line = lines.QueryLine(p.y);
                int from = p.x < 0 ? 0 : p.x;
                if (!regexp && int(line.size()) - from <= 0) {
                    p = TextPos{0, p.y + 1};
                    continue;
                }
                if (from > int(line.size())) from = int(line.size());
                // A line is copied only when lines are joined or folded; else it is searched in place.
                const bool copy = joined > 0 || foldCase;
                starts.assign(1, 0);
                if (copy) {
                    text.assign(line);
                    for (int j = 1; j <= joined && p.y + j < lineCount; ++j) {
                        text += '\n';
                        starts.push_back(int(text.size()));
                        text.append(lines.QueryLine(p.y + j));
                    }
                    if (foldCase) FoldSearchCaseInPlace(text);
                }
                const std::string_view subject = copy ? std::string_view(text) : line;
                budget.AddBytes(subject.size() - size_t(from));
                int h = SearchInLine(subject, from, int(subject.size()), find, flags, length, pattern, match, budget,
                                     outOfSteps);
                if (outOfSteps) return SearchResult::OutOfSteps;
                if (h < 0) {
                    state.matchedText.clear();
                    state.hasMatchedText = false;
                    p = TextPos{0, p.y + 1};
                    continue;
                }
                TextPos at = OffsetToPosition(starts, p.y, h);
                if (!IsBefore(at, rangeEnd)) break;  // beyond the range: the pass ends
                return accept(subject, at, length);
            }
            if (!wrap) return SearchResult::NotFound;
            wrap = false;
            p = rangeStart;
        }
    }

    bool whole = false;
    if (p.y >= lineCount) {
        p.y = lineCount - 1;
        whole = true;
    }
    for (;;) {
        if (p.y < 0) {
            if (!wrap) return SearchResult::NotFound;
            wrap = false;
            p.y = lineCount - 1;
            whole = true;
        }
        std::string_view line = lines.QueryLine(p.y);
        int lineLength = int(line.size());
        int firstLine = p.y;
        int limit;
        text.clear();
        starts.assign(1, 0);
        if (regexp) {
            firstLine = p.y - joined < 0 ? 0 : p.y - joined;
            for (int j = firstLine; j < p.y; ++j) {
                text.append(lines.QueryLine(j));
                text += '\n';
                starts.push_back(int(text.size()));
            }
            int base = int(text.size());
            text.append(line);
            int cut = whole || p.x > lineLength ? lineLength : (p.x < 0 ? 0 : p.x);
            limit = base + cut;
        } else {
            text.assign(line);
            if (foldCase) FoldSearchCaseInPlace(text);
            limit = !whole && p.x >= 0 && p.x < lineLength ? p.x + 1 : lineLength;
        }
        budget.AddBytes(size_t(limit));
        // The last hit: search again after each hit (at least one byte further) until none.
        int last = -1, lastLength = 0;
        PatternMatch lastMatch;
        for (int s = 0; s <= limit;) {
            int h = SearchInLine(text, s, limit, find, flags, length, pattern, match, budget, outOfSteps);
            if (outOfSteps) return SearchResult::OutOfSteps;
            if (h < 0) break;
            last = h;
            lastLength = length;
            lastMatch = match;
            s = h + (length > 0 ? length : 1);
        }
        if (last >= 0) {
            match = lastMatch;
            TextPos at = OffsetToPosition(starts, firstLine, last);
            return accept(text, at, lastLength);
        }
        p.y -= 1;
        whole = true;
    }
}

SearchResult SearchText(const SearchLineSource& lines, SearchState& state, std::string_view findText, TextPos start,
                        uint32_t flags, bool wrap, TextPos& hit) {
    int count = lines.QueryLineCount();
    if (count <= 0) return SearchResult::NotFound;
    TextPos end{lines.QueryLineLength(count - 1), count - 1};
    return SearchInRange(lines, state, findText, start, TextPos{0, 0}, end, flags, wrap, hit);
}

TextPos HitEndPosition(const SearchLineSource& lines, TextPos start, int length) {
    TextPos end = start;
    int count = lines.QueryLineCount();
    if (start.y < 0 || start.y >= count) return end;
    int avail = lines.QueryLineLength(start.y) - start.x;
    if (length <= avail) {
        end.x = start.x + length;
        return end;
    }
    int remaining = length;
    while (remaining > avail && end.y + 1 < count) {
        remaining -= avail + 1;
        end.y += 1;
        avail = lines.QueryLineLength(end.y);
        end.x = 0;
    }
    end.x = (end.y == start.y ? start.x : 0) + (remaining < avail ? remaining : avail);
    return end;
}

}  // namespace orv
