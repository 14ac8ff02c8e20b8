// Rows of toolbar bands over the docking manager of their host window: the main frame's
// navigation band and the bands of each file-list pane. A toolbar band shows an overflow button
// that drops down the buttons that do not fit; the bands' order, rows, widths and hidden flags
// are kept in the profile as "RebarStateInfo" text and restored from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/aui/aui.h>

#include "app/core/BandState.h"

namespace plat {
class Profile;
}

namespace orv::app {

inline constexpr uint32_t kBandNoGripper = 0x100;
inline constexpr uint32_t kBandUseChevron = 0x200;

class CChevronReBar {
public:
    // The bands dock on `direction` (a wxAUI_DOCK_* side) from row `firstRow` on.
    explicit CChevronReBar(wxAuiManager& mgr, int direction = wxAUI_DOCK_TOP, int firstRow = 0);

    // Adds `child` as the last band. A toolbar with an id other than -1 gets the overflow button
    // (kBandUseChevron); any other child keeps the size it has. False when the pane cannot be added.
    bool AddChevronBar(wxWindow* child, int id, const wxString& text, uint32_t style, const wxString& paneName);
    // Takes a band out (its window is the caller's); false when no band has that id.
    bool RemoveBand(int id);
    wxWindow* BandWindow(int id) const;

    // The bands as they stand: order by row and position, breaks where a row starts.
    std::vector<BandInfo> Bands() const;
    // Lays the bands out in the given order with their widths, breaks and hidden flags.
    void ApplyBands(const std::vector<BandInfo>& bands);

    void SaveBandState(plat::Profile& profile, const std::string& section) const;
    void RestoreBandState(const plat::Profile& profile, const std::string& section);

private:
    struct Band {
        int id;
        wxWindow* child;
        uint32_t style;  // the bits other than break and hidden, as given
        wxString pane;
    };
    const Band* Find(int id) const;

    wxAuiManager& mgr_;
    int direction_;
    int firstRow_;
    std::vector<Band> bands_;
};

}  // namespace orv::app
