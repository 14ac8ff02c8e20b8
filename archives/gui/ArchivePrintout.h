// Printing the archive contents view: a header with the archive's name and today's date, the
// column captions, the page's entries in the columns of the view (widths scaled from the screen
// to the printer by the width of a character) and the page number at the foot.
#pragma once

#include <wx/print.h>

namespace orv::archives::gui {

class COrvoZIPListView;

class CArchiveListPrintout : public wxPrintout {
public:
    explicit CArchiveListPrintout(COrvoZIPListView& view);

    void OnPreparePrinting() override;
    bool HasPage(int page) override { return page >= 1 && page <= pages_; }
    void GetPageInfo(int* minPage, int* maxPage, int* selFrom, int* selTo) override;
    bool OnPrintPage(int page) override;

    int EntriesPerPage() const { return perPage_; }
    int Pages() const { return pages_; }

private:
    void Measure(wxDC& dc);

    COrvoZIPListView& view_;
    wxFont font_;
    wxRect area_;
    int lineHeight_ = 1;
    int charWidth_ = 1;
    int perPage_ = 1;
    int pages_ = 1;
};

// Prints (after the print dialog when `prompt`, else on the default printer at once), or opens
// the preview frame.
void PrintArchiveList(COrvoZIPListView& view, bool preview, bool prompt = true);

}  // namespace orv::archives::gui
