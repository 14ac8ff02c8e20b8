/*
 * Turns one file into print jobs, drawing its content at the printer's resolution into a temporary
 * PDF and handing that to the spooler once for each copy. PrintFile passes the runner to the
 * dispatcher as its backends, which select the drawing, HTML, picture or text path. Pictures and
 * drawings meet in PrintPageCopies, text goes through a paginator, and HTML is rendered once by a
 * registered engine. Declined means a printer did not take the file, Failed follows a reported
 * message, and Printed also covers a cancelled job. The registries of makers and the HTML printer
 * share one mutex across all runners.
 */
#include "output/PrintJob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <map>
#include <mutex>
#include <new>

#include "common/FileTypeCodes.h"
#include "common/LocaleDates.h"
#include "common/NameForDisplay.h"
#include "common/TempFolder.h"
#include "docviewers/textsearch/DocumentText.h"
#include "imaging/PictureGate.h"
#include "imaging/DibImage.h"
#include "imaging/formats/ClpFile.h"
#include "imaging/formats/DrawingFile.h"
#include "imaging/formats/MappedFile.h"
#include "imaging/KernelFilters.h"
#include "imaging/LoadDispatch.h"
#include "imaging/formats/JpegFile.h"
#include "output/PageCanvas.h"

namespace orv::output {

namespace {

constexpr unsigned kTextPictureDamaged = 3695;  // the file (%s) is damaged

// One lock guards both the maker table and the HTML printer slot. Like them it is a function-local
// static, built on first use, so a subsystem may register during start-up whatever order the
// static objects are initialised in.
std::mutex& MakersMutex() {
    static std::mutex m;
    return m;
}
// The reference gives access to the shared table itself, so it may be used only while MakersMutex
// is held.
std::map<uint16_t, PictureMaker>& Makers() {
    static std::map<uint16_t, PictureMaker> makers;
    return makers;
}

// Holds an empty function until a subsystem registers one; PrintHtml takes an empty one as a
// reason to decline. Use it with MakersMutex held.
HtmlPrinter& HtmlPrinterSlot() {
    static HtmlPrinter printer;
    return printer;
}

// Returns a copy made under the lock, so the caller runs the printer after the lock is released. A
// long rendering then does not hold up registration, and a printer that itself registers something
// cannot deadlock.
HtmlPrinter FindHtmlPrinter() {
    std::lock_guard lock(MakersMutex());
    return HtmlPrinterSlot();
}

// An unregistered code gives an empty function, which tests false in PrintPicture. The copy lets
// the maker run without the lock, as with the HTML printer.
PictureMaker FindMaker(uint16_t code) {
    std::lock_guard lock(MakersMutex());
    auto it = Makers().find(code);
    return it == Makers().end() ? PictureMaker{} : it->second;
}

// A file read for a text job: read only, never blocking (the dispatcher lets only regular files
// through).
struct FileReader {
    // Stays negative when the open failed; both text printers test it before they ask for a
    // cursor.
    int fd = -1;
    explicit FileReader(const std::filesystem::path& path)
        : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    // The object owns its descriptor. Keep it a local that is not copied, since a copy would close
    // the same descriptor a second time.
    ~FileReader() {
        if (fd >= 0) ::close(fd);
    }
    // Rewinds the file, so each copy of a job reads the text from the start again. All cursors of
    // one reader share the descriptor's file offset, so use one at a time, and keep the reader
    // alive as long as its cursor: the callback holds just the descriptor number.
    TextCursor Cursor() {
        const int f = fd;
        ::lseek(f, 0, SEEK_SET);
        return TextCursor([f](char* buffer, size_t n) {
            for (;;) {
                const ssize_t k = ::read(f, buffer, n);
                if (k >= 0) return size_t(k);
                // A read interrupted by a signal is tried again. Any other error answers 0, the
                // same as the end of the file.
                if (errno != EINTR) return size_t(0);
            }
        });
    }
};

// A job's PDF: removed when the job is done with it, whatever happened.
struct DocumentFile {
    std::filesystem::path path;
    // The error_code form of remove does not throw for a file that is missing or cannot be
    // deleted, which matters in a destructor that may run while an exception unwinds.
    ~DocumentFile() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove(path, ec);
    }
};

}  // namespace

// A later registration replaces the earlier one, and an empty function takes the HTML printer
// away.
void RegisterHtmlPrinter(HtmlPrinter printer) {
    std::lock_guard lock(MakersMutex());
    HtmlPrinterSlot() = std::move(printer);
}

// One maker is kept for each code, the last one registered.
void RegisterPrintPictureMaker(uint16_t code, PictureMaker maker) {
    std::lock_guard lock(MakersMutex());
    Makers()[code] = std::move(maker);
}

// The size check is done in size_t, so large sides do not overflow int, and it keeps the row
// pointers inside the vector. Channels are swapped from RGBA to the DIB's blue, green, red order
// while blending onto white: red 255, 0, 0 at alpha 128 gives red (255*128 + 255*127)/255 = 255
// and green and blue 255*127/255 = 127.
img::PackedDib PackedDibFromRgba(int width, int height, const std::vector<uint8_t>& rgba) {
    if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4) return {};
    return img::Create24BitDib(width, height, [&](int y, uint8_t* row) {
        const uint8_t* px = rgba.data() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x, px += 4, row += 3) {
            const unsigned a = px[3];
            for (int i = 0; i < 3; ++i) row[2 - i] = uint8_t((px[i] * a + 255u * (255 - a)) / 255);
        }
    });
}

// The spooler, observer and date locale are kept as references, so they must outlive the runner;
// the options are its own.
PrintJobRunner::PrintJobRunner(PrintOptions options, PrintSpooler& spooler, PrintJobObserver& observer,
                               const DateLocale& dates)
    : options_(std::move(options)), spooler_(spooler), observer_(observer), dates_(dates) {}

// The orientation is read from the page, not from the options, because formatted text takes it
// from its layout row. Letter is 612 x 792 points, and a page wider than it is high makes it 792 x
// 612, so the PDF sheet matches the metrics drawn with.
PaperSize PrintJobRunner::Paper(const PageMetrics& page) const {
    PaperSize paper = options_.a4 ? A4Paper() : LetterPaper();
    if (page.paperWidth > page.paperHeight) std::swap(paper.width, paper.height);
    return paper;
}

// The resolution is held to 72 to 2400 before anything is sized by it. Letter at 600 dpi, 8.5 by
// 11 inches, is 5100 by 6600 units. The border comes from the spooler in inches and starts at 0
// for one that sets nothing.
PageMetrics PrintJobRunner::Page(bool landscape) const {
    const PaperSize paper = options_.a4 ? A4Paper() : LetterPaper();
    const int dpi = std::clamp(options_.dpi, 72, 2400);
    double bx = 0, by = 0;
    spooler_.PaperBorder(bx, by);
    return PageOfPaper(paper, dpi, bx, by, landscape);
}

// A stored count of 0 or less still prints one copy.
int PrintJobRunner::Copies() const { return std::clamp(options_.copies, 1, 32767); }

std::string PrintJobRunner::DateText() const { return LocalizedDateText(dates_, now ? now() : std::time(nullptr)); }

// The counter goes up with each call, so every copy and every later file of this runner gets a new
// name; the process id keeps the names of different processes apart.
std::filesystem::path PrintJobRunner::NewDocumentPath() {
    return ProgramTempFolder() / ("print-" + std::to_string(::getpid()) + "-" + std::to_string(++documents_) + ".pdf");
}

std::optional<BackendResult> PrintJobRunner::EndCopy(PageCanvas& canvas, const std::filesystem::path& pdf,
                                                     const std::string& name) {
    // The PDF has to be finished before it is submitted, and a canvas in error is reported here
    // and never reaches the spooler.
    if (!canvas.Finish() || !canvas.IsOk()) {
        observer_.Report(472, {});
        return BackendResult::Failed;
    }
    // The last point where Cancel still holds a copy back: after Submit the document is the
    // spooler's. Cancel answers Printed, so that it is not taken for a failure.
    if (observer_.Cancelled()) return BackendResult::Printed;
    if (!Submit(pdf, name)) return BackendResult::Failed;
    return std::nullopt;
}

// The spooler's own reason travels as the message's detail; the other reports of 472 leave it
// empty.
bool PrintJobRunner::Submit(const std::filesystem::path& pdf, const std::string& title) {
    std::string error;
    if (spooler_.Submit(pdf, title, error)) return true;
    observer_.Report(472, error);
    return false;
}

// The base class is private, so the conversion of *this to the dispatcher's backends works inside
// the members but not for users of the runner.
PrintOutcome PrintJobRunner::PrintFile(const std::filesystem::path& path, uint16_t code) {
    if (code == 0) code = FileTypeOf(path);
    return PrintFileByTypeCode(code, path, options_.useHtmlPrinter, *this);
}

BackendResult PrintJobRunner::PrintDrawing(uint16_t code, const std::filesystem::path& path) {
    // CGM and WPG drawings and Windows and enhanced metafiles play themselves onto the page at
    // the printer's resolution.
    std::optional<img::DrawingFile> drawing;
    switch (code) {
    case 20: {
        // A clipboard file prints its metafile as a drawing, its picture as a picture and its
        // text as text (through a private file removed after the job).
        img::MappedFile file;
        img::ClpContent clp;
        // A clipboard file that cannot be opened or read leaves the switch with no drawing, and
        // the test after it answers Declined.
        if (!file.Open(path) || img::ReadClpFile(file.Bytes(), clp) != img::DecodeResult::Ok) break;
        if (clp.kind == img::ClpContentKind::Picture) return PrintDib(clp.picture, path);
        if (clp.kind == img::ClpContentKind::Text) {
            const std::filesystem::path text = img::WriteClpTextFile(clp.text);
            if (text.empty()) return BackendResult::Declined;
            // The text is read from the temporary file, while the job name and header are made
            // from the clipboard file's path. The temporary file must stay until PrintText
            // returns, as each copy reads it again.
            const BackendResult r = PrintText(text, path);
            std::error_code ec;
            std::filesystem::remove(text, ec);
            return r;
        }
        drawing = img::DrawingFromClp(clp);
        break;
    }
    case 21:
    // The flag tells the loader that the metafile is an enhanced one, which is code 22.
    case 22: drawing = img::LoadMetafileDrawing(path, code == 22); break;
    case 23: drawing = img::DrawingFile::Load(path, img::DrawingKind::Cgm); break;
    case 24: drawing = img::DrawingFile::Load(path, img::DrawingKind::Wpg); break;
    default: return BackendResult::Declined;
    }
    if (!drawing) return BackendResult::Declined;
    const PageMetrics page = Page(options_.landscape);
    // Margins place the drawing inside them; every other choice gives it the printable area.
    const int mode = PrintSizeModeForOption(options_.pictureOption) == kModeMargins ? kModeMargins : kModeStretch;
    const int headerHeight = options_.header ? page.dpiY : 0;
    // The printable area stands in for a picture size and the scale is 1, since a drawing is
    // fitted to the rectangle rather than measured in pixels. The size must not be 0: an empty
    // picture would give an empty rectangle.
    const Rect rect = ComputePrintRect(page, mode, headerHeight, page.PrintableWidth(), page.PrintableHeight(), 1, 1,
                                       options_.margins);
    // In margin mode an empty rectangle is put down to margins that leave no room, which has a
    // message of its own.
    if (rect.IsEmpty()) {
        observer_.Report(mode == kModeMargins ? 3685 : 472, {});
        return BackendResult::Failed;
    }
    // The drawing is played again for each copy. Capturing by reference works because
    // PrintPageCopies calls the function before it returns.
    return PrintPageCopies(path, page, [&](PageCanvas& canvas) {
        drawing->Draw(canvas.Context(), {rect.left, rect.top, rect.Width(), rect.Height()}, page.dpiY);
    });
}

BackendResult PrintJobRunner::PrintHtml(const std::filesystem::path& path) {
    const HtmlPrinter printer = FindHtmlPrinter();
    if (!printer) return BackendResult::Declined;
    // The page as the web engine lays it out, on the paper of the options; each copy a job.
    const std::string name = PrintDocumentName(path, JobKind::SimpleText, ProgramTempFolder());
    observer_.JobStarted(name, spooler_.Destination(), spooler_.DeviceUri());
    observer_.PageStarted(PageProgressText(1, false));
    // One PDF serves all copies here, so it is declared outside the copy loop and removed after
    // the last Submit.
    DocumentFile pdf{NewDocumentPath()};
    HtmlPrintRequest request{path, pdf.path, options_.a4, options_.landscape, [this] { return observer_.Cancelled(); }};
    std::error_code ec;
    // Success alone is not enough: a missing or empty PDF counts as not rendered. file_size sets
    // ec when it fails, so ec has to be tested after that call.
    if (!printer(request) || std::filesystem::file_size(pdf.path, ec) == 0 || ec)
        // Cancelled: done. The engine could not: the file goes on as its text.
        return observer_.Cancelled() ? BackendResult::Printed : BackendResult::Declined;
    for (int copy = 0; copy < Copies(); ++copy) {
        if (observer_.Cancelled()) return BackendResult::Printed;
        if (!Submit(pdf.path, name)) return BackendResult::Failed;
    }
    return BackendResult::Printed;
}

BackendResult PrintJobRunner::PrintRichText(const std::filesystem::path& path) { return BackendResult::Declined; }

img::PackedDib LoadPrintableDib(const std::filesystem::path& path, uint16_t code, int minWidth, int minHeight) {
    if (code == 0) code = FileTypeOf(path);
    // A name the opening filters do not know: the first bytes tell.
    if ((code < 200 || code > 299) && !img::SniffImageSignature(path, code)) return {};
    // The signature can name a type that is still no picture, so the range is tested again after
    // sniffing.
    if (code < 200 || code > 299) return {};
    // A JPEG wanted smaller than it is decodes at the smallest DCT scale still large enough.
    if (code == img::kTypeJpeg && minWidth > 0 && minHeight > 0) {
        // For a 4000 x 3000 JPEG wanted at 900 x 600 or more, a quarter (1000 x 750) is enough
        // while an eighth (500 x 375) is too small. If this decode gives nothing, the general
        // loader below still gets its try.
        img::JpegDecodeOptions o;
        o.minWidth = minWidth;
        o.minHeight = minHeight;
        img::PackedDib dib = img::ReadJpegFile(path, nullptr, o);
        if (!dib.IsNull()) return dib;
    }
    img::PictureRequest request;
    request.code = code;
    const img::PictureLoad load = img::LoadPicture(path, request);
    if (!load.image) return {};
    const img::CDibImage& image = *load.image;
    // The loaded image goes away on return, so the caller gets a copy of its own, which the mask
    // can then be blended into.
    img::PackedDib dib = image.GetDibHandle().Clone();
    // A picture with a mask prints flattened onto the paper.
    if (image.HasMask() && image.GetBitsPerPixel() == 24 && !dib.IsNull()) {
        // The loop steps three bytes a pixel, hence the 24-bit condition. Mask rows and DIB rows
        // run in opposite directions: with 100 rows, mask row 0 belongs to DIB row 99. A channel
        // of 100 under mask value 51 becomes (100*51 + 255*204)/255 = 224; mask 0 gives white and
        // 255 keeps the colour.
        for (int y = 0; y < image.GetHeight(); ++y) {
            uint8_t* row = img::GetDibPixelAddress(dib.Data(), 0, image.GetHeight() - 1 - y);
            for (int x = 0; x < image.GetWidth(); ++x, row += 3) {
                const unsigned a = image.GetMaskValue(x, y);
                for (int i = 0; i < 3; ++i) row[i] = uint8_t((row[i] * a + 255u * (255 - a)) / 255);
            }
        }
    }
    return dib;
}

BackendResult PrintJobRunner::PrintPicture(uint16_t code, const std::filesystem::path& path) {
    if (code == 22) return PrintMetafilePicture(path);
    img::PackedDib dib;
    // A registered maker comes first; for a picture code it answers only for what it knows
    // better than the file's first image (the frame of an animation the user chose).
    if (PictureMaker maker = FindMaker(code)) {
        // These two exceptions become a message and Failed; any other passes on to the caller, so
        // a maker reports an unreadable file with PictureFileDamaged. An empty DIB is no error:
        // picture codes then go to the general loader, and other codes are declined.
        try {
            dib = maker(path);
        } catch (const std::bad_alloc&) {
            // A damaged file can claim more memory than there is: it is said, and the job goes on.
            observer_.Report(kTextPictureDamaged, NameForDisplay(path.native()));
            return BackendResult::Failed;
        } catch (const PictureFileDamaged&) {
            observer_.Report(kTextPictureDamaged, NameForDisplay(path.native()));
            return BackendResult::Failed;
        }
    }
    if (dib.IsNull() && code >= 200 && code <= 299) dib = LoadPrintableDib(path, code);
    if (dib.IsNull()) return BackendResult::Declined;
    return PrintDib(dib, path);
}

BackendResult PrintJobRunner::PrintMetafilePicture(const std::filesystem::path& path) {
    // An enhanced metafile prints as a picture made at the size the user enters, its own size
    // offered (1024 x 768 when it gives none). Cancel, or a side of 0, prints nothing.
    std::optional<img::DrawingFile> drawing = img::LoadMetafileDrawing(path, true);
    if (!drawing) return BackendResult::Declined;
    int width = 0, height = 0;
    if (!drawing->NaturalSize(width, height)) width = 1024, height = 768;
    // The sides are tested after the question because the observer may change them in place.
    if (!observer_.AskAreaSize(width, height) || width <= 0 || height <= 0) return BackendResult::Printed;
    // Checked before the bitmap is made. The limit on a side does not bound the area, as 32767 x
    // 32767 is over a thousand million pixels, so the decoder's limits are asked too.
    if (width > kMaxAreaSide || height > kMaxAreaSide || !img::DecodeLimits{}.Allows(width, height)) {
        observer_.Report(472, {});
        return BackendResult::Failed;
    }
    const img::PackedDib dib = drawing->Bitmap(width, height);
    if (dib.IsNull()) {
        observer_.Report(472, {});
        return BackendResult::Failed;
    }
    return PrintDib(dib, path);
}

// The common end of files, clipboard pictures and rendered metafiles, also called from outside
// with a finished DIB. It converts the DIB once and draws the same bitmap on every copy.
BackendResult PrintJobRunner::PrintDib(const img::PackedDib& dib, const std::filesystem::path& documentPath) {
    const std::optional<PrintBitmap> picture = PictureFromDib(dib);
    if (!picture) {
        observer_.Report(472, {});
        return BackendResult::Failed;
    }
    const PageMetrics page = Page(options_.landscape);
    const int mode = PrintSizeModeForOption(options_.pictureOption);
    // The header band is one inch, which is dpiY units: 600 at 600 dpi.
    const int headerHeight = options_.header ? page.dpiY : 0;
    const Rect rect = ComputePrintRect(page, mode, headerHeight, picture->width, picture->height, options_.scaleX,
                                       options_.scaleY, options_.margins);
    if (rect.IsEmpty()) {
        observer_.Report(mode == kModeMargins ? 3685 : 472, {});
        return BackendResult::Failed;
    }
    return PrintPageCopies(documentPath, page, [&](PageCanvas& canvas) { canvas.DrawPicture(*picture, rect, rect); });
}

// The caller works out the rectangle beforehand, leaving room for the header, because `draw` gets
// the canvas and nothing about the band.
BackendResult PrintJobRunner::PrintPageCopies(const std::filesystem::path& documentPath, const PageMetrics& page,
                                              const std::function<void(PageCanvas&)>& draw) {
    const std::string name = PrintDocumentName(documentPath, JobKind::Picture, ProgramTempFolder());
    observer_.JobStarted(name, spooler_.Destination(), spooler_.DeviceUri());
    // Each copy is a job of its own; Cancel stops before the next one.
    for (int copy = 0; copy < Copies(); ++copy) {
        if (observer_.Cancelled()) return BackendResult::Printed;
        observer_.PageStarted(PageProgressText(1, false));
        // Declared before the canvas so that it is destroyed after it: the canvas lets go first,
        // then the file is removed. This also means the spooler must be done with the file when
        // Submit returns.
        DocumentFile pdf{NewDocumentPath()};
        PageCanvas canvas(pdf.path, Paper(page), page);
        canvas.NewPage();
        if (options_.header) canvas.DrawHeader(MakeHeaderTexts(DateText(), documentPath, 1));
        draw(canvas);
        if (auto ended = EndCopy(canvas, pdf.path, name)) return *ended;
    }
    return BackendResult::Printed;
}

std::filesystem::path PrintJobRunner::ConvertDocument(const std::filesystem::path& path) {
    return doc::ConvertDocumentToTextFile(path);
}

bool PrintJobRunner::IsBinary(const std::filesystem::path& path) { return IsBinaryForPrinting(path); }

void PrintJobRunner::Report(unsigned stringId, const std::string& detail) { observer_.Report(stringId, detail); }

// `path` is what gets read and `displayPath` is what the job name and header show; they differ
// when the text comes from a temporary file.
BackendResult PrintJobRunner::PrintText(const std::filesystem::path& path, const std::filesystem::path& displayPath) {
    return options_.textOutput ? PrintTextSimple(path, displayPath) : PrintTextFormatted(path, displayPath);
}

BackendResult PrintJobRunner::PrintTextFormatted(const std::filesystem::path& path,
                                                 const std::filesystem::path& displayPath) {
    const uint8_t lineEnd = DetectLineEnd(path);
    // This printer stops when no line end code is given, while the simple one passes the 0 on to
    // its paginator.
    if (lineEnd == 0) {
        observer_.Report(542, {});
        return BackendResult::Failed;
    }
    FileReader file(path);
    if (file.fd < 0) {
        observer_.Report(kTextErrorOpeningFile, path.native());
        return BackendResult::Failed;
    }
    const TextLayoutEntry& row = TextLayoutRow(options_.layoutRow);
    // The layout row decides the orientation here; options_.landscape plays no part.
    const PageMetrics page = Page(row.landscape != 0);
    const std::string name = PrintDocumentName(displayPath, JobKind::FormattedText, ProgramTempFolder());
    observer_.JobStarted(name, spooler_.Destination(), spooler_.DeviceUri());
    // Taken once, so all sheets and copies carry the same date even if the job runs past midnight.
    const std::string date = DateText();
    for (int copy = 0; copy < Copies(); ++copy) {
        if (observer_.Cancelled()) return BackendResult::Printed;
        DocumentFile pdf{NewDocumentPath()};
        PageCanvas canvas(pdf.path, Paper(page), page);
        // The font has to be set before TextCharWidth is asked below, since the line length is
        // worked out from it.
        canvas.SetTextFont(options_.fontFace, row.fontHeight);
        FormattedLayout layout;
        layout.row = options_.layoutRow;
        layout.a4 = options_.a4;
        layout.header = options_.header;
        // Rounded down to whole characters: a column of 10800 twips at 600 dpi is 4500 units, and
        // with characters 62 units wide that makes 72. At least 1 keeps a very narrow column from
        // giving lines of no length.
        layout.charsPerLine = std::max(1, int(TwipsToDevice(row.columnWidth, page.dpiX) / canvas.TextCharWidth()));
        layout.tabLength = options_.tabLength;
        layout.lineEnd = lineEnd;
        TextCursor text = file.Cursor();
        // A new paginator over the rewound text lets each copy start again at its first sheet.
        FormattedTextPaginator pages(text, layout);
        FormattedSheet sheet;
        while (pages.NextSheet(sheet)) {
            // Leaving here drops the unfinished PDF without submitting it; copies already handed
            // over are not called back.
            if (observer_.Cancelled()) return BackendResult::Printed;
            observer_.PageStarted(PageProgressText(sheet.number, row.columns > 1));
            canvas.NewPage();
            // The header takes the number of the sheet's first page, while the progress text takes
            // the sheet's own number, because a sheet with two columns holds more than one page.
            if (options_.header) canvas.DrawHeader(MakeHeaderTexts(date, displayPath, sheet.firstPage));
            for (const PlacedColumn& column : sheet.columns) {
                const double x = TwipsToDevice(column.x, page.dpiX);
                // Table positions grow upwards, so the sum is negated to get units down from the
                // top. A column at y -1440 with a line step of -240 puts row 3 at 2160 twips,
                // which is 900 units at 600 dpi. Converting the whole sum keeps rounding errors
                // from adding up line by line.
                for (const TextLine& line : column.lines)
                    canvas.DrawTextLine(x, TwipsToDevice(-(column.y + line.row * column.lineStep), page.dpiY),
                                        line.text);
            }
        }
        if (auto ended = EndCopy(canvas, pdf.path, name)) return *ended;
    }
    return BackendResult::Printed;
}

BackendResult PrintJobRunner::PrintTextSimple(const std::filesystem::path& path,
                                              const std::filesystem::path& displayPath) {
    FileReader file(path);
    if (file.fd < 0) {
        observer_.Report(kTextErrorOpeningFile, path.native());
        return BackendResult::Failed;
    }
    const uint8_t lineEnd = DetectLineEnd(path);
    const PageMetrics page = Page(options_.landscape);
    const int headerHeight = options_.header ? page.dpiY : 0;
    // Stretch mode gives the whole area below the header band; the 1 x 1 picture is there just so
    // that the size is not empty.
    const Rect area = ComputePrintRect(page, kModeStretch, headerHeight, 1, 1);
    const std::string name = PrintDocumentName(displayPath, JobKind::SimpleText, ProgramTempFolder());
    observer_.JobStarted(name, spooler_.Destination(), spooler_.DeviceUri());
    const std::string date = DateText();
    // With three pages and two copies, the second copy is numbered 4 to 6.
    int pageNumber = 1;  // counted across the copies
    for (int copy = 0; copy < Copies(); ++copy) {
        if (observer_.Cancelled()) return BackendResult::Printed;
        DocumentFile pdf{NewDocumentPath()};
        PageCanvas canvas(pdf.path, Paper(page), page);
        // Selects the font that the line height and character width below are measured in.
        canvas.UseDefaultFont();
        const double lineHeight = canvas.TextLineHeight();
        const int chars = std::clamp(int(area.Width() / canvas.TextCharWidth()), 2, 256);
        // In an area 6000 units high with lines of 110, 54 whole lines fit and 53 is passed on. An
        // area lower than two lines gives 0 instead of a negative count.
        const int lines = std::max(0, int(area.Height() / lineHeight) - 1);  // N + 1 lines fit
        TextCursor text = file.Cursor();
        SimpleTextPaginator pages(text, chars, lines, lineEnd);
        std::vector<TextLine> page_lines;
        while (pages.NextPage(page_lines)) {
            if (observer_.Cancelled()) return BackendResult::Printed;
            observer_.PageStarted(PageProgressText(pageNumber, false));
            canvas.NewPage();
            if (options_.header) canvas.DrawHeader(MakeHeaderTexts(date, displayPath, pageNumber));
            // Each line is placed from its row number and the unrounded line height, so no error
            // builds up down the page.
            for (const TextLine& line : page_lines)
                canvas.DrawTextLine(area.left, area.top + line.row * lineHeight, line.text);
            ++pageNumber;
        }
        if (auto ended = EndCopy(canvas, pdf.path, name)) return *ended;
    }
    return BackendResult::Printed;
}

}  // namespace orv::output
