// The rows' commands against the tools that do the same, in one run:
//   JpegTurn       a 12-MP JPEG turned a quarter in place (lossless, markers kept)  vs  jpegtran -rotate 90
//   SaveFileList   a folder of 200,000 names written as a list file                vs  ls -1f > file
//   FolderExpand   the sub-folders of a folder of 5,000, read and sorted            vs  find -maxdepth 1 -type d
// (the folder-browse dialog fills a tree item from the same reading of the folder).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "filelist/ListCommands.h"
#include "photo/JpegLossless.h"
#include "platform/fs/AtomicOutputFile.h"

namespace {

namespace fs = std::filesystem;

// The run's own folder, removed with everything in it when the program ends.
struct ScratchFolder {
    fs::path path;
    ScratchFolder() {
        std::string name = (fs::temp_directory_path() / "orv-bench-listcmd-XXXXXX").string();
        if (!::mkdtemp(name.data())) ORV_BENCH_FAIL();
        path = name;
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& Scratch() {
    static const ScratchFolder folder;
    return folder.path;
}

// A 12-MP JPEG (4000 x 3000) made by ImageMagick and cjpeg.
const fs::path& Photo() {
    static const fs::path path = [] {
        const fs::path ppm = Scratch() / "photo.ppm", jpg = Scratch() / "photo.jpg";
        if (orv::RunProcess(
                {"/usr/bin/convert", "-size", "4000x3000", "plasma:fractal", "-depth", "8", ppm.string()}) != 0 ||
            orv::RunProcess({"/usr/bin/cjpeg", "-quality", "90", "-outfile", jpg.string(), ppm.string()}) != 0)
            ORV_BENCH_FAIL();
        fs::remove(ppm);
        return jpg;
    }();
    return path;
}

void JpegTurnOurs(benchmark::State& state) {
    const fs::path file = Scratch() / "ours.jpg";
    fs::copy_file(Photo(), file, fs::copy_options::overwrite_existing);
    photo::LosslessJpegOptions o;
    o.transform = photo::JpegTransform::Rotate90;
    o.markers = photo::JpegMarkerCopy::All;
    o.trim = true;
    for (auto _ : state) {
        if (orv::PlanRotate(file).kind != orv::RotateKind::kLosslessJpeg) ORV_BENCH_FAIL();
        if (!photo::TransformJpegLossless(file, file, o)) ORV_BENCH_FAIL();
    }
}

void JpegTurnReference(benchmark::State& state) {
    const fs::path file = Scratch() / "ref.jpg", out = Scratch() / "ref-out.jpg";
    fs::copy_file(Photo(), file, fs::copy_options::overwrite_existing);
    for (auto _ : state) {
        if (orv::RunProcess({"/usr/bin/jpegtran", "-rotate", "90", "-copy", "all", "-trim", "-outfile", out.string(),
                             file.string()}) != 0)
            ORV_BENCH_FAIL();
        fs::rename(out, file);  // in place, as ours
    }
}

// A folder of `count` empty files (or sub-folders).
fs::path ManyEntries(const std::string& name, int count, bool folders) {
    const fs::path folder = Scratch() / name;
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const fs::path p = folder / ("entry-" + std::to_string(i * 7919 % count) + ".name");
        if (folders) {
            fs::create_directory(p);
        } else {
            const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) ORV_BENCH_FAIL();
            ::close(fd);
        }
    }
    return folder;
}

const fs::path& ListFolder() {
    static const fs::path path = ManyEntries("rows", 200000, false);
    return path;
}

void SaveFileListOurs(benchmark::State& state) {
    ListFolder();  // made before the timing starts
    const fs::path out = Scratch() / "ours.txt";
    for (auto _ : state) {
        std::vector<std::string> rows;
        for (const auto& e : fs::directory_iterator(ListFolder())) rows.push_back(e.path().filename().string());
        plat::AtomicOutputFile file;
        if (!file.Open(out) || !file.Write(orv::FormatListFile(ListFolder().string(), rows)) || !file.Commit())
            ORV_BENCH_FAIL();
    }
}

void SaveFileListReference(benchmark::State& state) {
    ListFolder();
    const std::string out = (Scratch() / "ref.txt").string();
    for (auto _ : state)
        if (orv::RunProcess({"/bin/sh", "-c", "/bin/ls -1f \"$1\" > \"$2\"", "sh", ListFolder().string(), out}) != 0)
            ORV_BENCH_FAIL();
}

const fs::path& SubFolders() {
    static const fs::path path = ManyEntries("folders", 5000, true);
    return path;
}

void FolderExpandOurs(benchmark::State& state) {
    SubFolders();  // made before the timing starts
    for (auto _ : state) {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(SubFolders(), fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (it->is_directory(typeError)) names.push_back(it->path().filename().string());
        }
        std::sort(names.begin(), names.end());
        benchmark::DoNotOptimize(names.data());
    }
}

void FolderExpandReference(benchmark::State& state) {
    SubFolders();
    for (auto _ : state) {
        auto out = orv::RunProcessCapture(
            {"/usr/bin/find", SubFolders().string(), "-mindepth", "1", "-maxdepth", "1", "-type", "d"});
        benchmark::DoNotOptimize(out);
    }
}

}  // namespace

ORV_BENCH_PAIR(JpegTurn, JpegTurnOurs, JpegTurnReference);
ORV_BENCH_PAIR(SaveFileList, SaveFileListOurs, SaveFileListReference);
ORV_BENCH_PAIR(FolderExpand, FolderExpandOurs, FolderExpandReference);
