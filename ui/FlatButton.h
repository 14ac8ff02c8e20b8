// CFlatButton: a borderless button showing a 32 x 32 icon with a caption below it. It lights up
// while the mouse is over it (enter and leave events), stays marked as chosen after a click, and
// reports the click as a wxEVT_BUTTON command with its id to its parent's parent (a bar of them
// sits in a panel of the dialog that handles the command). It reacts only once enabled.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>

#include "ui/core/FlatButtonPaint.h"

namespace orv::ui {

class CFlatButton : public wxControl {
public:
    CFlatButton() = default;
    CFlatButton(const wxString& caption, const wxPoint& pos, const wxSize& size, wxWindow* parent, wxWindowID id,
                const wxBitmap& icon) {
        Create(caption, pos, size, parent, id, icon);
    }
    bool Create(const wxString& caption, const wxPoint& pos, const wxSize& size, wxWindow* parent, wxWindowID id,
                const wxBitmap& icon);

    void SetCheck(bool selected);
    bool GetCheck() const { return state_.selected; }
    // The button reacts and draws normally only after this (its owner enables it after Create).
    bool Enable(bool enable = true) override;
    const FlatButtonState& State() const { return state_; }
    wxWindow* Target() const { return target_; }

private:
    void OnPaint(wxPaintEvent&);
    void OnEnter(wxMouseEvent& e);
    void OnLeave(wxMouseEvent& e);
    void OnLeftDown(wxMouseEvent& e);
    void OnLeftUp(wxMouseEvent& e);
    void OnCaptureLost(wxMouseCaptureLostEvent&);

    wxWindow* target_ = nullptr;
    wxBitmap icon_, disabledIcon_;
    FlatButtonState state_;
};

}  // namespace orv::ui
