// Linked into every test program that runs the toolkit: a toolkit assertion fails the test that
// is running (or the program, outside a test) instead of showing a dialog or passing unseen.
#include <gtest/gtest.h>

#include <wx/debug.h>
#include <wx/string.h>

namespace {

void FailOnToolkitAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                         const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str().data(), line) << "toolkit assertion failed in " << func.utf8_str().data() << ": "
                                                 << cond.utf8_str().data() << " " << msg.utf8_str().data();
}

// Installed before main() runs; the toolkit keeps the handler through its start.
const bool installed = [] {
    wxSetAssertHandler(&FailOnToolkitAssert);
    return true;
}();

}  // namespace
