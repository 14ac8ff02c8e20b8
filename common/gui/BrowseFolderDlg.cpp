/*
 * Lets the user pick a folder through a tree and a path field that follow each other. The tree
 * reads a folder's children only when they are needed; selecting an item writes its path into the
 * field, and typing selects the deepest item found along the typed path. The focus and the
 * selecting_ flag keep the two from answering each other's changes. OK judges the field's text,
 * not the selection, and stores the result in path_. The folder browser and the font chooser at
 * the end are separate wrappers around other dialogs.
 */
#include "common/gui/BrowseFolderDlg.h"

#include <algorithm>
#include <filesystem>

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/fontdlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/FolderBrowseRules.h"
#include "common/PathHelpers.h"
#include "common/ResourceText.h"
#include "platform/paths/XdgDirs.h"
#include "common/gui/PathChooser.h"
#include "common/gui/ShownText.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr unsigned kVirtualFolderText = 62849;
constexpr unsigned kNotCreatedText = 62851;
constexpr unsigned kBrowseTitleText = 62862;
constexpr unsigned kSelectedFolderText = 62863;
constexpr unsigned kNewFolderText = 62864;
constexpr unsigned kExistsAsFileText = 65191;
constexpr unsigned kDoesNotExistText = 65193;

wxString U(const std::string& s) { return gui::ShownText(s); }

// Data the tree control owns for each item. The path holds the real name bytes, which the shown
// label may not; it is empty only for the hidden root. Once filled is set, the folder's children
// have been read.
class FolderItemData : public wxTreeItemData {
public:
    explicit FolderItemData(std::string p) : path(std::move(p)) {}
    std::string path;
    bool filled = false;
};

// The sub-folders of a folder, hidden ones too, sorted by name ignoring case (then exactly).
std::vector<std::string> SubFolderNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // Errors go to ec instead of being thrown: an unreadable folder gives an empty list, and an
    // error on the way ends the walk with the names found so far.
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code typeError;
        // Follows symlinks, so a link to a folder is listed too. The separate error code makes a
        // broken entry drop out without ending the walk.
        if (it->is_directory(typeError)) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int c = wxString::FromUTF8(a).CmpNoCase(wxString::FromUTF8(b));
        // Names that differ only in case would otherwise tie; the byte comparison puts "Doc"
        // before "doc".
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

}  // namespace

CBrowseFolderDlg::CBrowseFolderDlg(wxWindow* parent, const Options& options)
    : wxDialog(parent, wxID_ANY, U(options.title.empty() ? LoadResourceText(kBrowseTitleText) : options.title),
               wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      options_(options) {
    tree_ = new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(420, 300),
                           wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE | wxBORDER_SUNKEN);
    pathField_ = new wxTextCtrl(this, wxID_ANY);
    pathBox_.Attach(pathField_);
    newFolder_ = new wxButton(this, wxID_ANY, U(LoadResourceText(kNewFolderText)));
    ok_ = new wxButton(this, wxID_OK, options.okText.empty() ? wxString(_("OK")) : U(options.okText));
    auto* cancel = new wxButton(this, wxID_CANCEL);
    ok_->SetDefault();

    auto* pathRow = new wxBoxSizer(wxHORIZONTAL);
    pathRow->Add(new wxStaticText(this, wxID_ANY, U(LoadResourceText(kSelectedFolderText))), 0,
                 wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    pathRow->Add(pathField_, 1, wxALIGN_CENTER_VERTICAL);
    pathRow->Add(newFolder_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(ok_, 0, wxRIGHT, 6);
    buttons->Add(cancel, 0);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(tree_, 1, wxEXPAND | wxALL, 6);
    top->Add(pathRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 6);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    SetSizerAndFit(top);
    newFolder_->Enable(false);
    newFolder_->Show(options.allowNewFolder);
    // The dialog was fitted with the New Folder button still shown; laying out again gives its
    // room to the path field when it is hidden.
    Layout();

    // The places: the home folder and the whole file system.
    const wxTreeItemId root = tree_->AddRoot(U(LoadResourceText(62850)), -1, -1, new FolderItemData(""));
    const std::string home = plat::HomeFolder().string();
    home_ = tree_->AppendItem(root, U(fs::path(home).filename().string()), -1, -1, new FolderItemData(home));
    fileSystem_ = tree_->AppendItem(root, "/", -1, -1, new FolderItemData("/"));
    // Shows an expand button although no child has been read yet; FillChildren reads them on the
    // first expansion.
    tree_->SetItemHasChildren(home_, true);
    tree_->SetItemHasChildren(fileSystem_, true);

    tree_->Bind(wxEVT_TREE_ITEM_EXPANDING, [this](wxTreeEvent& e) { FillChildren(e.GetItem()); });
    tree_->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) { OnSelectionChanged(); });
    tree_->Bind(wxEVT_TREE_ITEM_RIGHT_CLICK, [this](wxTreeEvent&) { tree_->SetFocus(); });
    pathField_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        // Only changes made while the field has the focus count as typing, so a path written by a
        // tree selection does not drive the tree in turn.
        if (wxWindow::FindFocus() == pathField_) OnPathTyped();
    });
    newFolder_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNewFolder(); });
    ok_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The event is not skipped, so the dialog's default OK handling does not run and a refused
        // path leaves the dialog open.
        if (TryOk()) EndModal(wxID_OK);
    });
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        path_.clear();
        EndModal(wxID_CANCEL);
    });

    const std::string start = options.startFolder.empty() ? home : NormaliseTypedFolder(options.startFolder, home);
    // Finding the item does not select it; SelectItem below raises the selection event that puts
    // the path into the field.
    if (wxTreeItemId item = SelectByFilePath(start); item.IsOk()) {
        tree_->SelectItem(item);
        tree_->EnsureVisible(item);
    }
    CentreOnParent();
}

std::string CBrowseFolderDlg::ItemPath(const wxTreeItemId& item) const {
    if (!item.IsOk()) return {};
    // The cast relies on every item of this tree being added with a FolderItemData.
    auto* data = static_cast<FolderItemData*>(tree_->GetItemData(item));
    return data ? data->path : std::string();
}

void CBrowseFolderDlg::FillChildren(const wxTreeItemId& item) {
    auto* data = item.IsOk() ? static_cast<FolderItemData*>(tree_->GetItemData(item)) : nullptr;
    // Reading a folder twice would list its children twice, so a filled one is left alone; later
    // changes on disk come in through RefreshChildren.
    if (!data || data->filled || data->path.empty()) return;
    data->filled = true;
    const std::vector<std::string> names = SubFolderNames(data->path);
    tree_->Freeze();
    for (const std::string& name : names) {
        const wxTreeItemId child =
            tree_->AppendItem(item, U(name), -1, -1, new FolderItemData(JoinPath(data->path, name)));
        tree_->SetItemHasChildren(child, true);  // found out when it is expanded
    }
    tree_->Thaw();
    // An empty folder loses the expand button it was given before its contents were known.
    if (names.empty()) tree_->SetItemHasChildren(item, false);
}

void CBrowseFolderDlg::RefreshChildren(const wxTreeItemId& item) {
    auto* data = item.IsOk() ? static_cast<FolderItemData*>(tree_->GetItemData(item)) : nullptr;
    // A folder not read yet needs no refresh: its first expansion reads the current state.
    if (!data || !data->filled) return;
    // New folders are added; the present ones stay, with their own expanded children.
    wxTreeItemIdValue cookie;
    // A child is known by its path's bytes, not by its shown text (a name that is not UTF-8 shows
    // as other text than its bytes).
    std::vector<std::string> present;
    for (wxTreeItemId c = tree_->GetFirstChild(item, cookie); c.IsOk(); c = tree_->GetNextChild(item, cookie))
        if (auto* child = static_cast<FolderItemData*>(tree_->GetItemData(c))) present.push_back(child->path);
    const std::vector<std::string> names = SubFolderNames(data->path);
    for (const std::string& name : names) {
        if (std::find(present.begin(), present.end(), JoinPath(data->path, name)) != present.end()) continue;
        const wxTreeItemId child =
            tree_->AppendItem(item, U(name), -1, -1, new FolderItemData(JoinPath(data->path, name)));
        tree_->SetItemHasChildren(child, true);
    }
    // New items were appended at the end, so the whole level is sorted again.
    tree_->SortChildren(item);
    // Gives the expand button back to a folder that was empty when first read and has now got its
    // first child.
    tree_->SetItemHasChildren(item, tree_->GetChildrenCount(item, false) > 0);
}

// Despite its name it leaves the selection alone: it walks down from the home or "/" item, reading
// and expanding folders on the way, and returns the deepest item it could match. An empty or
// relative path gives an invalid item.
wxTreeItemId CBrowseFolderDlg::SelectByFilePath(const std::string& path) {
    if (path.empty() || path.front() != '/') return {};
    const std::string home = ItemPath(home_);
    // The "/" test after the prefix keeps siblings out: with home "/home/user", the path
    // "/home/user2" has "2" at index 10 and is looked up from "/" instead.
    const bool underHome = path == home || (path.size() > home.size() && path.compare(0, home.size(), home) == 0 &&
                                            path[home.size()] == '/');
    wxTreeItemId at = underHome ? home_ : fileSystem_;
    const std::vector<std::string> parts = BrowsePathComponents(underHome ? path.substr(home.size()) : path);
    for (const std::string& part : parts) {
        // Needed before the children are listed, since the item may never have been expanded.
        FillChildren(at);
        std::vector<std::string> names;
        std::vector<wxTreeItemId> items;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree_->GetFirstChild(at, cookie); c.IsOk(); c = tree_->GetNextChild(at, cookie)) {
            // Matches by the real name from the path, as the label may show other text. Both lists
            // grow together, so the picked index fits either.
            names.push_back(fs::path(ItemPath(c)).filename().native());
            items.push_back(c);
        }
        const int pick = PickBrowseChild(names, part);
        if (pick < 0) break;
        // Only the parents on the way are expanded; the item returned stays as it was.
        tree_->Expand(at);
        at = items[size_t(pick)];
    }
    return at;
}

void CBrowseFolderDlg::OnSelectionChanged() {
    const std::string path = ItemPath(tree_->GetSelection());
    // While the user types, the field must keep the text as entered, so a selection made on behalf
    // of the typing does not rewrite it.
    if (!selecting_ && wxWindow::FindFocus() != pathField_) {
        if (path.empty())
            pathField_->ChangeValue(U(LoadResourceText(kVirtualFolderText)));
        else
            pathBox_.Set(path);
    }
    ok_->Enable(!path.empty() || selecting_);
}

void CBrowseFolderDlg::OnPathTyped() {
    const std::string typed = NormaliseTypedFolder(pathBox_.Get().native(), plat::HomeFolder().string());
    newFolder_->Enable(options_.allowNewFolder && CanMakeNewFolder(typed, GetPathKind(typed)));
    const wxTreeItemId item = SelectByFilePath(typed);
    // SelectItem raises the selection event before it returns, so the flag has to be set around
    // these calls; OnSelectionChanged then leaves the field alone and OK enabled.
    selecting_ = true;
    if (!item.IsOk())
        tree_->UnselectAll();
    else if (item != tree_->GetSelection())
        tree_->SelectItem(item);
    selecting_ = false;
    ok_->Enable(true);  // OK judges the typed text itself
}

// The path replaces the first "%s" as plain text, not through a format function, so percent signs
// in a folder name show unchanged. A set showMessage takes the place of the message box.
void CBrowseFolderDlg::Tell(unsigned textId, const std::string& path) {
    std::string text = LoadResourceText(textId);
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path);
    if (showMessage)
        showMessage(text);
    else
        wxMessageBox(U(text), GetTitle(), wxOK | wxICON_ERROR, this);
}

void CBrowseFolderDlg::OnNewFolder() {
    const std::string typed = NormaliseTypedFolder(pathBox_.Get().native(), plat::HomeFolder().string());
    // Path kind 2 is an existing folder, 1 a file and 0 nothing there. An existing folder passes,
    // and the tree is then simply opened at it.
    if (!CanMakeNewFolder(typed, GetPathKind(typed)) && GetPathKind(typed) != 2) {
        Tell(GetPathKind(typed) == 1 ? kExistsAsFileText : kNotCreatedText, typed);
        return;
    }
    CreateDirectoryPath(typed);
    // The outcome is judged by what is on disk afterwards, not by the result of the call above.
    switch (GetPathKind(typed)) {
    case 0: Tell(kNotCreatedText, typed); return;
    case 1: Tell(kExistsAsFileText, typed); return;
    default: break;
    }
    // The new folder shows in the tree, which is opened along the typed path; the selection stays.
    const std::string parent = fs::path(typed).parent_path().string();
    // The parent may have been read before the folder existed, so it is refreshed before the
    // second walk. This also serves several new levels: for "/data/a/b" with only "/data" known,
    // the first walk stops at "/data", the refresh adds "a", and the second walk reads "a" and
    // finds "b".
    RefreshChildren(SelectByFilePath(parent));
    tree_->EnsureVisible(SelectByFilePath(typed));
    newFolder_->Enable(false);
}

bool CBrowseFolderDlg::TryOk() {
    const std::string typed = NormaliseTypedFolder(pathBox_.Get().native(), plat::HomeFolder().string());
    // A browse root counts as an existing folder without a look at the disk.
    switch (JudgeBrowseOk(typed, options_.allowNewFolder, IsBrowseRootPath(typed) ? 2 : GetPathKind(typed))) {
    case BrowseOkVerdict::kAccept: path_ = typed; return true;
    case BrowseOkVerdict::kIsAFile: Tell(kExistsAsFileText, typed); return false;
    case BrowseOkVerdict::kDoesNotExist: Tell(kDoesNotExistText, typed); return false;
    }
    return false;
}

std::string BrowseForFolder(wxWindow* owner, const std::string& title, const std::string& startFolder,
                            bool allowNewFolder, const std::string& okText) {
    // The braces follow the member order of Options, not this function's parameters: okText comes
    // second here but last above.
    CBrowseFolderDlg dlg(owner, {title, okText, startFolder, allowNewFolder});
    return dlg.ShowModal() == wxID_OK ? dlg.Path() : std::string();
}

bool CFolderBrowser::Browse(wxWindow* owner) {
    std::string start = startFolder;
    while (!start.empty() && std::isspace(static_cast<unsigned char>(start.back()))) start.pop_back();
    // One trailing "/" is dropped after the blanks, so "/data/x/ " becomes "/data/x"; the size
    // test keeps "/" itself whole.
    if (start.size() > 1 && start.back() == '/') start.pop_back();
    const std::string title = !caption.empty() ? caption : prompt.empty() ? std::string("Open") : prompt;
    const std::optional<fs::path> chosen = gui::ChooseFolder(owner, U(title), start);
    // Cancelling leaves path with its earlier value.
    if (!chosen) return false;
    path = chosen->native();
    return !path.empty();
}

bool ChooseTextFont(wxWindow* owner, wxFont& font, bool fixedPitchOnly) {
    wxFontData data;
    data.SetInitialFont(font);
    data.EnableEffects(false);  // the toolkit's dialog has no colour to offer
    for (;;) {
        wxFontDialog dlg(owner, data);
        if (dlg.ShowModal() != wxID_OK) return false;
        const wxFont chosen = dlg.GetFontData().GetChosenFont();
        if (!fixedPitchOnly || chosen.IsFixedWidth()) {
            font = chosen;
            return true;
        }
        wxMessageBox(_("Please choose a fixed-pitch font."), dlg.GetTitle(), wxOK | wxICON_INFORMATION, owner);
        // The dialog opens again with the refused font preselected; the caller's font changes only
        // when a choice is accepted.
        data.SetInitialFont(chosen);
    }
}

}  // namespace orv
