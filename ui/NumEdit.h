// A text field holding one number in a range, which takes back any keystroke or paste that would
// make its text something else, and a spin button that steps such a field by its step.
#pragma once

#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include "ui/core/NumEditModel.h"
#include "common/gui/ToolkitText.h"

namespace orv::ui {

class CNumEdit : public wxTextCtrl {
public:
    CNumEdit(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize);

    void SetRange(float minimum, float maximum) { model_.SetRange(minimum, maximum); }
    void SetDelta(float delta) { model_.SetDelta(delta); }
    int IsValid() const { return model_.IsValid(orv::gui::TextFromToolkit(GetValue())); }
    float GetNumber() const { return model_.GetValue(orv::gui::TextFromToolkit(GetValue())); }
    // False, the text unchanged, for a value out of range. With notify the change reaches the
    // text handlers as a typed one would.
    bool SetNumber(float value, bool notify = false);
    // Moves the value by steps x step, clamped to the range; the change reaches the text handlers.
    void ChangeBy(int steps);
    const NumEditModel& Model() const { return model_; }

private:
    void OnChar(wxKeyEvent& event);
    void OnText(wxCommandEvent& event);

    NumEditModel model_;
    wxString accepted_;  // the text after the last change that was kept
};

// Steps its buddy CNumEdit; its own position stays in the middle of 0..1000.
class CNumSpinCtrl : public wxSpinButton {
public:
    CNumSpinCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);

    void SetBuddy(CNumEdit* buddy);
    CNumEdit* GetBuddy() const { return buddy_; }
    void SetRange(float minimum, float maximum);
    void SetDelta(float delta);
    void SetPos(float value);
    float GetPos() const;

private:
    void OnSpin(wxSpinEvent& event);
    CNumEdit* buddy_ = nullptr;
};

}  // namespace orv::ui
