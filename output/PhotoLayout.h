// Photo Print's pages: how many pictures a layout puts on a sheet, where each picture's cell
// lies on the paper, how a picture covers or fits its cell, and the printer texts. Everything in
// the printer's device units, from the paper's corner; the preview maps the same cells onto its
// drawing of the page.
#pragma once

#include <string>

#include "output/PrintGeometry.h"

namespace orv::output {

enum PhotoLayout : int { kPhotoFullPage = 0, kPhoto4x6 = 1, kPhoto35x5 = 2, kPhotoContactSheet = 3 };

int PhotoPicturesPerPage(int layout);
// Pages for `pictures` pictures (0 without pictures).
int PhotoPageCount(int layout, int pictures);
int PhotoFirstPicture(int layout, int page);
// Pictures on the page that starts with picture `first`.
int PhotoPicturesOnPage(int layout, int pictures, int first);

// The cell of the j-th picture of a page on the paper; `placed` counts the pictures of the page
// drawn before it (the contact sheet closes up behind a picture that failed, the others keep its
// hole). Portrait or landscape is the page's own shape.
Rect PhotoCell(const PageMetrics& page, bool portrait, int layout, int j, int placed);

// Where a w x h picture is drawn for its cell: covering the cell with its aspect kept (crop; the
// part past the cell is cut, centred) or the largest rectangle of its aspect inside the cell.
// The result may reach past the cell when cropping: draw it clipped to the cell.
Rect PhotoPictureRect(const Rect& cell, int w, int h, bool crop);

// A rectangle on the paper mapped onto the page's picture on screen (`screenPage` shows the whole
// paper, `paperWidth` device units wide).
Rect PhotoPreviewRect(const Rect& screenPage, int paperWidth, const Rect& onPaper);

// "8.5 x 11.0": the paper in inches with one decimal; "600 dpi".
std::string PhotoPaperText(const PageMetrics& page);
std::string PhotoResolutionText(const PageMetrics& page);

// The document name of a page: the picture's path for a full page, else the layout's name.
std::string PhotoDocumentName(int layout, const std::string& firstPath);

}  // namespace orv::output
