// Photo Print: a modeless dialog that lays the chosen pictures out on sheets (full page, two
// 4 x 6, four 3.5 x 5 or a contact sheet of 42), shows the current sheet as it will print, and
// prints that sheet or all of them. One is open at a time.
#pragma once

#include <filesystem>
#include <vector>

class wxDialog;
class wxWindow;

namespace plat {
class Profile;
}
namespace orv {
struct AppSharedState;
}

namespace orv::output::gui {

// Opens the dialog over the pictures (the open one is raised instead); false without pictures.
bool OpenPhotoPrintDialog(wxWindow* parent, std::vector<std::filesystem::path> pictures, AppSharedState& state,
                          plat::Profile& profile);
// The open dialog, or null.
wxDialog* PhotoPrintDialogOpen();

}  // namespace orv::output::gui
