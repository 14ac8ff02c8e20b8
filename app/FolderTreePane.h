// The real tree pane in the main frame's dock: the folder tree wired to the frame's list panes.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "app/core/Panes.h"

class wxWindow;
namespace plat {
class Profile;
}

namespace orv::app {

struct FolderTreeWiring {
    std::function<bool(int number)> isListShown;       // list pane 1 or 2
    std::function<IListPane*(int number)> listPane;    // 1 or 2
    std::function<void(const std::string&)> setTitle;  // the pane's caption
};

std::pair<wxWindow*, ITreePane*> MakeFolderTreePane(wxWindow* parent, plat::Profile& profile, FolderTreeWiring wiring);

}  // namespace orv::app
