// Plain text laid out for printing: the line end of a file, the characters of a column (tabs,
// form feeds, hard wraps) and the two printers' pages, as lines of UTF-8 text at rows. Nothing
// here draws; the job draws what these give.
//
// A file is read through a TextCursor that holds one block of 16 KiB at a time, so a text of any
// size prints in bounded memory. Characters are UTF-8 code points: a wrap never splits one and
// invalid bytes print as U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/PrintGeometry.h"

namespace orv::output {

inline constexpr size_t kTextBlockSize = 16384;

// The line-end byte of the first 1,024 bytes: a line feed when there is one, else a carriage
// return when there is one, else a line feed; 0 for no bytes at all.
uint8_t DetectLineEnd(std::string_view first1024);
// The same for a file: 10 when it cannot be opened, 0 when it is empty.
uint8_t DetectLineEnd(const std::filesystem::path& path);

// Characters of a text read block by block.
class TextCursor {
public:
    // Reads up to n bytes into the buffer; 0 at the end (or on an error, which `failed` reports).
    using Reader = std::function<size_t(char* buffer, size_t n)>;
    explicit TextCursor(Reader reader, size_t blockSize = kTextBlockSize);
    static TextCursor OverText(std::string text);

    // The next character (U+FFFD for an invalid byte); nullopt at the end.
    std::optional<char32_t> Next();
    std::optional<char32_t> Peek();
    bool AtEnd();
    uint64_t BytesRead() const { return consumed_; }

private:
    bool Fill();
    Reader reader_;
    std::string block_;
    size_t blockSize_;
    size_t pos_ = 0;
    bool eof_ = false;
    uint64_t consumed_ = 0;
    std::optional<char32_t> peeked_;
    size_t peekedLength_ = 0;
};

// A line of a printed column: its row from the column's first line, and its text.
struct TextLine {
    int row = 0;
    std::string text;
    bool operator==(const TextLine&) const = default;
};

// One column of the formatted printer. Controls and the line and paragraph separators (U+2028,
// U+2029) print as blanks. Blanks still owed by a tab carry over into the next
// column and page of the same copy through `pendingTabSpaces`.
struct TextColumnParams {
    int charsPerLine = 80;  // C, at least 1
    int lines = 66;         // L
    int tabLength = 8;      // 1 to 32; anything else reads as 8
    char32_t lineEnd = '\n';
};
struct TextColumn {
    std::vector<TextLine> lines;
    bool formFeed = false;  // the column ended at a form feed
};
TextColumn PrintTextColumn(TextCursor& text, const TextColumnParams& params, int& pendingTabSpaces);

// The formatted printer's sheets: one row of the layout table, its columns placed on the paper.
struct PlacedColumn {
    int32_t x = 0, y = 0;  // twips from the printable area's top-left, y upwards
    int32_t lineStep = 0;
    std::vector<TextLine> lines;
};
struct FormattedSheet {
    int number = 1;     // the sheet's number in the copy
    int firstPage = 1;  // the page number of its first column (the header shows it)
    std::vector<PlacedColumn> columns;
};
struct FormattedLayout {
    int row = 0;  // the layout table's row
    bool a4 = false;
    bool header = false;
    int charsPerLine = 80;
    int tabLength = 8;
    char32_t lineEnd = '\n';
};
class FormattedTextPaginator {
public:
    FormattedTextPaginator(TextCursor& text, const FormattedLayout& layout);
    // The next sheet; false when the text is used up (a text always gives at least one sheet).
    bool NextSheet(FormattedSheet& sheet);

private:
    TextCursor& text_;
    FormattedLayout layout_;
    int pending_ = 0;
    int sheet_ = 0;
    int page_ = 1;
};

// The simple printer's pages: lines of at most C − 1 characters, N + 1 lines a page, no tab
// expansion. Lines end at `lineEnd` (DetectLineEnd's; a CR LF pair ends a line of a line-feed
// text); other controls and the line and paragraph separators print as blanks.
class SimpleTextPaginator {
public:
    SimpleTextPaginator(TextCursor& text, int charsPerLine, int linesPerPage, char32_t lineEnd = '\n');
    bool NextPage(std::vector<TextLine>& lines);

private:
    bool AtEnd();
    TextCursor& text_;
    int width_;
    int lines_;
    char32_t lineEnd_;
    bool first_ = true;
    bool pendingBlank_ = false;
};

}  // namespace orv::output
