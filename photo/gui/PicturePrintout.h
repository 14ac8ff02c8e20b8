// Printing the picture of a picture window: one page holding the whole page of the picture the
// window shows, as large as the printable area allows with its proportions kept, centred,
// transparency flattened onto white paper.
#pragma once

#include <wx/image.h>
#include <wx/print.h>

#include <memory>

class wxWindow;

namespace photo {

class ImageDocumentModel;

class PicturePrintout : public wxPrintout {
public:
    // The printout keeps the document alive: a preview may outlast the window.
    PicturePrintout(std::shared_ptr<ImageDocumentModel> document, const wxString& title);
    bool HasPage(int page) override { return page == 1; }
    void GetPageInfo(int* minPage, int* maxPage, int* selFrom, int* selTo) override;
    bool OnPrintPage(int page) override;
    // Where the picture went on the last page printed, in device pixels (tests read it).
    wxRect LastPlacement() const { return placed_; }

private:
    std::shared_ptr<ImageDocumentModel> document_;
    wxRect placed_;
};

// Runs the print dialog, or opens the print preview, for the document's current page.
void PrintPicture(wxWindow& window, const std::shared_ptr<ImageDocumentModel>& document, bool preview);

}  // namespace photo
