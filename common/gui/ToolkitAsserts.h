// Toolkit assertions never reach a user as dialogs (whose "Stop" would end the program at once,
// with no question about unsaved work): each becomes one line on stderr, "<program>: toolkit
// assertion failed: ...". Debug builds (the ones tests run) also end with a failing status once
// one has happened, so that a test that drives the program sees it.
#pragma once

namespace orv::gui {

// The status a debug build ends with after a toolkit assertion.
inline constexpr int kExitToolkitAssert = 70;

// Sends the toolkit's assertions to stderr from now on; `program` names the program there (a
// string that lives as long as the program).
void LogToolkitAssertions(const char* program);
// The status to end with: `rc`, or kExitToolkitAssert in a debug build where an assertion was
// logged and `rc` says success.
int ExitStatusAfterAsserts(int rc);

}  // namespace orv::gui
