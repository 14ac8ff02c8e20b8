// The band area of a list pane: its bands (list toolbar, progress, address boxes, filter bar)
// in rows, each behind a gripper. Dragging a gripper moves the band to another place or row;
// dragging it along its row without passing a neighbour widens or narrows the band before it.
// Hidden band windows take no room. The arrangement is saved and restored as band-state text in
// a profile section.
#pragma once

#include <string>
#include <vector>

#include <wx/panel.h>

#include "filelist/ListBands.h"

namespace plat {
class Profile;
}

namespace orv {

class CListBandBar : public wxPanel {
public:
    explicit CListBandBar(wxWindow* parent);
    ~CListBandBar() override;

    // Adds `child` (a window of this bar) as the last band, on a row of its own when `newRow`.
    void AddBand(wxWindow* child, int id, bool newRow);

    // The bands as they stand (hidden windows carry the hidden flag).
    std::vector<BandInfo> Bands() const;
    // Lays the bands out in the given order with their widths and breaks (hidden flags are left
    // to the band windows' owner).
    void ApplyBands(const std::vector<BandInfo>& bands);
    void SaveBandState(plat::Profile& profile, const std::string& section) const;
    void RestoreBandState(const plat::Profile& profile, const std::string& section);

    // A gripper dropped at `point` (in this bar's coordinates): the band moves there, or, where
    // it would stay in its place, the band before it takes the width up to the point.
    void DropBand(int id, const wxPoint& point);
    // Places the band windows after a band was shown, hidden, moved or resized.
    void Relayout();

private:
    struct Band {
        int id;
        wxWindow* child;
        wxWindow* gripper;
        int cx;
        uint32_t style;
    };
    Band* Find(int id);
    bool Visible(const Band& b) const;
    void OnSize(wxSizeEvent& e);

    std::vector<Band> bands_;  // in band order
    // Placed rows (visible bands only): top and bottom of each row, in this bar's coordinates.
    struct RowPlace {
        int top, bottom;
        size_t firstBand;  // index into bands_ where the row starts
    };
    std::vector<RowPlace> rows_;
    bool placing_ = false;
    bool closing_ = false;  // the band windows go: their show events change nothing
};

}  // namespace orv
