#include "editorapp/EditorDialogs.h"

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcscreen.h>
#include <wx/msgdlg.h>
#include <wx/odcombo.h>
#include <wx/propdlg.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "common/ResourceText.h"
#include "common/UserFolders.h"
#include "editorapp/core/EditorContext.h"
#include "editorapp/core/FontChoice.h"
#include "editorapp/core/MonospaceFaces.h"
#include "texteditor/gui/EditorOptionsPage.h"
#include "texteditor/view/CrystalTextView.h"

namespace orv::textavo {
namespace {

wxString Text(unsigned id) { return wxString::FromUTF8(LoadResourceText(id)); }

constexpr unsigned kIdsNewCaption = 39975;
constexpr unsigned kIdsNewText = 39976;
constexpr unsigned kIdsNewHtml = 39977;
constexpr unsigned kIdsPreference = 57;
constexpr unsigned kIdsEditorPage = 39978;
constexpr unsigned kIdsFontPage = 39979;
constexpr unsigned kIdsFontFace = 39980;
constexpr unsigned kIdsFontSize = 39981;
constexpr unsigned kIdsFontScript = 39982;
constexpr unsigned kIdsFontSample = 39983;
constexpr unsigned kIdsFontEncoding = 39984;
constexpr unsigned kIdsFontConvert = 39985;
constexpr unsigned kIdsHelpMissing = 39986;
constexpr unsigned kIdsAbout = 39987;
constexpr unsigned kIdsTitle = 10781;

// The face list: a mark beside each outline (scalable) face; bitmap faces have none.
class CFontComboBox1 : public wxOwnerDrawnComboBox {
public:
    CFontComboBox1(wxWindow* parent)
        : wxOwnerDrawnComboBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(220, -1), 0, nullptr,
                               wxCB_SORT) {}

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override {
        if (item == wxNOT_FOUND) return;
        const bool scalable = reinterpret_cast<intptr_t>(GetClientData(static_cast<unsigned>(item))) != 0;
        int x = rect.x + 2;
        if (scalable && !(flags & wxODCB_PAINTING_CONTROL)) {
            wxFont mark = dc.GetFont();
            mark.MakeBold();
            wxDCFontChanger change(dc, mark);
            dc.DrawText("T", x, rect.y + (rect.height - dc.GetCharHeight()) / 2);
        }
        x += 12;
        dc.DrawText(GetString(static_cast<unsigned>(item)), x, rect.y + (rect.height - dc.GetCharHeight()) / 2);
    }
};

int ScreenPixelsPerInch() {
    const wxSize ppi = wxScreenDC().GetPPI();
    return ppi.y > 0 ? ppi.y : 96;
}

}  // namespace

std::optional<NewDocumentChoice> AskNewDocument(wxWindow* parent) {
    wxDialog dlg(parent, wxID_ANY, Text(kIdsNewCaption));
    const wxString choices[] = {Text(kIdsNewText), Text(kIdsNewHtml)};
    auto* box = new wxRadioBox(&dlg, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 2, choices, 1,
                               wxRA_SPECIFY_COLS);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(box, 0, wxEXPAND | wxALL, 10);
    sizer->Add(dlg.CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    dlg.SetSizerAndFit(sizer);
    dlg.CentreOnParent();
    if (dlg.ShowModal() != wxID_OK) return std::nullopt;
    return box->GetSelection() == 1 ? NewDocumentChoice::Html : NewDocumentChoice::Text;
}

// ---- the Font page ----

CFontPage::CFontPage(wxWindow* parent, EditorLogFont& target, CCrystalTextView* view)
    : wxPanel(parent), target_(target), sample_(target), view_(view), pixelsPerInch_(ScreenPixelsPerInch()) {
    faces_ = new CFontComboBox1(this);
    for (const MonospaceFace& f : ListMonospaceFaces())
        faces_->Append(wxString::FromUTF8(f.family), reinterpret_cast<void*>(intptr_t(f.scalable ? 1 : 0)));
    sizes_ = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(80, -1));
    for (int s : kFontSizes) sizes_->Append(wxString::Format("%d", s));
    scripts_ = new wxChoice(this, wxID_ANY);
    for (const ScriptCharset& sc : kScriptCharsets) scripts_->Append(sc.script);
    // The encoding choice is kept hidden: its value is exchanged but stored nowhere.
    auto* encodingLabel = new wxStaticText(this, wxID_ANY, Text(kIdsFontEncoding));
    auto* encoding = new wxChoice(this, wxID_ANY);
    auto* convert = new wxCheckBox(this, wxID_ANY, Text(kIdsFontConvert));
    encodingLabel->Hide();
    encoding->Hide();
    convert->Hide();

    auto* sampleBox = new wxStaticBoxSizer(wxVERTICAL, this, Text(kIdsFontSample));
    sampleText_ = new wxStaticText(sampleBox->GetStaticBox(), wxID_ANY, "AaBbYyZz", wxDefaultPosition, wxSize(-1, 80),
                                   wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    sampleBox->Add(sampleText_, 1, wxEXPAND | wxALL, 6);

    auto* grid = new wxFlexGridSizer(2, 6, 10);
    grid->Add(new wxStaticText(this, wxID_ANY, Text(kIdsFontFace)), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(faces_, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, Text(kIdsFontSize)), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(sizes_, 0);
    grid->Add(new wxStaticText(this, wxID_ANY, Text(kIdsFontScript)), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(scripts_, 0);
    grid->AddGrowableCol(1);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 0, wxEXPAND | wxALL, 10);
    sizer->Add(sampleBox, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    sizer->Add(encodingLabel);
    sizer->Add(encoding);
    sizer->Add(convert);
    SetSizer(sizer);

    // The fields from the target record.
    const wxString face = wxString::FromUTF8(target_.faceName);
    if (int i = faces_->FindString(face); i != wxNOT_FOUND)
        faces_->SetSelection(i);
    else
        faces_->SetValue(face);
    sizes_->SetValue(wxString::Format("%d", PointSizeFromHeight(target_.height, pixelsPerInch_)));
    scripts_->SetSelection(ScriptIndexOfCharset(target_.charSet));

    auto apply = [this](wxEvent& e) {
        e.Skip();
        ApplySampleFont();
    };
    faces_->Bind(wxEVT_COMBOBOX, apply);
    sizes_->Bind(wxEVT_COMBOBOX, apply);
    scripts_->Bind(wxEVT_CHOICE, apply);
    faces_->Bind(wxEVT_KILL_FOCUS, apply);
    sizes_->Bind(wxEVT_KILL_FOCUS, apply);
    sizes_->Bind(wxEVT_TEXT_ENTER, apply);
    ShowSample();
}

void CFontPage::ApplySampleFont() {
    const std::string face = faces_->GetValue().utf8_string().substr(0, 31);
    sample_.faceName = face;
    const std::string size = sizes_->GetValue().utf8_string().substr(0, kSizeTextMax);
    sample_.height = HeightFromSizeText(size, pixelsPerInch_);
    sample_.charSet = CharsetOfScriptIndex(scripts_->GetSelection());
    modified_ = true;
    ShowSample();
}

void CFontPage::ShowSample() {
    wxFontInfo info(wxSize(0, sample_.height != 0 ? std::abs(sample_.height) : 13));
    info.FaceName(wxString::FromUTF8(sample_.faceName));
    sampleText_->SetFont(wxFont(info));
    sampleText_->Refresh();
}

void CFontPage::OnOK() {
    ApplySampleFont();
    target_ = sample_;
    if (view_) view_->SetBaseFont(target_);
    modified_ = false;
}

bool RunPreferenceSheet(wxWindow* parent, EditorContext& ctx) {
    wxPropertySheetDialog sheet;
    sheet.Create(parent, wxID_ANY, Text(kIdsPreference));
    sheet.CreateButtons(wxOK | wxCANCEL);
    wxBookCtrlBase* book = sheet.GetBookCtrl();
    auto* editorPage = new CEditorOptionsPage(book, ctx.sourceTypes, nullptr);
    book->AddPage(editorPage, Text(kIdsEditorPage));
    auto* fontPage = new CFontPage(book, ctx.sourceTypes.LogFont);
    book->AddPage(fontPage, Text(kIdsFontPage));
    sheet.Bind(
        wxEVT_BUTTON,
        [editorPage, fontPage](wxCommandEvent& event) {
            // A tab size that is no whole number keeps the sheet open (the page says why).
            if (!editorPage->Store({})) return;
            fontPage->OnOK();
            event.Skip();
        },
        wxID_OK);
    sheet.LayoutDialog();
    return sheet.ShowModal() == wxID_OK;
}

void ShowHelp(wxWindow* parent) {
    // The program's help pages beside it, in the desktop's browser.
    const std::filesystem::path page = GetModuleFolder() / "help" / "textavo.html";
    std::error_code ec;
    if (page.empty() || !std::filesystem::is_regular_file(page, ec)) {
        wxMessageBox(Text(kIdsHelpMissing), Text(kIdsTitle), wxOK | wxICON_INFORMATION, parent);
        return;
    }
    wxLaunchDefaultBrowser(wxString::FromUTF8("file://" + page.string()));
}

void ShowAbout(wxWindow* parent) { wxMessageBox(Text(kIdsAbout), Text(kIdsTitle), wxOK | wxICON_INFORMATION, parent); }

}  // namespace orv::textavo
