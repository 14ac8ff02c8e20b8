/*
 * Helps the picture settings dialogs through their shared steps. A dialog needs its XRC resource
 * registered before it is built, and its position restored once its controls exist. Positions live
 * under "x" and "y" in a profile section that the caller names. Groups of controls are shown or
 * hidden through the sizer around their static box, and file choices go through the common
 * chooser.
 */
#include "batch/gui/PictureSettingsDialogs.h"

#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/xrc/xmlres.h>

#include "common/UserFolders.h"
#include "common/gui/SaveName.h"
#include "platform/profile/Profile.h"
#include "common/gui/PathChooser.h"
#include "common/gui/ShownText.h"

void InitBatchXmlResource();  // made by wxrc from resources/Orvix/batch.xrc

namespace batch::gui {

void EnsureBatchXmlResource() {
    static bool loaded = false;
    if (loaded) return;
    wxXmlResource::Get()->InitAllHandlers();
    InitBatchXmlResource();
    loaded = true;
}

void RestoreDialogPosition(wxDialog& dialog, const plat::Profile& profile, const char* section) {
    // A missing entry reads as 0. Just the top left corner is tested, so a position stored on a
    // monitor that is now gone leaves the dialog where it is.
    const wxPoint at(profile.GetInt(section, "x", 0), profile.GetInt(section, "y", 0));
    if (wxDisplay::GetFromPoint(at) != wxNOT_FOUND) dialog.Move(at);
}

void RememberDialogPosition(wxDialog& dialog, plat::Profile& profile, const char* section) {
    // The handler keeps references and the bare section pointer, so the profile and the section
    // text must outlive the dialog.
    dialog.Bind(wxEVT_MOVE, [&dialog, &profile, section](wxMoveEvent& e) {
        e.Skip();
        const wxPoint at = dialog.GetPosition();
        // Moves made while the dialog is still hidden, such as the restoring one, are not written.
        if (at.x == 0 || at.y == 0 || !dialog.IsShown()) return;
        plat::Profile::Batch batch(profile);
        profile.WriteInt(section, "x", at.x);
        profile.WriteInt(section, "y", at.y);
    });
}

namespace {

// Searches depth first. Items that hold a window or a spacer give a null sizer, which ends that
// branch.
wxStaticBoxSizer* FindBoxSizer(wxSizer* sizer, wxStaticBox* box) {
    if (!sizer) return nullptr;
    if (auto* s = dynamic_cast<wxStaticBoxSizer*>(sizer); s && s->GetStaticBox() == box) return s;
    for (wxSizerItem* item : sizer->GetChildren())
        if (wxStaticBoxSizer* found = FindBoxSizer(item->GetSizer(), box)) return found;
    return nullptr;
}

}  // namespace

void ShowBox(wxWindow& dialog, const char* boxName, bool show) {
    auto* box = dynamic_cast<wxStaticBox*>(dialog.FindWindow(boxName));
    if (!box) return;
    // Show with true also searches nested sizers, but the freed space is only redistributed at the
    // next layout.
    if (wxStaticBoxSizer* s = FindBoxSizer(dialog.GetSizer(), box)) dialog.GetSizer()->Show(s, show, true);
}

std::filesystem::path ChooseFile(wxWindow* parent, FileKind kind) {
    const bool palette = kind == FileKind::PaletteFile;
    const std::filesystem::path folder = palette ? orv::GetColorTablesFolder() : orv::GetOptimizeScriptsFolder();
    const wxString filter =
        palette ? "Palette files (*.pal;*.PAL)|*.pal;*.PAL" : "Optimized scripts (*.opt;*.OPT)|*.opt;*.OPT";
    const long style =
        kind == FileKind::ScriptToSave ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST;
    orv::gui::FileChoice choice{palette                          ? "Load palette"
                                : kind == FileKind::ScriptToSave ? "Save Script"
                                                                 : "Load Script",
                                folder,
                                {},
                                filter,
                                style};
    const std::optional<std::filesystem::path> answer = orv::gui::ChooseFile(parent, choice);
    if (!answer) return {};
    const std::filesystem::path chosen = *answer;
    if (kind != FileKind::ScriptToSave) return chosen;
    // Only a script to be saved has its name completed with ".opt"; no name from that step looks
    // like Cancel to the caller.
    return orv::SaveNameWithExtension(parent, chosen, ".opt").value_or(std::filesystem::path());
}

}  // namespace batch::gui
