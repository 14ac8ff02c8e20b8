// The program's icon, drawn at run time until the icon resources are made.
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>

namespace orv::app {

wxBitmap ProgramIcon(int size);
wxIcon ProgramIconAsIcon(int size);
// The splash picture: the product name on the program's colours.
wxBitmap SplashBitmap();

}  // namespace orv::app
