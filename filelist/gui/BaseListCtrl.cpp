/*
 * Runs a virtual report list that holds no rows itself: texts, images and the row order come from
 * the owner through callbacks. Sort changes go through Changed, which moves the arrow and then
 * tells the owner to sort. Column widths and order travel between the control and the profile,
 * with width 0 standing for a hidden column. The columns must be inserted by InitReportColumns
 * before a layout can be applied or saved. The free functions translate key codes and pair a delay
 * timer with a toolkit timer.
 */
#include "filelist/gui/BaseListCtrl.h"

#include <wx/settings.h>

#include <algorithm>
#include <numeric>

#include "common/ResourceText.h"
#include "platform/profile/Profile.h"
#include "common/gui/ToolkitText.h"

namespace orv {

// Keypad keys fold into the same list key as their main-block twins, so callers need one case for
// both.
ListKey ListKeyOfCode(int code) {
    switch (code) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: return ListKey::kEnter;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP: return ListKey::kPageUp;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN: return ListKey::kPageDown;
    case WXK_HOME:
    case WXK_NUMPAD_HOME: return ListKey::kHome;
    case WXK_END:
    case WXK_NUMPAD_END: return ListKey::kEnd;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT: return ListKey::kLeft;
    case WXK_UP:
    case WXK_NUMPAD_UP: return ListKey::kUp;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT: return ListKey::kRight;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN: return ListKey::kDown;
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE: return ListKey::kDelete;
    case WXK_F2: return ListKey::kF2;
    default: return ListKey::kOther;
    }
}

bool IsModifierKeyCode(int code) {
    return code == WXK_SHIFT || code == WXK_CONTROL || code == WXK_ALT || code == WXK_RAW_CONTROL || code == WXK_MENU ||
           code == WXK_WINDOWS_LEFT || code == WXK_WINDOWS_RIGHT;
}

// Both timers start together: the toolkit's one wakes the program, the other decides whether the
// delay has really passed.
void StartListShowTimer(ShowDelayTimer& timer, wxTimer& toolkit, int64_t nowMs, int64_t delayMs) {
    timer.Restart(nowMs, delayMs);
    toolkit.StartOnce(static_cast<int>(delayMs));
}

// With a delay of 300 ms and a wake-up after 290, Fire refuses and the toolkit timer is started
// again for the remaining 10. The rest is raised to at least 1 ms.
bool ListShowTimerDue(ShowDelayTimer& timer, wxTimer& toolkit, int64_t nowMs) {
    if (timer.Fire(nowMs)) return true;
    // Woken early (the clock is the caller's): wait for the rest.
    if (const auto left = timer.Remaining(nowMs)) toolkit.StartOnce(static_cast<int>(std::max<int64_t>(1, *left)));
    return false;
}

namespace {
constexpr const char* kSection = "Default";
constexpr int kShownWidth = 100;
}  // namespace

CBaseListCtrl::CBaseListCtrl(wxWindow* parent, plat::Profile& profile, std::string profilePrefix,
                             std::vector<BaseListColumn> columns)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL),
      profile_(profile),
      prefix_(std::move(profilePrefix)),
      columns_(std::move(columns)) {
    // The key indexes the directions array, so a first column that does not sort (-1) starts the
    // list at key 0.
    sort_.key = columns_.empty() ? 0 : std::max(0, columns_.front().sortKey);
    grid_ = profile_.GetInt(kSection, "list grid", 0) != 0;
    fullRow_ = profile_.GetInt(kSection, "full row", 1) != 0;
    if (grid_) SetWindowStyleFlag(GetWindowStyleFlag() | wxLC_HRULES | wxLC_VRULES);
    Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) { ClickColumn(e.GetColumn()); });
    Bind(wxEVT_LIST_COL_END_DRAG, [this](wxListEvent& e) {
        e.Skip();
        // Saving waits until the event has been handled, so that it reads the width the drag
        // settled on.
        CallAfter([this] { SaveColumnLayout(); });
    });
}

CBaseListCtrl::~CBaseListCtrl() = default;

// The columns are inserted first because LoadColumnLayout touches the control only when its column
// count matches the table.
void CBaseListCtrl::InitReportColumns() {
    DeleteAllColumns();
    for (size_t c = 0; c < columns_.size(); ++c)
        AppendColumn(orv::gui::ToolkitText(LoadResourceText(columns_[c].text)),
                     columns_[c].alignRight ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT, columns_[c].defaultWidth);
    LoadColumnLayout();
    ShowSortArrow();
}

// Fills widths_ and order_ from the profile even before the control has columns. The saved order
// must be a permutation of 0 to n-1: with three columns, a saved 2, 0, 2 repeats a column, so the
// whole order falls back to 0, 1, 2 while the widths are kept.
void CBaseListCtrl::LoadColumnLayout() {
    const size_t n = columns_.size();
    widths_.assign(n, 0);
    order_.resize(n);
    std::vector<bool> seen(n, false);
    bool valid = true;
    for (size_t c = 0; c < n; ++c) {
        const std::string index = std::to_string(c);
        widths_[c] =
            std::clamp(profile_.GetInt(kSection, prefix_ + " tab " + index, columns_[c].defaultWidth), 0, 4000);
        const int o = profile_.GetInt(kSection, prefix_ + " array " + index, int(c));
        if (o < 0 || size_t(o) >= n || seen[size_t(o)])
            valid = false;
        else {
            seen[size_t(o)] = true;
            order_[c] = o;
        }
    }
    if (!valid) std::iota(order_.begin(), order_.end(), 0);
    if (size_t(GetColumnCount()) != n) return;
    for (size_t c = 0; c < n; ++c) SetColumnWidth(int(c), widths_[c]);
    wxArrayInt order;
    for (int o : order_) order.Add(o);
    SetColumnsOrder(order);
}

// The "tab" keys are numbered by column, the "array" keys by position on screen. Without the count
// check, a call before the columns exist would overwrite the saved layout.
void CBaseListCtrl::SaveColumnLayout() {
    const size_t n = columns_.size();
    if (size_t(GetColumnCount()) != n) return;
    const wxArrayInt order = GetColumnsOrder();
    for (size_t c = 0; c < n; ++c) {
        const std::string index = std::to_string(c);
        profile_.WriteInt(kSection, prefix_ + " tab " + index, GetColumnWidth(int(c)));
        profile_.WriteInt(kSection, prefix_ + " array " + index, c < order.size() ? order[c] : int(c));
    }
}

// Resets widths only; the column order stays as the user left it and is saved again with them.
void CBaseListCtrl::DefaultColumns() {
    for (size_t c = 0; c < columns_.size() && c < size_t(GetColumnCount()); ++c)
        SetColumnWidth(int(c), columns_[c].defaultWidth);
    SaveColumnLayout();
}

bool CBaseListCtrl::IsColumnShown(int column) const {
    return column >= 0 && column < GetColumnCount() && GetColumnWidth(column) > 0;
}

// Hiding discards the former width, so a column that was 240 wide comes back at kShownWidth.
void CBaseListCtrl::ToggleColumn(int column) {
    if (column <= 0 || column >= GetColumnCount()) return;  // the name column always shows
    SetColumnWidth(column, IsColumnShown(column) ? 0 : kShownWidth);
    SaveColumnLayout();
}

void CBaseListCtrl::ClickColumn(int column) {
    if (column < 0 || size_t(column) >= columns_.size()) return;
    const int key = columns_[size_t(column)].sortKey;
    if (key < 0 || key >= kListColumnCount) return;
    // A direction belongs to its key, so returning to an earlier key finds the direction it was
    // left with.
    if (key == sort_.key)
        sort_.directions[size_t(key)] = -sort_.directions[size_t(key)];
    else
        sort_.key = key;
    Changed();
}

// Unlike a header click, choosing the current key again does not reverse it.
void CBaseListCtrl::SortBy(int key) {
    if (key < 0 || key >= kListColumnCount) return;
    sort_.key = key;
    Changed();
}

void CBaseListCtrl::ReverseSort() {
    sort_.directions[size_t(sort_.key)] = -sort_.directions[size_t(sort_.key)];
    Changed();
}

void CBaseListCtrl::Changed() {
    ShowSortArrow();
    if (onSortChanged) onSortChanged();
}

// The first column with the current key gets the arrow. Columns with key -1 cannot match, since
// the current key is kept at 0 or above; if no column matches, the old arrow is removed.
void CBaseListCtrl::ShowSortArrow() {
    for (size_t c = 0; c < columns_.size() && c < size_t(GetColumnCount()); ++c)
        if (columns_[c].sortKey == sort_.key) {
            ShowSortIndicator(int(c), sort_.Direction() > 0);
            return;
        }
    RemoveSortIndicator();
}

void CBaseListCtrl::SetGrid(bool on) {
    grid_ = on;
    long style = GetWindowStyleFlag() & ~(wxLC_HRULES | wxLC_VRULES);
    if (on) style |= wxLC_HRULES | wxLC_VRULES;
    SetWindowStyleFlag(style);
    profile_.WriteInt(kSection, "list grid", on ? 1 : 0);
    Refresh();
}

void CBaseListCtrl::SetFullRow(bool on) {
    // A report list on this toolkit always selects whole rows; the flag is kept for the menu.
    fullRow_ = on;
    profile_.WriteInt(kSection, "full row", on ? 1 : 0);
}

std::vector<long> CBaseListCtrl::SelectedRows() const {
    std::vector<long> rows;
    for (long r = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); r >= 0;
         r = GetNextItem(r, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(r);
    return rows;
}

// The loop runs over a copy of the selection, so clearing states cannot disturb the walk. A row
// out of range leaves nothing selected.
void CBaseListCtrl::SelectOnly(long row) {
    for (long r : SelectedRows()) SetItemState(r, 0, wxLIST_STATE_SELECTED);
    if (row < 0 || row >= GetItemCount()) return;
    SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    EnsureVisible(row);
}

void CBaseListCtrl::SelectAllRows(bool select) {
    // -1 sets the state of every row of a virtual list at once.
    SetItemState(-1, select ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
}

wxString CBaseListCtrl::OnGetItemText(long item, long column) const {
    if (item == editRow && column == 0 && editText) return editText(item);
    return cellText ? cellText(item, int(column)) : wxString();
}

int CBaseListCtrl::OnGetItemImage(long item) const { return rowImage ? rowImage(item) : -1; }

// The list uses the returned pointer after this call, so the attribute is a member, and mutable
// because the method is const. The colours are fetched each time and so follow a theme change.
wxItemAttr* CBaseListCtrl::OnGetItemAttr(long item) const {
    if (item != dropRow) return nullptr;
    dropAttr_.SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    dropAttr_.SetTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
    return &dropAttr_;
}

}  // namespace orv
