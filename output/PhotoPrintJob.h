// Photo Print's pictures and pages: a picture loaded at the size its cell needs, the page a
// destination prints on, and one page of pictures printed as one job with a page per copy.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "output/PageCanvas.h"
#include "output/PhotoLayout.h"
#include "output/PrintJob.h"

namespace orv::output {

// A picture ready for its cell: its pixels no larger than where they are drawn, and where.
struct PhotoPicture {
    PrintBitmap bitmap;
    Rect rect;  // the whole picture; cropping reaches past the cell
};
// The picture of `path` for `cell` (cropped or fitted); nullopt when it cannot be read.
std::optional<PhotoPicture> LoadPhotoPicture(const std::filesystem::path& path, const Rect& cell, bool crop);

// A bitmap made smaller (area average) to w x h; as it is when not larger.
PrintBitmap ShrinkBitmap(const PrintBitmap& source, int w, int h);

// The page of the destination: its default paper and resolution, else the locale's paper at 600
// dots per inch (`found` false: no destination).
struct PhotoPrinterPage {
    bool found = false;
    std::string destination;
    PageMetrics page;
    PaperSize paper;  // points, in the page's orientation
};
PhotoPrinterPage PhotoPageOf(PrintSpooler& spooler, bool landscape);
// The locale's paper (LC_PAPER), Letter when it does not say.
PaperSize LocalePaper();

struct PhotoPageRequest {
    std::vector<std::filesystem::path> pictures;  // the pictures of the page, in order
    int layout = kPhotoFullPage;
    bool crop = false;
    bool landscape = false;
    int copies = 1;
};
struct PhotoPageResult {
    unsigned message = 0;  // 0 printed, 472 the job failed, 65535 no printer
    int failed = 0;        // pictures that could not be read
    std::string lastFailed;
};
PhotoPageResult PrintPhotoPage(const PhotoPageRequest& request, PrintSpooler& spooler, PrintJobObserver& observer);

}  // namespace orv::output
