/*
 * Lays out the rows of the list view on pages, in units of the screen font's line height and
 * character width. Measure sets the scale, the printable area and the page count; wxWidgets calls
 * OnPreparePrinting first, so the count is known before GetPageInfo and HasPage report it.
 * OnPrintPage measures again and then draws from the top down. The printouts read the view's model
 * and columns while printing and hold only a reference, so the view must outlive them.
 */
#include "archives/gui/ArchivePrintout.h"

#include <wx/datetime.h>

#include <algorithm>
#include <functional>
#include <wx/dc.h>
#include <wx/frame.h>
#include <wx/printdlg.h>
#include <wx/settings.h>

#include "common/gui/PrintPreviewHome.h"
#include "archives/ArchiveViewModel.h"
#include "archives/ZipEngine.h"
#include "archives/gui/ZipListView.h"
#include "common/ResourceText.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv::archives::gui {

CArchiveListPrintout::CArchiveListPrintout(COrvoZIPListView& view)
    : wxPrintout(orv::gui::ShownText(view.DisplayPath())), view_(view) {}

void CArchiveListPrintout::Measure(wxDC& dc) {
    // Logical units are screen pixels on the printer and in the preview alike, so the screen
    // font and the list's column widths keep their proportions on the page.
    MapScreenSizeToPage();
    int screenX = 96, screenY = 96;
    GetPPIScreen(&screenX, &screenY);
    font_ = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    dc.SetFont(font_);
    lineHeight_ = std::max(1, int(dc.GetCharHeight()));
    charWidth_ = std::max(1, int(dc.GetCharWidth()));
    area_ = GetLogicalPageRect();
    // A left margin of 0.6 inch on portrait pages, the top moved down as much otherwise.
    const int margin = screenX * 15 / 25;
    // At 96 pixels per inch the margin is 96 * 15 / 25 = 57 units after integer division. A square
    // page counts as portrait.
    if (area_.height >= area_.width) {
        area_.x += margin;
        area_.width -= margin;
    } else {
        area_.y += margin;
        area_.height -= margin;
    }
    area_.width -= charWidth_;
    // Rows start five line heights below the top of the area and the footer takes the last three.
    // OnPrintPage does not check a row against the footer, so this count alone keeps them apart; a
    // change to the layout there has to agree with it.
    perPage_ = PrintEntriesPerPage(area_.height, lineHeight_);
    pages_ = PrintPageCount(view_.Model().RowCount(), perPage_);
}

void CArchiveListPrintout::OnPreparePrinting() {
    if (wxDC* dc = GetDC()) Measure(*dc);
}

void CArchiveListPrintout::GetPageInfo(int* minPage, int* maxPage, int* selFrom, int* selTo) {
    *minPage = 1;
    *maxPage = pages_;
    *selFrom = 1;
    *selTo = pages_;
}

bool CArchiveListPrintout::OnPrintPage(int page) {
    wxDC* dc = GetDC();
    if (!dc) return false;
    // The scale belongs to the device context, so it is set again for the one this page is drawn
    // on.
    Measure(*dc);
    dc->SetFont(font_);
    dc->SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const int left = area_.x, right = area_.GetRight();
    int y = area_.y + lineHeight_;
    // Draws through the middle of a text line, so a rule takes up a full line of height.
    auto rule = [&](int atY) { dc->DrawLine(left, atY + lineHeight_ / 2, right, atY + lineHeight_ / 2); };
    auto rightText = [&](const wxString& text, int atY) { dc->DrawText(text, right - dc->GetTextExtent(text).x, atY); };

    wxString title = orv::gui::ShownText(DisplayText(view_.ArchivePath().string(), false));
    if (title.length() > 68) title = orv::gui::ShownText(view_.DisplayPath());
    dc->DrawText(title, left, y);
    rightText(wxDateTime::Now().FormatDate(), y);
    y += lineHeight_;
    rule(y);
    y += lineHeight_;
    // Cell widths: the list's column width in characters, as printer characters.
    const int listChar = std::max(1, view_.GetCharWidth());
    // A column 120 pixels wide with a list character of 7 gives 120 / 7 + 1 = 18 characters.
    std::vector<int> cells;
    for (int c = 0; c < view_.GetColumnCount(); ++c)
        cells.push_back((view_.GetColumnWidth(c) / listChar + 1) * charWidth_);
    // Text is clipped one character short of its cell and the next cell starts one character after
    // it, which leaves two between columns. The last cell is narrowed to the right edge; columns
    // beyond it are dropped.
    auto drawRow = [&](const std::function<wxString(int)>& text, int atY) {
        int x = left;
        for (int c = 0; c < int(cells.size()) && x < right; ++c) {
            int w = std::min(cells[size_t(c)], right - x);
            wxString t = text(c);
            bool alignRight = GetViewColumnInfo(c).rightAligned;
            dc->SetClippingRegion(x, atY, std::max(1, w - charWidth_), lineHeight_);
            int tx = alignRight ? x + w - charWidth_ - dc->GetTextExtent(t).x : x;
            dc->DrawText(t, tx, atY);
            // Clipping regions intersect in wxWidgets, so without this the next cell would be
            // clipped to nothing.
            dc->DestroyClippingRegion();
            x += w + charWidth_;
        }
    };
    drawRow([&](int c) { return orv::gui::ToolkitText(GetViewColumnInfo(c).header); }, y);
    y += lineHeight_;
    rule(y);
    y += lineHeight_;
    // Pages count from 1: with 40 entries a page, page 3 starts at row 80. The row count ends a
    // short last page.
    const size_t first = size_t(page - 1) * size_t(perPage_);
    for (size_t row = first; row < first + size_t(perPage_) && row < view_.Model().RowCount(); ++row) {
        drawRow([&](int c) { return orv::gui::ShownText(view_.Model().ColumnText(row, c)); }, y);
        y += lineHeight_;
    }
    const int footer = area_.GetBottom() - 3 * lineHeight_;
    rule(footer);
    rightText(orv::gui::ToolkitText(ResourceTextWith(65499, {std::to_string(page)})), footer + lineHeight_);
    return true;
}

void PrintArchiveList(COrvoZIPListView& view, bool preview, bool prompt) {
    if (preview) {
        // wxPrintPreview owns both printouts, the first for the screen and the second for printing
        // from the preview, so deleting it frees them too.
        auto* p = new wxPrintPreview(new CArchiveListPrintout(view), new CArchiveListPrintout(view));
        if (!p->IsOk()) {
            delete p;
            return;
        }
        orv::gui::ShowPrintPreview(p, &view, "Print Preview");
        return;
    }
    wxPrinter printer;
    CArchiveListPrintout printout(view);
    printer.Print(&view, &printout, prompt);
}

}  // namespace orv::archives::gui
