/*
 * Presents docked panes as ordered rows of bands and converts between the two forms. The docking
 * manager holds the live row, position, size and visibility, while bands_ keeps the id, the window
 * and the other style bits. Bands() reads the layout into a list and ApplyBands() writes one back;
 * saving and restoring carry that list through profile text. Adding or removing a band does not
 * lay the window out, so the manager's Update() has to follow.
 */
#include "app/ChevronReBar.h"

#include <algorithm>

#include "platform/profile/Profile.h"

namespace orv::app {

CChevronReBar::CChevronReBar(wxAuiManager& mgr, int direction, int firstRow)
    : mgr_(mgr), direction_(direction), firstRow_(firstRow) {}

bool CChevronReBar::AddChevronBar(wxWindow* child, int id, const wxString& text, uint32_t style,
                                  const wxString& paneName) {
    // One band at a time can hold an id, and that includes -1, since Find matches it like any
    // other.
    if (!child || Find(id)) return false;
    auto* bar = dynamic_cast<wxAuiToolBar*>(child);
    if (bar && id != -1)
        style |= kBandUseChevron;
    else
        style &= ~kBandUseChevron;
    const std::vector<BandInfo> before = Bands();
    int row = firstRow_;
    int pos = 0;
    // Finds the end of the last row. With firstRow_ 0 and bands A, B and C, where C starts a row,
    // a new band gets row 1, position 1, or row 2, position 0 if it asks for a break.
    for (const BandInfo& b : before) {
        if (&b != &before.front() && (b.style & kBandBreak)) ++row, pos = 0;
        ++pos;
    }
    if (style & kBandBreak && !before.empty()) ++row, pos = 0;
    wxAuiPaneInfo info;
    info.Name(paneName).Caption(text).ToolbarPane().Direction(direction_).Row(row).Position(pos);
    if (style & kBandNoGripper) info.Gripper(false);
    if (bar) {
        bar->SetOverflowVisible((style & kBandUseChevron) != 0);
        bar->Realize();
        // The band asks for the width of all its buttons; narrower, the overflow shows the rest.
        info.BestSize(bar->GetBestSize());
    }
    if (style & kBandHidden) info.Hide();
    if (!mgr_.AddPane(child, info)) return false;
    // Break and hidden are left out because Bands() works them out from the panes.
    bands_.push_back({id, child, style & ~(kBandBreak | kBandHidden), paneName});
    return true;
}

bool CChevronReBar::RemoveBand(int id) {
    auto it = std::find_if(bands_.begin(), bands_.end(), [id](const Band& b) { return b.id == id; });
    if (it == bands_.end()) return false;
    mgr_.DetachPane(it->child);
    bands_.erase(it);
    return true;
}

wxWindow* CChevronReBar::BandWindow(int id) const {
    const Band* b = Find(id);
    return b ? b->child : nullptr;
}

const CChevronReBar::Band* CChevronReBar::Find(int id) const {
    for (const Band& b : bands_)
        if (b.id == id) return &b;
    return nullptr;
}

std::vector<BandInfo> CChevronReBar::Bands() const {
    struct Placed {
        int row, pos;
        size_t index;
        BandInfo info;
    };
    std::vector<Placed> placed;
    for (size_t i = 0; i < bands_.size(); ++i) {
        const Band& b = bands_[i];
        wxAuiPaneInfo& p = mgr_.GetPane(b.child);
        if (!p.IsOk()) continue;
        BandInfo info{b.id, 0, b.style};
        // A pane that is hidden or not yet laid out has no usable rectangle, so its best size
        // serves instead.
        const wxSize size = p.IsShown() && p.rect.width > 0 ? p.rect.GetSize() : p.best_size;
        info.cx = std::max(0, size.x);
        if (!p.IsShown()) info.style |= kBandHidden;
        placed.push_back({p.dock_row, p.dock_pos, i, info});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.row != b.row ? a.row < b.row : a.pos != b.pos ? a.pos < b.pos : a.index < b.index;
    });
    std::vector<BandInfo> out;
    for (size_t i = 0; i < placed.size(); ++i) {
        BandInfo info = placed[i].info;
        // The change of row is recorded, not the row number: with firstRow_ 0, panes in rows 0 and
        // 3 come back from ApplyBands in rows 0 and 1.
        if (i > 0 && placed[i].row != placed[i - 1].row) info.style |= kBandBreak;
        out.push_back(info);
    }
    return out;
}

void CChevronReBar::ApplyBands(const std::vector<BandInfo>& bands) {
    int row = firstRow_;
    int pos = 0;
    for (size_t i = 0; i < bands.size(); ++i) {
        const BandInfo& b = bands[i];
        auto it = std::find_if(bands_.begin(), bands_.end(), [&](const Band& x) { return x.id == b.id; });
        if (it == bands_.end()) continue;
        if (i > 0 && (b.style & kBandBreak)) ++row, pos = 0;
        wxAuiPaneInfo& p = mgr_.GetPane(it->child);
        if (!p.IsOk()) continue;
        p.Direction(direction_).Row(row).Position(pos++).Show(!(b.style & kBandHidden));
        // The list supplies the width; the height stays the pane's own.
        p.BestSize(wxSize(b.cx, p.best_size.y));
        it->style = b.style & ~(kBandBreak | kBandHidden);
    }
    mgr_.Update();
}

void CChevronReBar::SaveBandState(plat::Profile& profile, const std::string& section) const {
    profile.WriteString(section, kBandStateKey, FormatBandState(Bands()));
}

void CChevronReBar::RestoreBandState(const plat::Profile& profile, const std::string& section) {
    const std::string text = profile.GetString(section, kBandStateKey);
    // With nothing saved, the present layout stays.
    if (text.empty()) return;
    ApplyBands(RestoreBands(Bands(), text));
}

}  // namespace orv::app
