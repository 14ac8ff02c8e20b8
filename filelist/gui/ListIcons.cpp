/*
 * Turns icon indexes into square bitmaps and keeps every result by index and size. A lookup goes
 * from the index to a name, through the theme's names for it, then to a general file or folder
 * picture, and last to a drawn shape. Image lists are filled from the same lookup.
 */
#include "filelist/gui/ListIcons.h"

#include <gio/gio.h>

#include <algorithm>
#include <string>
#include <vector>

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>

#include "platform/shell/ContentTypes.h"
#include "common/gui/ToolkitText.h"

namespace orv {

namespace {

// A plain page or folder shape for icon names the theme lacks.
wxBitmap DrawStandIn(bool folder, int size) {
    wxBitmap bmp(size, size, 32);
    wxMemoryDC dc(bmp);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    // At size 16 the margin is 2: the folder is 12 by 10 at (2, 4), the page 8 by 12 at (4, 2).
    const int m = std::max(1, size / 8);
    if (folder) {
        dc.SetPen(wxPen(wxColour(150, 120, 40)));
        dc.SetBrush(wxBrush(wxColour(240, 200, 90)));
        dc.DrawRectangle(m, m + size / 6, size - 2 * m, size - 2 * m - size / 6);
    } else {
        dc.SetPen(wxPen(wxColour(110, 110, 110)));
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRectangle(m + size / 8, m, size - 2 * m - size / 4, size - 2 * m);
    }
    // The bitmap must leave the DC before it is used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

// The names to try for an icon name of the index map: itself, then the other names GIO gives
// the content type it stands for ("application-pdf" for application/pdf), its generic icon
// among them: a theme without the exact name still shows the type's kind of icon.
std::vector<std::string> IconNamesToTry(const std::string& name) {
    std::vector<std::string> names{name};
    // Only the first dash becomes a slash, so "text-x-csrc" gives "text/x-csrc"; a name without a
    // dash is tried alone.
    const size_t dash = name.find('-');
    if (dash == std::string::npos) return names;
    std::string mime = name;
    mime[dash] = '/';
    gchar* type = g_content_type_from_mime_type(mime.c_str());
    if (!type) return names;
    auto add = [&names](const char* n) {
        if (n && *n && std::find(names.begin(), names.end(), n) == names.end()) names.emplace_back(n);
    };
    if (GIcon* icon = g_content_type_get_icon(type)) {
        // The names belong to the icon, so they are copied before it is released.
        if (G_IS_THEMED_ICON(icon))
            if (const gchar* const* themed = g_themed_icon_get_names(G_THEMED_ICON(icon)))
                for (; *themed; ++themed) add(*themed);
        g_object_unref(icon);
    }
    gchar* generic = g_content_type_get_generic_icon_name(type);
    add(generic);
    g_free(generic);
    g_free(type);
    return names;
}

// An invalid bitmap passes through unchanged for the caller to replace; one that is not square is
// stretched.
wxBitmap Scaled(wxBitmap bmp, int size) {
    if (bmp.IsOk() && (bmp.GetWidth() != size || bmp.GetHeight() != size)) {
        wxImage img = bmp.ConvertToImage();
        img.Rescale(size, size, wxIMAGE_QUALITY_HIGH);
        bmp = wxBitmap(img);
    }
    return bmp;
}

}  // namespace

// The reference stays valid as the cache grows, because map entries do not move and none is
// erased.
const wxBitmap& CListIcons::Get(int index, int size) {
    auto key = std::make_pair(index, size);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    const std::string name = plat::shell::SystemIconIndexes().NameAt(index);
    const bool folder = name == plat::shell::kFolderIcon;
    const wxSize want(size, size);
    wxBitmap bmp;
    if (!name.empty())
        for (const std::string& n : IconNamesToTry(name)) {
            bmp = wxArtProvider::GetBitmap(orv::gui::ToolkitText(n), wxART_OTHER, want);
            if (bmp.IsOk()) break;
        }
    if (!bmp.IsOk()) bmp = wxArtProvider::GetBitmap(folder ? wxART_FOLDER : wxART_NORMAL_FILE, wxART_OTHER, want);
    bmp = Scaled(bmp, size);
    if (!bmp.IsOk()) bmp = DrawStandIn(folder, size);
    return cache_.emplace(key, bmp).first->second;
}

// Positions in the list equal icon indexes, so images are appended without gaps: with 3 present,
// index 5 adds 3, 4 and 5.
void CListIcons::Extend(wxImageList& list, int index, int size) {
    while (list.GetImageCount() <= index) list.Add(Get(list.GetImageCount(), size));
}

}  // namespace orv
