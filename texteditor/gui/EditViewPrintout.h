// Printing and previewing a source view: the text in the view's face at half its screen size,
// lines broken at words inside the print area, whole lines per page (a taller line goes on
// over pages), and "Page n/N" centred in the footer band. Page Setup keeps its margins in
// hundredths of a millimetre.
#pragma once

#include <string>

#include <wx/font.h>
#include <wx/print.h>

#include "texteditor/view/PrintLayout.h"

class wxDC;

namespace orv {

class CCrystalTextView;
class CEditViewWindow;

// A run of the model's display text as the window shows it: control characters as their
// pictures (U+2400...), a code-page buffer's bytes as the CP1250 letters they are.
wxString EditorDisplayText(const std::string& text, bool singleByte);

// The pages of a view on one kind of device.
class EditViewPages {
public:
    EditViewPages(CCrystalTextView& view, const PrintPageSetup& setup) : m_view(view), m_setup(setup) {}
    // Makes the print font, then lays out every page for a drawing rectangle of `page`
    // device units at `dotsPerInch`. `screenDotsPerInch` scales the view's font.
    void LayOut(wxDC& dc, const wxRect& page, int dotsPerInch, int screenDotsPerInch);
    void DrawPage(wxDC& dc, int page);  // 1-based
    int PageCount() const { return m_layout.PageCount(); }
    const PrintLayout& Layout() const { return m_layout; }
    const wxFont& Font() const { return m_font; }

private:
    std::string ExpandedLine(int line) const;

    CCrystalTextView& m_view;
    PrintPageSetup m_setup;
    PrintLayout m_layout;
    wxFont m_font;
    int m_cellsPerRow = 1;
    int m_lineHeight = 1;
};

class CEditViewPrintout : public wxPrintout {
public:
    CEditViewPrintout(CCrystalTextView& view, const PrintPageSetup& setup, const wxString& title);
    // The layout comes first: GTK asks for the page count before printing starts.
    void OnPreparePrinting() override;
    bool HasPage(int page) override { return page >= 1 && page <= m_pages.PageCount(); }
    void GetPageInfo(int* minPage, int* maxPage, int* selFrom, int* selTo) override;
    bool OnPrintPage(int page) override;
    const EditViewPages& Pages() const { return m_pages; }

private:
    EditViewPages m_pages;
};

// The print dialog (unless `prompt` is false) and printing, or the application-modal preview.
void PrintEditView(CEditViewWindow& window, const PrintPageSetup& setup, bool preview, bool prompt = true);
// Page Setup with the margins and paper of `setup`; true (and `setup` updated) on OK.
bool RunPageSetupDialog(wxWindow* parent, PrintPageSetup& setup);

}  // namespace orv
