/*
 * Holds what the line parsers share: byte tests for identifiers and numbers, two ways to look up a
 * word, and a wrapper that runs one parser into a vector. Both lookups can fold case through
 * parser::LowerAscii, which changes A to Z only, so bytes above 127 must match exactly. WordTable
 * copies and hashes its list once in the constructor; IsWordInTable walks the list again at every
 * call. ParseLineToBlocks returns the parser's state, which the caller hands in with the next
 * line.
 */
#include "texteditor/parsers/ParserScan.h"
#include "texteditor/parsers/SyntaxParser.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

namespace orv {

// Character classes of the default ("C") locale; every byte above 127 counts as a letter, so a
// UTF-8 word stays one word. -1 stands for "no character" and fails every test.
bool IsExtraIdentChar(int c) { return c > 127 || c == '_'; }

bool IsIdentStartChar(int c) {
    if (c < 0) return false;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return IsExtraIdentChar(c);
}

bool IsIdentChar(int c) { return IsIdentStartChar(c) || (c >= '0' && c <= '9'); }

// Deliberately loose after the first digit: "1e+5" passes and so does "1-2". A bare "0x" fails, as
// does "0X1F", because only a lower-case x opens the hex form.
bool IsSyntaxNumber(const char* word, int n) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (n > 2 && word[0] == '0' && word[1] == 'x') {
        for (int i = 2; i < n; ++i) {
            char c = word[i];
            if (!(isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
        }
        return true;
    }
    if (n < 1 || !isDigit(word[0])) return false;
    for (int i = 1; i < n; ++i) {
        char c = word[i];
        if (!(isDigit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) return false;
    }
    return true;
}

bool IsWordInTable(const char* const* table, const char* word, int length, bool ignoreCase) {
    for (; *table; ++table) {
        const char* e = *table;
        // Equal length comes first: otherwise a prefix could match, and the loop could read past
        // the end of a shorter entry.
        if (std::strlen(e) != size_t(length)) continue;
        int i = 0;
        for (; i < length; ++i) {
            int a = static_cast<unsigned char>(e[i]), b = static_cast<unsigned char>(word[i]);
            if (ignoreCase) {
                a = parser::LowerAscii(a);
                b = parser::LowerAscii(b);
            }
            if (a != b) break;
        }
        if (i == length) return true;
    }
    return false;
}

struct WordTable::Impl {
    std::vector<std::string> storage;  // lower-case copies (reserved up front: views point in)
    std::unordered_set<std::string_view> keys;
};

WordTable::WordTable(const char* const* entries, bool ignoreCase)
    : m_impl(std::make_unique<Impl>()), m_ignoreCase(ignoreCase) {
    size_t n = 0;
    while (entries[n]) ++n;
    // Short strings keep their characters inside the std::string object, so a reallocation would
    // leave the keys pointing at freed memory.
    m_impl->storage.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        std::string key(entries[i]);
        if (ignoreCase)
            for (char& c : key) c = static_cast<char>(parser::LowerAscii(static_cast<unsigned char>(c)));
        m_maxLength = std::max(m_maxLength, static_cast<int>(key.size()));
        m_impl->storage.push_back(std::move(key));
        m_impl->keys.insert(std::string_view(m_impl->storage.back()));
        // Counts list entries, so a duplicate is counted again although the set holds it once.
        ++m_entryCount;
    }
}

WordTable::~WordTable() = default;

bool WordTable::Contains(const char* word, int length) const {
    if (length <= 0 || length > m_maxLength) return false;
    if (!m_ignoreCase) return m_impl->keys.count(std::string_view(word, size_t(length))) != 0;
    char buf[256];
    // Folding in a stack buffer keeps the lookup free of allocation; a word over 256 bytes is
    // reported as absent.
    if (length > int(sizeof buf)) return false;
    for (int i = 0; i < length; ++i)
        buf[i] = static_cast<char>(parser::LowerAscii(static_cast<unsigned char>(word[i])));
    return m_impl->keys.count(std::string_view(buf, size_t(length))) != 0;
}

ParseState ParseLineToBlocks(ParseLineProc proc, ParseState state, const char* text, int length,
                             std::vector<ColorBlock>& out) {
    // The parsers emit at most two blocks per byte after the first one.
    size_t cap = size_t(length) * 2 + 4;
    out.assign(cap, ColorBlock{0, 0});
    // The count starts at 1 because out[0] is already in use; a line of 3 bytes gets a capacity of
    // 10.
    ColorBlockArray arr{out.data(), 1, static_cast<int>(cap)};
    out[0] = {0, SCI_NORMALTEXT};
    ParseState result = proc(state, text, length, &arr);
    out.resize(size_t(arr.count));
    return result;
}

ParseState ColorizeLinePlain(ParseState, const char*, int, ColorBlockArray*) { return 0; }

}  // namespace orv
