// The toolkit shows a top-level window only once the window manager has told the size of its
// frame; when that differs from the toolkit's guess (the program's first window of its kind), the
// window is resized on showing and, until the manager confirms the new size, laid out at the size
// it has had so far. A window never laid out has next to none: its menu bar, buttons and lists are
// squeezed into a few pixels (toolkit criticals and "negative content height" warnings).
#pragma once

class wxTopLevelWindow;

namespace orv::gui {

// Lays the window out once at its own size (at least its least size) when the toolkit has not
// shown it yet; call it right before the window's first Show.
void LayOutBeforeFirstShow(wxTopLevelWindow& window);

}  // namespace orv::gui
