// Windows metafiles on the screen and from the clipboard: CMetaFile::Draw over the cairo context
// of a graphics context, CMetaFile::LoadFromClipboard over the desktop's metafile data. UI
// thread only.
#pragma once

#include <wx/gdicmn.h>

#include "imaging/formats/MetaFile.h"

class wxGraphicsContext;

namespace img {

// Plays the picture into the target rectangle with an alignment of 1 to 11; nothing when the
// picture is empty or the context does not draw through cairo.
void DrawMetaFile(const CMetaFile& meta, wxGraphicsContext& gc, const wxRect& target, int alignment);

// The desktop offers no metafile-picture format of its own: the clipboard's "image/x-wmf" (or
// "image/wmf") data, its box the metafile's window extent. False when neither is offered or the
// data is not a metafile.
bool LoadMetaFileFromClipboard(CMetaFile& meta);

}  // namespace img
