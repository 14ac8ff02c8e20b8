// Set as Wallpaper's picture work beside ImageMagick on one thread, in one run:
//   Wallpaper   a 24-MP JPEG (6000 x 4000) fitted into 1920 x 1080 on black and written as the
//               wallpaper PNG  vs  convert -limit thread 1 in.jpg -resize 1920x1080> -gravity
//               center -background black -extent 1920x1080 out.png
// The toolkit's image code is used, so this is its own program (run under xvfb-run).
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/init.h>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "filelist/gui/ListRowCommands.h"

namespace {

namespace fs = std::filesystem;

constexpr int kScreenWidth = 1920, kScreenHeight = 1080;

struct Inputs {
    fs::path dir;
    Inputs() {
        dir = fs::temp_directory_path() / ("orv-bench-wallpaper-" + std::to_string(getpid()));
        fs::create_directories(dir / "ours");
        // The project's own ImageMagick limits: the system policy is too small for 24 MP.
        const fs::path policy = fs::path(ORV_SOURCE_DIR) / "tools" / "magick";
        setenv("MAGICK_CONFIGURE_PATH", policy.c_str(), 1);
        if (orv::RunProcess({"/usr/bin/convert", "-size", "6000x4000", "plasma:fractal", "-depth", "8",
                             (dir / "photo.ppm").string()}) != 0 ||
            orv::RunProcess({"/usr/bin/cjpeg", "-quality", "90", "-outfile", (dir / "photo.jpg").string(),
                             (dir / "photo.ppm").string()}) != 0)
            ORV_BENCH_FAIL();
        fs::remove(dir / "photo.ppm");
    }
    ~Inputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const Inputs& In() {
    static const Inputs inputs;
    return inputs;
}

void WallpaperOurs(benchmark::State& state) {
    static wxInitializer toolkit;  // the image handlers need the toolkit's set-up
    const fs::path photo = In().dir / "photo.jpg";
    for (auto _ : state) {
        std::string why;
        if (orv::MakeWallpaperFile(photo, kScreenWidth, kScreenHeight, In().dir / "ours", &why).empty())
            ORV_BENCH_FAIL();
    }
}

void WallpaperReference(benchmark::State& state) {
    const std::string photo = (In().dir / "photo.jpg").string(), out = (In().dir / "ref.png").string();
    const std::string box = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight);
    for (auto _ : state)
        if (orv::RunProcess({"/usr/bin/convert", "-limit", "thread", "1", photo, "-resize", box + ">", "-gravity",
                             "center", "-background", "black", "-extent", box, out}) != 0)
            ORV_BENCH_FAIL();
}

}  // namespace

ORV_BENCH_PAIR(Wallpaper, WallpaperOurs, WallpaperReference);
