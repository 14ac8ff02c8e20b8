/*
 * Arranges child windows in rows, each window behind a small handle that can be dragged. The
 * order, widths and row breaks live in one list; a change takes a snapshot of it, lets the band
 * functions work out a new arrangement, and hands that back through ApplyBands, which replaces the
 * list and lays it out again. Relayout also records where each visible row was placed, and a drop
 * is resolved against those recorded rows. Bands have to be added before a saved arrangement is
 * restored, because restoring only rearranges bands that are present.
 */
#include "filelist/gui/ListBandBar.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/toolbar.h>

#include "platform/profile/Profile.h"

namespace orv {
namespace {

constexpr int kGripperWidth = 8;
// The least room a band keeps for its window beside its gripper.
constexpr int kMinBandWindow = 40;

// The handle at a band's left: dragging it moves the band or sizes the one before it.
class BandGripper : public wxWindow {
public:
    // The handle captures the mouse, so the release arrives even outside the bar; nothing moves
    // until then.
    BandGripper(CListBandBar* bar, int id) : wxWindow(bar, wxID_ANY), bar_(bar), id_(id) {
        SetMinSize(wxSize(kGripperWidth, -1));
        SetCursor(wxCursor(wxCURSOR_SIZING));
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            const wxSize size = GetClientSize();
            dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
            for (int y = 3; y + 1 < size.y - 2; y += 3) {
                dc.DrawPoint(2, y);
                dc.DrawPoint(5, y + 1);
            }
        });
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
            if (!HasCapture()) CaptureMouse();
        });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
            // A drag whose capture was lost ends here without a drop.
            if (!HasCapture()) return;
            ReleaseMouse();
            bar_->DropBand(id_, bar_->ScreenToClient(ClientToScreen(e.GetPosition())));
        });
        // wxWidgets requires a window that captures the mouse to handle this event, even when
        // there is nothing to do.
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
    }

private:
    CListBandBar* bar_;
    int id_;
};

}  // namespace

CListBandBar::CListBandBar(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    Bind(wxEVT_SIZE, &CListBandBar::OnSize, this);
}

CListBandBar::~CListBandBar() {
    // The band windows report being hidden as they go; that must reach this bar while it is
    // whole, and change nothing.
    closing_ = true;
    DestroyChildren();
}

void CListBandBar::AddBand(wxWindow* child, int id, bool newRow) {
    auto* gripper = new BandGripper(this, id);
    gripper->Show(child->IsShown());
    // A toolbar asks for the room of all its buttons; other bands take what their row leaves.
    const int cx = child->IsKindOf(wxCLASSINFO(wxToolBar)) ? child->GetBestSize().x + kGripperWidth : 0;
    bands_.push_back({id, child, gripper, cx, newRow && !bands_.empty() ? app::kBandBreak : 0u});
    // Captures the gripper pointer, not the Band, whose address changes when bands_ grows or is
    // reordered.
    child->Bind(wxEVT_SHOW, [this, gripper](wxShowEvent& e) {
        e.Skip();
        if (closing_) return;
        gripper->Show(e.IsShown());
        Relayout();
    });
    Relayout();
}

// The pointer is good only until bands_ next changes.
CListBandBar::Band* CListBandBar::Find(int id) {
    for (Band& b : bands_)
        if (b.id == id) return &b;
    return nullptr;
}

// Asks for the window's own flag, so bands keep their places while the whole pane is hidden.
bool CListBandBar::Visible(const Band& b) const { return b.child->IsShown(); }

std::vector<BandInfo> CListBandBar::Bands() const {
    std::vector<BandInfo> out;
    for (const Band& b : bands_) out.push_back({b.id, b.cx, b.style | (Visible(b) ? 0u : app::kBandHidden)});
    return out;
}

// Matches by id. Each match is taken out of bands_, so unknown and repeated ids are skipped and
// unnamed bands follow in their old order: 1,2,3 given 3,9,3 becomes 3,1,2.
void CListBandBar::ApplyBands(const std::vector<BandInfo>& bands) {
    std::vector<Band> ordered;
    for (const BandInfo& info : bands) {
        auto it = std::find_if(bands_.begin(), bands_.end(), [&](const Band& b) { return b.id == info.id; });
        if (it == bands_.end()) continue;
        Band b = *it;
        bands_.erase(it);
        b.cx = std::clamp(info.cx, 0, app::kMaxBandWidth);
        b.style = info.style & ~app::kBandHidden;
        ordered.push_back(b);
    }
    ordered.insert(ordered.end(), bands_.begin(), bands_.end());
    bands_ = std::move(ordered);
    // Whichever band comes first starts the first row anyway, so it carries no break.
    if (!bands_.empty()) bands_.front().style &= ~app::kBandBreak;
    Relayout();
}

void CListBandBar::SaveBandState(plat::Profile& profile, const std::string& section) const {
    profile.WriteString(section, app::kBandStateKey, app::FormatBandState(Bands()));
}

void CListBandBar::RestoreBandState(const plat::Profile& profile, const std::string& section) {
    const std::string text = profile.GetString(section, app::kBandStateKey);
    if (text.empty()) return;
    ApplyBands(app::RestoreBands(Bands(), text));
}

void CListBandBar::DropBand(int id, const wxPoint& point) {
    Band* band = Find(id);
    if (!band) return;
    const std::vector<BandInfo> now = Bands();
    const auto rows = BandRows(now);
    // The row under the point; above the bar a new first row, below it a new last row.
    int row = -1;
    if (point.y >= GetClientSize().y) {
        row = int(rows.size());
    } else if (point.y >= 0) {
        // rows_ lacks rows whose bands are all hidden, so its positions differ from those in rows;
        // the index of the first band links the two.
        for (const RowPlace& place : rows_)
            if (point.y >= place.top && point.y < place.bottom) {
                for (size_t r = 0; r < rows.size(); ++r)
                    if (!rows[r].empty() && rows[r].front() == place.firstBand) row = int(r);
                break;
            }
        if (row < 0) return;
    }
    BandDrop drop{row, -1};
    if (row >= 0 && size_t(row) < rows.size()) {
        // Before the first visible band of the row whose middle lies right of the point.
        const Band* previous = nullptr;  // the visible band before the dragged one in its row
        int next = -1;                   // and the one after it
        bool ownRow = false, passed = false;
        for (size_t i : rows[size_t(row)]) {
            const Band& b = bands_[i];
            if (!Visible(b)) continue;
            if (passed && next < 0) next = b.id;
            if (b.id == id) ownRow = passed = true;
            if (!ownRow) previous = &b;
            const wxRect r = b.gripper->GetRect().Union(b.child->GetRect());
            // Stays -1 when the point is past every middle, which means the end of the row.
            if (drop.beforeId < 0 && point.x < r.x + r.width / 2) drop.beforeId = b.id;
        }
        // Dropped where it stands, the band stays: the band before it takes the new width.
        if (ownRow && (drop.beforeId == id || drop.beforeId == next)) {
            if (previous) {
                const int left = previous->gripper->GetRect().x;
                ApplyBands(SetBandWidth(now, previous->id, std::max(point.x - left, kGripperWidth)));
            }
            return;
        }
    }
    ApplyBands(MoveBand(now, id, drop));
}

// placing_ stops size events raised by the placing itself from starting a second layout inside
// this one.
void CListBandBar::Relayout() {
    if (placing_ || closing_) return;
    placing_ = true;
    const int width = std::max(GetClientSize().x, 1);
    const std::vector<BandInfo> infos = Bands();
    rows_.clear();
    int y = 0;
    for (const auto& row : BandRows(infos)) {
        std::vector<const Band*> shown;
        for (size_t i : row)
            if (Visible(bands_[i])) shown.push_back(&bands_[i]);
        if (shown.empty()) continue;
        std::vector<int> cx, least;
        int height = 0;
        for (const Band* b : shown) {
            const wxSize best = b->child->GetBestSize();
            cx.push_back(b->cx);
            // A child whose best width is 300 gets a least width of 48, one of 20 gets 28.
            least.push_back(kGripperWidth + std::min(best.x, kMinBandWindow));
            height = std::max(height, best.y);
        }
        const std::vector<int> widths = FitBandRow(cx, least, width);
        int x = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            const Band* b = shown[i];
            const int h = std::min(height, b->child->GetBestSize().y);
            b->gripper->SetSize(x, y, kGripperWidth, height);
            b->child->SetSize(x + kGripperWidth, y + (height - h) / 2, std::max(widths[i] - kGripperWidth, 1), h);
            x += widths[i];
        }
        // The first band is recorded even if hidden, since DropBand compares it with the
        // unfiltered row.
        rows_.push_back({y, y + height, row.front()});
        y += height;
    }
    // Also true when the bar got shorter. The parent's layout resizes this bar and so calls
    // Relayout again, hence placing_ is cleared first; the height is then unchanged and the chain
    // ends.
    const bool grew = GetMinSize().y != y;
    SetMinSize(wxSize(-1, y));
    placing_ = false;
    if (grew && GetParent() && GetParent()->GetSizer()) GetParent()->Layout();
}

void CListBandBar::OnSize(wxSizeEvent& e) {
    e.Skip();
    Relayout();
}

}  // namespace orv
