// The Rename Files dialog: name and extension templates, a preview of every new name with its
// checks, the renames in list order, and the undo file.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/cshelp.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cstring>

#include "batch/files/RenameFiles.h"
#include "batch/files/gui/BatchFileDialogs.h"
#include "batch/files/gui/GuiSupport.h"
#include "common/gui/HelpPages.h"
#include "platform/profile/Profile.h"
#include "ui/DragListCtrl.h"
#include "ui/TemplateEdit.h"
#include "common/gui/ToolkitText.h"

namespace orv::batch::gui {
namespace {

// These ids live in the list's popup menu alone: OnListContextMenu compares the chosen id with
// them, so no handler is bound to them.
constexpr int kMoveFileUp = 114;
constexpr int kMoveFileDown = 115;
constexpr char kRenameSection[] = "rename";
constexpr int kRenameHelpTopic = 102;
constexpr unsigned kWhatsThisText = 4165;  // "&What's This?"

// Keeps the files to rename in rows_, whose order decides the numbering, and shows them in a list
// whose item data are indexes into rows_. Sorting, dragging and Ctrl+arrows change both together
// and then recompute the names. The dialog works in two modes: a list built from the given paths
// and named by the templates, or an undo list read from a file, whose names are already fixed and
// whose template controls are disabled. OnApply serves both.
class CRenameFilesDlg : public wxDialog {
public:
    CRenameFilesDlg(wxWindow* parent, const std::vector<std::string>& paths);
    ~CRenameFilesDlg() override;

private:
    void FillList();
    void RefreshTexts();
    void UpdateControlStates();
    // The pass over the rows; false when files vanished.
    bool ComputeNewNames();
    void OnApply();
    void OnLoadUndoFile();
    void ShowTemplateCodeMenu(wxButton* button, wxTextCtrl* mask);
    void OnColumnClick(int column);
    void MoveRow(bool up);
    void OnReordered();
    void OnListContextMenu(wxContextMenuEvent& e);
    // Each control's "What's This?" text, shown from its context menu.
    void AddWhatsThis();
    static void ShowWhatsThis(wxWindow* control);
    wxString RowText(wxUIntPtr data, long column) const;

    std::vector<RenameRow> rows_;
    // Set once in the constructor, so it keeps the starting count when rows vanish or an undo file
    // replaces them.
    size_t fileCount_ = 0;
    bool undoList_ = false;
    bool namesValid_ = false;
    // Covers the paths given at opening; for an undo list OnApply checks the loaded rows instead.
    bool programFiles_ = false;
    // Direction the next click on column 0, 1 or 2 sorts in, remembered separately for each.
    bool ascending_[3] = {true, true, true};

    ui::CTemplateEdit* nameMask_ = nullptr;
    ui::CTemplateEdit* extMask_ = nullptr;
    wxSpinCtrl* digits_ = nullptr;
    wxTextCtrl* start_ = nullptr;
    wxCheckBox* createUndo_ = nullptr;
    wxStaticText* status_ = nullptr;
    wxButton* apply_ = nullptr;
    wxButton* loadUndo_ = nullptr;
    ui::CDragListCtrl* list_ = nullptr;
    RowIcons icons_;
};

CRenameFilesDlg::CRenameFilesDlg(wxWindow* parent, const std::vector<std::string>& paths) {
    InitBatchFilesResources();
    wxXmlResource::Get()->LoadDialog(this, parent, "IDD_RENAME_FILES");
    // The resource only reserves places for the custom controls, so they are created here and then
    // attached by name.
    nameMask_ = new ui::CTemplateEdit(FindWindow("IDC_NAME_MASK") ? FindWindow("IDC_NAME_MASK") : this, wxID_ANY);
    wxXmlResource::Get()->AttachUnknownControl("IDC_NAME_MASK", nameMask_, this);
    extMask_ = new ui::CTemplateEdit(FindWindow("IDC_EXT_MASK") ? FindWindow("IDC_EXT_MASK") : this, wxID_ANY);
    wxXmlResource::Get()->AttachUnknownControl("IDC_EXT_MASK", extMask_, this);
    wxWindow* holder = FindWindow("IDC_FILES");
    list_ = new ui::CDragListCtrl(holder ? holder : this, wxID_ANY);
    wxXmlResource::Get()->AttachUnknownControl("IDC_FILES", list_, this);
    nameMask_->SetMaxLength(255);
    extMask_->SetMaxLength(255);
    nameMask_->SetName("IDC_NAME_MASK_EDIT");
    extMask_->SetName("IDC_EXT_MASK_EDIT");
    list_->SetName("IDC_FILE_LIST");
    digits_ = XRCCTRL(*this, "IDC_DIGITS", wxSpinCtrl);
    start_ = XRCCTRL(*this, "IDC_START", wxTextCtrl);
    createUndo_ = XRCCTRL(*this, "IDC_CREATE_UNDO", wxCheckBox);
    status_ = XRCCTRL(*this, "IDC_STATUS", wxStaticText);
    apply_ = XRCCTRL(*this, "IDC_APPLY", wxButton);
    loadUndo_ = XRCCTRL(*this, "IDC_LOAD_UNDO", wxButton);
    status_->SetLabel(Text(kStatusReady));

    for (const std::string& p : paths) {
        rows_.push_back(RowFromPath(p));
        if (IsProgramFileName(rows_.back().name)) programFiles_ = true;
    }
    fileCount_ = rows_.size();
    // Opened without files, the dialog can only load an undo file, so it starts in undo mode.
    undoList_ = paths.empty();

    const plat::Profile& profile = plat::AppProfile();
    nameMask_->ChangeValue(orv::gui::ToolkitText(profile.GetString(kRenameSection, "nametemplate", "*/n")));
    extMask_->ChangeValue(orv::gui::ToolkitText(profile.GetString(kRenameSection, "exttemplate", "*")));
    const int minDigits = static_cast<int>(DecimalDigits(fileCount_));
    // The lower limit is capped at 9 so that it cannot pass the upper one, which std::clamp
    // requires. If DecimalDigits gives 3, the range is 3 to 9 and a stored 2 is raised to 3.
    digits_->SetRange(std::min(minDigits, 9), 9);
    digits_->SetValue(std::clamp(profile.GetInt(kRenameSection, "digits", 2), std::min(minDigits, 9), 9));

    AddColumns(*list_, {136, 65036, 65041, 65052});
    icons_.Attach(*list_);
    list_->SetRowText([this](wxUIntPtr data, long column) { return RowText(data, column); });
    list_->SetNotifyWindow(this);
    FillList();

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ComputeNewNames(); }, XRCID("IDC_PREVIEW"));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnApply(); }, XRCID("IDC_APPLY"));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnLoadUndoFile(); }, XRCID("IDC_LOAD_UNDO"));
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) { ShowTemplateCodeMenu(XRCCTRL(*this, "IDC_NAME_CODES", wxButton), nameMask_); },
        XRCID("IDC_NAME_CODES"));
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) { ShowTemplateCodeMenu(XRCCTRL(*this, "IDC_EXT_CODES", wxButton), extMask_); },
        XRCID("IDC_EXT_CODES"));
    digits_->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) { ComputeNewNames(); });
    list_->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) { OnColumnClick(e.GetColumn()); });
    list_->Bind(wxEVT_CONTEXT_MENU, &CRenameFilesDlg::OnListContextMenu, this);
    // The two Ctrl+arrow keys are consumed here so that the list does not act on them too; other
    // keys are skipped through to it.
    list_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        if (e.ControlDown() && (e.GetKeyCode() == WXK_UP || e.GetKeyCode() == WXK_DOWN))
            MoveRow(e.GetKeyCode() == WXK_UP);
        else
            e.Skip();
    });
    Bind(ui::EVT_ORV_DRAGLIST_REORDERED, [this](wxCommandEvent&) { OnReordered(); });
    // Enter in a mask or the start field previews, like the default button.
    for (wxTextCtrl* t : {static_cast<wxTextCtrl*>(nameMask_), static_cast<wxTextCtrl*>(extMask_), start_}) {
        // Without this style the control sends no wxEVT_TEXT_ENTER.
        t->SetWindowStyleFlag(t->GetWindowStyleFlag() | wxTE_PROCESS_ENTER);
        t->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { ComputeNewNames(); });
    }
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelpTopic(this, kRenameHelpTopic); }, wxID_HELP);
    AddWhatsThis();
    UpdateControlStates();
    Fit();
    SetMinSize(GetSize());
    CentreOnParent();
    if (!rows_.empty())
        list_->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                            wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

CRenameFilesDlg::~CRenameFilesDlg() {
    plat::Profile& profile = plat::AppProfile();
    // Settings are stored however the dialog was closed. One opened without files skips this,
    // since its template controls were disabled throughout; one opened with files still stores
    // them after loading an undo file.
    if (!undoList_ || fileCount_ != 0) {
        profile.WriteString(kRenameSection, "nametemplate", orv::gui::TextFromToolkit(nameMask_->GetValue()));
        profile.WriteString(kRenameSection, "exttemplate", orv::gui::TextFromToolkit(extMask_->GetValue()));
        profile.WriteInt(kRenameSection, "digits", digits_->GetValue());
    }
}

wxString CRenameFilesDlg::RowText(wxUIntPtr data, long column) const {
    // The list can still hold items for removed rows while a pass has already shortened rows_ and
    // a message box is open, so an index past the end gives an empty text.
    if (data >= rows_.size()) return {};
    const RenameRow& r = rows_[data];
    switch (column) {
    case 0: return FromBytes(r.base);
    case 1: return FromBytes(r.ext);
    case 2: return FromBytes(r.folder);
    case 3:
        // The new name stays blank until a pass has computed the row. The two markers are not
        // names: they stand for a failed result and are shown as messages.
        if (!r.computed) return {};
        if (r.newName == kBlankMarker) return Text(65061);
        if (r.newName == kTooLongMarker) return Text(65060);
        return FromBytes(r.newName);
    default: return {};
    }
}

// Rebuilds the items so that list positions and indexes into rows_ agree again. This is needed
// whenever rows_ is replaced or changes its size, and it drops the selection.
void CRenameFilesDlg::FillList() {
    list_->Freeze();
    list_->DeleteAllItems();
    for (size_t i = 0; i < rows_.size(); ++i) icons_.Set(*list_, list_->AppendRow(i), rows_[i].name);
    FitColumns(*list_, {0, 1});
    list_->Thaw();
}

// Rewrites the texts in place, which keeps the items and their selection, so the list must already
// match rows_ in length.
void CRenameFilesDlg::RefreshTexts() {
    for (long row = 0; row < list_->GetItemCount(); ++row) {
        const wxUIntPtr data = list_->GetItemData(row);
        for (int column = 0; column < 4; ++column) list_->SetItem(row, column, RowText(data, column));
    }
}

// Derives the enabled states from undoList_, so it has to run after each change of that flag. In
// undo mode the load button stays enabled even if no undo file is available.
void CRenameFilesDlg::UpdateControlStates() {
    for (const char* name : {"IDC_NAME_MASK_LABEL", "IDC_EXT_MASK_LABEL", "IDC_NAME_CODES", "IDC_EXT_CODES",
                             "IDC_PREVIEW", "IDC_START", "IDC_START_LABEL", "IDC_DIGITS", "IDC_DIGITS_LABEL"})
        if (wxWindow* w = FindWindow(name)) w->Enable(!undoList_);
    nameMask_->Enable(!undoList_);
    extMask_->Enable(!undoList_);
    loadUndo_->Enable(undoList_ || RenameUndoAvailable());
}

// Feeds the control values to the shared pass, which fills in the new names, then writes back the
// values it adjusted and reports problems. The result is false even if some rows remain, so that
// OnApply stops and the user sees the shortened list first.
bool CRenameFilesDlg::ComputeNewNames() {
    // An undo list has its new names from the file, and the templates must not overwrite them.
    if (undoList_ || rows_.empty()) return true;
    RenameSettings s;
    s.nameMask = orv::gui::TextFromToolkit(nameMask_->GetValue());
    s.extMask = orv::gui::TextFromToolkit(extMask_->GetValue());
    s.digits = digits_->GetValue();
    // An empty start field leaves this at 0.
    unsigned long long start = 0;
    start_->GetValue().ToULongLong(&start);
    s.start = start;
    s.fileCount = fileCount_;
    // Taken before the pass, which can remove rows, because the messages below quote the count it
    // started with.
    const size_t before = rows_.size();
    const RenamePass pass = batch::ComputeNewNames(rows_, s, DiskProbe());
    if (pass.digitsRaised) {
        digits_->SetValue(static_cast<int>(pass.digits));
        wxMessageBox(wxString::Format(Text(65059), pass.minDigits, static_cast<unsigned>(before)), GetTitle(),
                     wxOK | wxICON_INFORMATION, this);
    }
    if (pass.startLowered) {
        start_->ChangeValue(wxString::Format("%llu", static_cast<unsigned long long>(pass.start)));
        wxMessageBox(wxString::Format(Text(65058), static_cast<unsigned>(before), pass.digits,
                                      static_cast<unsigned>(pass.start)),
                     GetTitle(), wxOK | wxICON_INFORMATION, this);
    }
    // Item data are indexes, so the list must be rebuilt after a removal before RefreshTexts reads
    // them.
    if (pass.vanished) FillList();
    RefreshTexts();
    FitColumns(*list_, {3});
    if (pass.badCode) {
        wxMessageBox(Text(39710), GetTitle(), wxOK | wxICON_EXCLAMATION, this);
    } else {
        status_->SetLabel(Text(pass.status));
    }
    namesValid_ = pass.namesValid;
    if (pass.vanished) {
        if (!rows_.empty()) {
            wxMessageBox(Text(4180), GetTitle(), wxOK | wxICON_INFORMATION, this);
        } else {
            wxMessageBox(Text(267), GetTitle(), wxOK | wxICON_ERROR, this);
            EndModal(wxID_OK);
            return false;
        }
    }
    apply_->Enable(namesValid_);
    return pass.vanished == 0;
}

// Recomputes the names right before renaming, because typing in a mask does not refresh the
// preview by itself. An undo list skips this and is renamed as loaded.
void CRenameFilesDlg::OnApply() {
    if (!undoList_ && (!ComputeNewNames() || !namesValid_)) return;
    bool program = programFiles_;
    if (undoList_)
        for (const RenameRow& r : rows_) program = program || IsProgramFileName(r.name);
    if (program && wxMessageBox(Text(4167), GetTitle(), wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION, this) != wxYES)
        return;
    const ApplyResult result = ApplyRenames(rows_, DiskRenameFs());
    // Answering yes hands the renames done so far to RestoreRenames and leaves the dialog open;
    // answering no keeps them and closes it.
    if (result.failed) {
        if (wxMessageBox(Text(4170), GetTitle(), wxYES_NO | wxICON_QUESTION, this) == wxYES) {
            RestoreRenames(rows_, result.renamed, DiskRenameFs());
            return;
        }
        EndModal(wxID_OK);
        return;
    }
    // Reached only when the whole run succeeded. A failed write of the undo file is reported, but
    // the dialog still closes, since the files already carry their new names.
    if (createUndo_->GetValue()) {
        const std::filesystem::path file = RenameUndoPath();
        switch (WriteRenameUndo(rows_, file)) {
        case UndoWrite::kWritten: break;
        case UndoWrite::kUnwritableName: wxMessageBox(Text(39711), GetTitle(), wxOK, this); break;
        case UndoWrite::kWriteError:
            wxMessageBox(wxString::Format(Text(490), FromBytes(file.string())), GetTitle(), wxOK, this);
            break;
        }
    }
    EndModal(wxID_OK);
}

// Reads into a separate vector, so rows_ takes over the contents only after a good read. Success
// switches to undo mode for the rest of the dialog's life, as nothing sets undoList_ back.
void CRenameFilesDlg::OnLoadUndoFile() {
    std::vector<RenameRow> loaded;
    const UndoRead r = ReadRenameUndo(RenameUndoPath(), loaded);
    if (r == UndoRead::kDamaged) wxMessageBox(Text(39712), GetTitle(), wxOK, this);
    if (r != UndoRead::kOk) {
        // A failed load shows no rows against the old list.
        rows_.clear();
        FillList();
        apply_->Enable(false);
        UpdateControlStates();
        return;
    }
    rows_ = std::move(loaded);
    undoList_ = true;
    programFiles_ = false;
    FillList();
    if (!rows_.empty())
        list_->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                            wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    // No template pass runs for an undo list, so Apply is enabled here directly.
    apply_->Enable(true);
    UpdateControlStates();
}

void CRenameFilesDlg::ShowTemplateCodeMenu(wxButton* button, wxTextCtrl* mask) {
    static const struct {
        unsigned text;
        const char* code;
    } codes[] = {{40013, "?"}, {40014, "*"}, {40015, "/-"}, {40016, "/n"}, {40017, "/i"}, {40018, "/u"}, {40019, "/l"}};
    wxMenu menu;
    for (size_t i = 0; i < std::size(codes); ++i)
        menu.Append(static_cast<int>(wxID_HIGHEST + 1 + i), Text(codes[i].text));
    const int chosen = button->GetPopupMenuSelectionFromUser(menu, wxPoint(button->GetSize().GetWidth(), 0));
    // Entry i has the id wxID_HIGHEST + 1 + i, so wxID_HIGHEST + 3 leads back to codes[2], which
    // is "/-". A menu closed without a choice returns wxID_NONE, which lies below the range.
    if (chosen < wxID_HIGHEST + 1 || chosen > static_cast<int>(wxID_HIGHEST + std::size(codes))) return;
    const wxString code = codes[chosen - wxID_HIGHEST - 1].code;
    const long at = mask->GetInsertionPoint();
    wxString text = mask->GetValue();
    // Inserts at the cursor: "ab" with the cursor at 1 and the code "/n" becomes "a/nb", and the
    // cursor moves to 3, just behind the code.
    text.insert(static_cast<size_t>(std::clamp<long>(at, 0, static_cast<long>(text.length()))), code);
    mask->ChangeValue(text);
    mask->SetInsertionPoint(at + static_cast<long>(code.length()));
    mask->SetFocus();
}

// Sorts by one of the three source columns; the new name column is ignored. The sort is stable, so
// clicking the name column and then the folder column leaves the names ordered within each folder.
// Both directions use a strict comparison, as std::stable_sort needs, so equal keys keep their
// order even when descending.
void CRenameFilesDlg::OnColumnClick(int column) {
    if (column < 0 || column > 2) return;
    const bool ascending = ascending_[column];
    const auto key = [column](const RenameRow& r) -> const std::string& {
        return column == 0 ? r.base : column == 1 ? r.ext : r.folder;
    };
    std::stable_sort(rows_.begin(), rows_.end(), [&](const RenameRow& a, const RenameRow& b) {
        const int c = std::strcoll(key(a).c_str(), key(b).c_str());
        return ascending ? c < 0 : c > 0;
    });
    ascending_[column] = !ascending;
    FillList();
    ComputeNewNames();
    RefreshTexts();
}

void CRenameFilesDlg::AddWhatsThis() {
    // Help texts are kept by the global provider and SetHelpText has no effect without one, so it
    // is installed first.
    if (!wxHelpProvider::Get()) wxHelpProvider::Set(new wxSimpleHelpProvider);
    const std::pair<wxWindow*, unsigned> texts[] = {
        {nameMask_, 39718},
        {extMask_, 39719},
        {FindWindow("IDC_NAME_CODES"), 39720},
        {FindWindow("IDC_EXT_CODES"), 39720},
        {digits_, 39721},
        {start_, 39722},
        {createUndo_, 39723},
        {list_, 39724},
        {status_, 39725},
        {FindWindow("IDC_PREVIEW"), 39726},
        {loadUndo_, 39727},
        {apply_, 39728},
    };
    for (const auto& [w, text] : texts) {
        if (!w) continue;
        w->SetHelpText(Text(text));
        if (w == list_) continue;  // the list's menu has it first, before its row commands
        w->Bind(wxEVT_CONTEXT_MENU, [w](wxContextMenuEvent&) {
            wxMenu menu;
            menu.Append(wxID_CONTEXT_HELP, Text(kWhatsThisText));
            if (w->GetPopupMenuSelectionFromUser(menu) == wxID_CONTEXT_HELP) ShowWhatsThis(w);
        });
    }
}

void CRenameFilesDlg::ShowWhatsThis(wxWindow* control) {
    wxHelpProvider::Get()->ShowHelpAtPoint(control, wxGetMousePosition(), wxHelpEvent::Origin_HelpButton);
}

// Swaps the selected row with its neighbour in rows_ but leaves the list items and their data in
// place, so each item still points at its own position. Icons, texts and selection are therefore
// moved by hand. At either end of the list nothing happens.
void CRenameFilesDlg::MoveRow(bool up) {
    const long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0 || (up && row == 0) || (!up && row + 1 >= list_->GetItemCount())) return;
    const long to = up ? row - 1 : row + 1;
    std::swap(rows_[static_cast<size_t>(row)], rows_[static_cast<size_t>(to)]);
    icons_.Set(*list_, row, rows_[static_cast<size_t>(row)].name);
    icons_.Set(*list_, to, rows_[static_cast<size_t>(to)].name);
    ComputeNewNames();
    // For an undo list ComputeNewNames returns before it touches the list, so the swapped texts
    // need this call.
    RefreshTexts();
    list_->SetItemState(row, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    list_->SetItemState(to, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    list_->EnsureVisible(to);
}

void CRenameFilesDlg::OnReordered() {
    // The list moved a row: take its order, then number again.
    std::vector<RenameRow> ordered;
    // Item data still hold the old indexes and so describe the new order. With rows A, B, C,
    // dragging C to the top gives data 2, 0, 1 and rows_ becomes C, A, B; the data are then
    // renumbered 0, 1, 2 to match.
    ordered.reserve(rows_.size());
    for (long row = 0; row < list_->GetItemCount(); ++row) {
        const wxUIntPtr data = list_->GetItemData(row);
        if (data < rows_.size()) ordered.push_back(rows_[data]);
    }
    // On a mismatch the old order is kept, since taking over a partial one would lose rows.
    if (ordered.size() != rows_.size()) return;
    rows_ = std::move(ordered);
    for (long row = 0; row < list_->GetItemCount(); ++row) {
        list_->SetItemPtrData(row, static_cast<wxUIntPtr>(row));
        icons_.Set(*list_, row, rows_[static_cast<size_t>(row)].name);
    }
    ComputeNewNames();
    RefreshTexts();
}

void CRenameFilesDlg::OnListContextMenu(wxContextMenuEvent& e) {
    const long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    wxMenu menu;
    menu.Append(wxID_CONTEXT_HELP, Text(kWhatsThisText));
    // The separator appears only if a move command follows: with two or more rows, a selected row
    // can go at least one way.
    if (row >= 0 && list_->GetItemCount() > 1) menu.AppendSeparator();
    if (row > 0) menu.Append(kMoveFileUp, Text(39713) + "\tCtrl+Up");
    if (row >= 0 && row + 1 < list_->GetItemCount()) menu.Append(kMoveFileDown, Text(39714) + "\tCtrl+Down");
    wxPoint at = e.GetPosition();
    // A menu opened from the keyboard may carry wxDefaultPosition, which is a marker and must not
    // be converted as if it were a point.
    at = at == wxDefaultPosition ? wxDefaultPosition : list_->ScreenToClient(at);
    const int chosen = list_->GetPopupMenuSelectionFromUser(menu, at);
    if (chosen == wxID_CONTEXT_HELP) ShowWhatsThis(list_);
    if (chosen == kMoveFileUp || chosen == kMoveFileDown) MoveRow(chosen == kMoveFileUp);
}

}  // namespace

void RunRenameFilesDialog(wxWindow* parent, const std::vector<std::string>& paths) {
    CRenameFilesDlg dlg(parent, paths);
    dlg.ShowModal();
}

bool RenameUndoReady() { return RenameUndoAvailable(); }

}  // namespace orv::batch::gui
