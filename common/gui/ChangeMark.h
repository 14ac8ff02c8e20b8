// The change mark of a document window whose document does not set it itself: the window's
// caption (its tab) and, while it is the active one, the main window's caption follow whether
// the document is modified.
#pragma once

#include <functional>

class wxWindow;

namespace orv::gui {

// `view` is a window inside the document's frame; `isModified` is asked when the program is idle.
void FollowChangeMark(wxWindow* view, std::function<bool()> isModified);

}  // namespace orv::gui
