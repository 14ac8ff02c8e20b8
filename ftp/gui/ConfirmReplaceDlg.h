// The Confirm File Replace dialog: the file that exists above the one that would replace it,
// each with its size (with commas) and time (without seconds), and the answers of a
// ReplaceQuestion. An upload offers no renaming; a folder in the way offers only renaming and
// Cancel. Escape and the close box answer Cancel.
#pragma once

#include <wx/dialog.h>

#include <functional>

#include "ftp/FtpReplacePrompt.h"

namespace orv::ftp::gui {

class CFtpConfirmReplaceDlg : public wxDialog {
public:
    CFtpConfirmReplaceDlg(wxWindow* parent, const ReplaceQuestion& question);
    // Shows the dialog modally; the answer is a REPLACE_* value.
    int32_t Ask();
};

// "modified on <date> <hours:minutes>" in local time; empty for 0 (no time known).
std::string ReplaceTimeText(int64_t modified);

// Asks on the gui thread: the dialog opens after the engine's call has returned, and the answer
// goes back through `answer` (which posts it to the engine's thread).
class DialogReplacePrompt final : public ReplacePrompt {
public:
    DialogReplacePrompt(wxWindow* parent, std::function<void(uint64_t id, int32_t answer)> answer)
        : parent_(parent), answer_(std::move(answer)) {}
    void Ask(const ReplaceQuestion& question) override;

private:
    wxWindow* parent_;
    std::function<void(uint64_t, int32_t)> answer_;
};

}  // namespace orv::ftp::gui
