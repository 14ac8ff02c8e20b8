/*
 * Draws a flat icon button from one shared state: the mouse handlers, SetCheck and Enable change
 * the flags in state_ and ask for a repaint, and OnPaint has ComputeFlatButtonPaint turn flags and
 * size into rectangles, fill and text colour. A press followed by a release inside the button
 * marks it selected and posts the click to the target window. Only SetCheck clears that mark, so
 * the owner of a row of buttons has to reset the others.
 */
#include "ui/FlatButton.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

namespace orv::ui {

namespace {

// Takes red from the high byte: 0x123456 gives red 0x12, green 0x34 and blue 0x56, the reverse
// order of a COLORREF.
wxColour FromRgb(unsigned rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

}  // namespace

bool CFlatButton::Create(const wxString& caption, const wxPoint& pos, const wxSize& size, wxWindow* parent,
                         wxWindowID id, const wxBitmap& icon) {
    // wxAutoBufferedPaintDC in OnPaint needs this style, which leaves the whole client area to the
    // paint handler.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE)) return false;
    SetLabel(caption);
    // Clicks go to the grandparent, or to the parent itself when that has none.
    target_ = parent->GetParent() ? parent->GetParent() : parent;
    icon_ = icon;
    if (icon_.IsOk()) disabledIcon_ = icon_.ConvertToDisabled();
    // The window exists enabled; the owner's Enable makes it react.
    state_.enabled = false;
    Bind(wxEVT_PAINT, &CFlatButton::OnPaint, this);
    Bind(wxEVT_ENTER_WINDOW, &CFlatButton::OnEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &CFlatButton::OnLeave, this);
    Bind(wxEVT_LEFT_DOWN, &CFlatButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CFlatButton::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CFlatButton::OnCaptureLost, this);
    return true;
}

void CFlatButton::SetCheck(bool selected) {
    state_.selected = selected;
    Refresh();
}

// The base class is not called, so the window keeps getting mouse events and the handlers test
// state_.enabled themselves. Disabling drops hot and pressed, so a press under way cannot end in a
// click; selected survives.
bool CFlatButton::Enable(bool enable) {
    state_.enabled = enable;
    if (!enable) state_.hot = state_.pressed = false;
    Refresh();
    return true;
}

void CFlatButton::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    const FlatButtonPaint p = ComputeFlatButtonPaint(size.x, size.y, state_);
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    const wxColour fill = p.fill == FlatFill::Hot    ? FromRgb(kFlatHotColor)
                          : p.fill == FlatFill::Down ? FromRgb(kFlatDownColor)
                                                     : face;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(fill));
    dc.DrawRectangle(0, 0, size.x, size.y);
    if (p.frame) {
        dc.SetPen(wxPen(FromRgb(kFlatBorderColor)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(p.frameRect.left, p.frameRect.top, p.frameRect.Width(), p.frameRect.Height());
    }
    const wxBitmap& icon = state_.enabled ? icon_ : disabledIcon_;
    if (icon.IsOk()) dc.DrawBitmap(icon, p.icon.x, p.icon.y, true);
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxRect box(p.text.left, p.text.top, p.text.Width(), p.text.Height());
    const wxString caption = GetLabel();
    if (p.embossed) {
        dc.SetTextForeground(text);
        dc.DrawLabel(caption, box, wxALIGN_CENTER);
        dc.SetTextForeground(light);
        dc.DrawLabel(caption, wxRect(box.x + 1, box.y + 1, box.width, box.height), wxALIGN_CENTER);
    } else {
        dc.SetTextForeground(p.textColor == FlatTextColor::Light ? light : text);
        dc.DrawLabel(caption, box, wxALIGN_CENTER);
    }
}

void CFlatButton::OnEnter(wxMouseEvent& e) {
    e.Skip();
    // A drag that began elsewhere does not light the button.
    if (!state_.enabled || (e.LeftIsDown() && !state_.pressed)) return;
    state_.hot = true;
    Refresh();
}

void CFlatButton::OnLeave(wxMouseEvent& e) {
    e.Skip();
    if (!state_.hot) return;
    // The pressed flag is kept, so moving back with the mouse button still held lights the button
    // again through OnEnter.
    state_.hot = false;
    Refresh();
}

void CFlatButton::OnLeftDown(wxMouseEvent& e) {
    e.Skip();
    if (!state_.enabled) return;
    state_.pressed = true;
    Refresh();
}

void CFlatButton::OnLeftUp(wxMouseEvent& e) {
    e.Skip();
    if (!state_.enabled) return;
    // The release reaches the button it was pressed on: only one over the button clicks it.
    if (state_.pressed && wxRect(GetClientSize()).Contains(e.GetPosition())) {
        state_.selected = true;
        // The light goes off although the mouse is still over the button; the next enter event
        // brings it back.
        state_.hot = false;
        wxCommandEvent command(wxEVT_BUTTON, GetId());
        command.SetEventObject(this);
        // wxPostEvent queues a copy, so the local event may go out of scope before the handler
        // runs.
        wxPostEvent(target_, command);
    }
    state_.pressed = false;
    Refresh();
}

void CFlatButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
    state_.pressed = false;
    Refresh();
}

}  // namespace orv::ui
