#pragma once
// CBaseListCtrl: a virtual report list of a fixed set of columns whose texts and icons come from
// the owner's row model. It keeps its own sort key and per-key directions (never shared with
// another list), maps header clicks to keys through a table, shows the arrow on the sorted
// column, and keeps its column widths and order, grid lines and full-row flag in the profile.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <wx/listctrl.h>
#include <wx/timer.h>

#include "filelist/FileListItem.h"
#include "filelist/ListInput.h"

namespace plat {
class Profile;
}

namespace orv {

// The list key of a toolkit key code, and whether a code is a modifier alone.
ListKey ListKeyOfCode(int code);
bool IsModifierKeyCode(int code);

// A list's "show the selected row" timer on the toolkit's timer: started (or started again) with
// a delay; when the toolkit's timer runs out, due once the delay has passed on the caller's clock,
// else the toolkit's timer waits for the rest.
void StartListShowTimer(ShowDelayTimer& timer, wxTimer& toolkit, int64_t nowMs, int64_t delayMs);
bool ListShowTimerDue(ShowDelayTimer& timer, wxTimer& toolkit, int64_t nowMs);

struct BaseListColumn {
    unsigned text;     // header text id
    int defaultWidth;  // 0 hides the column
    int sortKey;       // -1: the column does not sort
    bool alignRight;
};

class CBaseListCtrl : public wxListCtrl {
public:
    // `profilePrefix` names the layout keys: "<prefix> array %u" and "<prefix> tab %u" in
    // "Default" for column order and widths.
    CBaseListCtrl(wxWindow* parent, plat::Profile& profile, std::string profilePrefix,
                  std::vector<BaseListColumn> columns);
    ~CBaseListCtrl() override;

    // Texts, icons and the drop-highlighted row come from the owner.
    std::function<wxString(long row, int column)> cellText;
    std::function<int(long row)> rowImage;
    // The key or direction changed: the owner sorts its rows and refreshes the list.
    std::function<void()> onSortChanged;
    long dropRow = -1;
    // The row whose name is being edited in place (-1: none) and the text its first cell holds
    // meanwhile: the in-place edit box starts from it (a name's toolkit file-name text, so the
    // name typed around keeps its bytes).
    long editRow = -1;
    std::function<wxString(long row)> editText;

    // Inserts the columns with their saved widths and order.
    void InitReportColumns();
    // Reads the saved widths and order again (and applies them); writes them.
    void LoadColumnLayout();
    void SaveColumnLayout();
    // Column widths back to their defaults.
    void DefaultColumns();
    // A hidden column shows at 100 pixels, a shown one hides.
    void ToggleColumn(int column);
    bool IsColumnShown(int column) const;

    const ListSortState& Sort() const { return sort_; }
    int SortKey() const { return sort_.key; }
    int SortDirection() const { return sort_.Direction(); }
    // A header click: the sorted column reverses, another column's key becomes the key.
    void ClickColumn(int column);
    // Sort by Name / Type / Size / Date: the key with its own direction.
    void SortBy(int key);
    void ReverseSort();
    // Shows the arrow on the column of the current key.
    void ShowSortArrow();

    // Grid lines and full-row selection, kept as "Default"/"list grid" and "full row".
    bool Grid() const { return grid_; }
    bool FullRow() const { return fullRow_; }
    void SetGrid(bool on);
    void SetFullRow(bool on);

    std::vector<long> SelectedRows() const;
    void SelectOnly(long row);
    void SelectAllRows(bool select);

    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long item) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;

private:
    void Changed();

    plat::Profile& profile_;
    std::string prefix_;
    std::vector<BaseListColumn> columns_;
    std::vector<int> widths_;
    std::vector<int> order_;
    ListSortState sort_;
    bool grid_ = false;
    bool fullRow_ = true;
    mutable wxItemAttr dropAttr_;
};

}  // namespace orv
