#pragma once
// The program's folder chooser: a tree of the folders below the home folder and "/", a field
// for the path, and (when asked) a New Folder button. BrowseForFolder runs it and answers the
// chosen path, or "" after Cancel. Beside it: CFolderBrowser, the desktop's own folder chooser,
// and ChooseTextFont, the font chooser.
#include <functional>
#include <string>

#include <wx/dialog.h>
#include <wx/treectrl.h>

#include "common/gui/PathChooser.h"

class wxButton;
class wxFont;
class wxTextCtrl;

namespace orv {

class CBrowseFolderDlg : public wxDialog {
public:
    // Set before the dialog is made: title ("" keeps "Browse Folder"), OK text ("" keeps "OK"),
    // the folder selected at start ("" selects the home folder), New Folder shown.
    struct Options {
        std::string title;
        std::string okText;
        std::string startFolder;
        bool allowNewFolder = false;
    };
    CBrowseFolderDlg(wxWindow* parent, const Options& options);

    // The chosen path after OK; "" after Cancel.
    const std::string& Path() const { return path_; }
    // Messages are shown through this (tests put their own in).
    std::function<void(const std::string& message)> showMessage;

    // The tree's item for a path: the deepest folder of it the tree holds (its parents are
    // expanded on the way); an invalid item when not even the first name was found.
    wxTreeItemId SelectByFilePath(const std::string& path);
    // The path field was typed into: the tree follows, New Folder is enabled when it could make
    // the folder.
    void OnPathTyped();
    // OK: true when the dialog may close with the path.
    bool TryOk();
    void OnNewFolder();
    wxTreeCtrl* Tree() const { return tree_; }
    wxTextCtrl* PathField() const { return pathField_; }
    wxButton* NewFolderButton() const { return newFolder_; }
    wxButton* OkButton() const { return ok_; }
    // The path an item stands for ("" for the invisible root).
    std::string ItemPath(const wxTreeItemId& item) const;
    // Fills an item's children once (the tree's expansion does the same).
    void FillChildren(const wxTreeItemId& item);

private:
    void OnSelectionChanged();
    void RefreshChildren(const wxTreeItemId& item);
    void Tell(unsigned textId, const std::string& path);

    Options options_;
    std::string path_;
    wxTreeCtrl* tree_ = nullptr;
    wxTextCtrl* pathField_ = nullptr;
    gui::PathBox pathBox_;  // pathField_'s path
    wxButton* newFolder_ = nullptr;
    wxButton* ok_ = nullptr;
    wxTreeItemId home_, fileSystem_;
    bool selecting_ = false;  // a selection made for a typed path leaves the text alone
};

// Runs the dialog; the chosen path, or "" after Cancel.
std::string BrowseForFolder(wxWindow* owner, const std::string& title, const std::string& startFolder,
                            bool allowNewFolder, const std::string& okText = {});

// The desktop's own folder chooser. Browse answers true with the chosen folder in `path`.
class CFolderBrowser {
public:
    virtual ~CFolderBrowser() = default;
    bool Browse(wxWindow* owner);
    std::string caption;
    std::string path;
    std::string startFolder;  // trailing blanks and one trailing "/" are dropped
    std::string prompt;       // "" shows "Open"
};

// The font dialog started from `font`; with `fixedPitchOnly` only a fixed-pitch font is taken
// (another choice is refused with a message and the dialog comes again). True after OK.
bool ChooseTextFont(wxWindow* owner, wxFont& font, bool fixedPitchOnly);

}  // namespace orv
