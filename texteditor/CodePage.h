// The editor's code pages: 13 rows of two 66-character alphabets (Czech and Slovak letters,
// a few signs). Text in a buffer with a code page is held in the CP1250 row's encoding; the
// file is in the row's encoding. Conversion is a byte-for-byte table swap, so lengths never change.
#pragma once

#include <cstddef>
#include <string>

namespace orv {

constexpr int CODE_PAGE_COUNT = 13;
constexpr int CODE_PAGE_ALPHABET = 66;
constexpr int CODE_PAGE_CP1250 = 1;

struct CodePageRow {
    const char* name;
    unsigned char from[CODE_PAGE_ALPHABET];  // 00: the row does not read this character
    unsigned char to[CODE_PAGE_ALPHABET];    // substitutes stand where the row has no byte
};

extern const CodePageRow CodePageTable[CODE_PAGE_COUNT];

// A row index from a setting: anything outside 0..12 means "no conversion" (-1).
int NormalizeCodePage(int row);

// Converts a zero-terminated text in place (stops at the terminator).
void ConvertCodePage(char* text, int source, int destination);
// Converts `length` bytes in place (NUL bytes are ordinary bytes here).
void ConvertCodePage(char* text, size_t length, int source, int destination);
// A converted copy of a zero-terminated text in a new block the caller frees with delete[].
// 0 on success, -3 when the block cannot be allocated (no copy then).
int ConvertCodePageCopy(const char* text, char** copy, int source, int destination);
// The same for a byte range into a string; false when memory is short.
bool ConvertCodePageCopy(const char* text, size_t length, std::string& out, int source, int destination);

}  // namespace orv
