// The CUPS side of a job: the destination by name or CUPS's default, its device URI for the
// Printing window, its default paper's border, and one PDF document a job. Built as the module
// orv_cups.so (output/cups/CupsModule.h).
#include <cups/cups.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "output/PrintJob.h"
#include "output/cups/CupsModule.h"

namespace orv::output {

namespace {

// Holds one CUPS destination for its whole life. A lookup that finds nothing leaves dest_ null,
// and each method then answers with an empty, zero or false result, so a spooler can exist without
// a printer.
class CupsSpooler : public PrintSpooler {
public:
    explicit CupsSpooler(std::string name) : name_(std::move(name)) {
        // A null name asks CUPS for the default destination. The result is a copy that belongs to
        // this object, so the destructor gives it back with cupsFreeDests.
        dest_ = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name_.empty() ? nullptr : name_.c_str(), nullptr);
    }
    ~CupsSpooler() override {
        if (dest_) cupsFreeDests(1, dest_);
    }
    std::string Destination() override { return dest_ ? dest_->name : std::string(); }
    std::string DeviceUri() override {
        if (!dest_) return {};
        const char* uri = cupsGetOption("device-uri", dest_->num_options, dest_->options);
        if (!uri) uri = cupsGetOption("printer-uri-supported", dest_->num_options, dest_->options);
        return uri ? uri : "";
    }
    void PaperBorder(double& x, double& y) override {
        x = y = 0;
        if (!dest_) return;
        cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest_);
        if (!info) return;
        cups_size_t size{};
        // The borders come out in inches: margins of 635 and 423 give 635 / 2540 = 0.25. Without a
        // default medium both stay 0.
        if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest_, info, 0, &size)) {
            // Hundredths of a millimetre; the page is drawn with the wider border on both sides.
            x = std::max(size.left, size.right) / 2540.0;
            y = std::max(size.top, size.bottom) / 2540.0;
        }
        cupsFreeDestInfo(info);
    }
    bool DefaultMedia(PaperSize& paper, int& dpi) override {
        if (!dest_) return false;
        cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest_);
        if (!info) return false;
        cups_size_t size{};
        const bool found =
            cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest_, info, 0, &size) && size.width > 0 && size.length > 0;
        if (found) {
            // The short side becomes the width, in points: 21000 by 29700 gives 595.3 by 841.9,
            // whichever way round CUPS names the sides.
            paper.width = std::min(size.width, size.length) / 2540.0 * 72.0;
            paper.height = std::max(size.width, size.length) / 2540.0 * 72.0;
        }
        dpi = 0;
        if (ipp_attribute_t* r = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest_, info, "printer-resolution")) {
            int y = 0;
            ipp_res_t units = IPP_RES_PER_INCH;
            const int x = ippGetResolution(r, 0, &y, &units);
            // Printers may give dots per centimetre: 118 gives 118 * 2.54 + 0.5 = 300.2, cut to
            // 300.
            dpi = units == IPP_RES_PER_CM ? int(x * 2.54 + 0.5) : x;
        }
        cupsFreeDestInfo(info);
        return found;
    }
    bool Submit(const std::filesystem::path& pdf, const std::string& title, std::string& error) override {
        if (!dest_) {
            error = cupsLastErrorString();
            return false;
        }
        const int job = cupsPrintFile(dest_->name, pdf.c_str(), title.c_str(), 0, nullptr);
        if (job <= 0) error = cupsLastErrorString();
        return job > 0;
    }

private:
    std::string name_;
    cups_dest_t* dest_ = nullptr;
};

}  // namespace

}  // namespace orv::output

extern "C" __attribute__((visibility("default"))) orv::output::PrintSpooler* orv_cups_spooler(int version,
                                                                                              const char* destination) {
    // Checked before anything is built, so that a program built against another PrintSpooler
    // interface gets null rather than an object whose virtual calls would not match.
    if (version != orv::output::kCupsModuleVersion) return nullptr;
    return new orv::output::CupsSpooler(destination ? destination : "");
}
