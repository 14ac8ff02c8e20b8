// Printing beside reference printers on the same input, in one run: a 10 MB UTF-8 text to PDF
// (the first layout row, header on) beside paps printing it to PostScript with a header, and a
// 24-megapixel JPEG best-fit to a 600 dpi Letter PDF beside ImageMagick's convert placing it on
// the same page. Our side goes
// as far as the document the spooler would be handed; the spooler here keeps nothing.
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/SideBySide.h"
#include "common/LocaleDates.h"
#include "common/TempFolder.h"
#include "output/PrintJob.h"

namespace {

using namespace orv::output;

class DroppingSpooler : public PrintSpooler {
public:
    std::string Destination() override { return "bench"; }
    std::string DeviceUri() override { return "file:///dev/null"; }
    bool Submit(const std::filesystem::path& pdf, const std::string&, std::string&) override {
        bytes += std::filesystem::file_size(pdf);
        return true;
    }
    uint64_t bytes = 0;
};

class QuietObserver : public PrintJobObserver {
public:
    void PageStarted(const std::string&) override { ++pages; }
    void Report(unsigned, const std::string&) override {}
    int pages = 0;
};

std::filesystem::path Folder() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / "orv-print-bench";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

const std::filesystem::path& TextInput() {
    static const std::filesystem::path path = [] {
        const auto p = Folder() / "ten-megabytes.txt";
        if (!std::filesystem::exists(p)) {
            std::ofstream out(p, std::ios::binary);
            const std::string line =
                "Ein Beispieltext \xC3\xA4\xC3\xB6\xC3\xBC \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E, line of print "
                "text with\ttabs and words of some length\n";
            for (uint64_t written = 0; written < 10u << 20; written += line.size()) out << line;
        }
        return p;
    }();
    return path;
}

const std::filesystem::path& PictureInput() {
    static const std::filesystem::path path = [] {
        const auto p = Folder() / "24mp.jpg";
        if (!std::filesystem::exists(p)) {
            const std::string policy = std::string(ORV_SOURCE_DIR) + "/tools/magick";
            const std::string command = "MAGICK_CONFIGURE_PATH='" + policy +
                                        "' /usr/bin/convert -size 6000x4000 plasma:fractal -quality 90 '" + p.string() +
                                        "'";
            if (std::system(command.c_str()) != 0) std::filesystem::remove(p);
        }
        return p;
    }();
    return path;
}

void PrintText(benchmark::State& state) {
    PrintOptions o;
    o.header = true;
    int pages = 0;
    for (auto _ : state) {
        DroppingSpooler spooler;
        QuietObserver observer;
        PrintJobRunner runner(o, spooler, observer, orv::DateLocale::User());
        runner.PrintFile(TextInput());
        pages = observer.pages;
    }
    state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
}

void PapsText(benchmark::State& state) {
    const std::string command = "/usr/bin/paps --paper=letter --header --font='Liberation Mono 8' '" +
                                TextInput().string() + "' > '" + (Folder() / "paps.ps").string() + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("paps failed");
}

void PrintPicture(benchmark::State& state) {
    if (!std::filesystem::exists(PictureInput())) state.SkipWithError("no test picture");
    for (auto _ : state) {
        DroppingSpooler spooler;
        QuietObserver observer;
        PrintJobRunner runner(PrintOptions{}, spooler, observer, orv::DateLocale::User());
        runner.PrintFile(PictureInput(), 203);
    }
}

void ConvertPicture(benchmark::State& state) {
    if (!std::filesystem::exists(PictureInput())) state.SkipWithError("no test picture");
    const std::string policy = std::string(ORV_SOURCE_DIR) + "/tools/magick";
    // The system's ImageMagick policy refuses to write PDF (and the project's policy cannot lift
    // that), so the reference places the picture on the 600 dpi Letter page into a TIFF: the same
    // decode, scale to the page and encode.
    const std::string command = "MAGICK_CONFIGURE_PATH='" + policy + "' /usr/bin/convert '" + PictureInput().string() +
                                "' -resize 5100x6600 -density 600 -compress zip '" +
                                (Folder() / "convert.tif").string() + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
}

}  // namespace

ORV_BENCH_PAIR(PrintTenMegabyteText, PrintText, PapsText);
ORV_BENCH_PAIR(PrintJpegBestFitLetter600, PrintPicture, ConvertPicture);
