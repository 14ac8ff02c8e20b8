// The real tree pane in the main frame's dock: the folder tree wired to the frame's list panes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/Panes.h"

class wxWindow;
namespace plat {
class Profile;
}

namespace orv {
struct AppSharedState;
}

namespace orv::app {

struct ProcessDefaults;

struct FolderTreeWiring {
    std::function<bool(int number)> isListShown;       // list pane 1 or 2
    std::function<IListPane*(int number)> listPane;    // 1 or 2
    std::function<void(const std::string&)> setTitle;  // the pane's caption
    // The find form: shows a hidden list pane (2 before a search into it), gives the keys to
    // the form while it has the focus, and keeps the criteria in the program's records.
    std::function<void(int number)> showListPane;
    std::function<void(bool inForm)> keysInForm;
    // A folder's name is edited in place (true) or no longer: its keys go to the edit box.
    std::function<void(bool active)> labelEdit;
    // A file the FTP file view downloaded to look at: opened in the viewer of the type code.
    std::function<void(const std::string& path, uint16_t typeCode)> openDownloaded;
    // The tree's Zip: the program's Zip dialog over the tree for the paths, and whether it is open.
    std::function<bool(const std::vector<std::string>& paths, wxWindow* over)> openZipDialog;
    std::function<bool()> zipDialogOpen;
    ProcessDefaults* defaults = nullptr;
    AppSharedState* shared = nullptr;
};

std::pair<wxWindow*, ITreePane*> MakeFolderTreePane(wxWindow* parent, plat::Profile& profile, FolderTreeWiring wiring);

}  // namespace orv::app
