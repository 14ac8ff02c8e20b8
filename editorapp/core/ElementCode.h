// The markup of the HTML element dialogs: each dialog's fields as a plain struct and a pure
// BuildCode that turns them into the text inserted at the caret. The dialogs (editorapp/) only
// read their controls into these structs and show the result.
//
// Values inside quoted attributes have '"' and '&' written as &quot; and &amp;; an attribute
// written without quotes is quoted (and escaped) as soon as its value holds a character that
// would end it. Element text (a link's or a marquee's shown text) goes in as typed. File
// references are URLs: relative to the document's folder, file:// with the absolute path, or
// the name alone, every byte outside the URL's plain characters percent-encoded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::textavo {

// ---- shared pieces ----

// The 16 colour names of the colour lists, and their RGB (0xRRGGBB).
inline constexpr int kNamedColorCount = 16;
const char* NamedColorText(int index);  // null outside 0..15
uint32_t NamedColorIndexToRgb(int index);

// A colour choice: a list entry (its name is the text), or a text of its own from the Select
// Color sheet (list index -1).
struct ColorChoice {
    int index = -1;
    std::string text;
    uint32_t rgb = 0;
    // The text that goes into the markup.
    std::string Text() const;
};

// How a file is referred to: 0 relative to the document's folder (the absolute file:// URL when
// the document has none), 1 the absolute file:// URL, 2 the name alone.
enum PathForm : int { kPathRelative = 0, kPathAbsolute = 1, kPathNameOnly = 2 };

// What the markup is built for: the folder of the document it goes into (empty when unsaved).
struct CodeContext {
    std::filesystem::path documentFolder;
};

// Percent-encodes every byte that is not a letter, digit, '-', '.', '_', '~' or '/'.
std::string PercentEncodePath(std::string_view path);
// The URL of `path` in `form`, unquoted (empty for an empty path).
std::string FileUrl(const std::string& path, int form, const CodeContext& ctx);
// The URL in double quotes, as it goes into an attribute.
std::string FileReference(const std::string& path, int form, const CodeContext& ctx);
// '"' and '&' as character references (for a quoted attribute value).
std::string EscapeQuoted(std::string_view value);
// An attribute value written without quotes: as it is when nothing in it would end it, else
// quoted and escaped.
std::string BareValue(std::string_view value);

// The alignment values of the image and cell alignment lists (index 1..9; 0 "(not set)").
const char* ImageAlignValue(int index);

// ---- the dialogs ----

struct ImageFields {
    std::string source;
    int sourceForm = kPathRelative;
    std::string lowSource;
    int lowForm = kPathRelative;
    std::string alt;
    int align = 0;
    unsigned border = 0, hspace = 0, vspace = 0;
    unsigned width = 0, height = 0;
    bool widthPercent = false, heightPercent = false;
};
std::string BuildCode(const ImageFields& f, const CodeContext& ctx);

struct EmbedFields {
    std::string source;
    int form = kPathRelative;
    std::string width, height;
    bool widthPercent = false, heightPercent = false;
};
std::string BuildCode(const EmbedFields& f, const CodeContext& ctx);

struct FileNameFields {
    std::string path;
    int form = kPathRelative;
};
std::string BuildCode(const FileNameFields& f, const CodeContext& ctx);

// The protocol list of the link dialog; entry 0 ("no protocol") adds nothing to the link.
inline constexpr int kLinkProtocolCount = 10;
inline constexpr int kLinkMailto = 6;
const char* LinkProtocolText(int index);  // the list's text; null outside the list
struct LinkFields {
    std::string link;
    int form = kPathRelative;
    int protocol = 0;
    std::string shown;
    std::string subject;
};
std::string BuildCode(const LinkFields& f, const CodeContext& ctx);

// Rows and columns are counts of 1..100 (larger counts are cut to 100).
inline constexpr unsigned kMaxTableCount = 100;
struct TableFields {
    unsigned rows = 3, columns = 3;
    std::string width;
    bool widthPercent = false;
    std::string image;
    int imageForm = kPathRelative;
    int tableAlign = -1;  // 0 left, 1 center, 2 right
    ColorChoice tableBackground;
    std::string border = "1";
    ColorChoice tableBorder;
    std::string spacing = "1", padding = "1";
    int cellAlign = -1;
    ColorChoice cellBackground;
    bool wordWrap = false;
    ColorChoice cellBorder;
};
std::string BuildCode(const TableFields& f, const CodeContext& ctx);

// The colour dialog: `previous` is the code text before the rebuild (kept for an empty colour).
struct ColorFields {
    int type = -1;
    ColorChoice color{1, "Black", 0};
};
std::string BuildCode(const ColorFields& f, const std::string& previous);

struct FontFields {
    bool useFace = false;
    std::string face;  // empty: no selection
    bool useSize = false;
    std::string size;  // "1".."7", empty: no selection
    bool useColor = false;
    ColorChoice color;
    bool bold = false, italic = false, underline = false, strikeout = false;
};
std::string BuildCode(const FontFields& f);

struct BookmarkFields {
    std::string name;
};
std::string BuildCode(const BookmarkFields& f);

struct RuleFields {
    std::string width;
    bool percent = false;
    int align = -1;  // 0 left, 1 center (nothing written), 2 right
};
std::string BuildCode(const RuleFields& f);

enum ListKind : int { kListBullet = 0, kListNumber = 1, kListBlock = 2 };
struct ListFields {
    int kind = kListBullet;
    int style = 0;
    unsigned count = 1;
    std::string start = "1";
};
std::string BuildCode(const ListFields& f);
// The style list of a kind (empty for Block) and the style index after a refill.
int ListStyleCount(int kind);
int RefilledListStyle(int kind, int style);

struct MarqueeFields {
    std::string behavior, align, direction;  // the list entries' texts (empty: none)
    std::string width, height, hspace, vspace, loop, delay, speed;
    ColorChoice color;
    std::string text;
};
std::string BuildCode(const MarqueeFields& f);

// The form dialogs; counts above 100 are cut to 100.
struct FormTextFields {
    int kind = -1;  // 0 text, else password
    unsigned lines = 1;
    std::string size = "0", maxLength = "0";
};
std::string BuildCode(const FormTextFields& f);

struct HiddenInputFields {
    unsigned count = 0;
};
std::string BuildCode(const HiddenInputFields& f);

struct FormButtonsFields {
    int kind = 0;  // 0 checkboxes, else radio buttons
    std::string group;
    unsigned count = 1;
};
std::string BuildCode(const FormButtonsFields& f);

struct ListBoxFields {
    int kind = 0;  // 0 list box, 1 drop list (size 1)
    unsigned options = 1;
    std::string size = "1";
    std::string name;
};
std::string BuildCode(const ListBoxFields& f);

struct TextAreaFields {
    std::string rows = "1", columns = "1";
    std::string name;
};
std::string BuildCode(const TextAreaFields& f);

// The pixel size from a picture file's header (nothing decoded); nullopt when the file is no
// regular file or no picture whose size the header gives.
std::optional<std::pair<unsigned, unsigned>> ReadPictureSize(const std::filesystem::path& path);

}  // namespace orv::textavo
