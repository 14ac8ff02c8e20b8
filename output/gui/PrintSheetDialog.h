// The print sheet: General, Image and Text pages over the print settings, a progress bar, and
// the buttons Print (the program's own printers, file by file), Print Job (each file handed to
// the spooler as it is) and Close. Also the printer choice of Print Setup, kept for the run.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class wxDialog;
class wxPrintData;
class wxWindow;

namespace plat {
class Profile;
}
namespace orv {
struct AppSharedState;
}

namespace orv::output::gui {

// The sheet over the files; pageSet 0 all pages, 1 General and Text, 2 General and Image,
// 3 General. Shown modal by the caller; it closes itself after a run.
std::unique_ptr<wxDialog> MakePrintSheet(wxWindow* parent, std::vector<std::filesystem::path> files, int pageSet,
                                         AppSharedState& state, plat::Profile& profile);

// Print Setup: the printer, paper and orientation for this run of the program. True when the
// user confirmed; the orientation goes into the record.
bool RunPrinterSetup(wxWindow* owner, AppSharedState& state);
// The choice of the last confirmed Print Setup (not Ok before one).
const wxPrintData& PrinterChoice();
// The spooler destination of that choice ("" for the default).
std::string ChosenDestination();

void LoadPrintXrc();

}  // namespace orv::output::gui
