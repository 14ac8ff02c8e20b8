#pragma once
// COrvoTreeView: the tree pane at the side of the main window. One of three pages shows at a time
// (0 the folder tree, 1 the find form, 2 the server form); the two forms are made on first use and
// sit 8 pixels inside the pane's dark grey. Until the search and FTP subsystems provide them, the
// forms are placeholders and there is no FTP target view.
#include <functional>
#include <string>

#include <wx/panel.h>

#include "app/core/Panes.h"
#include "browser/gui/FolderTreeView.h"

namespace orv {

class COrvoTreeView : public wxPanel, public app::ITreePane {
public:
    COrvoTreeView(wxWindow* parent, plat::Profile& profile, const plat::shell::ShellNamespace& ns, TreePaneHost host,
                  bool watch = true);

    // app::ITreePane
    int Mode() const override { return mode_; }
    void SetTreeMode(int mode, int flag) override;
    app::IFolderTree* FolderTree() override { return tree_; }
    app::IFtpTree* FtpTree() override { return ftpTree ? ftpTree() : nullptr; }
    app::IFtpView* FtpTargetView() override { return ftpTargetView ? ftpTargetView() : nullptr; }

    CFolderTreeView& Tree() { return *tree_; }
    wxWindow* FindForm() const { return findForm_; }
    wxWindow* ServerForm() const { return serverForm_; }
    // The pane's title for the current mode ("All Folders", "Search", "Server").
    std::string Title() const;
    // Told whenever the title changes (the frame puts it on the pane's caption).
    std::function<void(const std::string&)> onTitle;
    // Makes the find form of the Search page (a placeholder without it), and is told each time
    // the page is shown with the flag of SetTreeMode.
    std::function<wxWindow*(wxWindow* parent)> makeFindForm;
    std::function<void(wxWindow* form, int flag)> onFindFormShown;
    // Makes the Server page (the FTP sites; a placeholder without it).
    std::function<wxWindow*(wxWindow* parent)> makeServerForm;
    // The FTP file view of the list pane the server page feeds, and the FTP site tree of the
    // server page (once made, whichever page shows), for the frame's commands.
    std::function<app::IFtpView*()> ftpTargetView;
    std::function<app::IFtpTree*()> ftpTree;

    static wxColour Background() { return wxColour(88, 92, 98); }

private:
    wxWindow* MakeForm(unsigned textId);
    void ShowPage();

    CFolderTreeView* tree_ = nullptr;
    wxWindow* findForm_ = nullptr;
    wxWindow* serverForm_ = nullptr;
    int mode_ = 0;
};

}  // namespace orv

namespace orv {
// The path of the folder selected in the main window's folder tree (else its current folder);
// 0 when the pane holds no folder tree or the tree no folder with a path.
int GetFolderTreeSelectionPath(app::ITreePane* pane, std::string& out);
}  // namespace orv
