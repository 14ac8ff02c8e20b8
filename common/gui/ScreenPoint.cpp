#include "common/gui/ScreenPoint.h"

#include <wx/display.h>

namespace orv {

int IsPointOnScreen(int x, int y) {
    const wxRect geometry = wxDisplay().GetGeometry();  // the default display is the primary one
    return (x >= 0 && x < geometry.GetWidth() && y >= 0 && y < geometry.GetHeight()) ? 1 : 0;
}

}  // namespace orv
