// The word processor's document, free of any display: paragraphs of formatted runs, the fonts
// and pictures they use. The RTF reader and writer and the plain-text load and save work on it;
// the view maps it to and from its control.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/Utf16Text.h"

namespace orv::docviewers::rtf {

inline constexpr int kMaxTabs = 32;
// Text of a run: UTF-8; a tab is '\t', a line break inside a paragraph is '\v'.
inline constexpr char kLineBreak = '\v';

enum class Align : uint8_t { Left, Right, Center, Justify };

struct ParaFormat {
    Align align = Align::Left;
    int32_t leftIndent = 0;     // twips, of every line but the first
    int32_t rightIndent = 0;    // twips
    int32_t firstLine = 0;      // twips, added to leftIndent for the first line (negative: hanging)
    std::vector<int32_t> tabs;  // twips, ascending, at most kMaxTabs
    bool bullet = false;
    int32_t spaceBefore = 0, spaceAfter = 0;  // twips
    // Between lines: 0 automatic; in twips, at least that much (positive) or exactly (negative);
    // with lineMultiple, a positive value counts 240 to a single line.
    int32_t lineSpacing = 0;
    bool lineMultiple = false;
    bool operator==(const ParaFormat&) const = default;
};

struct CharFormat {
    int32_t font = -1;      // index into Document::fonts; -1 the default face
    int32_t sizeTwips = 0;  // 0 the default size
    int32_t color = -1;     // 0xRRGGBB; -1 automatic
    bool bold = false, italic = false, underline = false, strike = false;
    std::string link;  // the address a hyperlink's text leads to; empty for plain text
    bool operator==(const CharFormat&) const = default;
};

struct Font {
    std::string name;  // UTF-8
    int32_t charset = 0;
    bool operator==(const Font&) const = default;
};

enum class PictureKind : uint8_t { Png, Jpeg, Dib, Wmf, Emf, Other };

struct Picture {
    PictureKind kind = PictureKind::Other;
    std::vector<uint8_t> data;
    int32_t width = 0, height = 0;          // \picw, \pich: pixels (or metafile units)
    int32_t goalWidth = 0, goalHeight = 0;  // twips, 0 when not given
    int32_t scaleX = 100, scaleY = 100;     // percent
    bool operator==(const Picture&) const = default;
};

struct Run {
    std::string text;
    CharFormat format;
    int32_t picture = -1;  // index into Document::pictures: the run is that picture (text empty)
    int32_t object = -1;   // index into Document::objects: the run shows (part of) that object
    bool operator==(const Run&) const = default;
};

// An embedded object (\object group) that this program cannot edit: its RTF is kept byte for
// byte and written back in place of the runs that show its result, as long as those runs still
// read as they did (text, and U+FFFC for each picture).
struct EmbeddedObject {
    std::string rtf;         // the whole group, braces included; empty: not kept
    std::string resultText;  // what its runs showed when read
    CharFormat format;       // the character format in force where the group began
    // The fonts its bytes name (\fN) by the number N they have there: a save numbers the
    // document's fonts anew and writes these words with the new numbers.
    std::vector<std::pair<int32_t, Font>> fonts;
    bool operator==(const EmbeddedObject&) const = default;
};

struct Paragraph {
    ParaFormat format;
    std::vector<Run> runs;
    bool operator==(const Paragraph&) const = default;
};

// The encoding plain text came in, kept so that a save writes it back the same way.
enum class TextEncoding : uint8_t { Utf8, Utf8Bom, Windows1252 };

struct Document {
    std::vector<Paragraph> paragraphs;
    std::vector<Font> fonts;
    std::vector<Picture> pictures;
    std::vector<EmbeddedObject> objects;
    TextEncoding textEncoding = TextEncoding::Utf8;
    bool usesCrLf = false;  // plain text: lines ended with CR LF

    // The text of all paragraphs, paragraphs ended by '\n' (the last one too).
    std::string PlainText() const;
    // Index of a font with this name, added when new.
    int32_t FontIndex(std::string_view name, int32_t charset = 0);
    // Runs of equal format next to each other become one; empty text runs go.
    void MergeRuns();
    bool operator==(const Document& o) const {
        return paragraphs == o.paragraphs && fonts == o.fonts && pictures == o.pictures && objects == o.objects;
    }
};

// Plain text: UTF-8 (with or without a byte-order mark) when it is valid UTF-8, else
// Windows-1252. Lines end at LF, CR LF or CR; each line is one unformatted paragraph.
Document ReadPlainText(std::string_view bytes);
// The document's text in the encoding it came in (characters Windows-1252 lacks become '?'),
// lines ended as they came.
std::string WritePlainText(const Document& doc);

// UTF-8 of one code point (replacement character for surrogates and values past U+10FFFF).
using plat::text::AppendUtf8;
// One Windows-1252 byte as UTF-8.
void AppendWindows1252(std::string& out, uint8_t b);
bool IsValidUtf8(std::string_view s);

}  // namespace orv::docviewers::rtf
