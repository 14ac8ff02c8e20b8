// The program proper, started by the Orvix launcher (main.cpp) when no running instance took the
// start. It claims the instance socket itself (or hands over, when another start won the race)
// before the toolkit starts.
#include "app/OrvixApp.h"
#include "ovmessage/ProgramDialogs.h"

wxIMPLEMENT_APP_NO_MAIN(orv::app::COrvixApp);

int main(int argc, char** argv) {
    // Replace questions and the ZIP engine's messages show as the OVMessage library's dialogs.
    orv::ovmessage::UseLibraryDialogs();
    return orv::app::RunOrvix(argc, argv);
}
