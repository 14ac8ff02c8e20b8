/*
 * Runs one picture's levels dialog from opening to the single answer its owner gets. Edits from
 * the bars, fields, spins, gamma control and buttons go into one LevelsTool, which calls back
 * through LevelsRefresh to update the controls and LevelsPreviewWanted to queue a render. The
 * owner and the dialog point at each other until Unlink cuts both pointers, and that must happen
 * before FixEnded so the owner can open the next dialog from inside that call. Finish reports a
 * decision, CloseWithoutDecision stays silent, and the destructor reports Cancel when neither came
 * first.
 */
#include "photo/gui/FixDlg.h"

#include <algorithm>
#include <mutex>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "common/ResourceText.h"
#include "common/TempFolder.h"
#include "common/UserFolders.h"
#include "common/gui/HelpPages.h"
#include "common/gui/SaveName.h"
#include "photo/ImageDocumentModel.h"
#include "photo/LevelsFile.h"
#include "photo/gui/FixDlgWindow.h"
#include "photo/gui/HistogramView.h"
#include "photo/gui/ImagePreviewWnd.h"
#include "platform/profile/Profile.h"
#include "ui/NumEdit.h"
#include "common/gui/PathChooser.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

void InitFixDialogXmlResource();  // made by wxrc from resources/Orvix/fixdlg.xrc

namespace photo {

namespace {

constexpr unsigned kTextRed = 64439, kTextGreen = 64440, kTextBlue = 64441, kTextRgb = 64442, kTextAlpha = 64444;
constexpr unsigned kTextLevelsFilter = 43573;
constexpr unsigned kTextGetListFileName = 575;
constexpr unsigned kTextGetFileName = 65224;

wxString FixText(unsigned id) { return orv::gui::ToolkitText(LoadResourceText(id)); }

// A name the user meant as a pattern ("*.lev"), which is no file to write.
bool HasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// The marker band below a bar's picture.
constexpr int kBarMarkerTop = 15;
constexpr int kBarMarkerBottom = 24;

}  // namespace

// Must run before LoadDialog, which needs both the control handlers and the compiled resource.
// Later dialogs pass through without registering them again.
void InitFixDialogResources() {
    static std::once_flag once;
    std::call_once(once, [] {
        wxXmlResource::Get()->InitAllHandlers();
        InitFixDialogXmlResource();
    });
}

// The derived run is already destroyed here, so this has to be the silent way out: a FixEnded call
// would reach a pure virtual function.
IFixOwner::~IFixOwner() { CloseFixDialog(); }

// Unlink clears dialog_ on the way, so a second call finds null and does nothing.
void IFixOwner::CloseFixDialog() {
    if (dialog_) dialog_->CloseWithoutDecision();
}

// The old dialog closes first because the new constructor overwrites owner.dialog_. Nobody here
// keeps the new pointer to delete: the dialog ends itself with Destroy, or goes with its parent.
void OpenFixDialog(wxWindow* parent, ImageDocumentModel& picture, IFixOwner& owner) {
    owner.CloseFixDialog();
    auto* dialog = new CFixDlg(parent, picture, owner);
    dialog->Show();
}

LevelsBarWindow::LevelsBarWindow(wxWindow* parent, LevelsTool& tool, bool input)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE), tool_(tool), input_(input) {
    // wxAutoBufferedPaintDC requires this style; OnPaint then has to fill the whole background
    // itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(kLevelsBarWidth + 2, 27));
    Bind(wxEVT_PAINT, &LevelsBarWindow::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &LevelsBarWindow::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &LevelsBarWindow::OnMouse, this);
    Bind(wxEVT_MOTION, &LevelsBarWindow::OnMouse, this);
    // The capture is already gone, so only the tool's drag is ended; calling ReleaseMouse here
    // would be wrong. wxWidgets asserts if a window that captures the mouse leaves this event
    // unhandled.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        if (tool_.Dragging()) tool_.BarRelease();
    });
}

void LevelsBarWindow::Draw(wxDC& dc) const {
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    const LevelsBarImage& bar = input_ ? tool_.InputBar() : tool_.OutputBar();
    // The final true makes the image borrow the tool's pixels without freeing them. The const_cast
    // only satisfies the constructor, as the pixels are just read, and the bitmap takes its own
    // copy.
    wxImage image(kLevelsBarWidth, kLevelsBarHeight, const_cast<uint8_t*>(bar.data()), true);
    dc.DrawBitmap(wxBitmap(image), 1, 0);
    const auto& positions = tool_.MarkerPositions();
    struct Marker {
        int index;
        wxColour fill;
    };
    // Drawing order matters where markers meet: gamma comes first, so the black and white
    // triangles lie on top of it.
    const Marker input[] = {
        {kMarkerGamma, wxColour(128, 128, 128)}, {kMarkerLowInput, *wxBLACK}, {kMarkerHighInput, *wxWHITE}};
    const Marker output[] = {{kMarkerLowOutput, *wxBLACK}, {kMarkerHighOutput, *wxWHITE}};
    const Marker* first = input_ ? input : output;
    const int count = input_ ? 3 : 2;
    dc.SetPen(*wxBLACK_PEN);
    for (int i = 0; i < count; ++i) {
        // Shifted by the same one pixel as the picture. A marker at level 100 has its tip at x 101
        // and its base from 97 to 105.
        const int x = positions[size_t(first[i].index)] + 1;
        const wxPoint triangle[] = {{x, kBarMarkerTop}, {x - 4, kBarMarkerBottom}, {x + 4, kBarMarkerBottom}};
        dc.SetBrush(wxBrush(first[i].fill));
        dc.DrawPolygon(3, triangle);
    }
}

void LevelsBarWindow::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
}

// Uses the same Draw as a paint. Sizes are raised to at least 1 because a bitmap cannot be empty,
// and the bitmap leaves the DC before it is converted.
wxImage LevelsBarWindow::PaintedImage() const {
    const wxSize size = GetClientSize();
    wxBitmap bitmap(std::max(size.x, 1), std::max(size.y, 1), 24);
    wxMemoryDC dc(bitmap);
    Draw(dc);
    dc.SelectObject(wxNullBitmap);
    return bitmap.ConvertToImage();
}

// Capturing on press keeps a drag going outside the window, so x can be negative or beyond the bar
// when it reaches the tool; nothing is clamped here.
void LevelsBarWindow::OnMouse(wxMouseEvent& event) {
    // Picture columns start one pixel in.
    const int x = event.GetX() - 1;
    if (event.LeftDown()) {
        if (!HasCapture()) CaptureMouse();
        tool_.BarPress(input_, x);
    } else if (event.LeftUp()) {
        if (HasCapture()) ReleaseMouse();
        tool_.BarRelease();
    } else if (event.Dragging() && tool_.Dragging()) {
        tool_.BarMotion(x);
    }
    event.Skip();
}

// The order matters: the bars take a reference to the tool, so it exists before BuildControls, and
// it gets its view only once the controls are there to refresh. One full refresh then fills them
// all.
CFixDlg::CFixDlg(wxWindow* parent, ImageDocumentModel& picture, IFixOwner& owner) : document_(picture), owner_(&owner) {
    InitFixDialogResources();
    owner.dialog_ = this;
    wxXmlResource::Get()->LoadDialog(this, parent, "IDD_FIX");
    // The tool first: the controls show its values.
    tool_ = std::make_unique<LevelsTool>(picture, picture.Image(), nullptr);
    BuildControls();
    FillChannels();
    tool_->SetView(this);
    LevelsRefresh(kLevelsRefreshAll);
    GetSizer()->SetSizeHints(this);

    plat::Profile& profile = plat::AppProfile();
    // A position on no connected display is ignored, so a dialog last used on an unplugged screen
    // still opens in view. The move handler is bound afterwards, so it does not record positions
    // from the set-up.
    const wxPoint at(profile.GetInt("level", "x", 0), profile.GetInt("level", "y", 0));
    if (wxDisplay::GetFromPoint(at) != wxNOT_FOUND) Move(at);
    placed_ = true;
    Bind(wxEVT_MOVE, &CFixDlg::OnMove, this);
}

// The preview lets go first because tool_ is destroyed before the child windows. Whether a
// decision was made is read before Abandon, and the owner is copied before Unlink clears it. After
// Finish or CloseWithoutDecision the owner is already null, so FixEnded is not called twice.
CFixDlg::~CFixDlg() {
    // Gone without a decision (its parent went): the pixels come back and the run stops.
    if (preview_) preview_->SetPicture(nullptr);
    const bool decided = tool_->Finished();
    tool_->Abandon();
    IFixOwner* owner = owner_;
    Unlink();
    if (!decided && owner) owner->FixEnded(kFixCancel);
}

// The comparison keeps a dialog that is destroyed late from clearing the pointer to a newer one.
void CFixDlg::Unlink() {
    if (owner_ && owner_->dialog_ == this) owner_->dialog_ = nullptr;
    owner_ = nullptr;
}

// Custom controls replace placeholders in the resource; the rest are looked up by name. channel_
// is set after the fields are wired, and CheckField and LevelsRefresh take a null channel_ to mean
// the controls are not ready.
void CFixDlg::BuildControls() {
    auto attach = [this](const char* name, wxWindow* control) {
        wxXmlResource::Get()->AttachUnknownControl(name, control, this);
    };
    histogram_ = new HistogramView(this, wxID_ANY);
    histogram_->SetMinSize(wxSize(kLevelsBarWidth + 2, 102));
    attach("IDC_FIX_HISTOGRAM", histogram_);
    inputBar_ = new LevelsBarWindow(this, *tool_, true);
    attach("IDC_FIX_INPUT_BAR", inputBar_);
    outputBar_ = new LevelsBarWindow(this, *tool_, false);
    attach("IDC_FIX_OUTPUT_BAR", outputBar_);
    gamma_ = new orv::ui::CNumEdit(this, wxID_ANY);
    attach("IDC_FIX_GAMMA", gamma_);
    gammaSpin_ = new orv::ui::CNumSpinCtrl(this, wxID_ANY);
    attach("IDC_FIX_GAMMA_SPIN", gammaSpin_);
    preview_ = new CImagePreviewWnd(this, wxID_ANY, wxDefaultPosition, wxSize(360, 360));
    attach("IDC_FIX_PREVIEW", preview_);

    gamma_->SetDelta(0.1f);
    gamma_->SetRange(float(kLevelsMinGamma), float(kLevelsMaxGamma));
    gammaSpin_->SetBuddy(gamma_);
    gammaSpin_->SetDelta(0.1f);
    gammaSpin_->SetRange(float(kLevelsMinGamma), float(kLevelsMaxGamma));
    gammaSpin_->SetPos(float(tool_->Current().gamma));
    gamma_->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
        if (!settingFields_ && gamma_->IsValid() == orv::ui::kNumValid) tool_->SetGamma(gamma_->GetNumber());
        e.Skip();
    });

    // This order is the index i used throughout: OnField, CheckField and LevelsRefresh list their
    // values the same way. Adding _SPIN to a name gives its spin button.
    static const char* const kFields[4] = {"IDC_FIX_LOW_INPUT", "IDC_FIX_HIGH_INPUT", "IDC_FIX_LOW_OUTPUT",
                                           "IDC_FIX_HIGH_OUTPUT"};
    for (int i = 0; i < 4; ++i) {
        fields_[i] = XRCCTRL(*this, kFields[i], wxTextCtrl);
        spins_[i] = XRCCTRL(*this, (std::string(kFields[i]) + "_SPIN").c_str(), wxSpinButton);
        spins_[i]->SetRange(0, 255);
        fields_[i]->Bind(wxEVT_TEXT, [this, i](wxCommandEvent& e) {
            OnField(i);
            e.Skip();
        });
        fields_[i]->Bind(wxEVT_KILL_FOCUS, [this, i](wxFocusEvent& e) {
            CheckField(i);
            e.Skip();
        });
        spins_[i]->Bind(wxEVT_SPIN, [this, i](wxSpinEvent& e) {
            // SetValue sends a text event, so OnField hands the number to the tool before
            // CheckField shows what the tool accepted. ChangeValue would send none and the click
            // would have no effect.
            fields_[i]->SetValue(wxString::Format("%d", e.GetPosition()));
            CheckField(i);
        });
    }
    channel_ = XRCCTRL(*this, "IDC_FIX_CHANNEL", wxChoice);
    channel_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnChannel(); });

    preview_->SetPicture(&tool_->Image());
    histogram_->SetHistogram(&tool_->ImageHistogram());
    histogram_->SetRange(-1, -1);

    auto button = [this](const char* name, auto fn) { XRCCTRL(*this, name, wxButton)->Bind(wxEVT_BUTTON, fn); };
    // These handlers do not skip the event, so wxDialog's own OK and Cancel handling does not run
    // as well.
    button("wxID_OK", [this](wxCommandEvent&) { Finish(kFixSave); });
    button("IDC_FIX_SAVE_ALL", [this](wxCommandEvent&) { Finish(kFixSave, true); });
    button("IDC_FIX_SKIP", [this](wxCommandEvent&) { Finish(kFixSkip); });
    button("wxID_CANCEL", [this](wxCommandEvent&) { Finish(kFixCancel); });
    button("wxID_HELP", [this](wxCommandEvent&) { orv::ShowHelpTopic(this, kFixHelpTopic); });
    button("IDC_FIX_AUTO", [this](wxCommandEvent&) { tool_->Auto(); });
    button("IDC_FIX_RESET", [this](wxCommandEvent&) { tool_->Reset(); });
    button("IDC_FIX_LOAD_SCRIPT", [this](wxCommandEvent&) { OnScriptButton(true); });
    button("IDC_FIX_SAVE_SCRIPT", [this](wxCommandEvent&) { OnScriptButton(false); });
    // Escape and the close box stop the batch, as Cancel does.
    SetEscapeId(wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Finish(kFixCancel); });
}

// List positions are the tool's channel numbers: RGB 0, red 1, green 2, blue 3, alpha 4. A stored
// 4 on a picture without alpha selects 0, but the stored choice stays for the next picture.
void CFixDlg::FillChannels() {
    channel_->Clear();
    for (unsigned id : {kTextRgb, kTextRed, kTextGreen, kTextBlue}) channel_->Append(FixText(id));
    if (tool_->ChannelCount() == 5) channel_->Append(FixText(kTextAlpha));
    const int stored = plat::AppProfile().GetInt("levels", "channel", 0);
    const int channel = stored >= 0 && stored < tool_->ChannelCount() ? stored : 0;
    channel_->SetSelection(channel);
    tool_->SetChannel(channel);
}

void CFixDlg::OnChannel() {
    const int channel = channel_->GetSelection();
    if (channel < 0) return;
    plat::AppProfile().WriteInt("levels", "channel", channel);
    tool_->SetChannel(channel);
}

void CFixDlg::OnField(int i) {
    if (settingFields_ || tool_->Finished()) return;
    long v = 0;
    // A field that holds no whole number (being typed) changes nothing yet.
    if (!fields_[i]->GetValue().Trim().Trim(false).ToLong(&v)) return;
    // Bounds the number before it narrows to int: 250000 is passed on as 100000. The limits of the
    // level itself are left to the tool.
    const int value = int(std::clamp(v, -100000L, 100000L));
    // The preview follows each keystroke, but the field keeps what is typed: a white point
    // typed as "180" over a black point of 60 passes through "1" and "18", which are below it.
    typing_ = i;
    switch (i) {
    case 0: tool_->SetLowInput(value); break;
    case 1: tool_->SetHighInput(value); break;
    case 2: tool_->SetLowOutput(value); break;
    case 3: tool_->SetHighOutput(value); break;
    }
    typing_ = -1;
}

// Compares text, not numbers, so "007" becomes "7" and an emptied field gets its stored value
// back.
void CFixDlg::CheckField(int i) {
    if (!channel_ || tool_->Finished()) return;
    const LevelsChannel& c = tool_->Current();
    const int values[4] = {c.lowInput, c.highInput, c.lowOutput, c.highOutput};
    const wxString shown = wxString::Format("%d", values[i]);
    if (fields_[i]->GetValue() != shown) {
        settingFields_ = true;
        fields_[i]->ChangeValue(shown);
        settingFields_ = false;
    }
}

// ChangeValue sends no text event, and settingFields_ stops the gamma handler from passing a shown
// value back to the tool as an edit.
void CFixDlg::LevelsRefresh(unsigned flags) {
    if (!channel_) return;
    const LevelsChannel& c = tool_->Current();
    settingFields_ = true;
    const int values[4] = {c.lowInput, c.highInput, c.lowOutput, c.highOutput};
    const unsigned bits[4] = {kLevelsLowInputField, kLevelsHighInputField, kLevelsLowOutputField,
                              kLevelsHighOutputField};
    for (int i = 0; i < 4; ++i) {
        // The spins step from the stored value, however it was reached (typed, dragged).
        spins_[i]->SetValue(values[i]);
        if ((flags & bits[i]) && i != typing_) fields_[i]->ChangeValue(wxString::Format("%d", values[i]));
    }
    if (flags & kLevelsGammaField) gamma_->SetNumber(float(c.gamma));
    settingFields_ = false;
    if (flags & (kLevelsInputBarImage | kLevelsInputSliders)) inputBar_->Refresh(false);
    if (flags & (kLevelsOutputBarImage | kLevelsOutputSliders)) outputBar_->Refresh(false);
    // Only a full refresh touches the histogram. A channel it does not have falls back to 0.
    if (flags == kLevelsRefreshAll) {
        const int channel = tool_->Channel();
        histogram_->SetChannel(channel < tool_->ImageHistogram().Channels() ? channel : 0);
        histogram_->Refresh(false);
    }
}

// Ten drag steps before the event loop runs again cost one render. The flag drops before
// rendering, so a change made meanwhile can queue another, and the picture may have ended while
// the call waited.
void CFixDlg::LevelsPreviewWanted() {
    // Changes that come faster than renders make one render of the latest settings.
    if (renderQueued_) return;
    renderQueued_ = true;
    CallAfter([this] {
        renderQueued_ = false;
        if (tool_->Finished()) return;
        tool_->RenderPreview();
        preview_->PictureChanged();
    });
}

// A second click finds the tool finished and does nothing. Destroy only schedules deletion, so the
// members stay valid to the end, while the local owner survives Unlink for the final call.
void CFixDlg::Finish(int code, bool saveAll) {
    if (tool_->Finished()) return;
    IFixOwner* owner = owner_;
    if (saveAll && owner) owner->MarkSaveAll();
    preview_->SetPicture(nullptr);
    tool_->Finish(code);
    Unlink();
    Hide();
    Destroy();
    if (owner) owner->FixEnded(code);
}

// With the owner unlinked, the later destructor has nobody to report to.
void CFixDlg::CloseWithoutDecision() {
    preview_->SetPicture(nullptr);
    tool_->Abandon();
    Unlink();
    Hide();
    Destroy();
}

void CFixDlg::OnMove(wxMoveEvent& event) {
    event.Skip();
    if (!placed_) return;
    const wxPoint at = GetPosition();
    // A position with either coordinate at 0 is not stored: (0, 300) leaves the previous one in
    // the profile.
    if (at.x != 0 && at.y != 0) {
        plat::Profile& profile = plat::AppProfile();
        profile.WriteInt("level", "x", at.x);
        profile.WriteInt("level", "y", at.y);
    }
}

// Reads into a copy, so a file that fails to load leaves the tool's levels untouched.
bool CFixDlg::LoadScript(const wxString& path) {
    LevelsSettings settings = tool_->Settings();
    if (!LoadSaveLevelsFile(true, orv::gui::PathFromToolkit(path).native(), settings)) return false;
    tool_->Load(settings);
    return true;
}

bool CFixDlg::SaveScript(const wxString& path) {
    LevelsSettings settings = tool_->Settings();
    return LoadSaveLevelsFile(false, orv::gui::PathFromToolkit(path).native(), settings);
}

void CFixDlg::OnScriptButton(bool load) {
    plat::Profile& profile = plat::AppProfile();
    std::string folder = orv::KeptFolder(profile.GetString("levels", "dir"));
    if (folder.empty()) folder = orv::GetLevelsFilesFolder().string();
    wxString filter = FixText(kTextLevelsFilter);
    // wxWidgets wants description and pattern pairs with no closing bar, so "A|*.x|" has to become
    // "A|*.x".
    if (filter.EndsWith("|")) filter.RemoveLast();
    // The chooser's filter shows the scripts; its name field starts empty. A name with a
    // wildcard is a pattern, not a file to write: the chooser asks again.
    std::filesystem::path chosen;
    for (;;) {
        orv::gui::FileChoice choice{FixText(load ? kTextGetFileName : kTextGetListFileName),
                                    folder,
                                    {},
                                    filter,
                                    load ? wxFD_OPEN | wxFD_FILE_MUST_EXIST : wxFD_SAVE | wxFD_OVERWRITE_PROMPT};
        const std::optional<std::filesystem::path> answer = orv::gui::ChooseFile(this, choice);
        if (!answer) return;
        chosen = *answer;
        if (load || !HasWildcard(chosen.filename().string())) break;
        // Asking again starts in the folder the pattern was typed for, not the original one.
        folder = chosen.parent_path().string();
    }
    if (!load) {
        const auto named = orv::SaveNameWithExtension(this, chosen, ".lev", orv::ExtensionRule::kUnlessEndsWithIt);
        if (!named) return;
        chosen = *named;
    }
    const wxString path = orv::gui::ToolkitFileName(chosen);
    // The folder is remembered only after a successful read or write, and not when it is due for
    // removal at exit, since it would be gone next time.
    if ((load ? LoadScript(path) : SaveScript(path)) && !orv::IsRemovedAtExit(chosen.parent_path()))
        profile.WriteString("levels", "dir", chosen.parent_path().string());
}

}  // namespace photo
