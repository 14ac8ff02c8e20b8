#pragma once
// Pixels of the program's icon indexes, loaded from the icon theme on the UI thread only (the
// index map itself is filled by workers from type names).
#include <map>
#include <utility>

#include <wx/bitmap.h>

class wxImageList;

namespace orv {

class CListIcons {
public:
    // The bitmap of an icon index at a square size; a drawn stand-in when the theme has none.
    const wxBitmap& Get(int index, int size);
    // Grows an image list of `size`-pixel cells so that it holds every index up to `index`.
    void Extend(wxImageList& list, int index, int size);

private:
    std::map<std::pair<int, int>, wxBitmap> cache_;
};

}  // namespace orv
