// The one-line question of the FTP views (a new folder's name, a target folder, a command for
// the server): the Get Folder Name dialog, which refuses line breaks and NUL, since the answer
// goes into a command line to the server.
#pragma once

#include <string>

class wxWindow;

namespace orv::ftp::gui {

// What the answer is: a name or a path (a local folder, a server's folder), whose bytes the start
// text keeps and the answer gives back, or text (a command line for the server).
enum class FolderQuestionAnswer { Name, Text };

// Shows the dialog with the caption, the prompt and `value` as the start text; true with the
// typed text in `value` after OK, false (value unchanged) after Cancel.
bool AskFolderNameText(wxWindow* parent, const std::string& caption, const std::string& prompt, std::string& value,
                       FolderQuestionAnswer answer = FolderQuestionAnswer::Name);

}  // namespace orv::ftp::gui
