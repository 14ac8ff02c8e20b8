// The program proper, started by the Orvix launcher (main.cpp) when no running instance took the
// start. It claims the instance socket itself (or hands over, when another start won the race)
// before the toolkit starts.
#include "app/OrvixApp.h"
#include "common/LocaleDates.h"
#include "ftp/gui/FtpTreeView.h"
#include "ovmessage/ProgramDialogs.h"
#include "ovmessage/TransferProgressWindow.h"
#include "platform/sound/SoundPlayer.h"

wxIMPLEMENT_APP_NO_MAIN(orv::app::COrvixApp);

int main(int argc, char** argv) {
    // Before any thread: archive listings convert many dates.
    orv::ReadTimeZoneOnce();
    // Replace questions and the ZIP engine's messages show as the OVMessage library's dialogs.
    orv::ovmessage::UseLibraryDialogs();
    // The site tree's transfers show the library's progress window.
    orv::ftp::gui::CFTPTreeView::SetProgressWindowFactory([](int kind, wxWindow* parent, bool showPause) {
        return std::unique_ptr<orv::ProgressSink>(
            std::make_unique<orv::ovmessage::TransferProgressWindow>(kind, parent, showPause));
    });
    const int status = orv::app::RunOrvix(argc, argv);
    plat::StopBackgroundSound();
    return status;
}
