// What the toolkit is handling at the moment, for handlers that can be reached twice by one
// input event.
#pragma once

#include <cstdint>

namespace orv::gui {

// The time stamp of the mouse button press being handled, or 0 when the event being handled is
// not a button press (a key, a timer, or no event at all).
uint32_t CurrentButtonPressTime();

}  // namespace orv::gui
