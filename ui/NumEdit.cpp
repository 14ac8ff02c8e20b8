/*
 * Pairs a number box that refuses bad edits with arrows that step it. The box checks each change
 * against the last accepted text through model_; the arrows hold no number themselves and pass
 * steps, range and value to their buddy. SetBuddy has to come before SetRange, SetDelta and
 * SetPos, which otherwise have no number box to act on.
 */
#include "ui/NumEdit.h"
#include "common/gui/ToolkitText.h"

namespace orv::ui {

namespace {
// Midway between 0 and 1000, so the arrows have room both ways.
constexpr int kSpinMiddle = 500;
}

CNumEdit::CNumEdit(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxTextCtrl(parent, id, wxEmptyString, pos, size) {
    Bind(wxEVT_CHAR, &CNumEdit::OnChar, this);
    Bind(wxEVT_TEXT, &CNumEdit::OnText, this);
}

void CNumEdit::OnChar(wxKeyEvent& event) {
    // A blank never changes the number.
    if (event.GetUnicodeKey() == ' ') return;
    event.Skip();
}

void CNumEdit::OnText(wxCommandEvent& event) {
    const wxString now = GetValue();
    // ChangeValue raises no text event, so putting the text back does not enter this handler
    // again.
    if (auto back = model_.CheckEdit(orv::gui::TextFromToolkit(accepted_), orv::gui::TextFromToolkit(now))) {
        // The whole change (one keystroke or one paste) goes; the handlers never see it.
        ChangeValue(orv::gui::ToolkitText(*back));
        accepted_ = GetValue();
        SelectAll();
        return;
    }
    accepted_ = now;
    event.Skip();
}

bool CNumEdit::SetNumber(float value, bool notify) {
    auto text = model_.Format(value);
    if (!text) return false;
    const wxString shown = orv::gui::ToolkitText(*text);
    // Set before SetValue, whose text event runs OnText at once and compares against accepted_.
    accepted_ = shown;
    if (notify)
        SetValue(shown);
    else
        ChangeValue(shown);
    return true;
}

void CNumEdit::ChangeBy(int steps) {
    if (auto text = model_.ChangeBy(orv::gui::TextFromToolkit(GetValue()), steps)) {
        accepted_ = orv::gui::ToolkitText(*text);
        SetValue(accepted_);
    }
}

CNumSpinCtrl::CNumSpinCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxSpinButton(parent, id, pos, size, wxSP_VERTICAL | wxSP_ARROW_KEYS) {
    wxSpinButton::SetRange(0, 1000);
    SetValue(kSpinMiddle);
    Bind(wxEVT_SPIN, &CNumSpinCtrl::OnSpin, this);
}

void CNumSpinCtrl::SetBuddy(CNumEdit* buddy) {
    buddy_ = buddy;
    if (buddy_) buddy_->SetNumber(0);
}

void CNumSpinCtrl::SetRange(float minimum, float maximum) {
    wxSpinButton::SetRange(0, 1000);
    if (buddy_) buddy_->SetRange(minimum, maximum);
}

void CNumSpinCtrl::SetDelta(float delta) {
    if (buddy_) buddy_->SetDelta(delta);
}

void CNumSpinCtrl::SetPos(float value) {
    SetValue(kSpinMiddle);
    if (buddy_) buddy_->SetNumber(value);
}

float CNumSpinCtrl::GetPos() const { return buddy_ ? buddy_->GetNumber() : 0.0f; }

void CNumSpinCtrl::OnSpin(wxSpinEvent& event) {
    // Position 501 gives one step up and 499 one step down; recentring then keeps later presses
    // from hitting an end of the range.
    const int steps = event.GetPosition() - kSpinMiddle;
    SetValue(kSpinMiddle);
    if (buddy_ && steps != 0) buddy_->ChangeBy(steps);
}

}  // namespace orv::ui
