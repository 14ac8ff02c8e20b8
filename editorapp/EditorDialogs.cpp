/*
 * Shows the editor's modal dialogs and applies what the user picks in them. The preference sheet
 * works on the context's source types: its font page edits a private copy of the font record and
 * writes it back in OnOK, which the sheet's OK handler calls once the options page has accepted
 * its own fields. The dialog for a new document and the font page are loaded from XRC resources,
 * so each initialises the resources before loading.
 */
#include "editorapp/EditorDialogs.h"

#include <stdexcept>

#include <wx/bookctrl.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcscreen.h>
#include <wx/msgdlg.h>
#include <wx/odcombo.h>
#include <wx/propdlg.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "common/ResourceText.h"
#include "common/gui/ShownText.h"
#include "common/UserFolders.h"
#include "editorapp/TextavoResources.h"
#include "editorapp/core/EditorContext.h"
#include "editorapp/core/FontChoice.h"
#include "editorapp/core/MonospaceFaces.h"
#include "texteditor/gui/EditorOptionsPage.h"
#include "texteditor/view/CrystalTextView.h"
#include "common/gui/ToolkitText.h"

namespace orv::textavo {
namespace {

wxString Text(unsigned id) { return orv::gui::ToolkitText(LoadResourceText(id)); }

constexpr unsigned kIdsPreference = 57;
constexpr unsigned kIdsEditorPage = 39978;
constexpr unsigned kIdsFontPage = 39979;
constexpr unsigned kIdsHelpMissing = 39986;
constexpr unsigned kIdsAbout = 39987;
constexpr unsigned kIdsTitle = 10781;

// The face list: a mark beside each outline (scalable) face; bitmap faces have none.
class CFontComboBox1 : public wxOwnerDrawnComboBox {
public:
    CFontComboBox1(wxWindow* parent)
        : wxOwnerDrawnComboBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                               wxCB_SORT) {}

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override {
        // wxNOT_FOUND arrives when the closed control is painted with no list entry selected;
        // there is no string or client data to fetch then.
        if (item == wxNOT_FOUND) return;
        const bool scalable = reinterpret_cast<intptr_t>(GetClientData(static_cast<unsigned>(item))) != 0;
        int x = rect.x + 2;
        // The mark belongs to the open list; the closed control shows the name alone. The name
        // starts 14 pixels in (2 + 12) with or without a mark, so names line up.
        if (scalable && !(flags & wxODCB_PAINTING_CONTROL)) {
            wxFont mark = dc.GetFont();
            mark.MakeBold();
            // The changer puts the previous font back at the end of this block, so the name below
            // is not drawn bold.
            wxDCFontChanger change(dc, mark);
            dc.DrawText("T", x, rect.y + (rect.height - dc.GetCharHeight()) / 2);
        }
        x += 12;
        dc.DrawText(GetString(static_cast<unsigned>(item)), x, rect.y + (rect.height - dc.GetCharHeight()) / 2);
    }
};

int ScreenPixelsPerInch() {
    // The vertical resolution is taken because it converts font heights; 96 stands in when the
    // screen reports none, so the conversions never get a zero.
    const wxSize ppi = wxScreenDC().GetPPI();
    return ppi.y > 0 ? ppi.y : 96;
}

}  // namespace

std::optional<NewDocumentChoice> AskNewDocument(wxWindow* parent) {
    InitTextavoResources();
    wxDialog dlg;
    if (!wxXmlResource::Get()->LoadDialog(&dlg, parent, "IDD_NEW_DOCUMENT")) return std::nullopt;
    auto* kind = XRCCTRL(dlg, "IDC_NEW_KIND", wxRadioBox);
    dlg.CentreOnParent();
    // A missing radio box counts as Cancel. Button index 1 means HTML, and another index,
    // including no selection, means text.
    if (!kind || dlg.ShowModal() != wxID_OK) return std::nullopt;
    return kind->GetSelection() == 1 ? NewDocumentChoice::Html : NewDocumentChoice::Text;
}

// ---- the Font page ----

CFontPage::CFontPage(wxWindow* parent, EditorLogFont& target, CCrystalTextView* view)
    : target_(target), sample_(target), view_(view), pixelsPerInch_(ScreenPixelsPerInch()) {
    InitTextavoResources();
    if (!wxXmlResource::Get()->LoadPanel(this, parent, "IDD_FONT_PAGE"))
        throw std::runtime_error("missing panel resource IDD_FONT_PAGE");
    // The face list is a class XRC cannot create, so the panel is loaded first and the list is
    // then put into the placeholder it holds.
    faces_ = new CFontComboBox1(this);
    if (!wxXmlResource::Get()->AttachUnknownControl("IDC_FONT_FACE", faces_, this))
        throw std::runtime_error("missing control IDC_FONT_FACE");
    // The client data is a plain 1 or 0, not a pointer to anything; OnDrawItem reads it back as
    // the scalable mark.
    for (const MonospaceFace& f : ListMonospaceFaces())
        faces_->Append(orv::gui::ToolkitText(f.family), reinterpret_cast<void*>(intptr_t(f.scalable ? 1 : 0)));
    sizes_ = XRCCTRL(*this, "IDC_FONT_SIZE", wxComboBox);
    for (int s : kFontSizes) sizes_->Append(wxString::Format("%d", s));
    scripts_ = XRCCTRL(*this, "IDC_FONT_SCRIPT", wxChoice);
    for (const ScriptCharset& sc : kScriptCharsets) scripts_->Append(sc.script);
    sampleText_ = XRCCTRL(*this, "IDC_FONT_SAMPLE", wxStaticText);
    if (!sizes_ || !scripts_ || !sampleText_) throw std::runtime_error("incomplete panel resource IDD_FONT_PAGE");

    // The fields from the target record.
    const wxString face = orv::gui::ToolkitText(target_.faceName);
    // A face that is not in the list is shown as typed text, so pressing OK without touching it
    // keeps its name.
    if (int i = faces_->FindString(face); i != wxNOT_FOUND)
        faces_->SetSelection(i);
    else
        faces_->SetValue(face);
    sizes_->SetValue(wxString::Format("%d", PointSizeFromHeight(target_.height, pixelsPerInch_)));
    scripts_->SetSelection(ScriptIndexOfCharset(target_.charSet));

    auto apply = [this](wxEvent& e) {
        // The controls need their own handling of these events too, above all of losing the focus.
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
    // Reads the fields into sample_ alone; target_ stays as it was until OnOK. The face is cut to
    // 31 bytes and the size text to kSizeTextMax before use.
    const std::string face = orv::gui::TextFromToolkit(faces_->GetValue()).substr(0, 31);
    sample_.faceName = face;
    const std::string size = orv::gui::TextFromToolkit(sizes_->GetValue()).substr(0, kSizeTextMax);
    sample_.height = HeightFromSizeText(size, pixelsPerInch_);
    sample_.charSet = CharsetOfScriptIndex(scripts_->GetSelection());
    modified_ = true;
    ShowSample();
}

void CFontPage::ShowSample() {
    // A height may be negative, and its size without the sign is used in pixels: -16 gives 16.
    // Zero gives 13.
    wxFontInfo info(wxSize(0, sample_.height != 0 ? std::abs(sample_.height) : 13));
    info.FaceName(orv::gui::ToolkitText(sample_.faceName));
    sampleText_->SetFont(wxFont(info));
    sampleText_->Refresh();
}

void CFontPage::OnOK() {
    // Reads the fields once more, so text typed but not yet applied counts.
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
    // The page holds a reference to this record, so its OnOK changes the shared font directly. No
    // view is passed; CMainFrame::ApplyEditorFont updates the open views afterwards.
    auto* fontPage = new CFontPage(book, ctx.sourceTypes.LogFont);
    book->AddPage(fontPage, Text(kIdsFontPage));
    sheet.Bind(
        wxEVT_BUTTON,
        [editorPage, fontPage](wxCommandEvent& event) {
            // A tab size that is no whole number keeps the sheet open (the page says why).
            if (!editorPage->Store({})) return;
            fontPage->OnOK();
            // Skipping lets the sheet's own OK handling end the modal loop; the early return above
            // consumes the click instead.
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
    // Checked first, so a missing page gives a message instead of a browser error; the error_code
    // form keeps a failed lookup from throwing.
    if (page.empty() || !std::filesystem::is_regular_file(page, ec)) {
        wxMessageBox(Text(kIdsHelpMissing), Text(kIdsTitle), wxOK | wxICON_INFORMATION, parent);
        return;
    }
    wxLaunchDefaultBrowser(orv::gui::ToolkitFileUri(page));
}

void ShowAbout(wxWindow* parent) { wxMessageBox(Text(kIdsAbout), Text(kIdsTitle), wxOK | wxICON_INFORMATION, parent); }

}  // namespace orv::textavo
