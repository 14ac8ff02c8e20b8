/*
 * Carries out the HTML insert commands and moves text between files and the editor. A command id
 * is looked up in one of two constant tables: tag rows hold finished text that RunHtmlTagCommand
 * pastes, while dialog rows name the dialog whose generated code goes in through InsertHtmlCode.
 * ReadFileAsText brings a file to CR LF line ends and code page 1250, and WriteBufferCopy goes the
 * other way, writing a buffer with its own line ends and code page.
 */
#include "editorapp/core/HtmlCommands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/UniqueFd.h"
#include "texteditor/CodePage.h"
#include "texteditor/TextBuffer.h"

namespace orv::textavo {
namespace {

// The step count is tied to the text and must change with it. For the paired tags it is the length
// of the closing tag, 5 for "</H1>", which takes the caret from the end of the pasted text to
// between the tags. In the SCRIPT row, three lines up from the end is the empty line inside the
// comment.
constexpr HtmlTagRow kTagRows[] = {
    {42920, "<FORM action=\"\" method=\"post\"></FORM>", CaretStep::None, 0, false},
    {42960, "<INPUT type=\"submit\" value=\"Submit\">", CaretStep::None, 0, true},
    {42961, "<INPUT type=\"reset\" value=\"Reset\">", CaretStep::None, 0, true},
    {42938, "<DIV></DIV>", CaretStep::None, 0, false},
    {42951, "<SPAN></SPAN>", CaretStep::None, 0, false},
    {42928, "<P>", CaretStep::None, 0, true},
    {42929, "<BR>", CaretStep::None, 0, true},
    {42930, "<H1></H1>", CaretStep::CharLeft, 5, false},
    {42931, "<H2></H2>", CaretStep::CharLeft, 5, false},
    {42932, "<H3></H3>", CaretStep::CharLeft, 5, false},
    {42933, "<H4></H4>", CaretStep::CharLeft, 5, false},
    {42934, "<H5></H5>", CaretStep::CharLeft, 5, false},
    {42935, "<H6></H6>", CaretStep::CharLeft, 5, false},
    {42952, "<BLINK></BLINK>", CaretStep::CharLeft, 8, false},
    {42954, "<CENTER></CENTER>", CaretStep::CharLeft, 9, false},
    {42974, "<PRE></PRE>", CaretStep::CharLeft, 6, false},
    {42953, "<ADDRESS></ADDRESS>", CaretStep::CharLeft, 10, false},
    {42971, "<META http-equiv=\"refresh\" content=2> <!--refresh every 2 sec-->", CaretStep::None, 0, false},
    {42968, "<META name=\"description\" content=\"\">", CaretStep::None, 0, false},
    {42969, "<META name=\"keywords\" content=\"\">", CaretStep::None, 0, false},
    {42967, "<META name=\"author\" content=\"\">", CaretStep::None, 0, false},
    {42970, "<META name=\"classification\" content=\"internet/homepage\">", CaretStep::None, 0, false},
    {42964, "<SCRIPT language=javascript>\r\n<!--\r\n\r\n//-->\r\n</SCRIPT>\r\n", CaretStep::LineUp, 3, false},
};

// None of these ids is also a tag row, so RunHtmlTagCommand returns false for them and pastes
// nothing.
constexpr HtmlDialogRow kDialogRows[] = {
    {42915, ElementDialog::Image, true},       {42916, ElementDialog::Color, true},
    {42918, ElementDialog::Font, true},        {42917, ElementDialog::Link, true},
    {42936, ElementDialog::Bookmark, true},    {42919, ElementDialog::Marquee, true},
    {42923, ElementDialog::Table, true},       {42955, ElementDialog::FormText, true},
    {42962, ElementDialog::HiddenInput, true}, {42957, ElementDialog::FormButtons, true},
    {42959, ElementDialog::FormListBox, true}, {42956, ElementDialog::TextArea, true},
    {42924, ElementDialog::Embed, false},      {42972, ElementDialog::HorizontalRule, true},
    {42922, ElementDialog::List, true},        {42973, ElementDialog::FileName, true},
};

}  // namespace

std::span<const HtmlTagRow> HtmlTagRows() { return kTagRows; }
std::span<const HtmlDialogRow> HtmlDialogRows() { return kDialogRows; }

// The result points into the constant table, so it stays valid and the caller must not free it.
const HtmlTagRow* FindHtmlTagRow(int id) {
    for (const HtmlTagRow& r : kTagRows)
        if (r.id == id) return &r;
    return nullptr;
}

const HtmlDialogRow* FindHtmlDialogRow(int id) {
    for (const HtmlDialogRow& r : kDialogRows)
        if (r.id == id) return &r;
    return nullptr;
}

bool IsHtmlOnlyCommand(int id) {
    switch (id) {
    case kCmdRefreshWebView:
    case kCmdInsertFileAsText:
    case kCmdDropHeader:
    case kCmdDropForm:
    case kCmdDropMoreTag: return true;
    // The cases above are the commands that have no row in either table. A new tag or dialog row
    // is recognised here without further change.
    default: return FindHtmlTagRow(id) || FindHtmlDialogRow(id);
    }
}

bool InsertHtmlCode(HtmlEditTarget& target, std::string_view code, bool refresh) {
    // Empty code leaves the document untouched and skips the refresh; false tells the caller that
    // nothing went in.
    if (code.empty()) return false;
    target.PasteText(std::string(code));
    if (refresh) target.RefreshWebView();
    return true;
}

bool RunHtmlTagCommand(HtmlEditTarget& target, int id) {
    const HtmlTagRow* row = FindHtmlTagRow(id);
    if (!row) return false;
    target.PasteText(row->text);
    // The caret moves only after the paste, because the steps count back from the end of the new
    // text. The refresh comes last.
    for (int i = 0; i < row->steps && row->step != CaretStep::None; ++i)
        target.RunViewCommand(row->step == CaretStep::CharLeft ? kViewCharLeft : kViewLineUp);
    if (row->refresh) target.RefreshWebView();
    return true;
}

std::optional<std::string> ReadFileAsText(const std::string& path, int codePage, uint64_t maxBytes) {
    // Only a regular file: a FIFO or a device would block or never end.
    plat::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return std::nullopt;
    struct stat st {};
    // The check is made on the open descriptor, so it holds for the very file that is read, even
    // if the path is replaced meanwhile. O_NONBLOCK above keeps the open itself from waiting on a
    // FIFO.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string bytes;
    try {
        // The file's size is only a hint for the allocation, capped by the limit; the loop below
        // reads to the real end and enforces maxBytes itself.
        bytes.reserve(size_t(std::min<uint64_t>(uint64_t(st.st_size), maxBytes)));
        char block[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fd.get(), block, sizeof block);
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::nullopt;
            }
            if (n == 0) break;
            // The text ends at the first NUL byte.
            const void* nul = std::memchr(block, 0, size_t(n));
            const size_t take = nul ? size_t(static_cast<const char*>(nul) - block) : size_t(n);
            // A text over the limit is refused as a whole, not cut short. Bytes after a NUL do not
            // count, since take already stops there.
            if (bytes.size() + take > maxBytes) return std::nullopt;
            bytes.append(block, take);
            if (nul) break;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    size_t start = 0;
    // Skips a UTF-8 byte order mark; on a shorter text the comparison simply fails.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;

    // The line end is the first CR, LF or CR LF in the first 0x8000 bytes, as an open takes it.
    std::string_view eol = "\r\n";
    const size_t probe = std::min(bytes.size(), start + size_t(0x8000));
    for (size_t i = start; i < probe; ++i) {
        if (bytes[i] == '\n') {
            eol = "\n";
            break;
        }
        if (bytes[i] == '\r') {
            // The look at the next byte is bounded by the text, not by the probe, so a CR LF pair
            // that straddles the probe's end is still seen whole.
            eol = (i + 1 < bytes.size() && bytes[i + 1] == '\n') ? "\r\n" : "\r";
            break;
        }
    }
    std::string text;
    // A text with no line end inside the probe keeps the default and is also copied unchanged.
    if (eol == "\r\n") {
        text.assign(bytes, start);
    } else {
        text.reserve(bytes.size() - start + bytes.size() / 16);
        // Replaces each found line end with CR LF: "a\nb" becomes "a\r\nb". A last line without an
        // end gets none added.
        for (size_t i = start; i < bytes.size();) {
            const void* hit = std::memchr(bytes.data() + i, eol[0], bytes.size() - i);
            const size_t end = hit ? size_t(static_cast<const char*>(hit) - bytes.data()) : bytes.size();
            text.append(bytes, i, end - i);
            if (!hit) break;
            text += "\r\n";
            i = end + 1;
        }
    }
    // Frees the raw bytes before the conversion, so that a large file is not held twice any
    // longer.
    bytes.clear();
    bytes.shrink_to_fit();
    // Converts within the text's own storage, so the length stays as it is. A code page that
    // normalizes to a negative number leaves the bytes unconverted.
    if (NormalizeCodePage(codePage) >= 0) ConvertCodePage(text.data(), text.size(), codePage, CODE_PAGE_CP1250);
    return text;
}

bool WriteBufferCopy(const CCrystalTextBuffer& buffer, const std::string& path) {
    // The old content is gone as soon as this succeeds, so a later failure leaves a partial file
    // behind. A newly created file is open to its owner only, and a symbolic link as the last path
    // component makes the open fail.
    plat::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return false;
    const int style = buffer.QueryLineEndStyle();
    const std::string_view eol = style == LINE_END_LF ? "\n" : style == LINE_END_CR ? "\r" : "\r\n";
    const int codePage = buffer.QueryCodePage();
    std::string out, converted;
    auto flush = [&]() {
        // write may take only part of the data, so the loop goes on from where it stopped, and an
        // interrupted call is repeated.
        for (size_t done = 0; done < out.size();) {
            const ssize_t n = ::write(fd.get(), out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += size_t(n);
        }
        out.clear();
        return true;
    };
    try {
        out.reserve(1 << 20);
        for (int l = 0; l < buffer.QueryLineCount(); ++l) {
            // The line end goes between lines, not after each: three lines get two, and a final
            // line end appears only when the last line is empty.
            if (l) out += eol;
            const std::string_view line = buffer.QueryLine(l);
            if (codePage >= 0 && !line.empty()) {
                if (!ConvertCodePageCopy(line.data(), line.size(), converted, CODE_PAGE_CP1250, codePage)) return false;
                out += converted;
            } else {
                out += line;
            }
            // Writing out at 1 MiB keeps memory near that size plus one line, however long the
            // buffer is.
            if (out.size() >= (1u << 20) && !flush()) return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    return flush();
}

std::string PreviewFileName(const std::string& documentPath) {
    const std::string name = std::filesystem::path(documentPath).filename().string();
    // An empty path, or one ending in a slash, has no file name and gets the fixed one.
    return name.empty() ? std::string("preview.htm") : name;
}

}  // namespace orv::textavo
