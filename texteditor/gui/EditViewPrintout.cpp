/*
 * Prints the text of a view on paper or in a preview, with a footer on each page, and runs the
 * dialog for margins and paper. Layout comes first: it fixes the font, the row height, the
 * characters per row and the place in the text where each page begins. Drawing a page wraps its
 * lines again with those stored values, so the two steps agree only while the text stays the same.
 * The wxWidgets print framework drives both through the printout's callbacks.
 */
#include "texteditor/gui/EditViewPrintout.h"

#include <algorithm>
#include <array>

#include <glib.h>

#include <wx/cmndata.h>
#include <wx/generic/prntdlgg.h>
#include <wx/paper.h>
#include <wx/dc.h>
#include <wx/printdlg.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include "common/gui/PrintPreviewHome.h"
#include "texteditor/gui/EditViewWindow.h"
#include "texteditor/view/CrystalTextView.h"
#include "common/gui/ToolkitText.h"

namespace orv {

namespace {

// A text of the single-byte code page (Windows-1250) as UTF-8, a sign a byte: a byte the code page
// leaves undefined is the replacement sign, so no text comes out empty.
std::string SingleByteTextAsUtf8(const std::string& text) {
    // Built on the first call and kept, so later texts cost one table lookup a byte instead of a
    // conversion.
    static const std::array<std::string, 256> signs = [] {
        std::array<std::string, 256> out;
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            gsize written = 0;
            gchar* utf8 = g_convert(&byte, 1, "UTF-8", "CP1250", nullptr, &written, nullptr);
            // The length comes from `written`, not from a terminator, so byte 0 gives a string of
            // one zero byte and not an empty one.
            out[size_t(b)] = utf8 && written > 0 ? std::string(utf8, written) : std::string("\xEF\xBF\xBD");
            g_free(utf8);
        }
        return out;
    }();
    std::string out;
    out.reserve(text.size());
    // The unsigned type matters: a plain char may be negative from 0x80 up and would index outside
    // the table.
    for (unsigned char b : text) out += signs[b];
    return out;
}

}  // namespace

// Control characters become their visible Unicode pictures, one for one, so the character count
// stays: a tab (0x09) turns into U+2409.
wxString EditorDisplayText(const std::string& text, bool singleByte) {
    wxString s = orv::gui::ToolkitText(singleByte ? SingleByteTextAsUtf8(text) : text);
    for (auto it = s.begin(); it != s.end(); ++it) {
        wxUniChar c = *it;
        if (c < 0x20)
            *it = wxUniChar(0x2400 + c.GetValue());
        else if (c == 0x7F)
            *it = wxUniChar(0x2421);
    }
    return s;
}

// --- pages -------------------------------------------------------------------------------------

std::string EditViewPages::ExpandedLine(int line) const {
    // The expansion covers the whole line from offset 0, so row starts computed from the result
    // are offsets in the expanded text, not in the buffer's line.
    std::string out;
    m_view.ExpandLineText(m_view.QueryLineText(line), m_view.QueryLineLength(line), 0, m_view.QueryLineLength(line),
                          out);
    return out;
}

// Must run before DrawPage, which reads the font, line height, row width and page starts set here.
void EditViewPages::LayOut(wxDC& dc, const wxRect& page, int dpi, int screenDpi) {
    // The print font is the view's face at half the size it has on the screen.
    TextFontSpec spec = m_view.GetCachedFont(false, false);
    // Pixels to points: a height of 16 at 96 dpi is 12 points, which prints at 6. Without a
    // positive height the system's fixed font gives the size.
    double screenPoints = spec.height > 0 ? spec.height * 72.0 / std::max(1, screenDpi)
                                          : wxSystemSettings::GetFont(wxSYS_ANSI_FIXED_FONT).GetFractionalPointSize();
    m_font = wxFont(wxFontInfo(std::max(1.0, screenPoints / 2))
                        .Family(wxFONTFAMILY_TELETYPE)
                        .FaceName(orv::gui::ToolkitText(spec.face)));
    // When the view's face gives no usable font, any fixed-width one of the same size serves.
    if (!m_font.IsOk()) m_font = wxFont(wxFontInfo(std::max(1.0, screenPoints / 2)).Family(wxFONTFAMILY_TELETYPE));
    dc.SetFont(m_font);
    wxSize cell = dc.GetTextExtent("X");
    // At least 1, as is the character width, which is a divisor below.
    m_lineHeight = std::max(1, cell.y);
    int charWidth = std::max(1, cell.x);

    PrintPageGeometry g;
    // wxRect's right and bottom are the last pixels inside, so one is added to get edges just past
    // the page: x 0 with width 800 gives 799, stored as 800.
    g.page = {page.x, page.y, page.GetRight() + 1, page.GetBottom() + 1};
    g.marginLeft = PrintMarginToDevice(m_setup.left, dpi);
    g.marginRight = PrintMarginToDevice(m_setup.right, dpi);
    g.marginTop = PrintMarginToDevice(m_setup.top, dpi);
    g.marginBottom = PrintMarginToDevice(m_setup.bottom, dpi);
    g.lineHeight = m_lineHeight;
    m_layout = MakePrintArea(g);
    m_cellsPerRow = std::max(1, (m_layout.area.right - m_layout.area.left) / charWidth);
    bool single = m_view.IsSingleByteText();
    // The row count of each line must come from the same wrapping that DrawPage does, or page
    // starts would point at the wrong rows. An empty line still takes one row.
    LayOutPrintedPages(m_layout, m_view.QueryLineCount(), [&](int line) {
        if (m_view.QueryLineLength(line) == 0) return 1;
        return int(WrapPrintedLine(ExpandedLine(line), m_cellsPerRow, single).size());
    });
}

void EditViewPages::DrawPage(wxDC& dc, int page) {
    if (page < 1 || page > PageCount()) return;
    dc.SetFont(m_font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxBLACK);
    bool single = m_view.IsSingleByteText();
    PrintRowRef from = m_layout.pageStarts[size_t(page) - 1];
    PrintRowRef to = m_layout.PageEnd(page - 1, m_view.QueryLineCount());
    int y = m_layout.area.top;
    for (int line = from.line; line < to.line || (line == to.line && to.row > 0); ++line) {
        if (line >= m_view.QueryLineCount()) break;
        std::string text = ExpandedLine(line);
        std::vector<int> starts = WrapPrintedLine(text, m_cellsPerRow, single);
        int firstRow = line == from.line ? from.row : 0;
        int endRow = line == to.line ? to.row : int(starts.size());
        for (int r = firstRow; r < endRow && r < int(starts.size()); ++r) {
            size_t a = size_t(starts[size_t(r)]);
            // A row ends where the next begins, the last one at the end of the text. An empty row
            // draws nothing but still moves y down.
            size_t b = size_t(r) + 1 < starts.size() ? size_t(starts[size_t(r) + 1]) : text.size();
            if (b > a) dc.DrawText(EditorDisplayText(text.substr(a, b - a), single), m_layout.area.left, y);
            y += m_lineHeight;
        }
    }
    // The footer, centred at the bottom of its band.
    wxString footer = orv::gui::ToolkitText(MakePrintFooterText(page, PageCount()));
    const ClientRect& band = m_layout.footerBand;
    wxSize extent = dc.GetTextExtent(footer);
    // With a band from 100 to 700 and a footer 80 wide, x is 100 + (600 - 80) / 2 = 360.
    dc.DrawText(footer, band.left + (band.right - band.left - extent.x) / 2, band.bottom - extent.y);
}

// --- printout ----------------------------------------------------------------------------------

CEditViewPrintout::CEditViewPrintout(CCrystalTextView& view, const PrintPageSetup& setup, const wxString& title)
    : wxPrintout(title), m_pages(view, setup) {}

void CEditViewPrintout::OnPreparePrinting() {
    wxDC* dc = GetDC();
    if (!dc) return;
    // Logical units are screen pixels mapped onto the paper at their true size, in the preview
    // too: margins in millimetres and fonts in points come out the same on paper and screen.
    MapScreenSizeToPage();
    int screenX = 0, screenY = 0;
    GetPPIScreen(&screenX, &screenY);
    if (screenY <= 0) screenY = 96;
    // Both resolutions are the screen's, because after the mapping a logical unit is a screen
    // pixel.
    m_pages.LayOut(*dc, GetLogicalPageRect(), screenY, screenY);
}

// Reports at least one page even when the layout has none; DrawPage then leaves that page blank.
void CEditViewPrintout::GetPageInfo(int* minPage, int* maxPage, int* selFrom, int* selTo) {
    *minPage = *selFrom = 1;
    *maxPage = *selTo = std::max(1, m_pages.PageCount());
}

bool CEditViewPrintout::OnPrintPage(int page) {
    wxDC* dc = GetDC();
    if (!dc) return false;
    // The scale belongs to the DC, so it is set again for the one this page is drawn on.
    MapScreenSizeToPage();
    m_pages.DrawPage(*dc, page);
    return true;
}

void PrintEditView(CEditViewWindow& window, const PrintPageSetup& setup, bool preview, bool prompt) {
    CCrystalTextView& view = window.View();
    auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(&window));
    wxString title = top ? top->GetTitle() : wxString();
    if (preview) {
        // The first printout draws the preview and the second prints from it. The preview object
        // owns both, so deleting it frees them too.
        auto* p =
            new wxPrintPreview(new CEditViewPrintout(view, setup, title), new CEditViewPrintout(view, setup, title));
        if (!p->IsOk()) {
            delete p;
            return;
        }
        orv::gui::ShowPrintPreview(p, &window, title, true);
        return;
    }
    wxPrinter printer;
    CEditViewPrintout printout(view, setup, title);
    printer.Print(&window, &printout, prompt);
}

bool RunPageSetupDialog(wxWindow* parent, PrintPageSetup& setup) {
    wxPageSetupDialogData data;
    // The setup counts hundredths of a millimetre and the dialog whole ones: 2500 goes in as 25
    // and returns as 2500.
    data.SetMarginTopLeft(wxPoint(setup.left / 100, setup.top / 100));
    data.SetMarginBottomRight(wxPoint(setup.right / 100, setup.bottom / 100));
    if (setup.paperWidth > 0 && setup.paperHeight > 0) {
        wxSize paper(setup.paperWidth / 100, setup.paperHeight / 100);
        data.SetPaperSize(paper);
        // The paper database measures in tenths of a millimetre, so 210 x 297 is looked up as 2100
        // x 2970.
        if (wxPrintPaperType* type = wxThePrintPaperDatabase->FindPaperType(paper * 10))
            data.GetPrintData().SetPaperId(type->GetId());
    }
    // The dialog with margin fields: the desktop's own Page Setup offers paper and orientation
    // only, and hands back the margins it was given.
    wxGenericPageSetupDialog dialog(parent ? wxGetTopLevelParent(parent) : nullptr, &data);
    // On cancel the caller's setup stays untouched.
    if (dialog.ShowModal() != wxID_OK) return false;
    wxPageSetupDialogData& out = dialog.GetPageSetupDialogData();
    setup.left = out.GetMarginTopLeft().x * 100;
    setup.top = out.GetMarginTopLeft().y * 100;
    setup.right = out.GetMarginBottomRight().x * 100;
    setup.bottom = out.GetMarginBottomRight().y * 100;
    wxSize paper = out.GetPaperSize();  // millimetres
    if (wxPrintPaperType* type = wxThePrintPaperDatabase->FindPaperType(out.GetPrintData().GetPaperId()))
        paper = type->GetSize() / 10;  // tenths of a millimetre
    // A negative size is stored as 0, which the check at the top takes as no paper chosen.
    setup.paperWidth = std::max(0, paper.x) * 100;
    setup.paperHeight = std::max(0, paper.y) * 100;
    return true;
}

}  // namespace orv
