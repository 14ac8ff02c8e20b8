/*
 * Draws a scrolling grid of file cells in several view modes and handles their selection, keys,
 * rubber band and drag start. Rows live with the owner and are read by index through source_; the
 * control keeps one selection flag per row, plus a focus row and an anchor row for ranges.
 * Relayout derives perLine_ from the mode and window size, and CellRect, HitTest, VisibleRows and
 * the arrow keys all depend on it. Cells and the band are kept in unscrolled coordinates, while
 * mouse positions and refresh areas are in client coordinates. The owner calls RowsChanged after
 * its rows change.
 */
#include "filelist/gui/FileGridCtrl.h"

#include <algorithm>

#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <wx/artprov.h>

#include "filelist/FileListText.h"
#include "filelist/PictureThumbnails.h"
#include "filelist/gui/ListIcons.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv {

namespace {
constexpr int kMargin = 4;
const wxColour kThumbFrame(214, 219, 239);   // the thumbnail cell's one-pixel frame
const wxColour kThumbSelected(161, 77, 87);  // the frame of a selected cell
const wxColour kThumbBackground(247, 247, 247);
const wxColour kThumbLabel(128, 128, 128);
constexpr int kLabelLines = 2;  // icon and thumbnail labels wrap over at most two lines

// A themed emblem at a size, or an empty bitmap.
wxBitmap Emblem(const char* name, int size) {
    return wxArtProvider::GetBitmap(orv::gui::ToolkitText(name), wxART_OTHER, wxSize(size, size));
}

// Two frames around a picture, 4 and 3 pixels outside it.
void DrawDoubleFrame(wxDC& dc, const wxRect& picture, const wxColour& colour) {
    dc.SetPen(wxPen(colour));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    wxRect outer = picture;
    outer.Inflate(4);
    dc.DrawRectangle(outer);
    outer.Deflate(1);
    dc.DrawRectangle(outer);
}
}  // namespace

CFileGridCtrl::CFileGridCtrl(wxWindow* parent, GridRowSource source, CListIcons& icons)
    : wxScrolled<wxWindow>(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE | wxBORDER_NONE),
      source_(std::move(source)),
      icons_(icons) {
    // wxAutoBufferedPaintDC needs this style; the background is then left entirely to OnPaint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    Bind(wxEVT_PAINT, &CFileGridCtrl::OnPaint, this);
    Bind(wxEVT_SIZE, &CFileGridCtrl::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CFileGridCtrl::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CFileGridCtrl::OnLeftDouble, this);
    Bind(wxEVT_KEY_DOWN, &CFileGridCtrl::OnKey, this);
    Bind(wxEVT_MOTION, &CFileGridCtrl::OnMotion, this);
    // A name's tool tip goes with the mouse, with the focus (a dialog opened over the list) and
    // with the rows (RowsChanged): it never stands over something else.
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
        ForgetTip();
        e.Skip();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        ForgetTip();
        e.Skip();
    });
    Bind(wxEVT_LEFT_UP, &CFileGridCtrl::OnLeftUp, this);
    // The capture is already gone here, so it is not released again. What the band has selected so
    // far stays selected.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        banding_ = false;
        Refresh();
    });
}

// Both values change the cell size, so the layout is worked out again before the next paint.
void CFileGridCtrl::SetMode(int mode, int thumbnailBox) {
    mode_ = mode;
    box_ = thumbnailBox;
    Relayout();
}

// Selection goes by row number, not by file: new rows at the end start unselected, and flags past
// the new count are dropped. An owner that reorders its rows has to set the selection again
// itself.
void CFileGridCtrl::RowsChanged() {
    const size_t count = source_.count();
    selected_.resize(count, 0);
    if (focus_ >= static_cast<long>(count)) focus_ = -1;
    if (anchor_ >= static_cast<long>(count)) anchor_ = -1;
    ForgetTip();
    Relayout();
}

void CFileGridCtrl::ForgetTip() {
    // Resetting the row makes the next mouse motion over a cell set its tip afresh.
    tipRow_ = -1;
    UnsetToolTip();
}

// With a character height of 16, a line is 20: mode 0 gives cells of 96 x 80, and mode 4 with a
// box of 100 gives 108 x 150.
wxSize CFileGridCtrl::CellSize() const {
    const int line = GetCharHeight() + 4;
    switch (mode_) {
    case 0: return {96, 32 + 2 * line + 8};                     // large icon over two label lines
    case 2: return {200, std::max(20, line)};                   // small icon beside its label
    case 4: return {box_ + 8, box_ + kLabelLines * line + 10};  // thumbnail box over two label lines
    default: return {220, std::max(20, line)};                  // list: small icon beside its label
    }
}

// Mode 3 fills columns downwards and scrolls sideways; the other modes fill rows across and scroll
// down. The number of lines is rounded up: 10 rows at 4 per line make (10 + 3) / 4 = 3 lines.
// perLine_ is at least 1 even in a tiny window, because CellRect divides by it.
void CFileGridCtrl::Relayout() {
    const wxSize cell = CellSize();
    const wxSize client = GetClientSize();
    const size_t count = source_.count();
    if (mode_ == 3) {
        perLine_ = std::max(1, (client.y - kMargin) / cell.y);
        const int cols = static_cast<int>((count + static_cast<size_t>(perLine_) - 1) / static_cast<size_t>(perLine_));
        SetVirtualSize(kMargin + cols * cell.x, client.y);
        // One scroll step is a whole column here; the other modes step by half a cell.
        // EnsureVisible counts in these units.
        SetScrollRate(cell.x, 0);
    } else {
        perLine_ = std::max(1, (client.x - kMargin) / cell.x);
        const int rows = static_cast<int>((count + static_cast<size_t>(perLine_) - 1) / static_cast<size_t>(perLine_));
        SetVirtualSize(client.x, kMargin + rows * cell.y);
        SetScrollRate(0, std::max(1, cell.y / 2));
    }
    Refresh();
}

wxRect CFileGridCtrl::CellRect(size_t row) const {
    const wxSize cell = CellSize();
    const size_t per = static_cast<size_t>(perLine_);
    const int a = static_cast<int>(row / per), b = static_cast<int>(row % per);
    if (mode_ == 3) return {kMargin + a * cell.x, kMargin + b * cell.y, cell.x, cell.y};
    return {kMargin + b * cell.x, kMargin + a * cell.y, cell.x, cell.y};
}

long CFileGridCtrl::HitTest(const wxPoint& client) const {
    const wxPoint p = CalcUnscrolledPosition(client);
    const wxSize cell = CellSize();
    // This must come before the division, which rounds toward zero: a point in the margin would
    // otherwise land in the first cell.
    if (p.x < kMargin || p.y < kMargin) return -1;
    const int cx = (p.x - kMargin) / cell.x, cy = (p.y - kMargin) / cell.y;
    long row;
    if (mode_ == 3) {
        if (cy >= perLine_) return -1;
        row = static_cast<long>(cx) * perLine_ + cy;
    } else {
        // The strip beyond the last cell of a line belongs to no row. At 4 per line, column 4 of
        // the first line would otherwise come out as row 4, which is drawn at the start of the
        // second.
        if (cx >= perLine_) return -1;
        row = static_cast<long>(cy) * perLine_ + cx;
    }
    return row < static_cast<long>(source_.count()) ? row : -1;
}

// A half-open range of rows, taken in whole lines, so that cells cut by the window's edge are
// included. With cells 80 high, 4 per line and a view 170 high at the top, the last line is (169 -
// 4) / 80 = 2, so rows 0 to 11 are covered, cut to the count.
std::pair<size_t, size_t> CFileGridCtrl::VisibleRows() const {
    const size_t count = source_.count();
    wxRect view(CalcUnscrolledPosition(wxPoint(0, 0)), GetClientSize());
    const wxSize cell = CellSize();
    size_t first, last;
    const size_t per = static_cast<size_t>(perLine_);
    if (mode_ == 3) {
        const int c0 = std::max(0, (view.x - kMargin) / cell.x), c1 = (view.GetRight() - kMargin) / cell.x;
        first = static_cast<size_t>(c0) * per;
        last = (static_cast<size_t>(std::max(c1, 0)) + 1) * per;
    } else {
        const int r0 = std::max(0, (view.y - kMargin) / cell.y), r1 = (view.GetBottom() - kMargin) / cell.y;
        first = static_cast<size_t>(r0) * per;
        last = (static_cast<size_t>(std::max(r1, 0)) + 1) * per;
    }
    last = std::min(last, count);
    // Scrolled past the last row, first would exceed last; the minimum makes the range empty
    // instead.
    return {std::min(first, last), last};
}

// The veil comes first so that the emblems drawn after it keep their full colours. The link emblem
// sits in the lower left corner and the unreadable one in the lower right, so a cell can show
// both.
void CFileGridCtrl::DrawOverlays(wxDC& dc, const wxRect& picture, const GridCellLook& look) {
    if (look.hidden) {
        // Dimmed: a veil of the background over the picture.
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(255, 255, 255, 110)));
        dc.DrawRectangle(picture);
    }
    const int es = picture.width >= 64 ? 16 : 12;
    if (look.link) {
        const wxBitmap arrow = Emblem("emblem-symbolic-link", es);
        // GetBottom is the last row inside the picture, hence the + 1: a 32-pixel picture at y =
        // 10 with a 12-pixel emblem puts it at y = 30, flush with the lower edge.
        const wxPoint at(picture.x, picture.GetBottom() - es + 1);
        if (arrow.IsOk()) {
            dc.DrawBitmap(arrow, at, true);
        } else {
            dc.SetPen(wxPen(*wxBLACK));
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawRectangle(at.x, at.y, es, es);
            // Without a themed emblem, a small arrow is drawn by hand: a diagonal shaft and two
            // strokes for its head.
            dc.DrawLine(at.x + 3, at.y + es - 4, at.x + es - 4, at.y + 3);
            dc.DrawLine(at.x + es - 4, at.y + 3, at.x + es - 8, at.y + 3);
            dc.DrawLine(at.x + es - 4, at.y + 3, at.x + es - 4, at.y + 7);
        }
    }
    if (look.unreadable) {
        const wxBitmap lock = Emblem("emblem-unreadable", es);
        const wxPoint at(picture.GetRight() - es + 1, picture.GetBottom() - es + 1);
        if (lock.IsOk()) {
            dc.DrawBitmap(lock, at, true);
        } else {
            dc.SetPen(wxPen(wxColour(160, 0, 0), 2));
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawCircle(at.x + es / 2, at.y + es / 2, es / 2 - 1);
            dc.DrawLine(at.x + 3, at.y + 3, at.x + es - 3, at.y + es - 3);
        }
    }
}

// Overlays and frames follow the picture as placed, which may be smaller than the box; the mark
// goes to the corner of the box itself. Drawing the mark last keeps it above the picture and its
// frames.
void CFileGridCtrl::DrawThumbnailCell(wxDC& dc, const wxRect& box, const GridCellLook& look, int typeIcon,
                                      bool selected) {
    const wxColour frame = selected ? kThumbSelected : kThumbFrame;
    wxRect picture;
    // Without a usable picture, the cell falls back to an icon, so a row whose thumbnail is still
    // pending is not blank.
    if (look.picture && look.picture->IsOk()) {
        const wxBitmap& bmp = *look.picture;
        const CellPlacement p =
            PlaceInThumbnailCell(box.x, box.y, box.width, box.height, bmp.GetWidth(), bmp.GetHeight());
        picture = wxRect(p.x, p.y, p.width, p.height);
        if (p.scaled) {
            // Scaled once per box size and kept by the model; a stretch here is the fallback.
            wxImage img = bmp.ConvertToImage();
            img.Rescale(p.width, p.height, wxIMAGE_QUALITY_BILINEAR);
            dc.DrawBitmap(wxBitmap(img), p.x, p.y, false);
        } else {
            dc.DrawBitmap(bmp, p.x, p.y, false);
        }
    } else {
        // An icon on a white 32 x 32 square: the job's icon, else the type's until the job ends.
        const int icon = look.largeIcon >= 0 ? look.largeIcon : typeIcon;
        const CellPlacement p = PlaceInThumbnailCell(box.x, box.y, box.width, box.height, 32, 32);
        picture = wxRect(p.x, p.y, 32, 32);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRectangle(picture);
        dc.DrawBitmap(icons_.Get(icon, 32), p.x, p.y, true);
    }
    DrawOverlays(dc, picture, look);
    DrawDoubleFrame(dc, picture, frame);
    if (look.marked) {
        const wxBitmap badge = Emblem("emblem-default", 24);
        if (badge.IsOk()) {
            dc.DrawBitmap(badge, box.x, box.y, true);
        } else {
            dc.SetPen(wxPen(wxColour(0, 128, 0), 3));
            dc.DrawLine(box.x + 3, box.y + 10, box.x + 8, box.y + 15);
            dc.DrawLine(box.x + 8, box.y + 15, box.x + 17, box.y + 4);
        }
    }
}

void CFileGridCtrl::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // Shifts the origin by the scroll position, so everything below draws in the same unscrolled
    // coordinates that CellRect returns.
    DoPrepareDC(dc);
    dc.SetBackground(wxBrush(mode_ == 4 ? kThumbBackground : GetBackgroundColour()));
    dc.Clear();
    dc.SetFont(GetFont());
    const size_t count = source_.count();
    if (count == 0) return;

    // Only the cells that meet the visible part of the virtual area are drawn.
    const auto [first, last] = VisibleRows();

    const wxColour selBack = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour selText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
    const int line = GetCharHeight();
    for (size_t row = first; row < last; ++row) {
        const wxRect r = CellRect(row);
        const bool selected = IsSelected(row);
        const wxString label = orv::gui::ShownText(source_.name(row));
        const int icon = source_.iconIndex(row);
        // The look callback is optional; without it the cells are drawn with a default look.
        const GridCellLook look = source_.look ? source_.look(row) : GridCellLook{};
        if (long(row) == dropHighlight_) {
            // The drop target row: a frame around its whole cell.
            dc.SetPen(wxPen(selBack, 2));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(wxRect(r).Deflate(1));
        }
        if (mode_ == 2 || mode_ == 3) {
            const wxBitmap& bmp = icons_.Get(icon, 16);
            dc.DrawBitmap(bmp, r.x + 2, r.y + (r.height - 16) / 2, true);
            DrawOverlays(dc, wxRect(r.x + 2, r.y + (r.height - 16) / 2, 16, 16), look);
            // The text starts 4 pixels after the 16-pixel icon, which is itself 2 in from the
            // edge; the width leaves another 4 free on the right.
            const int tx = r.x + 22, tw = r.width - 26;
            wxString shown = wxControl::Ellipsize(label, dc, wxELLIPSIZE_END, tw);
            wxSize ts = dc.GetTextExtent(shown);
            // The selection covers just the shown text with a one-pixel border, so its width
            // follows the shortened label.
            wxRect tr(tx - 1, r.y + (r.height - ts.y) / 2 - 1, ts.x + 2, ts.y + 2);
            if (selected) {
                dc.SetBrush(wxBrush(selBack));
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.DrawRectangle(tr);
            }
            dc.SetTextForeground(selected ? selText : text);
            dc.DrawText(shown, tx, tr.y + 1);
            continue;
        }
        // Icons and thumbnail cells: a picture area over a centred label.
        const int pic = mode_ == 4 ? box_ : 32;
        const int px = r.x + (r.width - pic) / 2, py = r.y + 4;
        if (mode_ == 4) {
            DrawThumbnailCell(dc, wxRect(px, py, pic, pic), look, icon, selected);
        } else {
            dc.DrawBitmap(icons_.Get(icon, 32), px, py, true);
            DrawOverlays(dc, wxRect(px, py, 32, 32), look);
        }
        // The label below, word-wrapped over two lines and centred.
        const int ty = py + pic + 4, tw = r.width - 6;
        // The name is wrapped in its stored form, but each piece is measured as it will be shown,
        // so the line breaks fit the drawn text.
        const std::vector<std::string> lines =
            WrapCellLabel(source_.name(row), tw, size_t(kLabelLines),
                          [&dc](std::string_view piece) { return dc.GetTextExtent(orv::gui::ShownText(piece)).x; });
        int widest = 0;
        std::vector<wxString> shown;
        for (const std::string& l : lines) {
            shown.push_back(orv::gui::ShownText(l));
            widest = std::max(widest, dc.GetTextExtent(shown.back()).x);
        }
        // One rectangle as wide as the widest line lies behind all lines of the label, although
        // each line is centred by itself.
        if (mode_ != 4 && selected && !shown.empty()) {
            dc.SetBrush(wxBrush(selBack));
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.DrawRectangle(r.x + (r.width - widest) / 2 - 2, ty - 1, widest + 4, line * int(shown.size()) + 2);
        }
        // Thumbnail labels are grey on the cell; the selection shows in the frame colour.
        dc.SetTextForeground(mode_ == 4 ? kThumbLabel : selected ? selText : text);
        for (size_t i = 0; i < shown.size(); ++i)
            dc.DrawText(shown[i], r.x + (r.width - dc.GetTextExtent(shown[i]).x) / 2, ty + int(i) * line);
    }
    // Drawn after the cells so that the band lies over them. Both corners are unscrolled points,
    // so the band stays attached to the content.
    if (banding_) {
        wxColour band = selBack;
        dc.SetPen(wxPen(band));
        dc.SetBrush(wxBrush(wxColour(band.Red(), band.Green(), band.Blue(), 60)));
        dc.DrawRectangle(wxRect(bandStart_, bandEnd_));
    }
}

// Repaints just the two cells concerned, which matters while a drag moves over the grid. A row of
// -1 removes the highlight.
void CFileGridCtrl::SetDropHighlight(long row) {
    if (row == dropHighlight_) return;
    auto refreshRow = [this](long r) {
        // The old row may have vanished since it was highlighted, hence the check. RefreshRect
        // takes client coordinates, so the cell's corner is converted back from unscrolled ones.
        if (r >= 0 && size_t(r) < source_.count())
            RefreshRect(wxRect(CalcScrolledPosition(CellRect(size_t(r)).GetTopLeft()), CellSize()));
    };
    refreshRow(dropHighlight_);
    dropHighlight_ = row;
    refreshRow(dropHighlight_);
}

void CFileGridCtrl::OnSize(wxSizeEvent& e) {
    Relayout();
    e.Skip();
}

// The focus row wins while it is selected; otherwise the first selected row stands for the
// selection, and -1 means there is none.
long CFileGridCtrl::Selection() const {
    if (focus_ >= 0 && IsSelected(static_cast<size_t>(focus_))) return focus_;
    for (size_t i = 0; i < selected_.size(); ++i)
        if (selected_[i]) return static_cast<long>(i);
    return -1;
}

std::vector<size_t> CFileGridCtrl::SelectedRows() const {
    std::vector<size_t> rows;
    for (size_t i = 0; i < selected_.size(); ++i)
        if (selected_[i]) rows.push_back(i);
    return rows;
}

// Makes one row the whole selection, and both focus and anchor. A row past the end is treated as
// -1, which clears all three.
void CFileGridCtrl::Select(long row) {
    selected_.assign(source_.count(), 0);
    if (row >= static_cast<long>(selected_.size())) row = -1;
    focus_ = anchor_ = row;
    if (row >= 0) {
        selected_[static_cast<size_t>(row)] = 1;
        EnsureVisible(row);
    }
    Refresh();
}

// Shift selects from the anchor, which stays put: with anchor 2, Shift on 5 gives 2 to 5, and then
// Shift on 1 gives 1 to 2. With Ctrl as well, the range is added to what was selected. Ctrl alone
// toggles the row and moves the anchor there. Shift without an anchor acts like a click without
// it.
void CFileGridCtrl::ClickRow(long row, bool ctrl, bool shift) {
    const long count = static_cast<long>(source_.count());
    selected_.resize(static_cast<size_t>(count), 0);
    if (row < 0 || row >= count) {
        // A plain click outside the rows clears the selection; with a modifier held it is left
        // alone.
        if (!ctrl && !shift) Select(-1);
        return;
    }
    if (shift && anchor_ >= 0 && anchor_ < count) {
        if (!ctrl) selected_.assign(selected_.size(), 0);
        for (long i = std::min(anchor_, row); i <= std::max(anchor_, row); ++i) selected_[static_cast<size_t>(i)] = 1;
        focus_ = row;
        EnsureVisible(row);
        Refresh();
        return;
    }
    if (ctrl) {
        // The toggle relies on the flags being exactly 0 or 1, as every writer in this class
        // stores them.
        selected_[static_cast<size_t>(row)] ^= 1;
        focus_ = anchor_ = row;
        Refresh();
        return;
    }
    Select(row);
}

// The area is in unscrolled coordinates, like CellRect. All rows are tested, including those out
// of view, and focus and anchor stay where they were.
void CFileGridCtrl::SelectInRect(const wxRect& area, bool add) {
    const size_t count = source_.count();
    if (!add) selected_.assign(count, 0);
    selected_.resize(count, 0);
    for (size_t row = 0; row < count; ++row)
        if (CellRect(row).Intersects(area)) selected_[row] = 1;
    Refresh();
}

void CFileGridCtrl::SelectAll() {
    selected_.assign(source_.count(), 1);
    Refresh();
}

// Focus and anchor do not move, so the focus row may end up unselected; Selection allows for that.
void CFileGridCtrl::InvertSelection() {
    selected_.resize(source_.count(), 0);
    for (char& s : selected_) s = s ? 0 : 1;
    Refresh();
}

// The row must be a valid one, since it is converted to an unsigned index; the callers check it
// first. Scroll counts in steps, and -1 leaves the other direction alone.
void CFileGridCtrl::EnsureVisible(long row) {
    const wxRect r = CellRect(static_cast<size_t>(row));
    int ux, uy;
    GetScrollPixelsPerUnit(&ux, &uy);
    const wxRect view(CalcUnscrolledPosition(wxPoint(0, 0)), GetClientSize());
    if (mode_ == 3 && ux > 0) {
        if (r.x < view.x)
            Scroll(r.x / ux, -1);
        else if (r.GetRight() > view.GetRight())
            Scroll((r.GetRight() - view.width) / ux + 1, -1);
    } else if (uy > 0) {
        if (r.y < view.y)
            Scroll(-1, r.y / uy);
        else if (r.GetBottom() > view.GetBottom())
            Scroll(-1, (r.GetBottom() - view.height) / uy + 1);
    }
}

void CFileGridCtrl::OnLeftDown(wxMouseEvent& e) {
    SetFocus();
    const long row = HitTest(e.GetPosition());
    if (row < 0) {
        // Empty space starts a rubber band; Ctrl adds what it meets to the selection.
        banding_ = true;
        bandStart_ = bandEnd_ = CalcUnscrolledPosition(e.GetPosition());
        if (!e.ControlDown()) selected_.assign(source_.count(), 0);
        // Remembers the selection from before the band grew; OnMotion starts from it again at each
        // move.
        bandBase_ = selected_;
        // With the mouse captured, the band goes on following it outside the window, and the
        // button's release still arrives here.
        if (!HasCapture()) CaptureMouse();
        Refresh();
    } else {
        ClickRow(row, e.ControlDown(), e.ShiftDown());
        // A press on a row merely prepares a drag; it begins in OnMotion once the mouse has moved
        // far enough.
        dragArmed_ = true;
        dragStart_ = e.GetPosition();
    }
    e.Skip();
}

void CFileGridCtrl::OnMotion(wxMouseEvent& e) {
    if (dragArmed_ && e.LeftIsDown() && !banding_) {
        const wxPoint d = e.GetPosition() - dragStart_;
        // GetMetric can return -1 where the platform has no such value, so a threshold of at least
        // 3 pixels applies.
        const int threshold = std::max(3, wxSystemSettings::GetMetric(wxSYS_DRAG_X, this));
        if (std::abs(d.x) > threshold || std::abs(d.y) > threshold) {
            // Disarmed before the callback, so motion events that arrive during or after the drag
            // cannot start a second one.
            dragArmed_ = false;
            if (onBeginDrag) onBeginDrag();
        }
        return;
    }
    // A press on a row does not capture the mouse, so the release may have happened outside the
    // window; this drops the stale drag.
    if (!e.LeftIsDown()) dragArmed_ = false;
    if (banding_ && e.LeftIsDown()) {
        bandEnd_ = CalcUnscrolledPosition(e.GetPosition());
        // Starting from the saved selection lets rows drop out again when the band shrinks away
        // from them, while rows added with Ctrl beforehand stay.
        selected_ = bandBase_;
        // wxRect puts the two corners in order, so the band can be drawn in any direction.
        SelectInRect(wxRect(bandStart_, bandEnd_), true);
        return;
    }
    // The cell's full name as its tooltip (labels are cut to the cell).
    const long row = HitTest(e.GetPosition());
    if (row != tipRow_) {
        tipRow_ = row;
        if (row >= 0)
            SetToolTip(orv::gui::ShownText(source_.name(static_cast<size_t>(row))));
        else
            UnsetToolTip();
    }
    e.Skip();
}

void CFileGridCtrl::OnLeftUp(wxMouseEvent& e) {
    dragArmed_ = false;
    if (banding_) {
        // Ends the band but leaves the selection as the last motion set it.
        banding_ = false;
        if (HasCapture()) ReleaseMouse();
        Refresh();
    }
    e.Skip();
}

// The row comes from the mouse position and not from the selection, so a double click on empty
// space activates nothing.
void CFileGridCtrl::OnLeftDouble(wxMouseEvent& e) {
    const long row = HitTest(e.GetPosition());
    if (row >= 0 && onActivate) onActivate(static_cast<size_t>(row));
}

// Moves the focus row by keyboard. At 5 per line, Down from row 7 leads to 12 in the icon modes
// and to 8 in list mode; with 10 rows the 12 is cut to 9. When no row has the focus, an arrow key
// goes to row 0. Keys that are not handled are skipped, so others can act on them.
void CFileGridCtrl::OnKey(wxKeyEvent& e) {
    const long count = static_cast<long>(source_.count());
    if (count == 0) {
        e.Skip();
        return;
    }
    long row = focus_;
    // Across the flow and along it: in list mode the columns run down, elsewhere the rows run across.
    const long along = 1, across = perLine_;
    const bool list = mode_ == 3;
    switch (e.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        // A focus row that Ctrl has deselected is not activated; Enter is then swallowed without
        // effect.
        if (row >= 0 && IsSelected(static_cast<size_t>(row)) && onActivate) onActivate(static_cast<size_t>(row));
        return;
    case WXK_LEFT: row = row < 0 ? 0 : row - (list ? across : along); break;
    case WXK_RIGHT: row = row < 0 ? 0 : row + (list ? across : along); break;
    case WXK_UP: row = row < 0 ? 0 : row - (list ? along : across); break;
    case WXK_DOWN: row = row < 0 ? 0 : row + (list ? along : across); break;
    case WXK_HOME: row = 0; break;
    case WXK_END: row = count - 1; break;
    case 'A':
        if (e.ControlDown()) {
            SelectAll();
            return;
        }
        e.Skip();
        return;
    default: e.Skip(); return;
    }
    row = std::clamp(row, 0L, count - 1);
    // Shift extends the range from the anchor, as a Shift click does; without it the selection
    // moves to the new row.
    if (e.ShiftDown())
        ClickRow(row, false, true);
    else
        Select(row);
}

}  // namespace orv
