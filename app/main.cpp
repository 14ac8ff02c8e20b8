// Orvix's entry point: the hand-over to a running instance happens before the toolkit starts,
// so a second start needs no display and ends at once.
#include "app/OrvixApp.h"

wxIMPLEMENT_APP_NO_MAIN(orv::app::COrvixApp);

int main(int argc, char** argv) { return orv::app::RunOrvix(argc, argv); }
