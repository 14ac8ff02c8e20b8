/*
 * Links CMetaFile to wxWidgets, playing it on a graphics context's cairo context or loading it
 * from raw clipboard bytes.
 */
#include "imaging/gui/MetaFileDraw.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/graphics.h>

namespace img {

void DrawMetaFile(const CMetaFile& meta, wxGraphicsContext& gc, const wxRect& target, int alignment) {
    if (meta.IsEmpty() || gc.GetRenderer() != wxGraphicsRenderer::GetCairoRenderer()) return;
    auto* cr = static_cast<cairo_t*>(gc.GetNativeContext());
    if (!cr) return;
    // Pending drawing has to land before cairo is used directly.
    gc.Flush();
    // GetRight and GetBottom are inclusive: left 10 and width 5 give 14, so adding 1 passes 15.
    meta.Play(cr, {target.GetLeft(), target.GetTop(), target.GetRight() + 1, target.GetBottom() + 1}, alignment);
}

bool LoadMetaFileFromClipboard(CMetaFile& meta) {
    wxClipboardLocker lock;
    if (!lock) return false;
    for (const char* name : {"image/x-wmf", "image/wmf"}) {
        const wxDataFormat format(name);
        if (!wxTheClipboard->IsSupported(format)) continue;
        wxCustomDataObject data(format);
        // Failed data moves on to the next format name.
        if (!wxTheClipboard->GetData(data)) continue;
        const auto* bytes = static_cast<const uint8_t*>(data.GetData());
        if (bytes && meta.LoadFromBytes(std::span(bytes, data.GetSize()))) return true;
    }
    return false;
}

}  // namespace img
