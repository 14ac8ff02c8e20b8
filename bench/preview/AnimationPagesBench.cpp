// Animations and pages beside their references on the same input: decoding every frame of a
// 640 x 480 FLC of 1,000 frames (tools/make-flic.py) beside `ffmpeg -i x.flc -f null -`, and the
// last page of a 200-page PDF through the page worker beside the interpreter's own
// `gs -sDEVICE=png16m -r72` of that page.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "imaging/formats/FliFile.h"
#include "imaging/formats/MappedFile.h"
#include "preview/ps/PostScriptPages.h"

namespace {

namespace fs = std::filesystem;

// The input files, made once in a folder named after the process id. Each flag records whether its
// tool exited with 0, so a missing ps2pdf skips the PDF pair and leaves the FLC pair running.
struct Inputs {
    fs::path dir;
    bool flc = false, pdf = false;

    Inputs() {
        dir = fs::temp_directory_path() / ("orv-bench-animation-" + std::to_string(getpid()));
        fs::create_directories(dir);
        const std::string d = dir.string();
        flc = orv::RunProcess({"/usr/bin/python3", (fs::path(ORV_SOURCE_DIR) / "tools" / "make-flic.py").string(),
                               d + "/big.flc", "--width", "640", "--height", "480", "--frames", "1000"},
                              {.nullStdio = true}) == 0;
        // The font is set once for all 200 pages, since showpage does not reset it. Each page
        // holds one line, such as "Page 200" on the last.
        std::string ps = "%!PS\n/Helvetica findfont 24 scalefont setfont\n";
        for (int i = 1; i <= 200; ++i) ps += "72 700 moveto (Page " + std::to_string(i) + ") show showpage\n";
        {
            // The file is closed within this block, so its text is flushed before ps2pdf reads it.
            FILE* f = std::fopen((d + "/pages.ps").c_str(), "w");
            if (f) {
                std::fputs(ps.c_str(), f);
                std::fclose(f);
            }
        }
        pdf = orv::RunProcess({"/usr/bin/ps2pdf", d + "/pages.ps", d + "/pages.pdf"}, {.nullStdio = true}) == 0;
    }
    ~Inputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Each benchmark asks for its flag before its loop, so making the inputs is never timed.
Inputs& In() {
    static Inputs in;
    return in;
}

// Mapping and opening are repeated in each iteration, because the ffmpeg run also opens the file
// anew. The decoder is declared after the mapping it was opened on and so is destroyed first. If
// it cannot be opened, the loop counts 0 frames.
void BM_FlcOurs(benchmark::State& state) {
    if (!In().flc) return state.SkipWithError("the FLC was not made");
    for (auto _ : state) {
        img::MappedFile f;
        f.Open(In().dir / "big.flc");
        std::optional<img::FliDecoder> d = img::FliDecoder::Open(f.Bytes());
        int frames = 0;
        while (d && d->Next()) ++frames;
        benchmark::DoNotOptimize(frames);
    }
}

// The time covers the start of the process as well as the decoding; the null output format
// discards the frames.
void BM_FlcFfmpeg(benchmark::State& state) {
    if (!In().flc) return state.SkipWithError("the FLC was not made");
    for (auto _ : state)
        orv::RunProcess({"/usr/bin/ffmpeg", "-v", "error", "-i", (In().dir / "big.flc").string(), "-f", "null", "-"},
                        {.nullStdio = true});
}

void BM_PdfOurs(benchmark::State& state) {
    if (!In().pdf) return state.SkipWithError("the PDF was not made");
    for (auto _ : state) {
        orv::preview::PageRun run = orv::preview::RenderLastPage(In().dir / "pages.pdf", true, nullptr);
        benchmark::DoNotOptimize(run.page);
    }
}

// First and last page are both 200, so one page is rendered. Process start and PNG writing are
// timed too, and each iteration overwrites the same last.png in the scratch folder.
void BM_PdfGs(benchmark::State& state) {
    if (!In().pdf) return state.SkipWithError("the PDF was not made");
    for (auto _ : state)
        orv::RunProcess(
            {"/usr/bin/gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=png16m", "-r72", "-dFirstPage=200",
             "-dLastPage=200", "-sOutputFile=" + (In().dir / "last.png").string(), (In().dir / "pages.pdf").string()},
            {.nullStdio = true});
}

}  // namespace

ORV_BENCH_PAIR(FlcDecode1000Frames, BM_FlcOurs, BM_FlcFfmpeg);
ORV_BENCH_PAIR(PdfLastOf200Pages, BM_PdfOurs, BM_PdfGs);
