#pragma once
// The printout of a file list: a header with the title and the date, the column captions, the
// rows in the report columns' display order and widths, and a page number at the foot.
#include <string>

#include <wx/print.h>

#include "filelist/ListPrintLayout.h"

namespace orv {

class CFileListView;

class CListPrintout : public wxPrintout {
public:
    CListPrintout(CFileListView& view, const std::string& documentTitle);

    void OnPreparePrinting() override;
    bool HasPage(int page) override { return page >= 1 && page <= plan_.pageCount; }
    void GetPageInfo(int* minPage, int* maxPage, int* selFrom, int* selTo) override;
    bool OnPrintPage(int page) override;

    const ListPrintPlan& Plan() const { return plan_; }

private:
    CFileListView& view_;
    std::string documentTitle_;
    ListPrintMetrics metrics_;
    ListPrintPlan plan_;
};

// The print dialog and printing, or the preview frame.
void PrintFileList(CFileListView& view, const std::string& documentTitle, bool preview);

}  // namespace orv
