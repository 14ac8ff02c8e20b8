/*
 * Ties the controls of five dialogs to program data: failed transfers, file permissions, the log,
 * a password and a remote search. Each constructor first makes sure the XRC layouts are
 * registered, then loads its own into the dialog, and only then looks controls up by name. The
 * search dialog does no searching itself: OnFind hands the request to the host's callbacks,
 * AddMatches takes the results in batches and SearchDone puts the buttons back. In the report and
 * the search, a vector of rows is the model and the list control is refilled from it.
 */
#include "ftp/gui/FtpSiteDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "common/DigitGrouping.h"
#include "common/RecentList.h"
#include "common/ResourceText.h"
#include "common/gui/PathChooser.h"
#include "common/UserFolders.h"
#include "platform/profile/Profile.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

// Declared outside the namespace because the generated function is global; a declaration inside
// would name a different function, which would fail to link.
void InitFtpSitesXmlResource();  // made by wxrc from resources/Orvix/ftpsites.xrc

namespace orv::ftp::gui {

// Each dialog constructor calls this, so the work is guarded to run once. LoadDialog would find no
// layout if it ran before this.
void InitFtpSitesResources() {
    static std::once_flag once;
    std::call_once(once, [] {
        wxXmlResource::Get()->InitAllHandlers();
        InitFtpSitesXmlResource();
    });
}

namespace {
wxString U(const std::string& s) { return orv::gui::ShownText(s); }
std::string S(const wxString& s) { return orv::gui::TextFromToolkit(s); }
}  // namespace

// ---- transfer report ----

CTransferReportDlg::CTransferReportDlg(wxWindow* parent, RemoteFolderList& failed) : failed_(failed) {
    InitFtpSitesResources();
    wxXmlResource::Get()->LoadDialog(this, parent, "IDD_TRANSFER_REPORT");
    list_ = XRCCTRL(*this, "IDC_REPORT_LIST", wxListCtrl);
    list_->AppendColumn("Name", wxLIST_FORMAT_LEFT, 260);
    list_->AppendColumn("Type", wxLIST_FORMAT_LEFT, 90);
    list_->AppendColumn("Error", wxLIST_FORMAT_LEFT, 160);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { RemoveSelected(); }, XRCID("IDC_REMOVE"));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { RemoveAll(); }, XRCID("IDC_REMOVE_ALL"));
    Fill();
}

// Rebuilds rows_ and the list together, so that the positions kept as item data stay in step with
// the model. Changing rows_ without refilling the list would make them point at other rows.
void CTransferReportDlg::Fill() {
    list_->DeleteAllItems();
    rows_ = BuildReportRows(failed_);
    for (size_t k = 0; k < rows_.size(); ++k) {
        const ReportRow& row = rows_[k];
        long at = list_->InsertItem(long(k), U(row.name));
        std::string type = row.folder ? "Folder" : GetShellTypeNameByName(row.name);
        // A file whose name gives no type text is shown as plain "File".
        list_->SetItem(at, 1, U(type.empty() ? "File" : type));
        list_->SetItem(at, 2, U(row.error));
        list_->SetItemData(at, long(k));  // a model position, never a pointer
    }
}

// Copies the selected rows first and removes them afterwards, since the positions stored in the
// list are valid only until Fill rebuilds the rows. The dialog stays open even if the list ends up
// empty.
void CTransferReportDlg::RemoveSelected() {
    std::vector<ReportRow> chosen;
    for (long at = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); at != -1;
         at = list_->GetNextItem(at, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        size_t k = size_t(list_->GetItemData(at));
        if (k < rows_.size()) chosen.push_back(rows_[k]);
    }
    RemoveReportRows(failed_, chosen);
    Fill();
}

void CTransferReportDlg::RemoveAll() {
    failed_.clear();
    list_->DeleteAllItems();
    rows_.clear();
    // With no failure left to show, the dialog closes itself. EndModal requires that it was opened
    // with ShowModal.
    EndModal(wxID_CANCEL);
}

// ---- permissions ----

namespace {
// This table and the one below share an index: read, write and execute for u, then for g, then for
// w. Index 4, for example, is "write g" here and IDC_WRITE_G there. Rebuild passes the ticks on in
// the same order, so reordering one table alone would mix up the permissions.
const char* const kPermissionKeys[9] = {"read u",    "write u", "execute u", "read g",   "write g",
                                        "execute g", "read w",  "write w",   "execute w"};
const char* const kPermissionBoxes[9] = {"IDC_READ_U",    "IDC_WRITE_U", "IDC_EXECUTE_U", "IDC_READ_G",   "IDC_WRITE_G",
                                         "IDC_EXECUTE_G", "IDC_READ_W",  "IDC_WRITE_W",   "IDC_EXECUTE_W"};
constexpr char kPermissionSection[] = "ftp permission";
}  // namespace

CFtpPermissionDlg::CFtpPermissionDlg(wxWindow* parent, plat::Profile& profile) : profile_(profile) {
    InitFtpSitesResources();
    wxXmlResource::Get()->LoadDialog(this, parent, "IDD_FTP_PERMISSION");
    for (int k = 0; k < 9; ++k) {
        boxes_[k] = XRCCTRL(*this, kPermissionBoxes[k], wxCheckBox);
        // Without stored settings, write (k = 1, 4 and 7, where k % 3 is 1) starts clear and the
        // other six boxes start ticked, which is r-xr-xr-x.
        boxes_[k]->SetValue(profile_.GetInt(kPermissionSection, kPermissionKeys[k], k % 3 == 1 ? 0 : 1) != 0);
        boxes_[k]->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Rebuild(); });
    }
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
    Rebuild();
}

void CFtpPermissionDlg::SetBox(int index, bool on) {
    if (index < 0 || index >= 9) return;
    boxes_[index]->SetValue(on);
    // SetValue on a check box sends no event, so the bound handler does not run and the mode text
    // has to be rebuilt here.
    Rebuild();
}

void CFtpPermissionDlg::Rebuild() {
    bool b[9];
    for (int k = 0; k < 9; ++k) b[k] = boxes_[k]->GetValue();
    XRCCTRL(*this, "IDC_MODE", wxTextCtrl)->ChangeValue(U(PermissionModeText(b)));
}

// The answer is read from the mode field, not from the boxes. A refused mode leaves the dialog
// open with nothing stored; an accepted one is kept in mode_, and the ticks go to the profile as
// the next start values.
void CFtpPermissionDlg::OnOk() {
    std::string mode = S(XRCCTRL(*this, "IDC_MODE", wxTextCtrl)->GetValue());
    // The mode goes to the server inside a command line: only octal digits pass.
    if (!IsValidPermissionMode(mode)) {
        wxMessageBox("The permission must be 3 or 4 octal digits (such as 755).", GetTitle(), wxOK | wxICON_WARNING,
                     this);
        return;
    }
    mode_ = mode;
    for (int k = 0; k < 9; ++k) profile_.WriteInt(kPermissionSection, kPermissionKeys[k], boxes_[k]->GetValue());
    profile_.Save();
    EndModal(wxID_OK);
}

// ---- log ----

CFtpLogDlg::CFtpLogDlg(wxWindow* parent, std::filesystem::path logFile, std::function<void()> truncate)
    : logFile_(std::move(logFile)), truncate_(std::move(truncate)) {
    InitFtpSitesResources();
    wxXmlResource::Get()->LoadDialog(this, parent, "IDD_FTP_LOG");
    std::ifstream in(logFile_, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration. A log that cannot be opened gives no characters, so the dialog then shows an
    // empty text.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const wxString shown = orv::gui::ShownText(text);
    XRCCTRL(*this, "IDC_LOG_TEXT", wxTextCtrl)->ChangeValue(shown);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // The callback may be empty, in which case the button only closes the dialog. The text
            // was read once in the constructor and is not refreshed, so the dialog closes after
            // clearing.
            if (truncate_) truncate_();
            EndModal(wxID_OK);
        },
        XRCID("IDC_CLEAR"));
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            orv::gui::FileChoice choice{"Get Log File Name", logFile_.parent_path(), logFile_.filename(),
                                        "Log (*.txt)|*.txt|All files (*.*)|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT};
            if (const std::optional<std::filesystem::path> chosen = orv::gui::ChooseFile(this, choice))
                SaveCopy(*chosen);
        },
        XRCID("IDC_SAVE_AS"));
}

bool CFtpLogDlg::SaveCopy(const std::filesystem::path& target) {
    std::error_code ec;
    // Copies the file on disk rather than the text shown, so the bytes stay as they are and lines
    // logged since the dialog opened are included. Choosing the log itself as the target ends in
    // the error message, because copy_file refuses to copy a file onto itself.
    std::filesystem::copy_file(logFile_, target, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        wxMessageBox(U("The log could not be copied to " + target.string() + ": " + ec.message()), GetTitle(),
                     wxOK | wxICON_ERROR, this);
        return false;
    }
    return true;
}

// ---- password ----

CFtpPasswordDlg::CFtpPasswordDlg(wxWindow* parent, bool firewall, const std::string& user, bool saveDefault,
                                 const std::string& noKeyringReason) {
    InitFtpSitesResources();
    wxXmlResource::Get()->LoadDialog(this, parent, "IDD_FTP_PASSWORD");
    if (firewall) SetTitle(U(LoadResourceText(57374)));
    XRCCTRL(*this, "IDC_USER", wxTextCtrl)->ChangeValue(U(user));
    auto* save = XRCCTRL(*this, "IDC_SAVE", wxCheckBox);
    auto* why = XRCCTRL(*this, "IDC_SAVE_WHY", wxStaticText);
    // An empty reason means that saving is possible. Otherwise the box is cleared as well as
    // disabled, and the reason is shown beside it.
    if (noKeyringReason.empty()) {
        save->SetValue(saveDefault);
        why->Hide();
    } else {
        save->SetValue(false);
        save->Disable();
        why->SetLabel(U(noKeyringReason));
        why->Wrap(FromDIP(300));
    }
    XRCCTRL(*this, "IDC_PASSWORD", wxTextCtrl)->SetFocus();
    // Has to come after the reason was hidden or wrapped, since both change the size the layout
    // needs.
    Fit();
}

std::string CFtpPasswordDlg::Password() const { return S(XRCCTRL(*this, "IDC_PASSWORD", wxTextCtrl)->GetValue()); }
bool CFtpPasswordDlg::Save() const {
    auto* save = XRCCTRL(*this, "IDC_SAVE", wxCheckBox);
    // A disabled box counts as no, whatever its tick says.
    return save->IsEnabled() && save->GetValue();
}

// ---- find ----

namespace {
// These three tables share an index: pattern, accept, reject. OnFind fills its texts in the same
// order and passes them to startSearch that way.
const char* const kRecentSections[3] = {"Recent Find List", "Recent Find Accept List", "Recent Find Reject List"};
const char* const kCombos[3] = {"IDC_PATTERN", "IDC_ACCEPT", "IDC_REJECT"};
const char* const kFindKeys[3] = {"Pattern", "Accept", "Reject"};
}  // namespace

CFtpFindDlg::CFtpFindDlg(wxWindow* parent, plat::Profile& profile, const std::string& folder, Host host)
    : profile_(profile), host_(std::move(host)) {
    InitFtpSitesResources();
    wxXmlResource::Get()->LoadDialog(this, parent, "IDD_FTP_FIND");
    list_ = XRCCTRL(*this, "IDC_RESULTS", wxListCtrl);
    list_->AppendColumn("Name", wxLIST_FORMAT_LEFT, 120);
    list_->AppendColumn("Size", wxLIST_FORMAT_RIGHT, 80);
    list_->AppendColumn("Type", wxLIST_FORMAT_LEFT, 80);
    list_->AppendColumn("Modified", wxLIST_FORMAT_LEFT, 110);
    list_->AppendColumn("Folder", wxLIST_FORMAT_LEFT, 120);
    for (int k = 0; k < 3; ++k) {
        recent_[k] = std::make_unique<CRecentList>(kRecentSections[k], "Find%d", 20, profile_);
        recent_[k]->ReadList();
        auto* combo = XRCCTRL(*this, kCombos[k], wxComboBox);
        for (const std::string& e : recent_[k]->Entries()) {
            // The first empty entry ends the list; anything after it is not offered.
            if (e.empty()) break;
            combo->Append(orv::gui::ToolkitText(e));
        }
        // Starts with the text of the last search, which OnFind stores even when it is empty, and
        // not with the newest recent entry.
        combo->SetValue(orv::gui::ToolkitText(profile_.GetString("Find", kFindKeys[k])));
    }
    // The server's folder keeps its bytes, also a name that is not UTF-8.
    folderBox_.Attach(XRCCTRL(*this, "IDC_FOLDER", wxTextCtrl));
    folderBox_.Set(folder.empty() ? "/" : folder);
    XRCCTRL(*this, "IDC_SUBFOLDERS", wxCheckBox)->SetValue(profile_.GetInt("Find", "Include subdir", 1) != 0);
    auto* dates = XRCCTRL(*this, "IDC_USE_DATES", wxCheckBox);
    auto enableDates = [this, dates] {
        XRCCTRL(*this, "IDC_DATE_FROM", wxDatePickerCtrl)->Enable(dates->GetValue());
        XRCCTRL(*this, "IDC_DATE_TO", wxDatePickerCtrl)->Enable(dates->GetValue());
    };
    // Called once by hand for the starting state; later changes of the check box arrive through
    // the event.
    enableDates();
    dates->Bind(wxEVT_CHECKBOX, [enableDates](wxCommandEvent&) { enableDates(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnFind(); }, XRCID("IDC_FIND"));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCloseButton(); }, wxID_CANCEL);
    // An empty handler that does not skip the event, so a press of Help ends here.
    Bind(
        wxEVT_BUTTON, [](wxCommandEvent&) {}, wxID_HELP);
    // The close box stops a running search and closes at once, unlike the Close button, which
    // needs a second press. Destroy deletes the dialog, so it must be created with new.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
        if (searching_ && host_.stop) host_.stop();
        Destroy();
    });
    list_->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) { SortBy(e.GetColumn()); });
    const int x = profile_.GetInt("Find", "x", 0), y = profile_.GetInt("Find", "y", 0);
    if (x || y) Move(x, y);
    Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
        wxPoint p = GetPosition();
        // A position with either coordinate at 0 is not stored, and the earlier pair stays: moving
        // to (0, 40) changes nothing in the profile. The pair 0, 0 therefore remains free to mean
        // that no position is known, as the constructor reads it.
        if (p.x && p.y) {
            profile_.WriteInt("Find", "x", p.x);
            profile_.WriteInt("Find", "y", p.y);
        }
        e.Skip();
    });
}

// The recent lists are written here rather than in the close handlers, so both ways of closing
// reach it. The host's closed callback comes last.
CFtpFindDlg::~CFtpFindDlg() {
    for (auto& r : recent_)
        if (r) r->WriteList();
    if (host_.closed) host_.closed();
}

void CFtpFindDlg::OnFind() {
    std::string texts[3];
    for (int k = 0; k < 3; ++k) {
        texts[k] = S(XRCCTRL(*this, kCombos[k], wxComboBox)->GetValue());
        profile_.WriteString("Find", kFindKeys[k], texts[k]);
        // Empty texts are kept out of the recent list, because the constructor stops reading at
        // the first empty entry.
        if (!texts[k].empty()) recent_[k]->Add(texts[k]);
    }
    const bool subfolders = XRCCTRL(*this, "IDC_SUBFOLDERS", wxCheckBox)->GetValue();
    profile_.WriteInt("Find", "Include subdir", subfolders);
    const bool useDates = XRCCTRL(*this, "IDC_USE_DATES", wxCheckBox)->GetValue();
    const auto range = FindDateRange(useDates, XRCCTRL(*this, "IDC_DATE_FROM", wxDatePickerCtrl)->GetValue().GetTicks(),
                                     XRCCTRL(*this, "IDC_DATE_TO", wxDatePickerCtrl)->GetValue().GetTicks());
    const std::string folder = folderBox_.Get().native();
    // Cleared before the search starts, so matches that arrive while startSearch is still running
    // are not wiped.
    rows_.clear();
    list_->DeleteAllItems();
    // A missing callback counts like a failed start: the user gets a message and the dialog goes.
    // The entered texts are already in the profile by then, so they return the next time.
    if (!host_.startSearch || !host_.startSearch(texts[0], texts[1], texts[2], range, folder, subfolders)) {
        wxMessageBox(U(LoadResourceText(714)), GetTitle(), wxOK | wxICON_WARNING, this);
        Destroy();
        return;
    }
    searching_ = true;
    XRCCTRL(*this, "IDC_FIND", wxButton)->Disable();
    // While a search runs, the Cancel button serves to stop it, and its label changes to match;
    // SearchDone sets the other label again.
    XRCCTRL(*this, "wxID_CANCEL", wxButton)->SetLabel(U(LoadResourceText(65211)));
}

// The first press during a search stops it and keeps the dialog with its results; a press with no
// search running closes the dialog. SearchDone is called directly, so the buttons return without
// waiting for the host.
void CFtpFindDlg::OnCloseButton() {
    if (searching_) {
        if (host_.stop) host_.stop();
        SearchDone();
        return;
    }
    Destroy();
}

// May be called many times in one search: each batch is appended in the order it arrives and the
// whole list is shown again. Folders among the items are left out.
void CFtpFindDlg::AddMatches(const std::string& folder, const RemoteItemList& items) {
    for (const RemoteItem& item : items) {
        if (item.isFolder) continue;
        rows_.push_back({item.name, item.size, GetShellTypeNameByName(item.name), item.modified, folder});
    }
    ShowRows();
}

void CFtpFindDlg::SearchDone() {
    searching_ = false;
    XRCCTRL(*this, "IDC_FIND", wxButton)->Enable();
    XRCCTRL(*this, "wxID_CANCEL", wxButton)->SetLabel(U(LoadResourceText(65212)));
}

// Each column keeps its own direction, turned round only when the same heading is clicked twice in
// succession. Clicking 1, 4 and 1 again sorts column 1 as before; one more click on 1 reverses it.
// The sort is stable, so rows that compare equal keep the order of the previous sort.
void CFtpFindDlg::SortBy(int column) {
    if (column < 0 || column >= 5) return;
    if (column == sortColumn_) directions_[column] = -directions_[column];
    sortColumn_ = column;
    const int dir = directions_[column];
    std::stable_sort(rows_.begin(), rows_.end(),
                     [&](const FindRow& a, const FindRow& b) { return CompareFindRows(a, b, column, dir) < 0; });
    ShowRows();
}

void CFtpFindDlg::ShowRows() {
    // Freezing holds back repainting while the list is emptied and refilled; each Freeze needs its
    // Thaw, so an early return between them would leave the list frozen.
    list_->Freeze();
    list_->DeleteAllItems();
    for (size_t k = 0; k < rows_.size(); ++k) {
        const FindRow& r = rows_[k];
        long at = list_->InsertItem(long(k), U(r.name));
        list_->SetItem(at, 1, U(FormatInt64WithCommas(int64_t(r.size))));
        list_->SetItem(at, 2, U(r.type));
        wxString when;
        // A time of 0 means none is known, and the cell stays blank instead of showing a date in
        // 1970.
        if (r.modified) when = wxDateTime(time_t(r.modified)).Format("%x %H:%M");
        list_->SetItem(at, 3, when);
        list_->SetItem(at, 4, U(r.folder));
    }
    list_->Thaw();
}

}  // namespace orv::ftp::gui
