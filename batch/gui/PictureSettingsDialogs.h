// What the batch's picture settings dialogs share: their XRC, the remembered window position,
// and the file choosers of palette files and optimise scripts.
#pragma once

#include <wx/string.h>

#include <filesystem>
#include <string>

class wxDialog;
class wxSizer;
class wxWindow;

namespace plat {
class Profile;
}

namespace batch::gui {

// Loads the dialogs' XRC once.
void EnsureBatchXmlResource();
// Moves the dialog to the "x", "y" of the section when that point is on a screen.
void RestoreDialogPosition(wxDialog& dialog, const plat::Profile& profile, const char* section);
// Writes the dialog's position to the section whenever it moves (both coordinates not 0).
void RememberDialogPosition(wxDialog& dialog, plat::Profile& profile, const char* section);
// Shows or hides the items of the static box sizer around the named box (and the box).
void ShowBox(wxWindow& dialog, const char* boxName, bool show);

// A file chooser: the chosen path, or empty for Cancel.
enum class FileKind { PaletteFile, ScriptToLoad, ScriptToSave };
std::filesystem::path ChooseFile(wxWindow* parent, FileKind kind);

}  // namespace batch::gui
