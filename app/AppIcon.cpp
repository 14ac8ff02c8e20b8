/*
 * Paints the program's icon and the splash picture into 24-bit bitmaps through a memory DC, with
 * the splash reusing the icon at 96 pixels.
 */
#include "app/AppIcon.h"

#include <wx/dcmemory.h>

#include "app/AppTexts.h"

namespace orv::app {

wxBitmap ProgramIcon(int size) {
    wxBitmap bmp(size, size, 24);
    wxMemoryDC dc(bmp);
    dc.SetBackground(wxBrush(wxColour(32, 92, 160)));
    dc.Clear();
    dc.SetBrush(wxBrush(wxColour(250, 180, 40)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    // A fifth of the side stays free around the disc: at 96 pixels the margin is 19 and the disc
    // 58 across.
    int m = size / 5;
    dc.DrawEllipse(m, m, size - 2 * m, size - 2 * m);
    // The bitmap has to leave the DC before it is copied or drawn elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

wxIcon ProgramIconAsIcon(int size) {
    wxIcon icon;
    icon.CopyFromBitmap(ProgramIcon(size));
    return icon;
}

wxBitmap SplashBitmap() {
    wxBitmap bmp(420, 220, 24);
    wxMemoryDC dc(bmp);
    dc.SetBackground(wxBrush(wxColour(32, 92, 160)));
    dc.Clear();
    dc.DrawBitmap(ProgramIcon(96), 24, 62);
    dc.SetTextForeground(*wxWHITE);
    wxFont big(wxFontInfo(30).Bold());
    dc.SetFont(big);
    dc.DrawText(Text(ids::kProduct), 140, 72);
    dc.SetFont(wxFontInfo(11));
    dc.DrawText(Text(ids::kSplashText), 142, 126);
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

}  // namespace orv::app
