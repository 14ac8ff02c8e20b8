/*
 * Routes toolkit assertions to a handler that prints them and sets a flag, which is never cleared
 * and which the exit status is later worked out from.
 */
#include "common/gui/ToolkitAsserts.h"

#include <wx/debug.h>
#include <wx/string.h>

#include <atomic>
#include <cstdio>

namespace orv::gui {
namespace {

std::atomic<bool> g_failed{false};
std::atomic<const char*> g_program{""};

void LogAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    g_failed = true;
    std::fprintf(stderr, "%s: toolkit assertion failed: %s:%d %s: %s %s\n", g_program.load(), file.utf8_str().data(),
                 line, func.utf8_str().data(), cond.utf8_str().data(), msg.utf8_str().data());
}

}  // namespace

void LogToolkitAssertions(const char* program) {
    g_program = program;
    wxSetAssertHandler(&LogAssert);
}

int ExitStatusAfterAsserts(int rc) {
#ifndef NDEBUG
    // A failing rc is kept: 1 stays 1 even after an assertion.
    if (rc == 0 && g_failed) return kExitToolkitAssert;
#endif
    return rc;
}

}  // namespace orv::gui
