// Running the toolkit's events from a gui test until a condition holds.
// (Header only: the test support library itself has no toolkit.)
#pragma once

#include <wx/app.h>
#include <wx/time.h>
#include <wx/utils.h>

namespace orv::test {

// Handles events until `done` holds or `ms` milliseconds pass; then the events its change
// posted. Says whether `done` holds.
template <typename F>
bool PumpUntil(F done, int ms = 15000) {
    const wxLongLong end = wxGetLocalTimeMillis() + ms;
    while (!done()) {
        if (wxGetLocalTimeMillis() > end) return false;
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    }
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
    return true;
}

}  // namespace orv::test
