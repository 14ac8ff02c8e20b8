// The HTML authoring commands of an HTML window: fixed tags inserted at the caret with the caret
// stepped back between the tags, the element dialogs' code, a file inserted as text, the page
// beside the source refreshed. The executor works on an editing target (the window's source
// view and page), so the tables run headless against the view model.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv {
class CCrystalTextBuffer;
}

namespace orv::textavo {

// The view's own caret commands the steps send.
inline constexpr int kViewCharLeft = 37100;
inline constexpr int kViewLineUp = 37108;

// Commands other than the tags and dialogs.
enum HtmlCommand : int {
    kCmdRefreshFromFile = 40998,
    kCmdRefreshWebView = 42940,
    kCmdInsertFileAsText = 42975,
    kCmdPreviewInBrowser = 43810,
    // The HTML toolbar's drop-down buttons.
    kCmdDropHeader = 10834,
    kCmdDropForm = 10835,
    kCmdDropMoreTag = 10836,
};

enum class CaretStep { None, CharLeft, LineUp };

struct HtmlTagRow {
    int id;
    const char* text;  // buffer text: CR LF between lines
    CaretStep step;
    int steps;
    bool refresh;
};

enum class ElementDialog {
    Image,
    Color,
    Font,
    Link,
    Bookmark,
    Marquee,
    Table,
    FormText,
    HiddenInput,
    FormButtons,
    FormListBox,
    TextArea,
    Embed,
    HorizontalRule,
    List,
    FileName,
};

struct HtmlDialogRow {
    int id;
    ElementDialog dialog;
    bool refresh;
};

std::span<const HtmlTagRow> HtmlTagRows();
std::span<const HtmlDialogRow> HtmlDialogRows();
const HtmlTagRow* FindHtmlTagRow(int id);
const HtmlDialogRow* FindHtmlDialogRow(int id);
// Every command enabled only in an HTML window (tags, dialogs, 42940, 42975, the drop-downs).
bool IsHtmlOnlyCommand(int id);

// What the commands work on: the first source view of the document and the page beside it.
class HtmlEditTarget {
public:
    virtual ~HtmlEditTarget() = default;
    // Replaces the selection with `text` (never empty) as one undo step, caret after it.
    virtual void PasteText(const std::string& text) = 0;
    // One of the view's own commands (kViewCharLeft, kViewLineUp).
    virtual void RunViewCommand(int id) = 0;
    // The page beside the source shows the editor's text.
    virtual void RefreshWebView() = 0;
};

// Inserts `code` and refreshes the page when asked. An empty code inserts nothing (pasting an
// empty text would paste the clipboard). Returns whether anything was inserted.
bool InsertHtmlCode(HtmlEditTarget& target, std::string_view code, bool refresh);
// Runs a fixed-tag command; false when `id` is none.
bool RunHtmlTagCommand(HtmlEditTarget& target, int id);

// ---- Insert File as Text ----

// The text a file gives when inserted: its bytes up to the first NUL, a UTF-8 byte-order mark
// left out, its lines (ended as the file's first line end says, as an open does) joined by
// CR LF, and turned from `codePage` into the buffer's encoding when the document has one (-1:
// none). nullopt for anything but a readable regular file; `maxBytes` bounds the read.
std::optional<std::string> ReadFileAsText(const std::string& path, int codePage, uint64_t maxBytes = uint64_t(1) << 31);

// ---- Preview in Browser ----

// Writes the buffer's text to `path` as a save would (its line ends and code page), but as a
// throwaway copy: no temporary file, no flush to disk, and the buffer's modified state untouched.
bool WriteBufferCopy(const CCrystalTextBuffer& buffer, const std::string& path);

// The preview copy's name: the document's file name, or "preview.htm" for an unsaved one.
std::string PreviewFileName(const std::string& documentPath);

}  // namespace orv::textavo
