// A print job: the pages of one file drawn on cairo at the printer's resolution into a PDF in
// the program's private temporary folder, handed to the spooler (CUPS) one copy a job, and
// removed. The job owns its picture, its cancel flag and its progress; nothing of it is shared
// with other jobs.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/PackedDib.h"
#include "output/PrintDispatch.h"
#include "output/PrintGeometry.h"

namespace orv {
class DateLocale;
}

namespace orv::output {

class PageCanvas;

// The stored print settings a job is made with (the print sheet's pages and Print Setup).
struct PrintOptions {
    int pictureOption = 3701;  // 3701 best fit, 3702 stretch, 3703 margins, 3704 scale
    int scaleX = 1, scaleY = 1;
    PictureMargins margins;
    bool header = false;
    int copies = 1;          // read as 1 to 32767
    int textOutput = 0;      // 0 the formatted printer, else the simple one
    int layoutRow = 0;       // the text layout table's row
    bool a4 = false;         // paper: Letter, else A4
    bool landscape = false;  // pictures
    std::string fontFace = "Liberation Mono";
    int tabLength = 8;
    bool useHtmlPrinter = false;
    std::string destination;  // the Print Setup choice; empty: the spooler's default
    int dpi = 600;
};

// The largest side of a drawing made into a picture for printing.
constexpr int kMaxAreaSide = 32767;

// Where the job's documents go.
class PrintSpooler {
public:
    virtual ~PrintSpooler() = default;
    // The destination's name and device ("" when there is none): the Printing window names them.
    virtual std::string Destination() = 0;
    virtual std::string DeviceUri() = 0;
    // The unprintable border of the destination's default paper, in inches (0 when unknown).
    virtual void PaperBorder(double& x, double& y) { x = y = 0; }
    // The destination's default paper (points, portrait) and resolution (dots per inch); false
    // when it does not say.
    virtual bool DefaultMedia(PaperSize& paper, int& dpi) { return false; }
    // Hands one PDF document to the destination under the title; false (with a reason) when it
    // was not taken.
    virtual bool Submit(const std::filesystem::path& pdf, const std::string& title, std::string& error) = 0;
    // Why there is no spooler to ask at all (the printing module could not be loaded); empty
    // when there is one, whether or not it has a destination.
    virtual std::string Unavailable() { return {}; }
};

// The CUPS destination of the options (else CUPS's default destination), through libcups; the
// server is CUPS_SERVER's or the system's.
std::unique_ptr<PrintSpooler> MakeCupsSpooler(const std::string& destination);

// What the job tells its window, and how it learns of Cancel. Called on the job's thread.
class PrintJobObserver {
public:
    virtual ~PrintJobObserver() = default;
    virtual void JobStarted(const std::string& documentName, const std::string& destination,
                            const std::string& device) {}
    virtual void PageStarted(const std::string& progressText) {}
    virtual bool Cancelled() { return false; }
    // A message of the string table; detail fills its %s.
    virtual void Report(unsigned stringId, const std::string& detail) = 0;
    // "Define Area Size" for a drawing printed as a picture: the width and height in pixels,
    // offered as they come; false when the user cancelled. Without anyone to ask, the offered
    // size stands.
    virtual bool AskAreaSize(int& width, int& height) { return true; }
};

// Pictures of types other than 200-299 (icons, cursors, programs, ...), and drawings printed
// by their viewers, registered by code at start-up by the subsystems that read them. A maker of
// a picture code (200-299) is asked first; when it gives nothing the file's picture prints.
// A maker throws PictureFileDamaged for a file of its kind that it cannot read: the job says which
// file, and goes on with the next.
using PictureMaker = std::function<img::PackedDib(const std::filesystem::path& path)>;
struct PictureFileDamaged {};
void RegisterPrintPictureMaker(uint16_t code, PictureMaker maker);
// The HTML printer: a page of HTML (or XML) rendered by the web engine into a PDF file on the
// given paper; false when it could not (or `cancelled` stopped it). Registered at start-up by the
// subsystem that hosts the engine; without one, such files print as their text.
struct HtmlPrintRequest {
    std::filesystem::path html;
    std::filesystem::path pdf;
    bool a4 = false;
    bool landscape = false;
    std::function<bool()> cancelled;
};
using HtmlPrinter = std::function<bool(const HtmlPrintRequest& request)>;
void RegisterHtmlPrinter(HtmlPrinter printer);

// A picture file (type codes 200-299; 0: by its name) as a packed DIB, a mask flattened onto
// white; a JPEG asked for at least minWidth x minHeight decodes at the smallest DCT scale that
// still gives it. Empty when it cannot be read.
img::PackedDib LoadPrintableDib(const std::filesystem::path& path, uint16_t code, int minWidth = 0, int minHeight = 0);
// A 24-bit packed DIB of RGBA pixels (rows from the top), the alpha flattened onto white; empty
// for a size that does not match the pixels.
img::PackedDib PackedDibFromRgba(int width, int height, const std::vector<uint8_t>& rgba);

class PrintJobRunner : private PrintBackends {
public:
    PrintJobRunner(PrintOptions options, PrintSpooler& spooler, PrintJobObserver& observer, const DateLocale& dates);
    // Prints one file by its type (its code from the opening filters when 0).
    PrintOutcome PrintFile(const std::filesystem::path& path, uint16_t code = 0);
    // Prints a picture (a packed DIB) under the document path's name.
    BackendResult PrintDib(const img::PackedDib& dib, const std::filesystem::path& documentPath);
    // The page the jobs draw on.
    PageMetrics Page(bool landscape) const;
    PaperSize Paper(const PageMetrics& page) const;
    // Set by a fixed clock in tests.
    std::function<std::time_t()> now;

private:
    BackendResult PrintDrawing(uint16_t code, const std::filesystem::path& path) override;
    BackendResult PrintHtml(const std::filesystem::path& path) override;
    BackendResult PrintRichText(const std::filesystem::path& path) override;
    BackendResult PrintPicture(uint16_t code, const std::filesystem::path& path) override;
    std::filesystem::path ConvertDocument(const std::filesystem::path& path) override;
    BackendResult PrintText(const std::filesystem::path& path, const std::filesystem::path& displayPath) override;
    bool IsBinary(const std::filesystem::path& path) override;
    void Report(unsigned stringId, const std::string& detail) override;

    BackendResult PrintMetafilePicture(const std::filesystem::path& path);
    BackendResult PrintTextFormatted(const std::filesystem::path& path, const std::filesystem::path& displayPath);
    BackendResult PrintTextSimple(const std::filesystem::path& path, const std::filesystem::path& displayPath);
    bool Submit(const std::filesystem::path& pdf, const std::string& title);
    // Ends one copy's document: finished, not cancelled and handed to the spooler answers nothing
    // (the next copy goes on), else what the job ends with.
    std::optional<BackendResult> EndCopy(PageCanvas& canvas, const std::filesystem::path& pdf, const std::string& name);
    // One page a copy, each copy a job: `draw` fills the page below the header.
    BackendResult PrintPageCopies(const std::filesystem::path& documentPath, const PageMetrics& page,
                                  const std::function<void(PageCanvas&)>& draw);
    std::filesystem::path NewDocumentPath();
    int Copies() const;
    std::string DateText() const;

    PrintOptions options_;
    PrintSpooler& spooler_;
    PrintJobObserver& observer_;
    const DateLocale& dates_;
    unsigned documents_ = 0;
};

}  // namespace orv::output
