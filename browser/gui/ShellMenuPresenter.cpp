#include "browser/gui/ShellMenuPresenter.h"

#include <wx/artprov.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/window.h>
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"
#include "imaging/PictureGate.h"
#include "imaging/gui/PictureImage.h"

namespace orv {

namespace {

// An icon file's picture larger than this is not drawn into a menu.
constexpr uint64_t kMaxMenuIconPixels = uint64_t(1) << 22;

wxBitmap IconBitmap(const std::string& iconName) {
    if (iconName.empty()) return wxNullBitmap;
    const wxSize size = wxArtProvider::GetSizeHint(wxART_MENU);
    if (iconName.front() == '/') {
        // An application's icon named by a path in its desktop entry: a file anyone may have
        // written, read through the gate for pixels within an icon's budget.
        img::PictureRequest request;
        request.limits.maxPixels = kMaxMenuIconPixels;
        const wxImage image = img::LoadPictureImage(iconName, request);
        if (!image.IsOk()) return wxNullBitmap;
        return wxBitmap(image.Scale(size.x, size.y, wxIMAGE_QUALITY_HIGH));
    }
    return wxArtProvider::GetBitmap(orv::gui::ToolkitText(iconName), wxART_MENU, size);
}

void Fill(wxMenu& out, const std::vector<ShellMenuEntry>& entries) {
    for (const ShellMenuEntry& e : entries) {
        if (e.kind == ShellEntryKind::kSeparator) {
            out.AppendSeparator();
            continue;
        }
        wxMenuItem* item = nullptr;
        if (e.kind == ShellEntryKind::kSubmenu) {
            auto* sub = new wxMenu;
            Fill(*sub, e.submenu);
            item = new wxMenuItem(&out, wxID_ANY, orv::gui::ToolkitText(e.text), wxString(), wxITEM_NORMAL, sub);
        } else {
            // Entries without an id (the "(Empty)" placeholder) get one no choice maps to.
            item = new wxMenuItem(&out, e.id > 0 ? e.id : wxID_ANY, orv::gui::ToolkitText(e.text));
        }
        const wxBitmap bitmap = IconBitmap(e.iconName);
        if (bitmap.IsOk()) item->SetBitmap(bitmap);
        out.Append(item);
        if (!e.enabled) item->Enable(false);
    }
}

}  // namespace

std::unique_ptr<wxMenu> MakeShellWxMenu(const ShellMenu& menu) {
    auto out = std::make_unique<wxMenu>();
    Fill(*out, menu.entries);
    return out;
}

int PopupShellMenu(wxWindow* owner, const ShellMenu& menu, const wxPoint& screen) {
    if (!owner || menu.entries.empty()) return 0;
    auto wx = MakeShellWxMenu(menu);
    const wxPoint at = screen == wxDefaultPosition ? wxDefaultPosition : owner->ScreenToClient(screen);
    const int id = owner->GetPopupMenuSelectionFromUser(*wx, at);
    if (id == wxID_NONE || !menu.FindId(id)) return 0;
    return id;
}

}  // namespace orv
