// The window of the Fix dialog (see FixDlg.h for how a run opens it).
#pragma once

#include <memory>

#include <wx/dialog.h>

#include "photo/LevelsTool.h"
#include "photo/gui/FixDlg.h"

class wxChoice;
class wxSpinButton;
class wxTextCtrl;

namespace orv::ui {
class CNumEdit;
class CNumSpinCtrl;
}  // namespace orv::ui

namespace photo {

// The help topic of the Fix dialog's Help button.
constexpr int kFixHelpTopic = 4;

// Loads the dialogs of resources/Orvix/fixdlg.xrc once.
void InitFixDialogResources();

class CImagePreviewWnd;
class HistogramView;
class LevelsBarWindow;

class CFixDlg : public wxDialog, private ILevelsToolView {
public:
    CFixDlg(wxWindow* parent, ImageDocumentModel& picture, IFixOwner& owner);
    ~CFixDlg() override;

    LevelsTool& Tool() { return *tool_; }
    CImagePreviewWnd* Preview() const { return preview_; }
    HistogramView* Histogram() const { return histogram_; }
    LevelsBarWindow* InputBar() const { return inputBar_; }
    LevelsBarWindow* OutputBar() const { return outputBar_; }
    wxChoice* ChannelList() const { return channel_; }
    orv::ui::CNumEdit* GammaEdit() const { return gamma_; }
    orv::ui::CNumSpinCtrl* GammaSpin() const { return gammaSpin_; }
    // The integer fields: low input, high input, low output, high output.
    wxTextCtrl* Field(int i) const { return fields_[i]; }
    wxSpinButton* FieldSpin(int i) const { return spins_[i]; }

    // The buttons' work: Save (with Save All, the owner is marked first), Skip, Cancel.
    void Finish(int code, bool saveAll = false);
    // The owner closes the dialog without a decision.
    void CloseWithoutDecision();
    // Reads or writes a levels script (the file dialogs' work once a path is chosen).
    bool LoadScript(const wxString& path);
    bool SaveScript(const wxString& path);

private:
    void LevelsRefresh(unsigned flags) override;
    void LevelsPreviewWanted() override;
    void BuildControls();
    void FillChannels();
    void OnField(int i);
    // The field left (or its spin clicked): it shows the value the tool took, clamped.
    void CheckField(int i);
    void OnChannel();
    void OnScriptButton(bool load);
    void OnMove(wxMoveEvent& event);
    void Unlink();

    ImageDocumentModel& document_;
    IFixOwner* owner_;
    std::unique_ptr<LevelsTool> tool_;
    CImagePreviewWnd* preview_ = nullptr;
    HistogramView* histogram_ = nullptr;
    LevelsBarWindow* inputBar_ = nullptr;
    LevelsBarWindow* outputBar_ = nullptr;
    wxChoice* channel_ = nullptr;
    orv::ui::CNumEdit* gamma_ = nullptr;
    orv::ui::CNumSpinCtrl* gammaSpin_ = nullptr;
    wxTextCtrl* fields_[4] = {};
    wxSpinButton* spins_[4] = {};
    bool renderQueued_ = false;
    bool settingFields_ = false;
    int typing_ = -1;  // the field whose keystroke is being applied: its text stays as typed
    bool placed_ = false;
};

// A level bar: its 256 x 15 picture and the markers below it; the pointer drags the markers.
class LevelsBarWindow : public wxWindow {
public:
    LevelsBarWindow(wxWindow* parent, LevelsTool& tool, bool input);
    // What a paint shows now.
    wxImage PaintedImage() const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void Draw(wxDC& dc) const;
    LevelsTool& tool_;
    bool input_;
};

}  // namespace photo
