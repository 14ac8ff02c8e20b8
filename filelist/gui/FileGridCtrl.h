#pragma once
// The cell views of a file list (icons, small icons, list, thumbnail cells): one scrolled
// control that draws only the visible cells of the shared row model. Icons, small icons and
// thumbnails fill rows left to right and scroll down; the list fills columns top to bottom and
// scrolls sideways.
#include <functional>
#include <string>

#include <wx/scrolwin.h>

namespace orv {

class CListIcons;

// What the grid asks of the row model.
struct GridRowSource {
    std::function<size_t()> count;
    std::function<std::string(size_t row)> name;
    std::function<int(size_t row)> iconIndex;
};

class CFileGridCtrl : public wxScrolled<wxWindow> {
public:
    CFileGridCtrl(wxWindow* parent, GridRowSource source, CListIcons& icons);

    // 0 icons, 2 small icons, 3 list, 4 thumbnails (the view-mode word; 1 is not a grid mode).
    void SetMode(int mode, int thumbnailBox);
    int Mode() const { return mode_; }
    // The row count changed (rows added or the list reset).
    void RowsChanged();

    long Selection() const { return selection_; }
    void Select(long row);
    // Activation (double click, Enter) of a row.
    std::function<void(size_t row)> onActivate;

    wxSize CellSize() const;
    // The row under a point of the client area, or -1.
    long HitTest(const wxPoint& client) const;

private:
    void Relayout();
    wxRect CellRect(size_t row) const;  // in virtual coordinates
    void OnPaint(wxPaintEvent& e);
    void OnSize(wxSizeEvent& e);
    void OnLeftDown(wxMouseEvent& e);
    void OnLeftDouble(wxMouseEvent& e);
    void OnKey(wxKeyEvent& e);
    void EnsureVisible(long row);

    GridRowSource source_;
    CListIcons& icons_;
    int mode_ = 3;
    int box_ = 108;
    long selection_ = -1;
    int perLine_ = 1;  // cells in a row (rows-first modes) or in a column (list mode)
};

}  // namespace orv
