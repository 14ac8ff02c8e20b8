// The Printing window and the job thread behind it: the files of one request print one after
// another off the user-interface thread, the window names the job, the destination and its
// device, counts the pages and offers Cancel (which stops the job before its next page or copy;
// a document not yet handed to the spooler is dropped). Messages of the job are shown as it meets
// them. One job runs at a time: files asked for meanwhile join its queue.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/string.h>

#include "output/PrintJob.h"

class wxPrintData;
class wxWindow;

namespace orv {
struct AppSharedState;
}

namespace orv::output::gui {

// The options of a job from the stored settings, the printer from the Print Setup choice when
// one was made (else the spooler's default).
PrintOptions PrintOptionsFrom(const AppSharedState& state, const wxPrintData* setup);

// A message of a job as its window shows it: the text of `id` with `detail` (a file's name as
// its bytes, or a reason) in place of its "%s".
wxString PrintJobMessage(unsigned id, const std::string& detail);

// Starts printing the files (returns at once); false when there was nothing to print.
bool PrintFiles(wxWindow* parent, std::vector<std::filesystem::path> files, const PrintOptions& options);

// "Define Area Size" as the program shows it (the owner, the offered size; nullopt on Cancel),
// set at start-up; a job prints an enhanced metafile at the size it answers. Unset, the offered
// size stands.
using AreaSizeQuestion = std::function<std::optional<wxSize>(wxWindow* owner, wxSize offered)>;
void SetAreaSizeQuestion(AreaSizeQuestion question);

// True while a job runs (its window is open).
bool IsPrintJobRunning();
// Cancels the running job and waits for its thread (the program's exit).
void CancelPrintJobAndWait();

}  // namespace orv::output::gui
