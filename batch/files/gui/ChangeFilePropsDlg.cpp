// The Change File Properties dialog: one modification time and the read-only state for the
// listed files, the failed ones marked, and the property undo file.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <ctime>

#include "batch/files/FileProps.h"
#include "batch/files/gui/BatchFileDialogs.h"
#include "batch/files/gui/GuiSupport.h"
#include "common/LocaleDates.h"
#include "common/gui/HelpPages.h"
#include "platform/profile/Profile.h"
#include "ui/DragListCtrl.h"
#include "common/gui/ToolkitText.h"

namespace orv::batch::gui {
namespace {

// Profile section of this dialog. "changetime" and "changeprop" bring the two check boxes back at
// the next opening; "date" and "time" are not put into the fields but offered by ShowValueMenu.
constexpr char kPropertySection[] = "property";
constexpr int kPropsHelpTopic = 3987;

// "short date time" of a file time in the user's locale.
std::string ModifiedText(FileTime t) {
    // Ticks are moved to the Unix epoch first and then divided down, which drops the fraction of a
    // second. Both operands are cast to signed 64 bits so that a time before 1970 comes out
    // negative instead of wrapping to a huge value.
    const int64_t secs = (static_cast<int64_t>(t) - static_cast<int64_t>(kFileTimeUnixEpoch)) /
                         static_cast<int64_t>(kFileTimeTicksPerSecond);
    const std::time_t when = static_cast<std::time_t>(secs);
    std::tm local{};
    // A time that cannot be broken down into local fields gives an empty cell rather than a wrong
    // date.
    if (!localtime_r(&when, &local)) return {};
    const DateLocale& loc = DateLocale::User();
    return loc.Format(loc.ShortDateFormat(), local) + " " + loc.Format(loc.ShortTimeFormat(), local);
}

// Works in two modes told apart by undoList_: changing files to the values entered, or restoring
// the values an undo file holds. List rows carry an index into records_ as their item data, and
// RowText turns that index into cell texts. OnApply works on records_, not on the rows.
class CChangeFilePropsDlg : public wxDialog {
public:
    CChangeFilePropsDlg(wxWindow* parent, const std::vector<std::string>& paths);

private:
    void FillList();
    void UpdateControlStates();
    void OnApply();
    void OnLoadUndoFile();
    void ShowValueMenu(wxButton* button, wxTextCtrl* edit, const wxString& present, const char* key);
    wxString RowText(wxUIntPtr data, long column) const;
    void MoveRow(bool up);

    // Row data are indices into this vector, so FillList has to run whenever its contents are
    // replaced.
    std::vector<PropRecord> records_;
    // Set when the dialog opens without paths or once an undo file is loaded. Nothing sets it back
    // to false while the dialog lives.
    bool undoList_ = false;

    wxCheckBox* changeTime_ = nullptr;
    wxCheckBox* changeAttr_ = nullptr;
    wxCheckBox* readOnly_ = nullptr;
    wxCheckBox* createUndo_ = nullptr;
    wxTextCtrl* date_ = nullptr;
    wxTextCtrl* time_ = nullptr;
    wxButton* apply_ = nullptr;
    wxButton* loadUndo_ = nullptr;
    ui::CDragListCtrl* list_ = nullptr;
    RowIcons icons_;
};

CChangeFilePropsDlg::CChangeFilePropsDlg(wxWindow* parent, const std::vector<std::string>& paths) {
    InitBatchFilesResources();
    wxXmlResource::Get()->LoadDialog(this, parent, "IDD_CHANGE_FILE_PROPS");
    wxWindow* holder = FindWindow("IDC_FILES");
    // The list is created in code and then attached to the placeholder the resource reserves under
    // IDC_FILES. The dialog itself serves as parent when no window of that name is found.
    list_ = new ui::CDragListCtrl(holder ? holder : this, wxID_ANY);
    wxXmlResource::Get()->AttachUnknownControl("IDC_FILES", list_, this);
    list_->SetName("IDC_FILE_LIST");
    changeTime_ = XRCCTRL(*this, "IDC_CHANGE_TIME", wxCheckBox);
    changeAttr_ = XRCCTRL(*this, "IDC_CHANGE_ATTR", wxCheckBox);
    readOnly_ = XRCCTRL(*this, "IDC_READONLY", wxCheckBox);
    createUndo_ = XRCCTRL(*this, "IDC_CREATE_UNDO", wxCheckBox);
    date_ = XRCCTRL(*this, "IDC_DATE", wxTextCtrl);
    time_ = XRCCTRL(*this, "IDC_TIME", wxTextCtrl);
    apply_ = XRCCTRL(*this, "IDC_APPLY", wxButton);
    loadUndo_ = XRCCTRL(*this, "IDC_LOAD_UNDO", wxButton);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelpTopic(this, kPropsHelpTopic); }, wxID_HELP);
    XRCCTRL(*this, "IDC_STATUS", wxStaticText)->SetLabel(Text(508));
    for (const char* name : {"IDC_HIDDEN", "IDC_SYSTEM", "IDC_ARCHIVE"})
        if (wxWindow* w = FindWindow(name)) w->SetToolTip(Text(39717));

    const plat::Profile& profile = plat::AppProfile();
    // With nothing stored yet, changing the time is ticked and changing the attributes is not.
    changeTime_->SetValue(profile.GetInt(kPropertySection, "changetime", 1) != 0);
    changeAttr_->SetValue(profile.GetInt(kPropertySection, "changeprop", 0) != 0);
    // Without paths the dialog starts in undo mode on an empty list, and Apply stays off until
    // OnLoadUndoFile succeeds.
    undoList_ = paths.empty();
    records_ = LoadPropRecords(paths);

    AddColumns(*list_, {136, 89, 669, 25});
    icons_.Attach(*list_);
    // AddColumns sizes a column by its header alone, so path and time get fixed widths afterwards.
    list_->SetColumnWidth(0, 300);
    list_->SetColumnWidth(1, 150);
    // Rows are appended with nothing but an index, so the text callback has to be in place before
    // FillList runs.
    list_->SetRowText([this](wxUIntPtr data, long column) { return RowText(data, column); });
    FillList();

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnApply(); }, XRCID("IDC_APPLY"));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnLoadUndoFile(); }, XRCID("IDC_LOAD_UNDO"));
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // The present date is taken at each click, so a dialog left open past midnight offers
            // the new day.
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            const DateLocale& loc = DateLocale::User();
            ShowValueMenu(XRCCTRL(*this, "IDC_DATE_VALUES", wxButton), date_,
                          orv::gui::ToolkitText(loc.Format(loc.ShortDateFormat(), local)), "date");
        },
        XRCID("IDC_DATE_VALUES"));
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            // The time is offered in a fixed 24-hour form such as 09:05:07, unlike the date, which
            // follows the locale.
            ShowValueMenu(XRCCTRL(*this, "IDC_TIME_VALUES", wxButton), time_,
                          wxString::Format("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec), "time");
        },
        XRCID("IDC_TIME_VALUES"));
    // Ctrl+Up and Ctrl+Down move the selected row; other keys are skipped on so that the list's
    // own navigation keeps working.
    list_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        if (e.ControlDown() && (e.GetKeyCode() == WXK_UP || e.GetKeyCode() == WXK_DOWN))
            MoveRow(e.GetKeyCode() == WXK_UP);
        else
            e.Skip();
    });
    for (wxTextCtrl* t : {date_, time_}) {
        // Without this style a text control does not send wxEVT_TEXT_ENTER, and Enter could not
        // apply.
        t->SetWindowStyleFlag(t->GetWindowStyleFlag() | wxTE_PROCESS_ENTER);
        t->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnApply(); });
    }
    UpdateControlStates();
    // UpdateControlStates leaves the Apply button alone, so its state is set separately here and
    // in OnLoadUndoFile.
    apply_->Enable(!undoList_);
    Fit();
    CentreOnParent();
}

wxString CChangeFilePropsDlg::RowText(wxUIntPtr data, long column) const {
    // An index beyond the records gives an empty text instead of reading outside the vector.
    if (data >= records_.size()) return {};
    const PropRecord& r = records_[data];
    switch (column) {
    case 0: return FromBytes(r.path);
    case 1: return orv::gui::ToolkitText(ModifiedText(r.mtime));
    case 2: return orv::gui::ToolkitText(AttributeText(r));
    case 3: return r.failed ? Text(65199) : wxString();
    default: return {};
    }
}

// Rebuilds the rows in record order, which also drops any order made by MoveRow. Freezing holds
// back repainting until the rows are in.
void CChangeFilePropsDlg::FillList() {
    list_->Freeze();
    list_->DeleteAllItems();
    for (size_t i = 0; i < records_.size(); ++i)
        icons_.Set(*list_, list_->AppendRow(i), std::filesystem::path(records_[i].path).filename().string());
    list_->Thaw();
}

// In undo mode the values come from the file, so the inputs are disabled. The load button stays
// enabled in that mode even if no undo file is marked available.
void CChangeFilePropsDlg::UpdateControlStates() {
    for (const char* name : {"IDC_CHANGE_TIME", "IDC_CHANGE_ATTR", "IDC_READONLY", "IDC_DATE", "IDC_TIME",
                             "IDC_DATE_VALUES", "IDC_TIME_VALUES", "IDC_DATE_LABEL", "IDC_TIME_LABEL"})
        if (wxWindow* w = FindWindow(name)) w->Enable(!undoList_);
    loadUndo_->Enable(undoList_ || PropUndoAvailable());
}

void CChangeFilePropsDlg::MoveRow(bool up) {
    // Rows move for the eye only: processing follows the records' path order.
    const long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // No selection gives -1. The first row cannot go up nor the last one down.
    if (row < 0 || (up && row == 0) || (!up && row + 1 >= list_->GetItemCount())) return;
    const long to = up ? row - 1 : row + 1;
    const wxUIntPtr a = list_->GetItemData(row), b = list_->GetItemData(to);
    // The neighbours swap their indices and are then redrawn from them. Moving row 2 up when rows
    // 1 and 2 hold indices 1 and 2 leaves row 1 with 2 and row 2 with 1.
    list_->SetItemPtrData(row, b);
    list_->SetItemPtrData(to, a);
    for (long r : {row, to}) {
        const wxUIntPtr data = list_->GetItemData(r);
        for (int column = 0; column < 4; ++column) list_->SetItem(r, column, RowText(data, column));
        if (data < records_.size())
            icons_.Set(*list_, r, std::filesystem::path(records_[data].path).filename().string());
    }
    // The selection follows the moved entry, so pressing the key again carries the same file
    // further.
    list_->SetItemState(row, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    list_->SetItemState(to, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

void CChangeFilePropsDlg::OnApply() {
    if (records_.empty()) {
        wxMessageBox(Text(504), GetTitle(), wxOK, this);
        return;
    }
    size_t failures = 0;
    std::vector<PropRecord> before;  // for the undo file
    if (undoList_) {
        // records_ holds the values about to be put back, so the present state is read from disk
        // first. Written as the new undo file, it lets the restore itself be undone.
        std::vector<std::string> paths;
        for (const PropRecord& r : records_) paths.push_back(r.path);
        before = LoadPropRecords(paths);
        failures = RestorePropRecords(records_, DiskPropFs());
    } else {
        const bool time = changeTime_->GetValue(), attr = changeAttr_->GetValue();
        if (!time && !attr) {
            wxMessageBox(Text(527), GetTitle(), wxOK, this);
            return;
        }
        PropChange change;
        if (time) {
            FileTime when = 0;
            // The date is parsed before any file or profile value is touched, so a bad entry
            // leaves everything as it was.
            if (!ParseDateTimeToUtc(orv::gui::TextFromToolkit(date_->GetValue()),
                                    orv::gui::TextFromToolkit(time_->GetValue()), when)) {
                wxMessageBox(Text(493), GetTitle(), wxOK, this);
                return;
            }
            change.mtime = when;
        }
        if (attr) change.readOnly = readOnly_->GetValue();
        // The copy must precede ApplyPropChanges, which works on records_ itself.
        before = records_;
        failures = ApplyPropChanges(records_, change, DiskPropFs());
        plat::Profile& profile = plat::AppProfile();
        if (time) {
            profile.WriteString(kPropertySection, "date", orv::gui::TextFromToolkit(date_->GetValue()));
            profile.WriteString(kPropertySection, "time", orv::gui::TextFromToolkit(time_->GetValue()));
        }
        profile.WriteInt(kPropertySection, "changetime", time ? 1 : 0);
        profile.WriteInt(kPropertySection, "changeprop", attr ? 1 : 0);
    }
    // The undo file is written after the files were processed, even if some failed. When it cannot
    // be written, the user is told its path and the changes stay.
    if (createUndo_->GetValue() && !WritePropUndo(before, PropUndoPath()))
        wxMessageBox(wxString::Format(Text(490), FromBytes(PropUndoPath().string())), GetTitle(), wxOK, this);
    if (failures == 0) {
        EndModal(wxID_OK);
        return;
    }
    // Rows may have been moved, so each row's record is found through its item data and not its
    // position. Failed rows are marked and selected, and the dialog stays open.
    for (long row = 0; row < list_->GetItemCount(); ++row) {
        const wxUIntPtr data = list_->GetItemData(row);
        list_->SetItem(row, 3, RowText(data, 3));
        if (data < records_.size() && records_[data].failed)
            list_->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    wxMessageBox(Text(4179), GetTitle(), wxOK, this);
}

void CChangeFilePropsDlg::OnLoadUndoFile() {
    std::vector<PropRecord> loaded;
    const PropUndoRead r = ReadPropUndo(PropUndoPath(), loaded);
    // A missing and a damaged file are treated alike: the list is emptied and Apply is disabled.
    if (r != PropUndoRead::kOk) {
        wxMessageBox(Text(268), GetTitle(), wxOK, this);
        records_.clear();
        FillList();
        apply_->Enable(false);
        UpdateControlStates();
        return;
    }
    // From here on OnApply restores these records instead of reading the input fields.
    records_ = std::move(loaded);
    undoList_ = true;
    FillList();
    apply_->Enable(true);
    UpdateControlStates();
}

// Offers up to two values for a field: the present one, and the one stored at the last change if
// it differs in more than letter case.
void CChangeFilePropsDlg::ShowValueMenu(wxButton* button, wxTextCtrl* edit, const wxString& present, const char* key) {
    wxMenu menu;
    menu.Append(wxID_HIGHEST + 1, present);
    const wxString stored = orv::gui::ToolkitText(plat::AppProfile().GetString(kPropertySection, key));
    if (!stored.empty() && stored.CmpNoCase(present) != 0) menu.Append(wxID_HIGHEST + 2, stored);
    // The menu opens at the button's right edge. Dismissing it returns neither id, so the field
    // keeps its text.
    const int chosen = button->GetPopupMenuSelectionFromUser(menu, wxPoint(button->GetSize().GetWidth(), 0));
    if (chosen == wxID_HIGHEST + 1) edit->SetValue(present);
    if (chosen == wxID_HIGHEST + 2) edit->SetValue(stored);
}

}  // namespace

void RunChangeFilePropsDialog(wxWindow* parent, const std::vector<std::string>& paths) {
    CChangeFilePropsDlg dlg(parent, paths);
    dlg.ShowModal();
}

bool PropUndoReady() { return PropUndoAvailable(); }

}  // namespace orv::batch::gui
