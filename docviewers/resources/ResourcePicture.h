// The pictures of the resource viewer: a bitmap resource (a packed DIB without file header: the
// header's used-colour count, bit-field masks and top-down rows honoured, through the image
// library's DIB reader), and icon and cursor resources (one image each, DIB with AND mask or PNG,
// through the preview's icon decoder; a cursor's data starts with its hot spot). Untrusted bytes:
// a damaged resource gives Damaged, never a read outside them.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/PackedDib.h"
#include "preview/IconResource.h"

namespace plat::pe {
class PEResourceFile;
}

namespace orv::docviewers {

struct ResourceSelection;
struct DialogItemTemplate;

enum class PictureResult {
    Ok,
    Missing,  // no such resource, or not one of the picture types
    Damaged,  // bytes that do not decode
    Changed,  // the file changed on disk before the bytes could be read
};

struct ResourcePicture {
    uint16_t type = 0;        // 2 bitmap, 3 icon, 1 cursor
    img::PackedDib dib;       // a bitmap: bottom-up, as stored (palette, bit fields)
    preview::RgbaImage rgba;  // an icon or cursor, at its own size
    int hotX = 0, hotY = 0;   // a cursor's hot spot
    int Width() const;
    int Height() const;
};

PictureResult DecodeResourcePicture(uint16_t type, std::span<const uint8_t> data, ResourcePicture& out);
// The picture of a selection in a file.
PictureResult LoadSelectedPicture(const plat::pe::PEResourceFile& file, const ResourceSelection& selection,
                                  ResourcePicture& out);

// The picture a dialog's static icon or bitmap control shows: for an icon, the icon group its
// text names (the member nearest 32 pixels, deepest first); for a bitmap, the bitmap it names.
// Missing for other controls and names the file does not hold.
PictureResult LoadStaticControlPicture(const plat::pe::PEResourceFile& file, const DialogItemTemplate& item,
                                       ResourcePicture& out);

}  // namespace orv::docviewers
