// Syntax colouring: one parse function per source type colours one line at a time.
//
// A parse function sees only its line. What must survive to the next line (an open block
// comment, a string continued by a backslash, an open tag) travels in the ParseState word: the
// caller hands in the state at the end of the previous line (0 for the first line) and keeps the
// state returned for the next one. A caller can therefore keep one state per line and colour from
// any line without parsing the file again. With a null block array the function only computes
// the state; the state is the same as with an array.
//
// Blocks go into a caller-owned array with a fixed capacity; a block that would not fit, or
// that would start before the last one, is dropped. No parser allocates.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace orv {

enum SyntaxColorIndex : int {
    SCI_WHITESPACE = 0,
    SCI_BACKGROUND = 1,
    SCI_NORMALTEXT = 2,
    SCI_SELMARGIN = 3,
    SCI_MARGINEDGE = 4,
    SCI_SELBACKGROUND = 5,
    SCI_SELTEXT = 6,
    SCI_KEYWORD = 7,
    SCI_FUNCNAME = 8,
    SCI_COMMENT = 9,
    SCI_NUMBER = 10,
    SCI_OPERATOR = 11,
    SCI_STRING = 12,
    SCI_PREPROCESSOR = 13,
    SCI_USER1 = 14,
    SCI_USER2 = 15,
};

using ParseState = uint32_t;
enum : ParseState {
    PS_LINE_COMMENT = 0x01,
    PS_DIRECTIVE = 0x02,
    PS_BLOCK_COMMENT = 0x04,
    PS_STRING = 0x08,
    PS_CHAR = 0x10,
    PS_ENTITY = 0x20,
    PS_SCRIPT = 0x40,
    PS_VARIABLE = 0x40,  // the PHP parser's use of the same bit
    PS_PHP_SCRIPT = 0x80,
};

struct ColorBlock {
    int charPos;
    int colorIndex;
    friend bool operator==(const ColorBlock&, const ColorBlock&) = default;
};

// The caller's block array: `count` blocks in use of `capacity`.
struct ColorBlockArray {
    ColorBlock* blocks = nullptr;
    int count = 0;
    int capacity = 0;
};

// state in, blocks out (array may be null), state returned. `text` holds `length` bytes and is
// not terminated.
using ParseLineProc = ParseState (*)(ParseState state, const char* text, int length, ColorBlockArray* blocks);

// Parses one line into a heap vector sized for the worst case (two blocks per byte plus the
// first), pre-filled with (0, SCI_NORMALTEXT) as a view does. Returns the state.
ParseState ParseLineToBlocks(ParseLineProc proc, ParseState state, const char* text, int length,
                             std::vector<ColorBlock>& out);

// Shared character classes and tests. A character is a byte; bytes 0x80-0xFF count as letters.
bool IsExtraIdentChar(int c);
bool IsIdentStartChar(int c);
bool IsIdentChar(int c);
bool IsSyntaxNumber(const char* word, int length);

// A word list: lower-case keys for a list compared without regard to case.
class WordTable {
public:
    WordTable(const char* const* entries, bool ignoreCase);
    ~WordTable();
    WordTable(const WordTable&) = delete;
    WordTable& operator=(const WordTable&) = delete;
    bool Contains(const char* word, int length) const;
    int EntryCount() const { return m_entryCount; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    bool m_ignoreCase;
    int m_entryCount = 0;
    int m_maxLength = 0;
};

// IsWordInTable over a null-terminated list (linear; WordTable is the fast form).
bool IsWordInTable(const char* const* table, const char* word, int length, bool ignoreCase);

// The parse functions, one per source type.
ParseState ColorizeLinePlain(ParseState, const char*, int, ColorBlockArray*);
ParseState ColorizeLineC(ParseState, const char*, int, ColorBlockArray*);
ParseState ColorizeLineHtml(ParseState, const char*, int, ColorBlockArray*);
ParseState ColorizeLineAsp(ParseState, const char*, int, ColorBlockArray*);
ParseState ColorizeLinePhp(ParseState, const char*, int, ColorBlockArray*);
ParseState ColorizeLineSgml(ParseState, const char*, int, ColorBlockArray*);
ParseState ColorizeLineBasic(ParseState, const char*, int, ColorBlockArray*);
ParseState ColorizeLineBatch(ParseState, const char*, int, ColorBlockArray*);
ParseState ColorizeLineDcl(ParseState, const char*, int, ColorBlockArray*);
ParseState ColorizeLineFortran(ParseState, const char*, int, ColorBlockArray*);
ParseState ColorizeLineJava(ParseState, const char*, int, ColorBlockArray*);
ParseState ColorizeLineLisp(ParseState, const char*, int, ColorBlockArray*);
ParseState ColorizeLinePascal(ParseState, const char*, int, ColorBlockArray*);
ParseState ColorizeLinePerl(ParseState, const char*, int, ColorBlockArray*);
ParseState ColorizeLinePython(ParseState, const char*, int, ColorBlockArray*);
ParseState ColorizeLineRexx(ParseState, const char*, int, ColorBlockArray*);
ParseState ColorizeLineRc(ParseState, const char*, int, ColorBlockArray*);
ParseState ColorizeLineShell(ParseState, const char*, int, ColorBlockArray*);
ParseState ColorizeLineSiod(ParseState, const char*, int, ColorBlockArray*);
ParseState ColorizeLineSql(ParseState, const char*, int, ColorBlockArray*);
ParseState ColorizeLineTcl(ParseState, const char*, int, ColorBlockArray*);
ParseState ColorizeLineTex(ParseState, const char*, int, ColorBlockArray*);

}  // namespace orv
