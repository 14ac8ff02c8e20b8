/*
 * Draws and drives the hex window on top of the display-free layout functions and the document's
 * piece table. Mouse, key and menu events change the view state s_ and then bring scroll bars,
 * caret and picture back in line with it; edits go through Changed, which also marks the document
 * as modified. UpdateLayout has to run after a change of window size, font or data length, because
 * it computes the metrics that painting and hit testing share. Searches run on a worker thread
 * over a copy of the pieces and report to FindDone on the UI thread.
 */
#include "docviewers/gui/HexView.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/caret.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcbuffer.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/print.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cwchar>

#include "common/gui/PrintPreviewHome.h"
#include "common/gui/PathChooser.h"
#include "common/gui/ShownText.h"
#include "app/core/CommandIds.h"
#include "common/DigitGrouping.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "docviewers/HexDoc.h"
#include "docviewers/HexEdit.h"
#include "texteditor/SourceTypes.h"
#include "common/gui/ToolkitText.h"

namespace orv::docviewers {

namespace {

constexpr int kTextBarWordWrap = 43411;  // the Word Wrap button of the bar the text windows share

wxString T(unsigned id) { return orv::gui::ToolkitText(LoadResourceText(id)); }

constexpr unsigned kTxtSaveAsTitle = 47130;

// Made on first use, when the toolkit is running, and shared by Copy and Paste so that both name
// the same format.
const wxDataFormat& BinaryFormat() {
    static const wxDataFormat format("BinaryData");
    return format;
}

// The characters of the character column: bytes shown as themselves are characters of the
// locale's single-byte character set.
wxString CharsText(const std::string& chars) {
    wxString s;
    s.reserve(chars.size());
    for (char c : chars) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            s += static_cast<wxChar>(b);
        } else {
            // btowc gives WEOF for a byte that is no character by itself, as bytes from 0x80 up
            // are in a UTF-8 locale; it shows as a dot. Either way one byte becomes one character,
            // which OnPaint relies on when it picks character i for byte i.
            const wint_t w = std::btowc(b);
            s += w == WEOF ? wxChar('.') : static_cast<wxChar>(w);
        }
    }
    return s;
}

// The window id under which a program command appears in menus. CommandOf turns it back into the
// command in the event handlers.
int UiId(int command) {
    return orv::app::ProgramCommandIds().UiId(command, [] { return wxWindow::NewControlId(); });
}

// The printed dump: header, rule and FormatPrintLine lines, in screen-sized units on the page.
class HexPrintout : public wxPrintout {
public:
    // A copy of the pieces, the path and the title: a preview may stay open after the document.
    HexPrintout(const COrvixHexDoc& doc, const wxString& title)
        : wxPrintout(title), data_(doc.Data()), path_(doc.path.string()), title_(doc.Title()) {}

    // Screen-sized units on the page, as the preview shows them (also on a DC that reports no size,
    // a drawing surface of its own).
    wxRect MapPage() {
        const wxSize size = GetDC()->GetSize();
        if (size.x > 0 && size.y > 0) {
            MapScreenSizeToPage();
            return GetLogicalPageRect();
        }
        // The same mapping by hand: printer units per screen pixel.
        int w = 0, h = 0, screenX = 0, screenY = 0, printerX = 0, printerY = 0;
        GetPageSizePixels(&w, &h);
        GetPPIScreen(&screenX, &screenY);
        GetPPIPrinter(&printerX, &printerY);
        // A 600 dpi printer and a 100 dpi screen give 6.0, so a page 4800 pixels wide becomes 800
        // units. When either resolution is unknown the scale is 1.
        const double scale = screenY > 0 && printerY > 0 ? static_cast<double>(printerY) / screenY : 1.0;
        GetDC()->SetUserScale(scale, scale);
        return wxRect(0, 0, static_cast<int>(w / scale), static_cast<int>(h / scale));
    }

    // wxWidgets calls this before it asks for the page range. The page plan has to be ready by
    // then, since HasPage, GetPageInfo and OnPrintPage read it.
    void OnPreparePrinting() override {
        const wxRect page = MapPage();
        wxDC* dc = GetDC();
        font_ = wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE).FaceName("Courier New"));
        // The width of the ruler stands for the width of each printed line, and the columns line
        // up only when all characters are equally wide.
        if (!font_.IsFixedWidth()) font_ = wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE));
        dc->SetFont(font_);
        wxCoord w = 0, h = 0, descent = 0, leading = 0;
        // The ruler has 81 characters, as many as a printed line, so one measurement gives both
        // the width to centre and the line height.
        dc->GetTextExtent(kPrintRuler, &w, &h, &descent, &leading);
        lineHeight_ = std::max<wxCoord>(1, h + leading);
        width_ = w;
        plan_ = MakePrintPlan(page.height, lineHeight_, data_.Length());
        // When the page is narrower than the dump, the lines start at its left edge and run past
        // the right one.
        left_ = page.x + std::max(0, (page.width - width_) / 2);
        top_ = page.y;
        digits_ = AddressDigits(data_.Length());
    }
    bool HasPage(int page) override { return page >= 1 && page <= plan_.pages; }
    void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override {
        *minPage = 1;
        *maxPage = plan_.pages;
        *from = 1;
        *to = plan_.pages;
    }
    bool OnPrintPage(int page) override {
        // The mapping is state of the device context, so it is set again for each page and not
        // taken over from the preparation.
        MapPage();
        wxDC* dc = GetDC();
        dc->SetFont(font_);
        dc->SetTextForeground(*wxBLACK);
        wxString pageText = T(65499);
        pageText.Replace("%d", wxString::Format("%d", page));
        const std::string header = PrintHeader(path_, title_, orv::gui::TextFromToolkit(pageText));
        // Counted in line heights from the top, the header stands at 2, the rule at 3.5 and the
        // dump starts at 5. On a page 800 units high with lines of 16 the plan allows (800 - 112)
        // / 16 = 43 lines; they fill 80 to 768 and leave two lines free at the bottom.
        dc->DrawText(orv::gui::ToolkitText(header), left_, top_ + 2 * lineHeight_);
        const wxCoord ruleY = top_ + 2 * lineHeight_ + (3 * lineHeight_) / 2;
        dc->DrawLine(left_, ruleY, left_ + width_, ruleY);
        // The last line is signed, so for a page without lines it can lie before the first one,
        // and the loop below draws nothing.
        const int64_t last = plan_.LastLine(page);
        int j = 0;
        for (int64_t n = static_cast<int64_t>(plan_.FirstLine(page)); n <= last; ++n, ++j) {
            uint8_t b[16];
            const size_t got = data_.GetBytes(static_cast<uint64_t>(n) * 16, b, 16);
            const std::string line = FormatPrintLine(static_cast<uint64_t>(n), b, got, digits_);
            // From8BitData turns each byte into exactly one character without a conversion that
            // could fail, so the columns hold.
            dc->DrawText(wxString::From8BitData(line.data(), line.size()), left_, top_ + (j + 5) * lineHeight_);
        }
        return true;
    }

private:
    HexPieceTable data_;
    std::string path_, title_;
    wxFont font_;
    wxCoord lineHeight_ = 1, width_ = 0, left_ = 0, top_ = 0;
    HexPrintPlan plan_;
    int digits_ = 8;
};

}  // namespace

// A command missing from this list is left to other handlers by OnUpdateUi, whatever
// IsCommandEnabled says about it.
std::span<const int> hexcmd::HexCommands() {
    static constexpr int kAll[] = {kCopy,        kCut,          kClear,     kPaste,    kSelectAll, kUndo,
                                   kFontSmaller, kFontLarger,   kFirstPage, kLastPage, kOpen,      kPrint,
                                   kPrintDirect, kPrintPreview, kFind,      kFindNext, kPublish,   kSendMail,
                                   kUpdateZip,   kSave,         kSaveAs};
    return kAll;
}

bool hexcmd::IsHexCommand(int command) {
    const std::span<const int> all = HexCommands();
    return std::find(all.begin(), all.end(), command) != all.end();
}

CHexView::CHexView(wxWindow* parent, COrvixHexDoc& doc, HexViewHost host, const orv::EditorLogFont* font)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
               wxWANTS_CHARS | wxVSCROLL | wxHSCROLL | wxALWAYS_SHOW_SB | wxFULL_REPAINT_ON_RESIZE),
      doc_(doc),
      host_(std::move(host)),
      alive_(std::make_shared<bool>(true)) {
    // Needed by the buffered paint DC in OnPaint: the system no longer erases the background,
    // which OnPaint fills itself, so nothing flickers.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    faceName_ = font && !font->faceName.empty() ? orv::gui::ToolkitText(font->faceName) : wxString("Courier New");
    if (font && font->height != 0) {
        // A negative height is the character height in pixels at the screen's resolution.
        const int ppi = std::max(1, wxScreenDC().GetPPI().y);
        // Pixels to points, at 72 points to the inch, rounded by adding half the divisor: a height
        // of -13 at 96 ppi gives (936 + 48) / 96 = 10, where plain division would give 9.
        fontSize_ = std::max(6, (std::abs(font->height) * 72 + ppi / 2) / ppi);
    }
    ApplyFont();
    // The window owns the caret from here on. The size is a placeholder until PlaceCaret sets it.
    SetCaret(new wxCaret(this, 1, 1));
    Bind(wxEVT_PAINT, &CHexView::OnPaint, this);
    Bind(wxEVT_SIZE, &CHexView::OnSize, this);
    for (auto type :
         {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
          wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(type, &CHexView::OnScroll, this);
    Bind(wxEVT_LEFT_DOWN, &CHexView::OnMouseDown, this);
    Bind(wxEVT_MOTION, &CHexView::OnMouseMove, this);
    Bind(wxEVT_LEFT_UP, &CHexView::OnMouseUp, this);
    Bind(wxEVT_MOUSEWHEEL, &CHexView::OnWheel, this);
    // wxWidgets expects a window that captures the mouse to handle the loss of it. The capture is
    // already gone, so the drag just ends.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { dragging_ = false; });
    Bind(wxEVT_KEY_DOWN, &CHexView::OnKeyDown, this);
    Bind(wxEVT_CHAR, &CHexView::OnChar, this);
    Bind(wxEVT_MENU, &CHexView::OnMenu, this);
    Bind(wxEVT_UPDATE_UI, &CHexView::OnUpdateUi, this);
    Bind(wxEVT_CONTEXT_MENU, &CHexView::OnContextMenu, this);
    Bind(wxEVT_SET_FOCUS, &CHexView::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CHexView::OnKillFocus, this);
    // The document may go before this window (its frame's members are destroyed before the
    // frame's child windows) or stay after it (a view replaced): the hooks hold a token, and the
    // destructor does not touch the document.
    std::weak_ptr<bool> alive = alive_;
    doc_.onDataReplaced = [this, alive] {
        if (auto a = alive.lock(); a && *a) AfterDataReplaced();
    };
    // Once the view is gone the hook returns false without printing.
    doc_.printHook = [this, alive] {
        auto a = alive.lock();
        return a && *a && Printing(false, true);
    };
    // Comes after ApplyFont, because it divides the client area by the character size measured
    // there.
    UpdateLayout();
    UpdateStatusBar();
}

CHexView::~CHexView() {
    *alive_ = false;
    // Set before the join, so that a running search can stop early and closing the window need not
    // wait for the end of a large file.
    if (findCancel_) findCancel_->store(true);
    // Destroying a thread object that is still joinable would end the program. A FindDone call the
    // worker has queued by now finds the token cleared and does nothing.
    if (findThread_.joinable()) findThread_.join();
    alive_.reset();
}

void CHexView::ApplyFont() {
    font_ = wxFont(wxFontInfo(fontSize_).FaceName(faceName_).Family(wxFONTFAMILY_TELETYPE));
    // A face that is not fixed-pitch would break the columns: the monospace family takes over.
    if (!font_.IsOk() || !font_.IsFixedWidth()) font_ = wxFont(wxFontInfo(fontSize_).Family(wxFONTFAMILY_TELETYPE));
    SetFont(font_);
    wxClientDC dc(this);
    dc.SetFont(font_);
    const wxSize zero = dc.GetTextExtent("0");
    // Kept at 1 or more, since the layout divides by both sizes.
    m_.charWidth = std::max(1, zero.x);
    m_.lineHeight = std::max(1, zero.y);
    if (wxCaret* c = GetCaret()) c->SetSize(1, m_.lineHeight);
}

void CHexView::UpdateLayout() {
    const wxSize client = GetClientSize();
    const uint64_t length = doc_.Length();
    // Comes first, because data growing past 4 GiB widens the address column and with it the total
    // width used below.
    m_.digits = AddressDigits(length);
    // A row cut off at the bottom does not count: 250 pixels with lines of 16 make 15 rows. At
    // least one row is assumed even in a window without height.
    visibleLines_ = std::max(1, client.y / m_.lineHeight);
    visibleWidth_ = std::max(1, client.x / m_.charWidth);
    m_.visibleLines = visibleLines_;
    const int total = HexColumns{m_.digits}.TotalWidth();
    // With 8 address digits a line is 8 + 1 + 48 + 16 = 73 cells wide, so a window of 50 cells
    // scrolls by 23 at most. Once the window is wider than the line the offset returns to 0.
    m_.hscroll = std::clamp(m_.hscroll, 0, std::max(0, total - visibleWidth_));
    // The data may have become shorter, so the state is brought into range before the scroll bars
    // and the caret read it.
    ClampHexState(s_, length, visibleLines_);
    UpdateScrollBars();
    PlaceCaret();
    Refresh(false);
}

void CHexView::AfterDataReplaced() {
    // Caret, selection and first line stay where they were, inside the new data.
    UpdateLayout();
    UpdateStatusBar();
}

uint64_t CHexView::BarLinesPerPosition() const {
    const HexBarScale b = MakeBarScale(LineCount(doc_.Length()), visibleLines_);
    // An empty bar has no positions; 1 is returned then and nothing is divided by zero.
    return b.range > 0 ? std::max<uint64_t>(1, b.lines / static_cast<uint64_t>(b.range)) : 1;
}

void CHexView::UpdateScrollBars() {
    const uint64_t lines = LineCount(doc_.Length());
    const HexBarScale b = MakeBarScale(lines, visibleLines_);
    // When a position stands for several lines, the number of visible lines would be far too large
    // as a page measured in positions, so the page is one position.
    const int page = lines > static_cast<uint64_t>(b.range) ? 1 : visibleLines_;
    SetScrollbar(wxVERTICAL, b.LineToPos(s_.firstLine), page, std::max(b.range, 0));
    SetScrollbar(wxHORIZONTAL, m_.hscroll, visibleWidth_, HexColumns{m_.digits}.TotalWidth());
}

// The text of a row counted from the first line shown. Unlike OnPaint, it does not blank the bytes
// that can no longer be read.
HexLineText CHexView::RowText(int row) const {
    const uint64_t offset = (s_.firstLine + static_cast<uint64_t>(row)) * kBytesPerLine;
    uint8_t b[16];
    const size_t n = doc_.GetBytes(offset, b, 16);
    return FormatHexLine(offset, b, n, m_.digits);
}

void CHexView::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    const uint64_t length = doc_.Length();
    // Without data only the white background is drawn; there is not even an address.
    if (length == 0) return;
    dc.SetFont(font_);
    dc.SetTextForeground(*wxBLACK);
    const wxColour hiText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    const wxColour hiBack = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const HexColumns cols{m_.digits};
    const int cw = m_.charWidth, lh = m_.lineHeight;
    const int shift = -m_.hscroll * cw;
    const int height = GetClientSize().y;
    // An empty range, with anchor and end equal as at the start of a drag, is not highlighted.
    const bool sel = s_.HasSelection() && s_.Higher() > s_.Lower();
    // The highlight appears just in the column that holds the caret: over the hex digits or over
    // the characters, not both.
    const bool hexSel = sel && (s_.column == kColHigh || s_.column == kColLow);
    const bool charSel = sel && s_.column == kColChar;
    // Only rows that fit completely are drawn, which agrees with the row count from UpdateLayout.
    for (int row = 0; (row + 1) * lh <= height; ++row) {
        const uint64_t offset = (s_.firstLine + static_cast<uint64_t>(row)) * kBytesPerLine;
        if (offset >= length) break;
        uint8_t b[16];
        bool unreadable = false;
        const size_t n = doc_.GetBytes(offset, b, 16, &unreadable);
        HexLineText t = FormatHexLine(offset, b, n, m_.digits);
        // The first call reports for the row as a whole. The bytes are asked for one at a time
        // just in a row where something is missing.
        if (unreadable) {
            // Bytes the file no longer holds show blank.
            for (size_t i = 0; i < n; ++i) {
                bool missing = false;
                uint8_t one;
                doc_.GetBytes(offset + i, &one, 1, &missing);
                if (missing) {
                    // The hex text is 48 characters long even in a short row, while the character
                    // text has one for each of the n bytes, so both indexes stay in range.
                    t.hex[3 * i] = t.hex[3 * i + 1] = ' ';
                    t.chars[i] = ' ';
                }
            }
        }
        const int y = row * lh;
        dc.DrawText(orv::gui::ToolkitText(t.address), shift, y);
        const wxString chars = CharsText(t.chars);
        // The upper end is exclusive: anchor 4 and end 6 select bytes 4 and 5.
        auto selected = [&](size_t i) { return offset + i >= s_.Lower() && offset + i < s_.Higher(); };
        const bool anyHere = sel && s_.Lower() < offset + n && s_.Higher() > offset;
        // A row without selected hex cells is drawn in one call. Otherwise it goes cell by cell,
        // because the text colour changes within the row.
        if (!(hexSel && anyHere)) {
            dc.DrawText(orv::gui::ToolkitText(t.hex), shift + cols.HexLeft() * cw, y);
        } else {
            for (size_t i = 0; i < n; ++i) {
                const int x = shift + (cols.HexLeft() + 3 * static_cast<int>(i)) * cw;
                if (selected(i)) {
                    dc.SetBrush(wxBrush(hiBack));
                    dc.SetPen(*wxTRANSPARENT_PEN);
                    // Three cells wide, to cover the blank after the digits as well, so
                    // neighbouring selected bytes form one unbroken bar.
                    dc.DrawRectangle(x, y, 3 * cw, lh);
                    dc.SetTextForeground(hiText);
                } else {
                    dc.SetTextForeground(*wxBLACK);
                }
                dc.DrawText(orv::gui::ToolkitText(t.hex.substr(3 * i, 2)), x, y);
            }
            dc.SetTextForeground(*wxBLACK);
        }
        if (!(charSel && anyHere)) {
            dc.DrawText(chars, shift + cols.CharLeft() * cw, y);
        } else {
            for (size_t i = 0; i < n; ++i) {
                const int x = shift + (cols.CharLeft() + static_cast<int>(i)) * cw;
                if (selected(i)) {
                    dc.SetBrush(wxBrush(hiBack));
                    dc.SetPen(*wxTRANSPARENT_PEN);
                    dc.DrawRectangle(x, y, cw, lh);
                    dc.SetTextForeground(hiText);
                } else {
                    dc.SetTextForeground(*wxBLACK);
                }
                dc.DrawText(chars.Mid(i, 1), x, y);
            }
            dc.SetTextForeground(*wxBLACK);
        }
    }
}

void CHexView::OnSize(wxSizeEvent& e) {
    UpdateLayout();
    e.Skip();
}

void CHexView::PlaceCaret() {
    wxCaret* caret = GetCaret();
    if (!caret) return;
    const HexCell cell = CaretCell(s_, m_.digits);
    // In the address column the caret spans the whole address; elsewhere it covers one character.
    const int width = s_.column == kColAddress ? m_.digits * m_.charWidth : m_.charWidth;
    caret->SetSize(std::max(1, width), m_.lineHeight);
    const int64_t x = (cell.x - m_.hscroll) * m_.charWidth;
    // Computed in 64 bits, because the caret's row may be far outside the window after scrolling.
    // The values are narrowed to int only once they are known to lie inside.
    const int64_t y = cell.row * m_.lineHeight;
    const wxSize client = GetClientSize();
    const bool inside = x >= 0 && y >= 0 && x < client.x && y + m_.lineHeight <= client.y;
    // A selection hides the caret, as do missing focus and empty data.
    const bool show = inside && doc_.Length() > 0 && !s_.HasSelection() && HasFocus();
    if (inside) caret->Move(static_cast<int>(x), static_cast<int>(y));
    // Called only on a change, because wxCaret counts its Show and Hide calls: after two shows a
    // single hide would leave the caret visible.
    if (show != caret->IsVisible()) caret->Show(show);
}

void CHexView::UpdateStatusBar() {
    if (!host_.setStatusText) return;
    const std::string sep = UserThousandsSeparator();
    host_.setStatusText(this, 0, orv::gui::ToolkitText(StatusBytesText(doc_.Length(), sep)));
    host_.setStatusText(this, 1, orv::gui::ToolkitText(StatusLinesText(doc_.Length(), sep)));
    if (host_.setStatusIcon) host_.setStatusIcon(this, doc_.path);
}

// Writes into the same status field that UpdateStatusBar fills with the number of lines, so the
// offset stands there until the next full update.
void CHexView::CaretReport() {
    if (host_.setStatusText) host_.setStatusText(this, 1, orv::gui::ToolkitText(CaretReportText(s_.caret)));
}

// A new length can alter the address width, the number of lines and the status texts, so it needs
// the full layout. Bytes overwritten in place need just the state, the bars and the picture.
void CHexView::Changed(bool sizeChanged) {
    doc_.SetModified();
    if (sizeChanged) {
        UpdateLayout();
        UpdateStatusBar();
    } else {
        ClampHexState(s_, doc_.Length(), visibleLines_);
        UpdateScrollBars();
        PlaceCaret();
        Refresh(false);
    }
}

void CHexView::OnScroll(wxScrollWinEvent& e) {
    const uint64_t length = doc_.Length();
    if (length == 0) return;
    const wxEventType t = e.GetEventType();
    if (e.GetOrientation() == wxHORIZONTAL) {
        const int maxH = std::max(0, HexColumns{m_.digits}.TotalWidth() - visibleWidth_);
        int h = m_.hscroll;
        // The arrows of the horizontal bar move by half a window, and by at least one cell in a
        // very narrow one.
        if (t == wxEVT_SCROLLWIN_LINEUP) h -= std::max(1, visibleWidth_ / 2);
        if (t == wxEVT_SCROLLWIN_LINEDOWN) h += std::max(1, visibleWidth_ / 2);
        if (t == wxEVT_SCROLLWIN_PAGEUP) h -= visibleWidth_;
        if (t == wxEVT_SCROLLWIN_PAGEDOWN) h += visibleWidth_;
        if (t == wxEVT_SCROLLWIN_THUMBTRACK || t == wxEVT_SCROLLWIN_THUMBRELEASE) h = e.GetPosition();
        if (t == wxEVT_SCROLLWIN_TOP) h = 0;
        if (t == wxEVT_SCROLLWIN_BOTTOM) h = maxH;
        // One clamp for all the cases above, so none of them has to check the ends itself.
        m_.hscroll = std::clamp(h, 0, maxH);
    } else {
        // Dragging and releasing the thumb are the events left over for Thumb. They alone need a
        // target line, converted from the bar position, which may stand for several lines.
        HexScroll code = HexScroll::Thumb;
        uint64_t line = 0;
        if (t == wxEVT_SCROLLWIN_LINEUP)
            code = HexScroll::LineUp;
        else if (t == wxEVT_SCROLLWIN_LINEDOWN)
            code = HexScroll::LineDown;
        else if (t == wxEVT_SCROLLWIN_PAGEUP)
            code = HexScroll::PageUp;
        else if (t == wxEVT_SCROLLWIN_PAGEDOWN)
            code = HexScroll::PageDown;
        else if (t == wxEVT_SCROLLWIN_TOP)
            code = HexScroll::Top;
        else if (t == wxEVT_SCROLLWIN_BOTTOM)
            code = HexScroll::Bottom;
        else
            line = MakeBarScale(LineCount(length), visibleLines_).PosToLine(e.GetPosition());
        ScrollVertical(s_, code, line, length, visibleLines_, false);
    }
    UpdateScrollBars();
    PlaceCaret();
    Refresh(false);
}

// Moves with the keyboard flag set, so that turning the wheel down does not take the caret along
// as the scroll bar's line-down arrow may.
void CHexView::OnWheel(wxMouseEvent& e) {
    const uint64_t length = doc_.Length();
    if (length == 0 || e.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) return;
    // A positive rotation, away from the user, moves up. Each event moves three lines.
    const int steps = 3 * (e.GetWheelRotation() > 0 ? -1 : 1);
    for (int i = 0; i < std::abs(steps); ++i)
        ScrollVertical(s_, steps < 0 ? HexScroll::LineUp : HexScroll::LineDown, 0, length, visibleLines_, true);
    UpdateScrollBars();
    PlaceCaret();
    Refresh(false);
}

void CHexView::OnMouseDown(wxMouseEvent& e) {
    SetFocus();
    const uint64_t length = doc_.Length();
    if (length == 0) return;
    const bool shift = e.ShiftDown();
    // The anchor has to be taken before the hit below moves the caret, so that the selection
    // starts where the caret was.
    if (shift && !s_.HasSelection()) s_.anchor = static_cast<int64_t>(s_.caret);
    const HexHit h = HitTestCell(e.GetX(), e.GetY(), m_, s_.firstLine, length);
    if (h.hit) {
        s_.caret = h.offset;
        s_.column = h.column;
        // In the hex columns the end lies one past the byte, so the byte clicked belongs to the
        // selection: from caret 4, a Shift+click on the digits of byte 7 gives anchor 4 and end 8,
        // which is bytes 4 to 7.
        if (shift) s_.end = static_cast<int64_t>(h.offset) + (h.column >= kColHigh ? 1 : 0);
    }
    if (!shift) {
        s_.ClearSelection();
        dragging_ = true;
        dragSelecting_ = false;
        dragFrom_ = e.GetPosition();
        // With the mouse captured, motion events keep coming when the pointer leaves the window,
        // which the scrolling at the edges in OnMouseMove depends on.
        if (!HasCapture()) CaptureMouse();
    }
    PlaceCaret();
    Refresh(false);
    CaretReport();
}

void CHexView::OnMouseMove(wxMouseEvent& e) {
    const uint64_t length = doc_.Length();
    if (!dragging_ || !e.LeftIsDown() || length == 0) return;
    wxPoint p = e.GetPosition();
    if (!dragSelecting_) {
        // A drag starts once the pointer has moved a few pixels from where it went down.
        if (std::abs(p.x - dragFrom_.x) < 3 && std::abs(p.y - dragFrom_.y) < 3) return;
        dragSelecting_ = true;
        s_.anchor = static_cast<int64_t>(s_.caret) + (s_.column == kColLow ? 0 : 0);
        s_.end = s_.anchor;
    }
    const int height = GetClientSize().y;
    // A pointer above or below the window scrolls one line for each motion event. It is then moved
    // back to the nearest row, so that the hit test finds a byte there.
    if (p.y < 0) {
        ScrollVertical(s_, HexScroll::LineUp, 0, length, visibleLines_, true);
        p.y = 0;
    } else if (p.y >= height) {
        ScrollVertical(s_, HexScroll::LineDown, 0, length, visibleLines_, true);
        // The last pixel of the last whole row: a height of 250 with 15 rows of 16 gives 239, not
        // 249, which would lie in the row cut off.
        p.y = std::max(0, std::min(height, visibleLines_ * m_.lineHeight) - 1);
    }
    const HexHit h = HitTestCell(p.x, p.y, m_, s_.firstLine, length);
    // Over the address column the caret and the end of the selection stay where they were.
    if (h.hit && h.column != kColAddress) {
        s_.caret = h.offset;
        // The column in which the drag began is kept, so crossing from the digits to the
        // characters does not switch the kind of selection. A drag begun in the address column
        // takes the first other column it reaches.
        if (s_.column == kColAddress) s_.column = h.column;
        s_.end = static_cast<int64_t>(h.offset) + (s_.column >= kColHigh ? 1 : 0);
    }
    UpdateScrollBars();
    PlaceCaret();
    Refresh(false);
}

void CHexView::OnMouseUp(wxMouseEvent& e) {
    dragging_ = false;
    // The capture may have been lost before the button came up, and releasing one that is not held
    // is an error in wxWidgets.
    if (HasCapture()) ReleaseMouse();
    e.Skip();
}

// Takes navigation and editing keys before they become characters. A key handled here without Skip
// produces no character event, so OnChar receives only what this method passes on.
void CHexView::OnKeyDown(wxKeyEvent& e) {
    const uint64_t length = doc_.Length();
    const bool shift = e.ShiftDown(), ctrl = e.ControlDown();
    HexKey key;
    switch (e.GetKeyCode()) {
    case WXK_TAB: key = HexKey::Tab; break;
    case WXK_PAGEUP: key = HexKey::PageUp; break;
    case WXK_PAGEDOWN: key = HexKey::PageDown; break;
    case WXK_HOME: key = ctrl ? HexKey::CtrlHome : HexKey::Home; break;
    case WXK_END: key = ctrl ? HexKey::CtrlEnd : HexKey::End; break;
    case WXK_LEFT: key = HexKey::Left; break;
    case WXK_UP: key = HexKey::Up; break;
    case WXK_RIGHT: key = HexKey::Right; break;
    case WXK_DOWN: key = HexKey::Down; break;
    case WXK_INSERT:
        if (shift || ctrl) {
            // Shift+Insert pastes and Ctrl+Insert copies, as in other editors.
            RunCommand(shift ? hexcmd::kPaste : hexcmd::kCopy);
            return;
        }
        // Insert alone puts zero bytes at the caret. The data grows, hence the full layout in
        // Changed.
        if (InsertZerosAtCaret(doc_.Data(), s_, doc_.ReadOnly())) Changed(true);
        CaretReport();
        return;
    case WXK_DELETE:
        // Without a frame's accelerators (a view on its own) Delete still clears.
        RunCommand(hexcmd::kClear);
        return;
    case 'S':
        // Ctrl+S saves, as the toolbar's Save button and its tip say.
        if (ctrl && !shift && !e.AltDown()) {
            RunCommand(hexcmd::kSave);
            return;
        }
        e.Skip();
        return;
    // Passed on to become a character event for OnChar.
    default: e.Skip(); return;
    }
    HandleHexKey(s_, key, shift, length, visibleLines_);
    UpdateScrollBars();
    PlaceCaret();
    Refresh(false);
    CaretReport();
}

void CHexView::OnChar(wxKeyEvent& e) {
    if (doc_.Length() == 0) return;
    const int code = e.GetKeyCode();
    if (code == WXK_TAB) return;
    if (code == WXK_BACK) {
        if (BackspaceHex(doc_.Data(), s_, doc_.ReadOnly())) Changed(true);
        return;
    }
    // Key combinations go on to other handlers instead of being typed into the data.
    if (e.ControlDown() || e.AltDown()) {
        e.Skip();
        return;
    }
    const wxChar uc = e.GetUnicodeKey();
    if (uc == WXK_NONE || uc < 0x20) {
        e.Skip();
        return;
    }
    // Noted beforehand, because the selection may be dropped even when the key changes no byte,
    // and the highlight then has to be repainted.
    const bool had = s_.HasSelection();
    // Typing overwrites digits or characters and leaves the length alone, so the short form of
    // Changed is enough.
    if (TypeHexChar(doc_.Data(), s_, static_cast<char32_t>(uc), doc_.ReadOnly(), visibleLines_))
        Changed(false);
    else if (had)
        Refresh(false);
    UpdateScrollBars();
    PlaceCaret();
}

bool CHexView::IsCommandEnabled(int command) const {
    using namespace hexcmd;
    switch (command) {
    case kCopy: return s_.HasSelection();
    case kCut:
    case kClear: return s_.HasSelection() && !doc_.ReadOnly();
    case kPaste: return !doc_.ReadOnly();
    case kUndo: return false;
    case kFirstPage: return s_.firstLine != 0;
    case kLastPage: return s_.firstLine < MaxFirstLine(doc_.Length(), visibleLines_);
    case kFindNext: return !lastPattern_.empty();
    case kPublish: return doc_.CanPublish();
    case kSendMail: return doc_.CanSendViaEmail();
    case kUpdateZip: return doc_.CanUpdateZip();
    // Commands unknown to the view also arrive here. OnUpdateUi has filtered them out before
    // asking, and OnMenu passes them on because RunCommand returns false for them.
    default: return true;
    }
}

// The result says whether the command belongs to this view, not whether it succeeded. OnKeyDown
// calls this without asking IsCommandEnabled, so each command has to cope by itself with a missing
// selection or a read-only document.
bool CHexView::RunCommand(int command) {
    using namespace hexcmd;
    const uint64_t length = doc_.Length();
    switch (command) {
    case kCopy: Copy(false); return true;
    case kCut: Copy(true); return true;
    case kClear:
        if (ClearHexSelection(doc_.Data(), s_, doc_.ReadOnly())) Changed(true);
        return true;
    case kPaste: Paste(); return true;
    case kSelectAll:
        SelectAllHex(s_, length);
        PlaceCaret();
        Refresh(false);
        return true;
    case kUndo: return true;
    case kFontSmaller:
    case kFontLarger:
        fontSize_ = StepFontSize(fontSize_, command == kFontLarger);
        ApplyFont();
        UpdateLayout();
        return true;
    case kFirstPage:
    case kLastPage:
        // The same moves as Ctrl+Home and Ctrl+End without Shift.
        HandleHexKey(s_, command == kFirstPage ? HexKey::CtrlHome : HexKey::CtrlEnd, false, length, visibleLines_);
        UpdateScrollBars();
        PlaceCaret();
        Refresh(false);
        CaretReport();
        return true;
    case kOpen:
        if (host_.openDocument) host_.openDocument(doc_.path);
        return true;
    case kPrint: Printing(false, true); return true;
    case kPrintDirect: Printing(false, false); return true;
    case kPrintPreview: Printing(true, true); return true;
    case kFind: AskFind(); return true;
    case kFindNext:
        if (lastPattern_.empty())
            AskFind();
        else
            StartFind(lastPattern_);
        return true;
    case kPublish: doc_.Publish(); return true;
    case kSendMail: doc_.SendViaEmail(); return true;
    case kUpdateZip: doc_.UpdateZip(); return true;
    case kSave:
        // A failed save keeps the file and the edits; the document says why.
        doc_.Save();
        return true;
    case kSaveAs: SaveAsChosenFile(); return true;
    default: return false;
    }
}

void CHexView::OnUpdateUi(wxUpdateUIEvent& e) {
    const int command = orv::app::ProgramCommandIds().CommandOf(e.GetId());
    // The text bar's Word Wrap: bytes are shown in rows of a fixed width, never wrapped.
    if (command == kTextBarWordWrap) {
        e.Enable(false);
        return;
    }
    if (!hexcmd::IsHexCommand(command)) {
        // Leaves the state of foreign commands to the handlers further up.
        e.Skip();
        return;
    }
    e.Enable(IsCommandEnabled(command));
}

void CHexView::OnMenu(wxCommandEvent& e) {
    const int command = orv::app::ProgramCommandIds().CommandOf(e.GetId());
    // A command that is disabled at the moment is passed on just like a foreign one.
    if (!IsCommandEnabled(command) || !RunCommand(command)) e.Skip();
}

void CHexView::Copy(bool thenCut) {
    HexCopy c = CopyHexSelection(doc_.Data(), s_);
    if (c.tooLarge) {
        GetNotifier().Show(NoticeKind::Warning, LoadResourceText(47103));
        return;
    }
    if (!c.ok) return;
    bool placed = false;
    if (wxTheClipboard->Open()) {
        // One copy offers two forms: the exact bytes, preferred by Paste, and the text for other
        // programs, written as digits or characters according to the column.
        auto* both = new wxDataObjectComposite;
        auto* binary = new wxCustomDataObject(BinaryFormat());
        binary->SetData(c.data.size(), c.data.data());
        both->Add(binary, true);
        both->Add(new wxTextDataObject(orv::gui::ToolkitText(c.text)));
        // The clipboard takes over the composite object, which in turn owns its two parts, so
        // nothing is deleted here.
        placed = wxTheClipboard->SetData(both);
        wxTheClipboard->Close();
    }
    // Cut removes only what reached the clipboard.
    if (thenCut && placed && ClearHexSelection(doc_.Data(), s_, doc_.ReadOnly())) Changed(true);
}

void CHexView::Paste() {
    if (doc_.ReadOnly()) return;
    std::vector<uint8_t> bytes;
    if (!wxTheClipboard->Open()) return;
    // The program's own format comes first. The text form of a copy from the hex columns is "41 42
    // ", and pasting that would insert the digits and blanks as characters instead of the two
    // bytes.
    if (wxTheClipboard->IsSupported(BinaryFormat())) {
        wxCustomDataObject binary(BinaryFormat());
        if (wxTheClipboard->GetData(binary)) {
            const auto* p = static_cast<const uint8_t*>(binary.GetData());
            bytes.assign(p, p + binary.GetSize());
        }
    } else if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT)) {
        wxTextDataObject text;
        if (wxTheClipboard->GetData(text)) {
            // Text is inserted as its UTF-8 bytes; it is not read as hex digits.
            const std::string utf8 = orv::gui::TextFromToolkit(text.GetText());
            bytes.assign(utf8.begin(), utf8.end());
        }
    }
    wxTheClipboard->Close();
    // Has to be asked before the paste, which changes the length.
    const bool wasEmpty = doc_.Length() == 0;
    if (PasteHexBytes(doc_.Data(), s_, bytes, false)) {
        if (wasEmpty) s_.caret = 0;
        Changed(true);
    }
}

void CHexView::SaveAsChosenFile() {
    const std::filesystem::path current = doc_.path;
    orv::gui::FileChoice choice{T(kTxtSaveAsTitle), current.parent_path(), current.filename(),
                                wxFileSelectorDefaultWildcardStr, wxFD_SAVE | wxFD_OVERWRITE_PROMPT};
    const std::optional<std::filesystem::path> chosen = orv::gui::ChooseFile(this, choice);
    if (!chosen) return;
    // The chosen name as the file system's bytes.
    const std::filesystem::path target = *chosen;
    // A failed save keeps the document as it was; the document says why.
    if (!doc_.SaveAs(target)) return;
    UpdateStatusBar();
    // The window (its tab) is named after the file that Save now writes.
    for (wxWindow* w = GetParent(); w; w = w->GetParent())
        if (auto* frame = dynamic_cast<wxFrame*>(w)) {
            // The search upwards ends at the nearest frame, so a main window further out keeps its
            // title.
            frame->SetTitle(orv::gui::ShownFileName(doc_.displayPath.empty() ? doc_.path : doc_.displayPath));
            break;
        }
}

// The caller owns the menu. The items are appended without regard to their state; OnContextMenu
// enables or disables them just before showing it.
wxMenu* CHexView::MakeContextMenu() {
    using namespace hexcmd;
    auto* menu = new wxMenu;
    auto add = [&](int command, unsigned text) { menu->Append(UiId(command), T(text)); };
    add(kOpen, 47120);
    menu->AppendSeparator();
    add(kCut, 47112);
    add(kCopy, 47113);
    add(kPaste, 47114);
    add(kClear, 47115);
    menu->AppendSeparator();
    add(kSave, 47128);
    add(kSaveAs, 47129);
    menu->AppendSeparator();
    add(kFind, 47117);
    add(kPrint, 47119);
    add(kPrintDirect, 33400);
    return menu;
}

void CHexView::OnContextMenu(wxContextMenuEvent& e) {
    std::unique_ptr<wxMenu> menu(MakeContextMenu());
    for (wxMenuItem* item : menu->GetMenuItems())
        if (!item->IsSeparator())
            item->Enable(IsCommandEnabled(orv::app::ProgramCommandIds().CommandOf(item->GetId())));
    wxPoint p = e.GetPosition();
    // A menu opened from the keyboard has no position and appears near the top left corner.
    // Otherwise the event gives screen coordinates.
    p = p == wxDefaultPosition ? wxPoint(5, 5) : ScreenToClient(p);
    // Returns once the menu is closed, so the menu can be freed at the end of this method.
    PopupMenu(menu.get(), p);
}

void CHexView::OnFocus(wxFocusEvent& e) {
    PlaceCaret();
    UpdateStatusBar();
    if (host_.focused) host_.focused(this);
    e.Skip();
}

void CHexView::OnKillFocus(wxFocusEvent& e) {
    if (wxCaret* c = GetCaret(); c && c->IsVisible()) c->Hide();
    e.Skip();
}

// ---------------------------------------------------------------------------------------------
// Find

void CHexView::AskFind() {
    wxDialog dlg(this, wxID_ANY, T(47106));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(&dlg, wxID_ANY, T(47107)), 0, wxALL, 8);
    auto* text = new wxTextCtrl(&dlg, wxID_ANY);
    sizer->Add(text, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto* hex = new wxRadioButton(&dlg, wxID_ANY, T(47109), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    auto* txt = new wxRadioButton(&dlg, wxID_ANY, T(47110));
    // Proposes the kind that fits the column of the caret: text in the character column, hex
    // digits elsewhere.
    hex->SetValue(s_.column != kColChar);
    txt->SetValue(s_.column == kColChar);
    sizer->Add(hex, 0, wxLEFT | wxTOP, 8);
    sizer->Add(txt, 0, wxLEFT, 8);
    sizer->Add(dlg.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    dlg.SetSizerAndFit(sizer);
    text->SetFocus();
    if (dlg.ShowModal() != wxID_OK) return;
    std::vector<uint8_t> pattern = ParseFindText(orv::gui::TextFromToolkit(text->GetValue()), hex->GetValue());
    // Also reached when the hex text is not whole pairs: "4A 4" ends here, while "4A 4B" gives two
    // bytes.
    if (pattern.empty()) {
        GetNotifier().Show(NoticeKind::Warning, LoadResourceText(47111));
        return;
    }
    StartFind(std::move(pattern));
}

// With wait set the search runs on the calling thread and its result is in place on return.
// Otherwise this returns at once and FindDone delivers the result later.
void CHexView::StartFind(std::vector<uint8_t> pattern, bool wait) {
    // The thread stays joinable until FindDone has joined it, so this check also protects the busy
    // dialog and the cancel flag of the running search.
    if (findThread_.joinable()) return;  // one search at a time
    lastPattern_ = pattern;
    // Starts one byte after the last hit, not after its end, so overlapping matches are found:
    // with AA AA selected at 0 in AA AA AA, the search goes on from 1 and finds the second pair.
    const uint64_t from = s_.HasSelection() ? s_.Lower() + 1 : s_.caret + (doc_.Length() ? 1 : 0);
    // The worker reads its own copy of the pieces: edits made meanwhile do not reach it.
    auto snapshot = std::make_shared<HexPieceTable>(doc_.Data());
    // A new flag for each search, so an earlier cancel cannot stop this one. The dialog's handlers
    // and the worker share it and keep it alive.
    findCancel_ = std::make_shared<std::atomic<bool>>(false);
    auto cancel = findCancel_;
    std::weak_ptr<bool> alive = alive_;
    if (wait) {
        const int64_t hit = FindInPieces(*snapshot, pattern, from, cancel.get());
        FindDone(hit, false);
        return;
    }
    findBusy_ = new wxDialog(this, wxID_ANY, T(47106));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(findBusy_, wxID_ANY, T(47108)), 0, wxALL, 12);
    auto* stop = new wxButton(findBusy_, wxID_CANCEL);
    sizer->Add(stop, 0, wxALIGN_CENTER | wxBOTTOM, 12);
    findBusy_->SetSizerAndFit(sizer);
    // Stopping just sets the flag. The dialog stays until the worker has reported, and FindDone
    // then destroys it.
    stop->Bind(wxEVT_BUTTON, [cancel](wxCommandEvent&) { cancel->store(true); });
    findBusy_->Bind(wxEVT_CLOSE_WINDOW, [cancel](wxCloseEvent&) { cancel->store(true); });
    // Not modal: the view can still be used and edited during the search, which is why the worker
    // has its own copy.
    findBusy_->Show();
    // The worker uses its captured copies and touches no member of the view. The pointer to the
    // view is followed only in the queued call, on the UI thread and after the token has been
    // checked.
    findThread_ = std::thread([this, snapshot, pattern, from, cancel, alive] {
        const int64_t hit = FindInPieces(*snapshot, pattern, from, cancel.get());
        // Read after the search, so that a cancelled one is not reported as "not found".
        const bool cancelled = cancel->load();
        wxTheApp->CallAfter([this, hit, cancelled, alive] {
            if (alive.lock() && *alive.lock()) FindDone(hit, cancelled);
        });
    });
}

void CHexView::FindDone(int64_t hit, bool cancelled) {
    // The worker queues this call as its last step, so the join hardly waits. It also makes room
    // for the next search. A search run with wait has no thread to join.
    if (findThread_.joinable()) findThread_.join();
    if (findBusy_) {
        findBusy_->Destroy();
        findBusy_ = nullptr;
    }
    // After a cancel the caret and the selection stay as they were.
    if (cancelled) return;
    if (hit < 0) {
        GetNotifier().Show(NoticeKind::Information, LoadResourceText(47104));
        return;
    }
    s_.caret = static_cast<uint64_t>(hit);
    if (s_.column == kColAddress) s_.column = kColHigh;
    s_.anchor = hit;
    // The end is exclusive: a hit at 100 with a pattern of 3 bytes selects 100 to 102 and sets the
    // end to 103. The pattern is still the one searched for, because StartFind refuses a second
    // search before it replaces it.
    s_.end = hit + static_cast<int64_t>(lastPattern_.size());
    const uint64_t line = s_.caret / kBytesPerLine;
    if (line < s_.firstLine || line >= s_.firstLine + static_cast<uint64_t>(visibleLines_))
        s_.firstLine = std::min(line, MaxFirstLine(doc_.Length(), visibleLines_));
    UpdateScrollBars();
    PlaceCaret();
    Refresh(false);
    CaretReport();
}

// ---------------------------------------------------------------------------------------------
// Printing

wxPrintout* CHexView::MakePrintout() const { return new HexPrintout(doc_, orv::gui::ShownText(doc_.Title())); }

bool CHexView::Printing(bool preview, bool prompt) {
    const wxString title = orv::gui::ShownText(doc_.Title());
    if (preview) {
        // The preview uses one printout for display and the other for printing from the preview
        // window. It deletes both, so they have to be separate objects on the heap.
        auto* p = new wxPrintPreview(new HexPrintout(doc_, title), new HexPrintout(doc_, title));
        if (!p->IsOk()) {
            delete p;
            return false;
        }
        orv::gui::ShowPrintPreview(p, this, title);
        return true;
    }
    wxPrinter printer;
    // Unlike the preview, wxPrinter does not take over the printout, so it can live on the stack;
    // Print returns when the job has been handed over.
    HexPrintout printout(doc_, title);
    // Also false when the user cancels the print dialog.
    return printer.Print(this, &printout, prompt);
}

}  // namespace orv::docviewers
