// Photo Print's contact sheet beside ImageMagick's montage in one run: 42 JPEGs of 4000 x 3000
// on one 600 dpi Letter page (ours: the PDF the spooler would be handed) and `montage -tile 6x7
// -geometry +4+4` of the same files into one JPEG page (the system policy forbids writing PDF).
// Goal: at most half of montage's time.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "output/PhotoPrintJob.h"

namespace {

using namespace orv::output;

class SheetSpooler : public PrintSpooler {
public:
    std::string Destination() override { return "bench"; }
    std::string DeviceUri() override { return "file:///dev/null"; }
    bool DefaultMedia(PaperSize& paper, int& dpi) override {
        paper = LetterPaper();
        dpi = 600;
        return true;
    }
    bool Submit(const std::filesystem::path& pdf, const std::string&, std::string&) override {
        bytes += std::filesystem::file_size(pdf);
        return true;
    }
    uint64_t bytes = 0;
};

class SheetObserver : public PrintJobObserver {
public:
    void Report(unsigned, const std::string&) override {}
};

std::filesystem::path SheetFolder() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / "orv-photo-print-bench";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

const std::vector<std::filesystem::path>& SheetPictures() {
    static const std::vector<std::filesystem::path> pictures = [] {
        std::vector<std::filesystem::path> out;
        // ImageMagick under the project's policy (the system one refuses pictures this large).
        const std::string policy = std::string(ORV_SOURCE_DIR) + "/tools/magick";
        setenv("MAGICK_CONFIGURE_PATH", policy.c_str(), 1);
        const auto first = SheetFolder() / "p00.jpg";
        if (!std::filesystem::exists(first)) {
            orv::RunProcess(
                {"/usr/bin/convert", "-size", "4000x3000", "plasma:fractal", "-quality", "90", first.string()});
        }
        for (int i = 0; i < 42; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "p%02d.jpg", i);
            const auto p = SheetFolder() / name;
            if (i > 0 && !std::filesystem::exists(p)) std::filesystem::copy_file(first, p);
            out.push_back(p);
        }
        return out;
    }();
    return pictures;
}

void ContactSheet(benchmark::State& state) {
    PhotoPageRequest request;
    request.pictures = SheetPictures();
    request.layout = kPhotoContactSheet;
    request.crop = false;
    for (auto _ : state) {
        SheetSpooler spooler;
        SheetObserver observer;
        const PhotoPageResult r = PrintPhotoPage(request, spooler, observer);
        if (r.message != 0 || r.failed != 0 || spooler.bytes == 0) state.SkipWithError("the sheet did not print");
    }
}

void ContactSheetMontage(benchmark::State& state) {
    std::vector<std::string> argv = {"/usr/bin/montage"};
    for (const auto& p : SheetPictures()) argv.push_back(p.string());
    const auto out = SheetFolder() / "montage.jpg";
    // Cells of the size ours prints at 600 dpi: at full size the page passes the policy's limits.
    argv.insert(argv.end(), {"-tile", "6x7", "-geometry", "790x882+4+4", out.string()});
    orv::SpawnOptions options;
    options.nullStdio = true;
    for (auto _ : state)
        if (orv::RunProcess(argv, options) != 0) state.SkipWithError("montage failed");
}

ORV_BENCH_PAIR(PhotoPrintContactSheet, ContactSheet, ContactSheetMontage);

}  // namespace
