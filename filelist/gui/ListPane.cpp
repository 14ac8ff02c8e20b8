#include "filelist/gui/ListPane.h"

#include <wx/artprov.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include "filelist/gui/FileListView.h"
#include "platform/paths/XdgDirs.h"
#include "platform/profile/Profile.h"
#include "platform/shell/ShellNamespace.h"

namespace orv {

namespace {

const char* const kViewModeLabels[kViewModeCount] = {"Icons", "Details", "Small Icons", "List", "Thumbnails"};

}  // namespace

int ViewModeCommand(int mode) { return wxID_HIGHEST + 100 + mode; }

CListPane::CListPane(wxWindow* parent, int number, plat::Profile& profile,
                     std::function<void(const std::string&, const std::string&)> openFile)
    : wxPanel(parent, wxID_ANY),
      profile_(profile),
      state_(number == 2 ? 1 : 0),
      ns_(std::make_unique<plat::shell::ShellNamespace>(plat::shell::DefaultRoots())) {
    state_.Load(profile_);

    caption_ = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxST_ELLIPSIZE_START | wxST_NO_AUTORESIZE);
    toolbar_ = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_TEXT | wxTB_NOICONS);
    wxBitmap blank(16, 16);  // text-only tools still need a bitmap of the tool size
    for (int m = 0; m < kViewModeCount; ++m) toolbar_->AddRadioTool(ViewModeCommand(m), kViewModeLabels[m], blank);
    toolbar_->AddSeparator();
    slider_ = new wxSlider(toolbar_, wxID_ANY, state_.Slider(), kSliderMin, kSliderMax, wxDefaultPosition,
                           wxSize(100, -1));
    toolbar_->AddControl(slider_);
    toolbar_->Realize();

    list_ = new CFileListView(this, state_, profile_, *ns_);
    list_->openFile = std::move(openFile);
    list_->onChanged = [this] { UpdateCaption(); };

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(caption_, 0, wxEXPAND | wxALL, 3);
    sizer->Add(toolbar_, 0, wxEXPAND);
    sizer->Add(list_, 1, wxEXPAND);
    SetSizer(sizer);

    toolbar_->Bind(wxEVT_TOOL, [this](wxCommandEvent& e) {
        const int mode = e.GetId() - ViewModeCommand(0);
        if (mode >= 0 && mode < kViewModeCount) OnSetViewMode(mode);
    });
    // The thumbnails are laid out again when the slider settles (a drag moves it many times).
    slider_->Bind(wxEVT_SCROLL_CHANGED, [this](wxScrollEvent& e) { SetSlider(e.GetPosition()); });
    slider_->Bind(wxEVT_SCROLL_THUMBRELEASE, [this](wxScrollEvent& e) { SetSlider(e.GetPosition()); });
    UpdateToolBar();

    // The home folder shows at start; the folder tree or a hand-over replaces it.
    ShowFolder(plat::HomeFolder().string());
}

CListPane::~CListPane() { state_.Save(profile_); }

bool CListPane::ShowFolder(const std::string& pathOrUri) {
    state_.SetPaneMode(kPaneFolder);
    return list_->ShowFolder(pathOrUri);
}

void CListPane::OnSetViewMode(int mode) {
    if (mode < 0 || mode >= kViewModeCount) return;
    wxBusyCursor wait;
    const bool wasDetails = state_.ViewMode() == kViewDetails;
    list_->SetViewMode(mode);
    // Details show size and date: rows listed without them are listed again with them.
    if (!wasDetails && mode == kViewDetails && list_->RowCount() > 0) list_->SortBy(state_.Sort().key);
    UpdateToolBar();
}

void CListPane::SetSlider(int value) {
    if (!state_.SetSlider(value)) return;
    list_->SetThumbnailBox(state_.ThumbnailBox());
}

void CListPane::UpdateToolBar() {
    toolbar_->ToggleTool(ViewModeCommand(state_.ViewMode()), true);
    slider_->SetValue(state_.Slider());
    slider_->Enable(state_.SliderEnabled());
}

std::string CListPane::Caption() const { return state_.CaptionText(); }

void CListPane::UpdateCaption() {
    std::string text = state_.CaptionText();
    if (list_->IsFilling()) text += " …";
    caption_->SetLabel(wxString::FromUTF8(text));
}

int CListPane::HasListItems() const { return list_->RowCount() > 0 ? 1 : 0; }

void CListPane::Refresh() {
    if (list_->CurrentFolderText().empty() && list_->RowCount() == 0) return;
    list_->ShowFolder(list_->CurrentFolder());
}

int CListPane::PendingOperations() const { return list_->IsFilling() ? 1 : 0; }

}  // namespace orv
