#pragma once
// The cell views of a file list (icons, small icons, list, thumbnail cells): one scrolled
// control that draws only the visible cells of the shared row model. Icons, small icons and
// thumbnails fill rows left to right and scroll down; the list fills columns top to bottom and
// scrolls sideways.
#include <functional>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/scrolwin.h>

namespace orv {

class CListIcons;

// How one cell looks besides its name and type icon.
struct GridCellLook {
    const wxBitmap* picture = nullptr;  // thumbnail view: the row's picture, drawn into the box
    int largeIcon = -1;                 // thumbnail view: the icon a job named (no picture)
    bool marked = false;                // in the marked-files list: a badge at the cell's corner
    bool link = false;                  // a symbolic link: an arrow overlay
    bool unreadable = false;            // the user may not read it: a lock overlay
    bool hidden = false;                // a dot-file: drawn dimmed
};

// What the grid asks of the row model.
struct GridRowSource {
    std::function<size_t()> count;
    std::function<std::string(size_t row)> name;
    std::function<int(size_t row)> iconIndex;
    // Asked for each row drawn (the model may start making the row's picture); may be empty.
    std::function<GridCellLook(size_t row)> look;
};

class CFileGridCtrl : public wxScrolled<wxWindow> {
public:
    CFileGridCtrl(wxWindow* parent, GridRowSource source, CListIcons& icons);

    // 0 icons, 2 small icons, 3 list, 4 thumbnails (the view-mode word; 1 is not a grid mode).
    void SetMode(int mode, int thumbnailBox);
    int Mode() const { return mode_; }
    // The row count changed (rows added or the list reset).
    void RowsChanged();
    // Takes the name's tool tip away (the mouse left, a dialog took the focus, rows changed).
    void ForgetTip();

    // The focused row when it is selected, else the first selected row; -1 when none.
    long Selection() const;
    std::vector<size_t> SelectedRows() const;
    bool IsSelected(size_t row) const { return row < selected_.size() && selected_[row] != 0; }
    // Selects this row alone and focuses it (-1 clears the selection).
    void Select(long row);
    // Ctrl toggles a row, Shift extends from the anchor to it; neither selects it alone.
    void ClickRow(long row, bool ctrl, bool shift);
    // Selects the rows whose cells meet a rectangle of the virtual area (rubber band).
    void SelectInRect(const wxRect& area, bool add);
    void SelectAll();
    void InvertSelection();
    // Activation (double click, Enter) of a row.
    std::function<void(size_t row)> onActivate;
    // The pointer moved away with the button held on a row: the selection is dragged out.
    std::function<void()> onBeginDrag;

    // The row a drag would drop onto, drawn framed in the selection colour (-1: none).
    void SetDropHighlight(long row);
    long DropHighlight() const { return dropHighlight_; }

    wxSize CellSize() const;
    // The rows whose cells meet the visible area, [first, last).
    std::pair<size_t, size_t> VisibleRows() const;
    // The row under a point of the client area, or -1.
    long HitTest(const wxPoint& client) const;
    wxRect CellRect(size_t row) const;  // in virtual coordinates

private:
    void Relayout();
    void DrawThumbnailCell(wxDC& dc, const wxRect& box, const GridCellLook& look, int typeIcon, bool selected);
    void DrawOverlays(wxDC& dc, const wxRect& picture, const GridCellLook& look);
    void OnPaint(wxPaintEvent& e);
    void OnSize(wxSizeEvent& e);
    void OnLeftDown(wxMouseEvent& e);
    void OnLeftDouble(wxMouseEvent& e);
    void OnKey(wxKeyEvent& e);
    void OnMotion(wxMouseEvent& e);
    void OnLeftUp(wxMouseEvent& e);
    void EnsureVisible(long row);

    GridRowSource source_;
    CListIcons& icons_;
    int mode_ = 3;
    int box_ = 108;
    std::vector<char> selected_;  // one flag per row
    long focus_ = -1;
    long anchor_ = -1;
    bool banding_ = false;
    bool dragArmed_ = false;  // the button went down on a row
    wxPoint dragStart_;
    wxPoint bandStart_, bandEnd_;  // virtual coordinates
    std::vector<char> bandBase_;   // the selection when the band started (Ctrl adds to it)
    long tipRow_ = -1;
    long dropHighlight_ = -1;
    int perLine_ = 1;  // cells in a row (rows-first modes) or in a column (list mode)
};

}  // namespace orv
