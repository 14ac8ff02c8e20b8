/*
 * Prints one page of photos as a single job: it finds the destination's page, decodes the
 * pictures, places them, draws a PDF page per copy and submits the PDF. Rectangles change origin
 * twice on the way: decoding yields them from the cell's corner, placement moves them to the
 * paper's corner, and drawing shifts them to the printable area's corner. Cancellation is polled
 * between these stages and returns early with the message still 0.
 */
#include "output/PhotoPrintJob.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/TempFolder.h"

namespace orv::output {

PrintBitmap ShrinkBitmap(const PrintBitmap& s, int w, int h) {
    if (w <= 0 || h <= 0 || (w >= s.width && h >= s.height) || s.width <= 0 || s.height <= 0) return s;
    // Each axis is limited on its own, so nothing is enlarged: 1000 x 500 asked for as 2000 x 250
    // becomes 1000 x 250.
    w = std::min(w, s.width);
    h = std::min(h, s.height);
    PrintBitmap d;
    d.width = w;
    d.height = h;
    d.argb.resize(size_t(w) * size_t(h));
    // Each target pixel averages the source pixels its area covers.
    std::vector<int> x0(size_t(w) + 1);
    // Shared boundaries put each source column in exactly one target column: 10 columns into 4
    // give 0, 2, 5, 7, 10. The 64-bit product keeps wide pictures from overflowing.
    for (int x = 0; x <= w; ++x) x0[size_t(x)] = int(int64_t(x) * s.width / w);
    for (int y = 0; y < h; ++y) {
        // At least one row, and below one column, so the pixel count n that divides the sums
        // cannot be zero.
        const int sy0 = int(int64_t(y) * s.height / h), sy1 = std::max(sy0 + 1, int(int64_t(y + 1) * s.height / h));
        for (int x = 0; x < w; ++x) {
            const int sx0 = x0[size_t(x)], sx1 = std::max(sx0 + 1, x0[size_t(x) + 1]);
            uint64_t r = 0, g = 0, b = 0;
            for (int yy = sy0; yy < sy1; ++yy) {
                const uint32_t* row = s.argb.data() + size_t(yy) * size_t(s.width);
                for (int xx = sx0; xx < sx1; ++xx) {
                    r += (row[xx] >> 16) & 0xFF;
                    g += (row[xx] >> 8) & 0xFF;
                    b += row[xx] & 0xFF;
                }
            }
            const uint64_t n = uint64_t(sy1 - sy0) * uint64_t(sx1 - sx0);
            d.argb[size_t(y) * size_t(w) + size_t(x)] =
                0xFF000000u | uint32_t(r / n) << 16 | uint32_t(g / n) << 8 | uint32_t(b / n);
        }
    }
    return d;
}

std::optional<PhotoPicture> LoadPhotoPicture(const std::filesystem::path& path, const Rect& cell, bool crop) {
    std::error_code ec;
    // The error_code overload makes a failed lookup return nullopt instead of throwing.
    if (cell.IsEmpty() || !std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const img::PackedDib dib = LoadPrintableDib(path, 0, cell.Width(), cell.Height());
    std::optional<PrintBitmap> bitmap = PictureFromDib(dib);
    if (!bitmap) return std::nullopt;
    PhotoPicture p;
    // The rectangle comes from the decoded size and must be set before shrinking. When cropping it
    // can exceed the cell, so the bitmap is shrunk to this rectangle and not to the cell, which
    // would distort it.
    p.rect = PhotoPictureRect(cell, bitmap->width, bitmap->height, crop);
    p.bitmap = ShrinkBitmap(*bitmap, p.rect.Width(), p.rect.Height());
    return p;
}

PaperSize LocalePaper() {
    PaperSize paper = LetterPaper();
    if (locale_t l = newlocale(LC_PAPER_MASK, "", nullptr)) {
        // glibc returns these two items as integers carried in the pointer value itself, so the
        // pointer is converted and must not be dereferenced.
        const auto mmW = static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, l)));
        const auto mmH = static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo_l(_NL_PAPER_HEIGHT, l)));
        // Letter is 216 x 279 mm in the locale tables: keep its exact size.
        if (mmW > 0 && mmH > 0 && !(mmW == 216 && mmH == 279)) paper = {mmW / 25.4 * 72.0, mmH / 25.4 * 72.0};
        freelocale(l);
    }
    return paper;
}

PhotoPrinterPage PhotoPageOf(PrintSpooler& spooler, bool landscape) {
    PhotoPrinterPage r;
    r.destination = spooler.Destination();
    r.found = !r.destination.empty();
    PaperSize paper = LocalePaper();
    int dpi = 0;
    double bx = 0, by = 0;
    if (r.found) {
        // A separate variable, so the locale's paper stands unless the spooler reports success.
        PaperSize media;
        if (spooler.DefaultMedia(media, dpi)) paper = media;
        spooler.PaperBorder(bx, by);
    }
    // Also covers the case without a destination, where dpi is still 0.
    if (dpi < 72 || dpi > 2400) dpi = 600;
    // PageOfPaper expects upright paper and turns it itself. Swapping width and height before this
    // call would turn the page twice.
    r.page = PageOfPaper(paper, dpi, bx, by, landscape);
    if (landscape) std::swap(paper.width, paper.height);
    r.paper = paper;
    return r;
}

namespace {

// The page's pictures, each at its cell's size with its rect from the cell's corner (a cell's
// size does not depend on the pictures before it), decoded on a few threads; false when the job
// was cancelled meanwhile.
bool LoadPagePictures(const PhotoPageRequest& request, const PageMetrics& page, PrintJobObserver& observer,
                      std::vector<std::optional<PhotoPicture>>& loaded) {
    const size_t count = request.pictures.size();
    loaded.assign(count, std::nullopt);
    auto load = [&](size_t j) {
        const Rect cell = PhotoCell(page, !request.landscape, request.layout, int(j), int(j));
        try {
            // Each call writes only its own slot and the vector is not resized meanwhile, so the
            // slots need no lock.
            loaded[j] = LoadPhotoPicture(request.pictures[j], Rect{0, 0, cell.Width(), cell.Height()}, request.crop);
        } catch (const std::exception&) {
            // An exception leaving a worker's function would end the whole program.
            loaded[j].reset();  // out of memory for it now: it fails as an unreadable picture does
        }
    };
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable done;
    size_t finished = 0;
    // Declared after the state the workers use, so on any exit the threads are joined before that
    // state is destroyed.
    std::vector<std::jthread> workers;
    // Each decode holds a whole picture for a moment: a few at once.
    const size_t threads = std::min<size_t>({count, std::thread::hardware_concurrency(), 4});
    // With one picture, or when hardware_concurrency reports 0, no thread starts and the loop
    // further down decodes on the calling thread.
    for (size_t i = 0; threads > 1 && i < threads; ++i) {
        try {
            workers.emplace_back([&] {
                // next++ hands each index to one worker. A claimed picture is always counted in
                // `finished`, which the waiting loop relies on to end.
                for (size_t j; !stop && (j = next++) < count;) {
                    load(j);
                    std::lock_guard lock(mutex);
                    ++finished;
                    done.notify_one();
                }
            });
        } catch (const std::system_error&) {
            break;  // the threads there are share the pictures
        }
    }
    if (workers.empty()) {
        for (size_t j = 0; j < count; ++j) {
            if (observer.Cancelled()) return false;
            load(j);
        }
        return true;
    }
    // The job's observer is asked on this thread only, while the workers decode.
    bool cancelled = false;
    {
        std::unique_lock lock(mutex);
        while (finished < count && !cancelled) {
            // The timeout bounds how long a cancel request goes unasked. A spurious or early
            // wake-up is harmless, as the count is tested again.
            done.wait_for(lock, std::chrono::milliseconds(20));
            if (finished < count) {
                // Released while the observer runs, so workers can record finished pictures
                // without waiting for it.
                lock.unlock();
                cancelled = observer.Cancelled();
                lock.lock();
            }
        }
    }
    // Set before joining, so after a cancel each worker completes only the picture in hand. The
    // join must come before returning because workers write into the caller's vector.
    stop = cancelled;
    workers.clear();  // joins
    return !cancelled;
}

}  // namespace

PhotoPageResult PrintPhotoPage(const PhotoPageRequest& request, PrintSpooler& spooler, PrintJobObserver& observer) {
    PhotoPageResult result;
    const PhotoPrinterPage printer = PhotoPageOf(spooler, request.landscape);
    if (!printer.found) {
        result.message = 65535;
        return result;
    }
    const PageMetrics& page = printer.page;
    std::vector<std::optional<PhotoPicture>> loaded;
    if (!LoadPagePictures(request, page, observer, loaded)) return result;
    // A contact sheet closes up behind a picture that failed.
    struct Placed {
        PhotoPicture picture;
        Rect cell;
    };
    std::vector<Placed> placed;
    for (size_t j = 0; j < loaded.size(); ++j) {
        if (!loaded[j]) {
            ++result.failed;
            result.lastFailed = request.pictures[j].string();
            continue;
        }
        // j is the picture's fixed place and placed.size() its closed-up one: if picture 0 failed,
        // picture 1 takes the contact sheet's first cell but stays in its second place in the
        // other layouts.
        const Rect cell = PhotoCell(page, !request.landscape, request.layout, int(j), int(placed.size()));
        PhotoPicture& p = *loaded[j];
        p.rect =
            Rect{cell.left + p.rect.left, cell.top + p.rect.top, cell.left + p.rect.right, cell.top + p.rect.bottom};
        placed.push_back({std::move(p), cell});
    }
    const std::string name =
        PhotoDocumentName(request.layout, request.pictures.empty() ? std::string() : request.pictures[0].string());
    observer.JobStarted(name, printer.destination, spooler.DeviceUri());
    // Together with the process id, the counter gives each job of this process its own file name.
    static std::atomic<unsigned> documents{0};
    const std::filesystem::path pdf =
        ProgramTempFolder() / ("photo-" + std::to_string(::getpid()) + "-" + std::to_string(++documents) + ".pdf");
    // Deletes the PDF on every return path. Being declared before the canvas, it is destroyed
    // after it, so the file goes only once the canvas has let go.
    struct Remove {
        const std::filesystem::path& p;
        ~Remove() {
            std::error_code ec;
            std::filesystem::remove(p, ec);
        }
    } remove{pdf};
    PageCanvas canvas(pdf, printer.paper, page);
    // One job, a page per copy; the canvas draws from the printable area's corner.
    const int copies = std::clamp(request.copies, 1, 32767);
    for (int copy = 0; copy < copies; ++copy) {
        if (observer.Cancelled()) return result;
        observer.PageStarted(PageProgressText(copy + 1, false));
        canvas.NewPage();
        for (const Placed& p : placed) {
            auto shift = [&](Rect r) {
                return Rect{r.left - page.offsetX, r.top - page.offsetY, r.right - page.offsetX,
                            r.bottom - page.offsetY};
            };
            canvas.DrawPicture(p.picture.bitmap, shift(p.picture.rect), shift(p.cell));
        }
    }
    // The PDF has to be finished before it is submitted, since Finish ends the last page.
    if (!canvas.Finish() || !canvas.IsOk()) {
        result.message = 472;
        return result;
    }
    // The last point at which a cancel keeps the job from reaching the spooler.
    if (observer.Cancelled()) return result;
    std::string error;
    if (!spooler.Submit(pdf, name, error)) result.message = 472;
    return result;
}

}  // namespace orv::output
