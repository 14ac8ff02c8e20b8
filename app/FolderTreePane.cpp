#include "app/FolderTreePane.h"

#include <wx/weakref.h>

#include <filesystem>

#include "browser/gui/TreePane.h"
#include "common/AppSharedState.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/FindForm.h"
#include "filelist/gui/ListPane.h"
#include "filelist/gui/TreeShell.h"
#include "ftp/gui/FtpPublish.h"
#include "ftp/gui/FtpTreeView.h"
#include "ftp/gui/FtpView.h"
#include "ftp/gui/QuickConnect.h"
#include "platform/shell/ShellNamespace.h"
#include "preview/gui/PreviewView.h"

namespace orv::app {

namespace {
// The frame's commands on the FTP file view of the first list pane. The view gets its log rows
// from the site tree itself, so the row calls of the interface have nothing to do here.
class FtpViewCommands : public IFtpView {
public:
    explicit FtpViewCommands(std::function<wxWindow*()> pane) : pane_(std::move(pane)) {}
    ftp::gui::CFTPView* View() const { return pane_ ? ftp::gui::FtpViewOfPane(pane_(), false) : nullptr; }
    void AddReceiveRow(const std::string&, const std::string&) override {}
    void AddSendRow(const std::string&, const std::string&) override {}
    void AddConnectedRow(const FtpConnectionInfo&) override {}
    void AddConnectingRow(const FtpConnectionInfo&) override {}
    void AddConnectFailRow(const FtpConnectionInfo&) override {}
    void AddDisconnectedRow(const FtpConnectionInfo&) override {}
    void ShowFolder(uint64_t, std::unique_ptr<MessagePayload>) override {}
    bool CanRememberFolder() const override {
        ftp::gui::CFTPView* v = View();
        return v && v->IsCommandEnabled(ftp::CMD_FTP_REMEMBER_FOLDER);
    }
    void RememberFolder() override {
        if (ftp::gui::CFTPView* v = View()) v->RunCommand(ftp::CMD_FTP_REMEMBER_FOLDER);
    }
    void ShowStatusList(bool show) override {
        if (ftp::gui::CFTPView* v = View()) v->SetStatusShown(show);
    }

private:
    std::function<wxWindow*()> pane_;
};

// The frame's Stop/Pause and Disconnect on the FTP site tree of the server page: they act on the
// site of the tree's current item, also while the tree pane shows another page. The tree takes
// its engine's events itself, so the message calls of the interface have nothing to do here.
class FtpTreeCommands : public IFtpTree {
public:
    wxWeakRef<ftp::gui::CFTPTreeView> tree;

    void SetItemText(FtpTreeItem, const std::string&) override {}
    void SelectParent(FtpTreeItem) override {}
    FtpTreeItem GetSiteItem(FtpTreeItem) const override { return 0; }
    bool ConnectSite(FtpTreeItem, const std::string&) override { return false; }
    bool SetSiteText(FtpTreeItem, const std::string&) override { return false; }
    bool SetSiteFolder(FtpTreeItem, const std::string&) override { return false; }
    bool TakeFolderList(FtpTreeItem, std::unique_ptr<MessagePayload>) override { return false; }
    void MarkReconnected(FtpTreeItem) override {}
    void Notify(uint64_t, int64_t) override {}
    bool CanStop() const override { return Can(ftp::CMD_FTP_STOP_PAUSE); }
    void Stop() override { Run(ftp::CMD_FTP_STOP_PAUSE); }
    bool CanDisconnect() const override { return Can(ftp::CMD_FTP_DISCONNECT); }
    void Disconnect() override { Run(ftp::CMD_FTP_DISCONNECT); }
    void ReloadSettings() override {
        if (tree) tree->ReloadSettings();
    }

private:
    bool Can(int command) const { return tree && tree->IsCommandEnabled(command); }
    void Run(int command) {
        if (tree) tree->RunCommand(command);
    }
};
}  // namespace

std::pair<wxWindow*, ITreePane*> MakeFolderTreePane(wxWindow* parent, plat::Profile& profile, FolderTreeWiring w) {
    auto listOf = [w](int index) { return w.listPane ? dynamic_cast<CListPane*>(w.listPane(index + 1)) : nullptr; };
    TreePaneHost host;
    host.isPaneShown = [w](int index) { return w.isListShown && w.isListShown(index + 1); };
    host.isPaneLocked = [w](int index) {
        IListPane* p = w.listPane ? w.listPane(index + 1) : nullptr;
        return p && p->IsLocked();
    };
    host.showFolder = [listOf](int index, const std::string& target, const FolderTreeNode&) {
        if (CListPane* pane = listOf(index); pane && !target.empty()) pane->ShowFolder(target);
    };
    // The folder a pane showed went away: the pane records the visit of its folder sources and
    // shows the nearest existing ancestor.
    // Find Current File's Folder: once the tree has shown the folder, the list selects the file
    // the shared record names.
    host.selectListItem = [listOf, shared = w.shared](int index) {
        CListPane* pane = listOf(index);
        if (!pane || !shared || shared->currentPath.empty()) return;
        pane->List().SelectFileOnceRead(shared->currentPath.string());
    };
    host.folderRemoved = [listOf](int index, const std::string& path) {
        CListPane* pane = listOf(index);
        if (!pane || path.empty()) return;
        // A list that already left the folder for one that is there (its own refresh went to the
        // nearest parent, and said so) is left as it is.
        std::error_code ec;
        if (const std::string shown = pane->List().ShownFolderPath();
            shown != path && !shown.empty() && std::filesystem::is_directory(shown, ec))
            return;
        pane->OnShownFolderRemoved();
        for (std::filesystem::path p = std::filesystem::path(path).parent_path(); !p.empty(); p = p.parent_path()) {
            if (std::filesystem::is_directory(p, ec)) {
                pane->ShowFolder(p.string());
                return;
            }
            if (p == p.root_path()) return;
        }
    };
    plat::shell::ShellNamespace ns(plat::shell::DefaultRoots());
    auto* pane = new COrvoTreeView(static_cast<wxWindow*>(parent), profile, ns, std::move(host));
    pane->onTitle = w.setTitle;
    pane->makeFindForm = [w, listOf, pane, &profile](wxWindow* parent) -> wxWindow* {
        FindFormHost host;
        host.treeFolder = [pane] {
            std::string path;
            return GetFolderTreeSelectionPath(pane, path) ? path : std::string();
        };
        host.listPane = [w, listOf](int target) -> CListPane* {
            const int number = target == 1 ? 2 : 1;
            if (w.isListShown && !w.isListShown(number) && w.showListPane) w.showListPane(number);
            return listOf(number - 1);
        };
        host.keysInForm = w.keysInForm;
        host.defaults = w.defaults;
        host.shared = w.shared;
        return new CFindFileDlg(parent, profile, std::move(host));
    };
    pane->onFindFormShown = [](wxWindow* form, int flag) {
        if (auto* f = dynamic_cast<CFindFileDlg*>(form)) f->SetSearchFolder(flag != 0);
    };
    // The FTP file view is the list panes' mode-2 child; the site tree feeds the first pane.
    ftp::gui::RegisterFtpPaneView(profile);
    auto ftpView = std::make_shared<FtpViewCommands>(
        [w]() -> wxWindow* { return w.listPane ? dynamic_cast<wxWindow*>(w.listPane(1)) : nullptr; });
    pane->ftpTargetView = [ftpView]() -> IFtpView* { return ftpView->View() ? ftpView.get() : nullptr; };
    auto ftpTree = std::make_shared<FtpTreeCommands>();
    pane->ftpTree = [ftpTree]() -> IFtpTree* { return ftpTree->tree ? ftpTree.get() : nullptr; };
    // The Server page: the FTP site tree above the quick-connect form, which shows a hidden list
    // pane of its choice for the server's files.
    pane->makeServerForm = [w, &profile, ftpTree, listOf](wxWindow* parent) -> wxWindow* {
        ftp::gui::QuickConnectWiring quick;
        quick.showServerList = [w](int choice) {
            if (w.isListShown && !w.isListShown(choice + 1) && w.showListPane) w.showListPane(choice + 1);
        };
        quick.keysInForm = w.keysInForm;
        quick.onTree = [w, ftpTree, listOf](ftp::gui::CFTPTreeView* tree) {
            ftpTree->tree = tree;
            // Stop ends the listing of a folder in either file list and a preview's loading.
            tree->browsing = [listOf] {
                for (int index : {0, 1})
                    if (CListPane* list = listOf(index); list && list->List().IsFilling()) return true;
                return preview::AnyPreviewLoading();
            };
            tree->stopBrowsing = [listOf] {
                for (int index : {0, 1})
                    if (CListPane* list = listOf(index)) list->List().StopFill();
                preview::StopPreviewLoading();
            };
            ftp::gui::AttachTreeToPane(
                tree, [w]() -> wxWindow* { return w.listPane ? dynamic_cast<wxWindow*>(w.listPane(1)) : nullptr; },
                w.openDownloaded);
            ftp::gui::TrackOpenedDownloads(tree);
        };
        return ftp::gui::MakeFtpServerPage(parent, profile, std::move(quick));
    };
    // Kept by the tree's menu hooks. A folder its New Folder makes is selected for its name in
    // the lists that show where it was made.
    const auto shell = AttachTreeShell(pane->Tree(), plat::shell::DefaultRoots());
    shell->onLabelEdit = w.labelEdit;
    shell->openZipDialog = w.openZipDialog;
    shell->zipDialogOpen = w.zipDialogOpen;
    shell->onNewFolder = [listOf](const std::string& path) {
        for (int index : {0, 1})
            if (CListPane* list = listOf(index)) list->List().RememberNewFolder(path);
    };
    return {pane, pane};
}

}  // namespace orv::app
