/*
 * Prints a document's current page on one sheet, or shows it in a preview. PrintPicture wraps the
 * document in printouts and hands them to the wxWidgets printing classes, which call OnPrintPage
 * with a device context; that converts the picture, lays it over white, fits it to the page and
 * draws it.
 */
#include "photo/gui/PicturePrintout.h"

#include <wx/dc.h>

#include <algorithm>
#include <utility>

#include "common/gui/PrintPreviewHome.h"
#include "imaging/gui/DibDraw.h"
#include "photo/ImageDocumentModel.h"
#include "photo/PrintLayout.h"
#include "common/gui/ShownText.h"

namespace photo {

PicturePrintout::PicturePrintout(std::shared_ptr<ImageDocumentModel> document, const wxString& title)
    : wxPrintout(title), document_(std::move(document)) {}

void PicturePrintout::GetPageInfo(int* minPage, int* maxPage, int* selFrom, int* selTo) {
    *minPage = *maxPage = *selFrom = *selTo = 1;
}

bool PicturePrintout::OnPrintPage(int page) {
    wxDC* dc = GetDC();
    if (!dc || page != 1 || !document_ || !document_->HasPicture()) return false;
    const img::CDibImage& picture = document_->CurrentPage();
    wxImage image = img::DibToImage(picture.GetDibHandle());
    if (!image.IsOk()) return false;
    FlattenOverColour(image.GetData(), image.GetWidth(), image.GetHeight(), picture, 0xFFFFFF);
    // Logical units are device pixels: the printer's dots, or the preview's pixels.
    MapScreenSizeToDevice();
    // Read after the mapping above, since the rectangle comes in the units that mapping sets.
    const wxRect area = GetLogicalPageRect();
    const PrintPlacement p =
        FitPictureOnPage(image.GetWidth(), image.GetHeight(), area.x, area.y, area.width, area.height);
    if (p.IsEmpty()) return false;
    placed_ = wxRect(p.x, p.y, p.width, p.height);
    if (p.width <= image.GetWidth()) {
        // Down to the dots that print: nothing finer reaches the paper.
        dc->DrawBitmap(wxBitmap(image.Scale(p.width, p.height, wxIMAGE_QUALITY_HIGH)), p.x, p.y);
        return true;
    }
    // A small picture is enlarged by the device context's scale, not made into a page-sized image.
    const double sx = double(p.width) / image.GetWidth(), sy = double(p.height) / image.GetHeight();
    // The context may already carry a scale, such as the preview's zoom, so the enlargement is
    // multiplied in and the old scale put back afterwards.
    double ux = 1, uy = 1;
    dc->GetUserScale(&ux, &uy);
    dc->SetUserScale(ux * sx, uy * sy);
    // The scale acts on the position too, so it is divided out: a 500 x 400 picture placed as 2000
    // x 1600 at y = 200 has scale 4 and is drawn at 200 / 4 = 50.
    dc->DrawBitmap(wxBitmap(image), wxCoord(p.x / sx), wxCoord(p.y / sy));
    dc->SetUserScale(ux, uy);
    return true;
}

void PrintPicture(wxWindow& window, const std::shared_ptr<ImageDocumentModel>& document, bool preview) {
    if (!document || !document->HasPicture()) return;
    const wxString title = orv::gui::ShownFileName(document->Path());
    if (preview) {
        // The preview owns both printouts, one to show and one to print from, so deleting it frees
        // them.
        auto* p = new wxPrintPreview(new PicturePrintout(document, title), new PicturePrintout(document, title));
        if (!p->IsOk()) {
            delete p;
            return;
        }
        orv::gui::ShowPrintPreview(p, &window, "Print Preview");
        return;
    }
    wxPrinter printer;
    PicturePrintout printout(document, title);
    printer.Print(&window, &printout, true);
}

}  // namespace photo
