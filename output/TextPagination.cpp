#include "output/TextPagination.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "output/Utf8Text.h"

namespace orv::output {

uint8_t DetectLineEnd(std::string_view first) {
    first = first.substr(0, 1024);
    if (first.empty()) return 0;
    if (first.find('\n') != std::string_view::npos) return '\n';
    if (first.find('\r') != std::string_view::npos) return '\r';
    return '\n';
}

uint8_t DetectLineEnd(const std::filesystem::path& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) return '\n';
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf, f.get());
    return DetectLineEnd(std::string_view(buf, n));
}

TextCursor::TextCursor(Reader reader, size_t blockSize)
    : reader_(std::move(reader)), blockSize_(std::max<size_t>(blockSize, 8)) {}

TextCursor TextCursor::OverText(std::string text) {
    auto data = std::make_shared<std::string>(std::move(text));
    auto at = std::make_shared<size_t>(0);
    return TextCursor([data, at](char* buffer, size_t n) {
        const size_t k = std::min(n, data->size() - *at);
        std::copy_n(data->data() + *at, k, buffer);
        *at += k;
        return k;
    });
}

bool TextCursor::Fill() {
    // Keeps the unread tail (at most a cut-off character) and reads the next block behind it.
    if (eof_) return false;
    block_.erase(0, pos_);
    pos_ = 0;
    const size_t keep = block_.size();
    block_.resize(blockSize_);
    const size_t n = reader_ ? reader_(block_.data() + keep, blockSize_ - keep) : 0;
    block_.resize(keep + n);
    if (n == 0) eof_ = true;
    return n > 0;
}

std::optional<char32_t> TextCursor::Peek() {
    if (peeked_) return peeked_;
    for (;;) {
        if (pos_ >= block_.size() && !Fill()) return std::nullopt;
        char32_t c = 0;
        size_t n = DecodeUtf8(block_, pos_, c);
        if (n == 0) {
            if (Fill()) continue;
            c = kReplacementChar, n = 1;  // cut off by the end of the file
        }
        peeked_ = c;
        peekedLength_ = n;
        return peeked_;
    }
}

std::optional<char32_t> TextCursor::Next() {
    std::optional<char32_t> c = Peek();
    if (c) {
        pos_ += peekedLength_;
        consumed_ += peekedLength_;
        peeked_.reset();
    }
    return c;
}

bool TextCursor::AtEnd() { return !Peek(); }

namespace {

// A character a printed line can hold as it is. Controls (NUL cuts the rest of a line off, CR
// starts a new one) and the line and paragraph separators (the text is drawn as one line, so
// they would put the rest of it over its start) become blanks.
char32_t PrintableChar(char32_t c) {
    if (c < 32 || c == 0x7F || c == 0x2028 || c == 0x2029) return ' ';
    return c;
}

}  // namespace

TextColumn PrintTextColumn(TextCursor& text, const TextColumnParams& params, int& pending) {
    TextColumn column;
    const int width = std::max(1, params.charsPerLine);
    const int tab = params.tabLength >= 1 && params.tabLength <= 32 ? params.tabLength : 8;
    std::string line;
    int n = 0, lines = 0;
    auto flush = [&] {
        if (n > 0) column.lines.push_back({lines, line});
        line.clear();
        n = 0;
    };
    while ((pending > 0 || !text.AtEnd()) && lines < params.lines) {
        char32_t c = ' ';
        if (pending > 0) {
            --pending;
        } else {
            c = *text.Next();
            if (c == params.lineEnd) {
                flush();
                ++lines;
                continue;
            }
            if (c == '\t') {
                pending = tab - (n % tab);
                continue;
            }
            if (c == '\f') {
                flush();
                column.formFeed = true;
                break;
            }
            // A carriage return before the line feed of a CR LF file ends nothing and shows nothing.
            if (c == '\r' && params.lineEnd == '\n' && text.Peek() == char32_t('\n')) continue;
            c = PrintableChar(c);
        }
        AppendUtf8(line, c);
        ++n;
        if (n >= width || (pending == 0 && text.AtEnd())) {
            flush();
            ++lines;
        }
    }
    return column;
}

FormattedTextPaginator::FormattedTextPaginator(TextCursor& text, const FormattedLayout& layout)
    : text_(text), layout_(layout) {}

bool FormattedTextPaginator::NextSheet(FormattedSheet& sheet) {
    // The first sheet is made even for an empty text, so every job has a page.
    if (sheet_ > 0 && pending_ == 0 && text_.AtEnd()) return false;
    const TextLayoutEntry& row = TextLayoutRow(layout_.row);
    sheet = {};
    sheet.number = ++sheet_;
    sheet.firstPage = page_;
    for (int j = 0; j < row.columns && j < 4; ++j) {
        if (j > 0 && pending_ == 0 && text_.AtEnd()) break;
        PlacedColumn column;
        column.x = layout_.a4 ? row.a4X[j] : row.letterX[j];
        column.y = layout_.a4 ? row.a4Y[j] : row.letterY[j];
        column.lineStep = row.lineStep;
        int lines = row.linesPerColumn;
        if (layout_.header) {
            column.y += 2 * row.lineStep;
            lines -= 2;
        }
        column.lines =
            PrintTextColumn(text_, {layout_.charsPerLine, lines, layout_.tabLength, layout_.lineEnd}, pending_).lines;
        sheet.columns.push_back(std::move(column));
        ++page_;
    }
    return true;
}

SimpleTextPaginator::SimpleTextPaginator(TextCursor& text, int charsPerLine, int linesPerPage, char32_t lineEnd)
    : text_(text),
      width_(std::max(2, charsPerLine)),
      lines_(std::max(0, linesPerPage)),
      lineEnd_(lineEnd == '\r' ? U'\r' : U'\n') {}

bool SimpleTextPaginator::AtEnd() { return !pendingBlank_ && text_.AtEnd(); }

bool SimpleTextPaginator::NextPage(std::vector<TextLine>& lines) {
    lines.clear();
    if (!first_ && AtEnd()) return false;
    first_ = false;
    for (int j = 0; j <= lines_ && !AtEnd(); ++j) {
        std::string line;
        int n = 0;
        if (pendingBlank_) {
            line += ' ';
            ++n;
            pendingBlank_ = false;
        }
        while (n < width_ - 1) {
            const std::optional<char32_t> c = text_.Next();
            if (!c || *c == lineEnd_) break;
            // The carriage return of a CR LF pair is part of the line end.
            if (*c == '\r' && text_.Peek() == char32_t('\n')) continue;
            // A tab is left to the face's tab stops; every other control prints as a blank.
            AppendUtf8(line, *c == '\t' ? *c : PrintableChar(*c));
            ++n;
        }
        // A piece that filled the line takes its line end along: no empty line follows it.
        if (n == width_ - 1) {
            if (text_.Peek() == lineEnd_) {
                text_.Next();
            } else if (lineEnd_ == '\n' && text_.Peek() == char32_t('\r')) {
                text_.Next();
                if (text_.Peek() == char32_t('\n'))
                    text_.Next();
                else
                    pendingBlank_ = true;  // a carriage return of its own: the next line's first blank
            }
        }
        lines.push_back({j, std::move(line)});
    }
    return true;
}

}  // namespace orv::output
