/*
 * Lays out and draws a file list for the printer or the preview. The print framework runs
 * OnPreparePrinting first, which measures the page and the font into metrics_ and derives plan_
 * from them; the page range and the drawing then work from that plan. Rows, column widths, icons
 * and the folder text are read from the live view while each page is drawn, so the view must
 * outlive the printout. PrintFileList creates the printouts and hands them to the framework.
 */
#include "filelist/gui/ListPrintout.h"

#include <wx/datetime.h>
#include <wx/dc.h>
#include <wx/frame.h>
#include <wx/printdlg.h>

#include "common/gui/PrintPreviewHome.h"
#include "common/ResourceText.h"
#include "filelist/ListPaneState.h"
#include "filelist/gui/FileListView.h"
#include "platform/profile/Profile.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv {

// The framework gets the title in its display form, while the unconverted string is kept for
// PrintTitle. The view is held by reference only.
CListPrintout::CListPrintout(CFileListView& view, const std::string& documentTitle)
    : wxPrintout(orv::gui::ShownText(documentTitle)), view_(view), documentTitle_(documentTitle) {}

void CListPrintout::OnPreparePrinting() {
    wxDC* dc = GetDC();
    if (!dc) return;
    dc->SetFont(*wxNORMAL_FONT);
    int w = 0, h = 0;
    dc->GetSize(&w, &h);
    int ppiX = 0, ppiY = 0;
    GetPPIPrinter(&ppiX, &ppiY);
    metrics_.pageWidth = w;
    metrics_.pageHeight = h;
    metrics_.dpiY = ppiY;
    metrics_.tractorFeed = false;  // continuous paper is not told apart by the print dialog here
    // The three measures are at least 1, so a font reporting 0 never gives the layout a zero line
    // height or character width.
    metrics_.lineHeight = std::max(1, static_cast<int>(dc->GetCharHeight()));
    metrics_.charWidth = std::max(1, static_cast<int>(dc->GetCharWidth()));
    // Column widths come from the list in screen pixels, so the layout needs a character width
    // measured there beside the printer's own.
    metrics_.screenCharWidth = std::max(1, view_.Details()->GetTextExtent("a").x);
    plan_ = PlanListPrint(metrics_, view_.RowCount());
}

void CListPrintout::GetPageInfo(int* minPage, int* maxPage, int* selFrom, int* selTo) {
    *minPage = *selFrom = 1;
    *maxPage = *selTo = plan_.pageCount;
}

// Heights hang on the line height: with lines of 40 and top 0, the title is at 40, a rule at 100,
// the captions at 120, a rule at 180 and the first row at 200.
bool CListPrintout::OnPrintPage(int page) {
    wxDC* dc = GetDC();
    if (!dc) return false;
    dc->SetFont(*wxNORMAL_FONT);
    dc->SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc->SetTextForeground(*wxBLACK);
    dc->SetPen(*wxBLACK_PEN);
    const int lh = metrics_.lineHeight, right = metrics_.pageWidth;
    const int top = plan_.top, bottom = plan_.bottom;
    auto rule = [&](int y) { dc->DrawLine(0, y, right, y); };

    // Header: title at the left, today's date at the right.
    const std::string title = PrintTitle(view_.CurrentFolderText(), documentTitle_);
    dc->DrawText(orv::gui::ShownText(title), 0, top + lh);
    const wxString date = wxDateTime::Now().FormatDate();
    dc->DrawText(date, right - static_cast<int>(date.length()) * metrics_.charWidth, top + lh);
    rule(top + lh * 5 / 2);

    // Captions and rows in the report columns' display order.
    ListColumnLayout screen;
    for (int c = 0; c < kListColumnCount; ++c)
        screen.widths[static_cast<size_t>(c)] = view_.Details()->GetColumnWidth(c);
    const auto boxes = PrintColumnBoxes(screen, metrics_);
    // Draws one cell, cut at its own column and at the page edge: with the edge at 2000, a column
    // 300 wide starting at 1900 gets a box of 100.
    auto cell = [&](const PrintColumnBox& b, int y, const wxString& text) {
        wxListItem info;
        view_.Details()->GetColumn(b.column, info);
        const int align = info.GetAlign() == wxLIST_FORMAT_RIGHT ? wxALIGN_RIGHT : wxALIGN_LEFT;
        const wxRect box(b.left, y, std::min(b.width, right - b.left), lh);
        wxDCClipper clip(*dc, box);
        dc->DrawLabel(text, box, align | wxALIGN_CENTER_VERTICAL);
    };
    for (const auto& b : boxes) {
        wxListItem info;
        info.SetMask(wxLIST_MASK_TEXT);
        view_.Details()->GetColumn(b.column, info);
        cell(b, top + 3 * lh, info.GetText());
    }
    rule(top + lh * 9 / 2);
    const auto [first, end] = RowsOfPage(plan_, page, view_.RowCount());
    int y = top + 5 * lh;
    for (size_t row = first; row < end; ++row, y += lh) {
        for (const auto& b : boxes) {
            std::string text = view_.RowText(row, b.column);
            if (text.size() > 512) text.resize(512);
            if (b.column == kColName) {
                // The row's small icon first, the name two line heights further right.
                const wxBitmap& icon = view_.Icons().Get(view_.RowIcon(row), std::max(1, lh - 2));
                dc->DrawBitmap(icon, b.left, y + 1, true);
                // With lines of 40, a column 300 wide leaves the name 220; one of 80 or less shows
                // just the icon.
                PrintColumnBox shifted = b;
                shifted.left += 2 * lh;
                shifted.width -= 2 * lh;
                if (shifted.width > 0) cell(shifted, y, orv::gui::ShownText(text));
            } else {
                cell(b, y, orv::gui::ShownText(text));
            }
        }
    }

    // Footer: a rule and the page number at the right.
    rule(bottom - lh * 5 / 2);
    // The resource text is itself the format string, so it must keep exactly one integer
    // conversion for the page.
    const wxString number = wxString::Format(orv::gui::ToolkitText(LoadResourceText(65499)), page);
    dc->DrawText(number, right - dc->GetTextExtent(number).x, bottom - 2 * lh);
    return true;
}

void PrintFileList(CFileListView& view, const std::string& documentTitle, bool preview) {
    if (preview) {
        // wxPrintPreview takes one printout for the screen and one for printing from the preview.
        // It owns both, so deleting it on failure frees them too.
        auto* p = new wxPrintPreview(new CListPrintout(view, documentTitle), new CListPrintout(view, documentTitle));
        if (!p->IsOk()) {
            delete p;
            return;
        }
        orv::gui::ShowPrintPreview(p, &view, orv::gui::ShownText(documentTitle));
        return;
    }
    wxPrinter printer;
    CListPrintout printout(view, documentTitle);
    printer.Print(&view, &printout, true);
}

}  // namespace orv
