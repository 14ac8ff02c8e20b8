// The settings of one scan, offered from the scanner's own lists and ranges: mode, resolution,
// source and the scan area. A setting the scanner lacks is not shown.
#pragma once

#include <wx/dialog.h>

#include <vector>

#include "platform/scan/ScanTypes.h"

class wxChoice;
class wxSpinCtrl;
class wxSpinCtrlDouble;

namespace plat {
class Profile;
}

namespace orv::app {

class ScanOptionsDialog : public wxDialog {
public:
    // The controls start at the values kept in `profile` where the scanner takes them, else at
    // the scanner's own.
    ScanOptionsDialog(wxWindow* parent, const std::vector<plat::scan::ScanOption>& options,
                      const plat::Profile& profile);

    // The chosen settings into the request (the area as the scanner's tl-x, tl-y, br-x, br-y).
    void Fill(plat::scan::ScanRequest& r) const;
    // Keeps the chosen settings for the next scan.
    void Remember(plat::Profile& profile) const;

    wxChoice* Mode() const { return mode_; }
    wxChoice* ResolutionList() const { return resolutionList_; }
    wxSpinCtrl* ResolutionRange() const { return resolutionRange_; }
    wxChoice* Source() const { return source_; }
    // Left, top, right, bottom; null when the scanner has no area.
    wxSpinCtrlDouble* Area(int edge) const { return area_[edge]; }

private:
    wxChoice* mode_ = nullptr;
    wxChoice* resolutionList_ = nullptr;
    wxSpinCtrl* resolutionRange_ = nullptr;
    wxChoice* source_ = nullptr;
    wxSpinCtrlDouble* area_[4] = {};
};

}  // namespace orv::app
