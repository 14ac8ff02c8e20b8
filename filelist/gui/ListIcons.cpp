#include "filelist/gui/ListIcons.h"

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>

#include "platform/shell/ContentTypes.h"

namespace orv {

namespace {

// A plain page or folder shape for icon names the theme lacks.
wxBitmap DrawStandIn(bool folder, int size) {
    wxBitmap bmp(size, size, 32);
    wxMemoryDC dc(bmp);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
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
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

wxBitmap Scaled(wxBitmap bmp, int size) {
    if (bmp.IsOk() && (bmp.GetWidth() != size || bmp.GetHeight() != size)) {
        wxImage img = bmp.ConvertToImage();
        img.Rescale(size, size, wxIMAGE_QUALITY_HIGH);
        bmp = wxBitmap(img);
    }
    return bmp;
}

}  // namespace

const wxBitmap& CListIcons::Get(int index, int size) {
    auto key = std::make_pair(index, size);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    const std::string name = plat::shell::SystemIconIndexes().NameAt(index);
    const bool folder = name == plat::shell::kFolderIcon;
    const wxSize want(size, size);
    wxBitmap bmp;
    if (!name.empty()) bmp = wxArtProvider::GetBitmap(wxString::FromUTF8(name), wxART_OTHER, want);
    if (!bmp.IsOk()) bmp = wxArtProvider::GetBitmap(folder ? wxART_FOLDER : wxART_NORMAL_FILE, wxART_OTHER, want);
    bmp = Scaled(bmp, size);
    if (!bmp.IsOk()) bmp = DrawStandIn(folder, size);
    return cache_.emplace(key, bmp).first->second;
}

void CListIcons::Extend(wxImageList& list, int index, int size) {
    while (list.GetImageCount() <= index) list.Add(Get(list.GetImageCount(), size));
}

}  // namespace orv
