// The Confirm File Replace dialog (dialog 131) and the Confirm export.
#include <gio/gio.h>
#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "ovmessage/OVMessage.h"
#include "ovmessage/ProgressDlg.h"
#include "ovmessage/core/ConfirmReplace.h"
#include "ovmessage/core/MessageTexts.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv::ovmessage {

namespace {

// Both this dialog's file details and the library's own tooltips go through the same conversion,
// so no raw bytes reach a control directly.
wxString Wx(const std::string& s) { return orv::gui::ShownText(s); }

// The themed icon of the file's content type (guessed from its name and first bytes), 32 pixels.
wxBitmap FileIcon(const std::string& path) {
    wxBitmap icon;
    gboolean uncertain = FALSE;
    // No data is passed along with the name, so the guess rests on the name alone and the file is
    // not opened here.
    gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
    if (type) {
        if (GIcon* gicon = g_content_type_get_icon(type)) {
            if (G_IS_THEMED_ICON(gicon)) {
                // The names run from the preferred one to more general fallbacks; the loop stops
                // at the first that the art provider can draw, and a theme with none of them
                // leaves the bitmap invalid for the fallback below.
                for (const gchar* const* n = g_themed_icon_get_names(G_THEMED_ICON(gicon)); n && *n && !icon.IsOk();
                     ++n)
                    icon = wxArtProvider::GetBitmap(orv::gui::ToolkitText(*n), wxART_OTHER, wxSize(32, 32));
            }
            // The names belong to the icon, so it is released after the loop has finished with
            // them.
            g_object_unref(gicon);
        }
        g_free(type);
    }
    if (!icon.IsOk()) icon = wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_OTHER, wxSize(32, 32));
    return icon;
}

// Confirm makes this dialog on the stack, fills it with Build and runs it modally if Build
// answered true. Each answer button ends the modal loop with its own ID, which ButtonOf then
// translates.
class ConfirmReplaceDlg : public wxDialog {
public:
    bool Build(wxWindow* parent, const std::string& path, const archives::ZIPINFO* entry) {
        if (!LoadLibraryResources() || !wxXmlResource::Get()->LoadDialog(this, parent, "ConfirmReplaceDlg"))
            return false;
        // Dialog units depend on the dialog's font, so the conversion has to wait until LoadDialog
        // has created the window.
        SetClientSize(ConvertDialogToPixels(wxSize(280, 119)));
        ConfirmLines lines = MakeConfirmLines(path, entry);
        // The table holds pointers into `lines`, which therefore has to stay alive until the loop
        // below is done.
        const std::pair<const char*, const std::string*> texts[] = {{"existsLine", &lines.exists},
                                                                    {"existingSize", &lines.existingSize},
                                                                    {"existingDate", &lines.existingDate},
                                                                    {"entrySize", &lines.entrySize},
                                                                    {"entryDate", &lines.entryDate}};
        for (auto [name, text] : texts) {
            auto* ctrl = dynamic_cast<wxTextCtrl*>(FindWindowByName(name, this));
            // A missing text line or answer button fails the whole build, and Confirm then answers
            // as for ConfirmButton::None; a missing picture is tolerated further down.
            if (!ctrl) return false;
            ctrl->SetBackgroundColour(GetBackgroundColour());  // reads as a label that can be selected
            // ChangeValue, unlike SetValue, raises no text event.
            ctrl->ChangeValue(Wx(*text));
            ctrl->SetToolTip(Wx(*text));
        }
        wxBitmap icon = FileIcon(path);
        for (const char* name : {"existingIcon", "entryIcon"})
            if (auto* bmp = dynamic_cast<wxStaticBitmap*>(FindWindowByName(name, this))) bmp->SetBitmap(icon);
        SetIcon(wxArtProvider::GetIcon(wxART_QUESTION, wxART_MESSAGE_BOX));
        const std::pair<int, unsigned> tips[] = {{wxID_YES, kTextTipYes},
                                                 {wxID_NO, kTextTipNo},
                                                 {XRCID("noToAll"), kTextTipNoToAll},
                                                 {XRCID("yesToAll"), kTextTipYesToAll}};
        // Cancel is not in this table: Escape, the close box and the Cancel button are left to
        // wxDialog's own handling, which ends the loop with wxID_CANCEL.
        for (auto [id, tip] : tips) {
            auto* button = dynamic_cast<wxButton*>(FindWindow(id));
            if (!button) return false;
            button->SetToolTip(Wx(LibraryText(tip)));
            Bind(
                wxEVT_BUTTON, [this, id](wxCommandEvent&) { EndModal(id); }, id);
        }
        if (auto* yes = FindWindow(wxID_YES)) yes->SetFocus();
        return true;
    }
};

// XRCID values are assigned at run time, so they cannot be case labels and the IDs are compared
// one by one. An ID that matches nothing becomes None.
ConfirmButton ButtonOf(int id) {
    if (id == wxID_YES) return ConfirmButton::Yes;
    if (id == wxID_NO) return ConfirmButton::No;
    if (id == wxID_CANCEL) return ConfirmButton::Cancel;
    if (id == XRCID("yesToAll")) return ConfirmButton::YesToAll;
    if (id == XRCID("noToAll")) return ConfirmButton::NoToAll;
    return ConfirmButton::None;
}

}  // namespace

}  // namespace orv::ovmessage

OV_EXPORT int Confirm(const char* existingPath, const orv::archives::ZIPINFO* entry, wxWindow* parent) {
    using namespace orv::ovmessage;
    // Without an application object, or on a worker thread, no window may be made, so the call
    // answers at once without asking.
    if (!wxTheApp || !wxIsMainThread()) return ConfirmResultOf(ConfirmButton::None);
    ConfirmReplaceDlg dlg;
    if (!dlg.Build(parent, existingPath ? existingPath : "", entry)) return ConfirmResultOf(ConfirmButton::None);
    return ConfirmResultOf(ButtonOf(dlg.ShowModal()));
}
