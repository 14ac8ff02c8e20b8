#include "filelist/gui/TreeShell.h"

#include <cstring>
#include <filesystem>
#include <map>

#include <sys/stat.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/msgdlg.h>
#include <wx/treectrl.h>

#include "browser/ShellContextMenu.h"
#include "browser/TreeCommands.h"
#include "browser/gui/FolderTreeView.h"
#include "common/Process.h"
#include "common/ResourceText.h"
#include "common/UserFolders.h"
#include "filelist/gui/PropertiesWindow.h"
#include "filelist/gui/ShellActions.h"
#include "filelist/gui/ShellDropTarget.h"
#include "filelist/gui/ShellIdListDataObject.h"
#include "platform/shell/FileOperations.h"
#include "common/gui/PathChooser.h"
#include "common/gui/ShownText.h"

namespace orv {

using namespace plat::shell;

CTreeShell::CTreeShell(CFolderTreeView& tree, NamespaceRoots roots) : tree_(tree), ns_(std::move(roots)) {
    actions_ = std::make_unique<CShellActions>(&tree);
    actions_->showProperties = [this](const std::vector<std::string>& paths) {
        CPropertiesWindow::Show(&tree_, paths.front());
    };

    drop_ = new CShellDropTarget(&tree, *actions_, ns_);
    drop_->spotAt = [this](const wxPoint& client) {
        DropSpot spot;
        int flags = 0;
        const TreeItem item = tree_.ItemOf(tree_.HitTest(client, flags));
        const FolderTreeNode* node = item ? tree_.Model().Node(item) : nullptr;
        if (!node) return spot;
        spot.key = item;
        spot.isTrash = (node->flags & kNodeRecycleBin) != 0;
        spot.folder = node->path;
        spot.valid = spot.isTrash || !spot.folder.empty();
        spot.hasChildren = node->ShowsButton();
        spot.expanded = node->expanded;
        return spot;
    };
    drop_->highlight = [this](const DropSpot* spot) {
        if (dropHighlight_) {
            if (auto id = tree_.IdOf(dropHighlight_); id.IsOk()) tree_.SetItemDropHighlight(id, false);
            dropHighlight_ = 0;
        }
        if (spot && spot->key) {
            if (auto id = tree_.IdOf(TreeItem(spot->key)); id.IsOk()) {
                tree_.SetItemDropHighlight(id, true);
                dropHighlight_ = TreeItem(spot->key);
            }
        }
    };
    drop_->scroll = [this](int horizontal, int vertical) {
        if (vertical == DragHoverTracker::kScrollUp) tree_.ScrollLines(-1);
        if (vertical == DragHoverTracker::kScrollDown) tree_.ScrollLines(1);
        (void)horizontal;
    };
    drop_->expand = [this](const DropSpot& spot) {
        const FolderTreeNode* node = tree_.Model().Node(TreeItem(spot.key));
        // A removable drive that is not ready is never opened by hovering.
        if (!node || (!node->path.empty() && !tree_.EnsureDriveReady(node->path))) return;
        tree_.Model().Expand(TreeItem(spot.key));
    };
    tree.SetDropTarget(drop_);

    tree.Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &CTreeShell::OnBeginLabelEdit, this);
    tree.Bind(wxEVT_TREE_END_LABEL_EDIT, &CTreeShell::OnEndLabelEdit, this);
    tree.Bind(wxEVT_TREE_BEGIN_DRAG, [this](wxTreeEvent& e) { BeginDrag(tree_.ItemOf(e.GetItem()), false); });
    tree.Bind(wxEVT_TREE_BEGIN_RDRAG, [this](wxTreeEvent& e) { BeginDrag(tree_.ItemOf(e.GetItem()), true); });
}

CTreeShell::~CTreeShell() = default;

void CTreeShell::BeginDrag(TreeItem item, bool rightButton) {
    const FolderTreeNode* node = tree_.Model().Node(item);
    if (!node || node->path.empty()) return;
    FileDropList paths;
    paths.Add(node->path);
    wxDataObject* data = MakeShellIdListDataObject({node->absolute}, paths);
    if (!data) return;
    wxDropSource source(&tree_);
    source.SetData(*data);
    OwnDrag& own = CurrentOwnDrag();
    own = {true, rightButton, node->path};
    source.DoDragDrop(wxDrag_AllowMove);
    own = {};
    delete data;
}

TreeItem CTreeShell::CommandItem() const { return dropHighlight_ ? dropHighlight_ : tree_.Model().Selected(); }

int CTreeShell::ShowItemMenu(TreeItem item, const wxPoint& screen, int verb) {
    const FolderTreeNode* node = tree_.Model().Node(item);
    if (!node) return 0;
    ShellContextMenu menu;
    if (node->parentFolder) {
        menu.SetItem(node->parentFolder, node->relative);
    } else {
        // The root: its background (paste into and properties of the desktop folder).
        auto folder = ns_.Bind(node->absolute);
        if (!folder) return 0;
        menu.SetFolder(folder);
    }
    const int answer = actions_->Track(menu, screen, verb, true, true);
    if (answer == kMenuRename) {
        StartLabelEdit(item);
    } else if (answer == kMenuExplore) {
        tree_.Model().Select(item);
    }
    return answer;
}

bool CTreeShell::CanRename(TreeItem item) const {
    // The root and items without a parent folder (the Trash, Computer) keep their names.
    const FolderTreeNode* node = tree_.Model().Node(item);
    if (!node || !node->parentFolder || node->path.empty()) return false;
    return (node->parentFolder->GetAttributes(node->relative, kAttrAll) & kAttrCanRename) != 0;
}

bool CTreeShell::StartLabelEdit(TreeItem item) {
    const wxTreeItemId id = tree_.IdOf(item);
    if (!id.IsOk() || !CanRename(item)) return false;
    tree_.EnsureVisible(id);
    tree_.EditLabel(id);
    return true;
}

void CTreeShell::OnBeginLabelEdit(wxTreeEvent& e) {
    if (!CanRename(tree_.ItemOf(e.GetItem()))) {
        e.Veto();
        return;
    }
    editing_ = true;
    editedItem_ = tree_.ItemOf(e.GetItem());
    tree_.ShowNameForEdit(editedItem_);
    if (onLabelEdit) onLabelEdit(true);
}

void CTreeShell::OnEndLabelEdit(wxTreeEvent& e) {
    if (editing_) {
        editing_ = false;
        tree_.ShowItemText(editedItem_);
        editedItem_ = 0;
        if (onLabelEdit) onLabelEdit(false);
    }
    // The control never takes the text itself: the item's name changes only when the folder
    // on disk was renamed.
    e.Veto();
    if (e.IsEditCancelled()) return;
    const TreeItem item = tree_.ItemOf(e.GetItem());
    // A name typed around the name's toolkit text: its bytes, those of the name kept.
    const std::string name = orv::gui::PathFromToolkit(e.GetLabel()).native();
    const FolderTreeNode* node = tree_.Model().Node(item);
    if (!node || name.empty() || name == std::filesystem::path(node->path).filename().native()) return;
    // Renamed after the edit box has gone, so that a message about it has a settled window.
    tree_.CallAfter([this, item, name] { RenameItem(item, name); });
}

bool CTreeShell::CopyToClipboard(bool cut) {
    const FolderTreeNode* node = tree_.Model().Node(tree_.Model().Selected());
    if (!node || node->path.empty()) return false;
    return actions_->PutOnClipboard({node->path}, cut);
}

bool CTreeShell::PasteToSelection() {
    FolderTreeModel& m = tree_.Model();
    TreeItem item = m.Selected() ? m.Selected() : m.Current();
    if (!item) return false;
    std::string folder = m.Node(item) ? m.Node(item)->path : std::string();
    // The root pastes into the desktop folder.
    if (item == m.Root()) folder = ns_.Roots().desktopDir;
    return actions_->PasteInto(folder);
}

void CTreeShell::DeleteSelectedFolder(bool permanent) {
    std::string path;
    if (!tree_.Model().GetSelectedFolderPath(path) || path.empty()) return;
    const std::string question = DeleteFolderQuestion(path, permanent);
    const bool yes = wxMessageBox(orv::gui::ShownText(question), wxTheApp->GetAppDisplayName(),
                                  wxYES_NO | wxICON_INFORMATION, &tree_) == wxYES;
    if (!yes) return;
    actions_->Start({permanent ? FileOpKind::kDelete : FileOpKind::kTrash, {path}, {}, false},
                    permanent ? "Deleting" : "Moving to the Trash");
}

bool CTreeShell::RenameItem(TreeItem item, const std::string& newName) {
    const FolderTreeNode* node = tree_.Model().Node(item);
    if (!node || !node->parentFolder || node->path.empty()) return false;
    const auto renamed = RenamedPath(node->path, newName);
    if (!renamed) {
        if (newName != node->text)
            actions_->Error("\"" + newName + "\": " +
                            (newName.find('/') != std::string::npos ? "a name cannot contain \"/\"."
                                                                    : "this name cannot be given to a folder."));
        return false;
    }
    if (actions_->closeFileWindow && !actions_->closeFileWindow(node->path)) return false;
    if (const int err = RenameEntry(node->path, newName)) {
        actions_->Error("\"" + newName + "\": " + std::strerror(err));
        return false;
    }
    const bool wasCurrent = item == tree_.Model().Current();
    if (tree_.Model().ReparseShellItemName(item, newName) && wasCurrent) tree_.Model().ShowSelectedFolder(item);
    return true;
}

std::string CTreeShell::NewFolder() {
    std::string base;
    if (!tree_.Model().GetSelectedPath(base) || base.empty()) return {};
    std::string made;
    const std::string text = LoadResourceText(65450);
    if (const int err = MakeNewFolder(base, made, text.empty() ? "New Folder" : text)) {
        wxMessageBox(orv::gui::ShownText(base + ": " + std::strerror(err)), wxTheApp->GetAppDisplayName(),
                     wxOK | wxICON_ERROR, &tree_);
        return {};
    }
    if (onNewFolder) onNewFolder((std::filesystem::path(base) / made).string());
    tree_.Model().RefreshChildren(tree_.Model().Selected());
    return made;
}

void CTreeShell::ShowProperties() {
    FolderTreeModel& m = tree_.Model();
    // The focus item: the root shows the desktop folder's properties.
    const TreeItem item = m.FocusItem();
    std::string path = item == m.Root() ? ns_.Roots().desktopDir : std::string();
    if (path.empty())
        if (const FolderTreeNode* node = m.Node(item)) path = node->path;
    if (!path.empty()) CPropertiesWindow::Show(&tree_, path);
}

namespace {

// Asks where a new link should point: a path typed or chosen with Browse (a file, or a folder).
bool AskShortcutTarget(wxWindow* parent, const std::string& folder, std::string& target) {
    wxDialog dlg(parent, wxID_ANY, "Create Shortcut");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(&dlg, wxID_ANY, "Type the location of the item the shortcut opens:"), 0, wxALL, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* text = new wxTextCtrl(&dlg, wxID_ANY, wxString(), wxDefaultPosition, wxSize(360, -1));
    auto* file = new wxButton(&dlg, wxID_ANY, "Browse &File...");
    auto* dir = new wxButton(&dlg, wxID_ANY, "Browse F&older...");
    row->Add(text, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(file, 0, wxRIGHT, 4);
    row->Add(dir, 0);
    sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    sizer->Add(dlg.CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    dlg.SetSizerAndFit(sizer);
    orv::gui::PathBox box(text);
    file->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        orv::gui::FileChoice choice{
            "Choose the item", folder, {}, wxFileSelectorDefaultWildcardStr, wxFD_OPEN | wxFD_FILE_MUST_EXIST};
        if (const std::optional<std::filesystem::path> chosen = orv::gui::ChooseFile(&dlg, choice)) box.Set(*chosen);
    });
    dir->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        if (const std::optional<std::filesystem::path> chosen =
                orv::gui::ChooseFolder(&dlg, "Choose the folder", folder, wxDD_DIR_MUST_EXIST))
            box.Set(*chosen);
    });
    text->SetFocus();
    if (dlg.ShowModal() != wxID_OK) return false;
    target = box.Get().native();
    return true;
}

}  // namespace

std::string CTreeShell::CreateShortcut() {
    FolderTreeModel& m = tree_.Model();
    std::string folder;
    // The root stands for the desktop folder.
    if (m.Selected() && m.Selected() == m.Root())
        folder = ns_.Roots().desktopDir;
    else if (!m.GetSelectedPath(folder))
        folder.clear();
    if (folder.empty()) return {};
    std::string target;
    if (!(askShortcutTarget ? askShortcutTarget(folder, target) : AskShortcutTarget(&tree_, folder, target))) return {};
    if (target.empty()) return {};
    // A relative location is read from the link's folder, as the link itself will be.
    const std::filesystem::path where =
        target.front() == '/' ? std::filesystem::path(target) : std::filesystem::path(folder) / target;
    struct stat st;
    if (::lstat(where.c_str(), &st) != 0) {
        actions_->Error(target + ": " + std::strerror(errno));
        return {};
    }
    std::string link;
    if (const int err = CreateShortcutInFolder(folder, target, &link)) {
        actions_->Error(folder + ": " + std::strerror(err));
        return {};
    }
    if (actions_->afterOperation) actions_->afterOperation();
    return link;
}

void CTreeShell::OpenEditorProgram() {
    // The editor is a program of its own beside this one; it starts with no file.
    SpawnOptions options;
    options.searchPath = false;
    options.newSession = true;
    std::string error;
    const std::string program = (GetModuleFolder() / "TextavoX").string();
    if (!SpawnProcess({program}, options, &error)) actions_->Error(program + ": " + error);
}

bool CTreeShell::Enabled(int id) const {
    const FolderTreeModel& m = tree_.Model();
    TreeCommandState s;
    const TreeItem command = CommandItem();
    if (const FolderTreeNode* node = m.Node(command); node && node->parentFolder)
        s.commandItemAttributes = node->parentFolder->GetAttributes(node->relative, kAttrAll);
    s.hasSelectedItem = m.Selected() != 0;
    s.hasCurrentItem = m.Current() != 0;
    if (const FolderTreeNode* focus = m.Node(m.FocusItem()))
        s.focusIsFileSystem = (focus->attributes & kAttrFileSystem) != 0;
    s.clipboardHasFiles = id == kCmdTreePaste && ClipboardHasFiles();
    s.programFolderKnown = true;
    s.zipAvailable = bool(openZipDialog);
    s.zipDialogOpen = zipDialogOpen && zipDialogOpen();
    return TreeCommandEnabled(id, s);
}

bool CTreeShell::RunCommand(int id) {
    if (!Enabled(id)) return false;
    switch (id) {
    case kCmdTreeCopy: return CopyToClipboard(false);
    case kCmdTreeCut: return CopyToClipboard(true);
    case kCmdTreePaste: return PasteToSelection();
    case kCmdTreeTrash: DeleteSelectedFolder(false); return true;
    case kCmdTreeDelete: DeleteSelectedFolder(true); return true;
    case kCmdTreeRename: return StartLabelEdit(CommandItem());
    case kCmdTreeContextMenu: {
        // The menu key or Shift+F10: the selected folder's menu, at its row.
        const TreeItem item = tree_.Model().Selected();
        const wxTreeItemId id = tree_.IdOf(item);
        wxRect row;
        if (!id.IsOk() || !tree_.GetBoundingRect(id, row, true)) return false;
        ShowItemMenu(item, tree_.ClientToScreen(row.GetBottomLeft()));
        return true;
    }
    case kCmdTreeNewFolder: return !NewFolder().empty();
    case kCmdTreeProperties: ShowProperties(); return true;
    case kCmdTreeEditor: OpenEditorProgram(); return true;
    case kCmdTreeZip: {
        // The selected folder (nothing without one).
        const FolderTreeNode* node = tree_.Model().Node(tree_.Model().Selected());
        if (!node || node->path.empty()) return false;
        return openZipDialog({node->path}, &tree_);
    }
    default: return false;
    }
}

namespace {

std::map<const CFolderTreeView*, std::weak_ptr<CTreeShell>>& AttachedShells() {
    static std::map<const CFolderTreeView*, std::weak_ptr<CTreeShell>> shells;
    return shells;
}

}  // namespace

CTreeShell* TreeShellOf(const CFolderTreeView& tree) {
    auto& shells = AttachedShells();
    const auto it = shells.find(&tree);
    if (it == shells.end()) return nullptr;
    auto shell = it->second.lock();
    if (!shell) shells.erase(it);
    return shell.get();  // the tree's hooks keep it alive
}

std::shared_ptr<CTreeShell> AttachTreeShell(CFolderTreeView& tree, NamespaceRoots roots) {
    auto shell = std::make_shared<CTreeShell>(tree, std::move(roots));
    std::weak_ptr<CTreeShell> weak = shell;
    AttachedShells()[&tree] = weak;
    tree.Host().itemMenu = [shell](TreeItem item, const wxPoint& screen) { shell->ShowItemMenu(item, screen); };
    tree.Host().deleteCommand = [weak](bool shift) {
        if (auto s = weak.lock()) s->DeleteSelectedFolder(shift);
    };
    return shell;
}

}  // namespace orv
