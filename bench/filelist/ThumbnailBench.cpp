// Thumbnails and refreshes of the live list, each beside a reference on the same input:
//   Thumb24MpJpeg       MakeThumbnailImage of a 6000 x 4000 noise JPEG (q90)   vs  djpeg -scale 1/8 (the decode floor)
//   Thumb24MpJpegVips   the same                                               vs  vipsthumbnail --size 182
//   Thumb24MpPng        MakeThumbnailImage of a 6000 x 4000 PNG                vs  vipsthumbnail --size 182
//   ThumbJobs100        100 4-MP JPEGs through the row jobs on the list's pool vs  xargs -P10 djpeg -scale 1/8
//   Refresh100k         a refresh of 100,000 rows after 10 changes             vs  ls -U1 of the folder
// The references run as processes, so each of their times includes a program start (about a
// millisecond).
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "bench/SideBySide.h"
#include "common/FileTypeCodes.h"
#include "common/Process.h"
#include "filelist/FileListFill.h"
#include "filelist/FileListJobs.h"
#include "filelist/FileListRefresh.h"
#include "filelist/PictureThumbnails.h"
#include "imaging/LoadDispatch.h"
#include "platform/shell/PosixFolder.h"

namespace {

namespace fs = std::filesystem;

// Times thumbnail making, a batch of row jobs and a list refresh, each with its reference. The
// pictures are made at the first call of In() and the big folder at the first call of Folder();
// both stay as function statics shared by later benchmarks and are removed when the statics are
// destroyed. Benchmarks that need pictures look at ready before their timed loop. Row jobs and
// refreshes deliver their results to a JobSink, whose Wait blocks the benchmark until the expected
// number has come in.
struct Inputs {
    fs::path dir;
    bool ready = false;
    Inputs() {
        dir = fs::temp_directory_path() / ("orv-bench-thumbs-" + std::to_string(getpid()));
        fs::create_directories(dir / "jobs");
        const fs::path policy = fs::path(ORV_SOURCE_DIR) / "tools" / "magick";
        // Has to be set before the first convert below, since the child processes get their policy
        // path from this environment.
        setenv("MAGICK_CONFIGURE_PATH", policy.c_str(), 1);
        // The chain stops at the first command that does not exit with 0, so ready means that all
        // three pictures were written.
        ready = orv::RunProcess({"/usr/bin/convert", "-seed", "1", "-size", "6000x4000", "xc:gray", "+noise", "Random",
                                 "-quality", "90", (dir / "big.jpg").string()}) == 0 &&
                orv::RunProcess({"/usr/bin/convert", "-size", "6000x4000", "gradient:red-blue", "-swirl", "90",
                                 (dir / "big.png").string()}) == 0 &&
                orv::RunProcess({"/usr/bin/convert", "-seed", "2", "-size", "2400x1600", "xc:gray", "+noise", "Random",
                                 "-quality", "90", (dir / "jobs" / "p000.jpg").string()}) == 0;
        // With p000 this makes 100 files of identical content, p000.jpg to p099.jpg. Nothing is
        // copied when a convert failed, as p000.jpg may then not exist and copy_file would throw.
        for (int i = 1; ready && i < 100; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "p%03d.jpg", i);
            fs::copy_file(dir / "jobs" / "p000.jpg", dir / "jobs" / name);
        }
        auto table = std::make_shared<orv::OpeningPatternTable>();
        table->entries = {{"*.JPG", img::kTypeJpeg}, {"*.PNG", img::kTypePng}};
        orv::PublishOpeningPatternTable(table);
    }
    ~Inputs() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Inputs& In() {
    static Inputs inputs;
    return inputs;
}

void RunTool(benchmark::State& state, const std::vector<std::string>& argv) {
    if (!In().ready) return state.SkipWithError("the inputs could not be made");
    for (auto _ : state)
        if (orv::RunProcess(argv) != 0) state.SkipWithError("the reference failed");
}

void Thumbnail(benchmark::State& state, const char* name, uint16_t code) {
    if (!In().ready) return state.SkipWithError("the inputs could not be made");
    for (auto _ : state) {
        auto t = orv::MakeThumbnailImage(In().dir / name, nullptr, code, nullptr, nullptr);
        if (!t) state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(t);
    }
}

void JpegOurs(benchmark::State& state) { Thumbnail(state, "big.jpg", img::kTypeJpeg); }
void PngOurs(benchmark::State& state) { Thumbnail(state, "big.png", img::kTypePng); }
// The path goes in as $1 (the second "sh" fills $0), so the shell never parses it as part of the
// command text.
void JpegFloor(benchmark::State& state) {
    RunTool(state, {"/usr/bin/sh", "-c", "/usr/bin/djpeg -scale 1/8 \"$1\" > /dev/null", "sh",
                    (In().dir / "big.jpg").string()});
}
void Vips(benchmark::State& state, const char* name) {
    RunTool(state, {"/usr/bin/vipsthumbnail", "--size", "182", "-o", (In().dir / "out-%s.jpg").string(),
                    (In().dir / name).string()});
}
void JpegVips(benchmark::State& state) { Vips(state, "big.jpg"); }
void PngVips(benchmark::State& state) { Vips(state, "big.png"); }

// Collects the row jobs' results.
class JobSink : public orv::FileListRowSink {
public:
    void BeginFill(uint64_t, const std::string&) override {}
    void SetItemCount(uint64_t, size_t) override {}
    void AddRows(uint64_t, std::vector<std::unique_ptr<orv::FileListItem>>) override {}
    void EndFill(uint64_t, orv::FillOutcome, const orv::FillTotals&) override {}
    // done_ also rises for a result without a thumbnail, so Wait still ends and the caller sees
    // the failure as pictures_ below 100. Notifying under the mutex keeps Wait from returning, and
    // the sink from going away, before notify_all has finished.
    void ItemImageReady(orv::ItemImageResult result) override {
        std::lock_guard lock(mutex_);
        if (result.thumbnail) ++pictures_;
        ++done_;
        cv_.notify_all();
    }
    void RefreshDone(uint64_t, orv::RefreshResult result) override {
        std::lock_guard lock(mutex_);
        refresh_ = std::move(result);
        ++done_;
        cv_.notify_all();
    }
    // The count is tested before sleeping, so results that arrive before the call are not missed.
    // There is no time limit: with fewer than count results this never returns.
    void Wait(int count) {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return done_ >= count; });
    }
    // This and refresh_ are read without the lock, so read them only after Wait has returned for
    // every result asked for.
    int pictures_ = 0;
    orv::RefreshResult refresh_;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int done_ = 0;
};

void JobsOurs(benchmark::State& state) {
    if (!In().ready) return state.SkipWithError("the inputs could not be made");
    for (auto _ : state) {
        // A new sink per iteration starts its counts at zero. It is declared before the list, so
        // it outlives the list that reports to it.
        JobSink sink;
        orv::CFileListFill list(sink, nullptr);
        auto keepGoing = std::make_shared<std::atomic<bool>>(true);
        for (int i = 0; i < 100; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "p%03d.jpg", i);
            orv::ItemImageRequest r;
            r.handle = uint64_t(i + 1);
            r.path = In().dir / "jobs" / name;
            r.name = name;
            list.Pool().PostJob(std::make_unique<orv::FileListImageJob>(r, keepGoing, sink));
        }
        sink.Wait(100);
        if (sink.pictures_ != 100) state.SkipWithError("pictures missing");
        list.Close();
    }
}
// -I{} runs one shell and one djpeg per name, ten at a time. The names hold no spaces or quotes,
// so {} can stand unquoted in the inner command.
void JobsReference(benchmark::State& state) {
    RunTool(state, {"/usr/bin/sh", "-c",
                    "cd \"$1\" && ls | /usr/bin/xargs -P10 -I{} sh -c '/usr/bin/djpeg -scale 1/8 {} > /dev/null'", "sh",
                    (In().dir / "jobs").string()});
}

// A folder of 100,000 empty files, listed once; each iteration makes 10 changes and refreshes.
struct RefreshFolder {
    fs::path dir;
    std::vector<std::unique_ptr<orv::FileListItem>> rows;
    RefreshFolder() {
        dir = fs::temp_directory_path() / ("orv-bench-refresh-" + std::to_string(getpid()));
        fs::create_directories(dir);
        for (int i = 0; i < 100000; ++i) {
            const int fd = ::open((dir / ("f" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
    }
    ~RefreshFolder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

RefreshFolder& Folder() {
    static RefreshFolder folder;
    return folder;
}

void RefreshOurs(benchmark::State& state) {
    orv::FillRequest request;
    request.folder = std::make_shared<plat::shell::PosixFolder>(Folder().dir.string(), plat::shell::ShellId());
    // The shown rows: the folder as it was made.
    std::vector<orv::RefreshRowKey> shown;
    // Read again at each call of this function, so files added by earlier calls count as shown.
    // Handles run from 1, as size() is taken before the push.
    for (const auto& e : fs::directory_iterator(Folder().dir)) {
        orv::FileListItem item;
        item.relative = *plat::shell::ShellId::Child(e.path().filename().string());
        shown.push_back({shown.size() + 1, orv::RowIdentity(item)});
    }
    static int made = 0;  // names stay new over the benchmark's repeated runs
    // Restarts with each call, in step with the fresh listing above.
    int round = 0;
    for (auto _ : state) {
        // Making the files and copying the 100,000 row keys stay outside the measured time.
        state.PauseTiming();
        for (int i = 0; i < 10; ++i) {
            const fs::path p = Folder().dir / ("new" + std::to_string(made++));
            const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
        ++round;
        orv::RefreshRequest r;
        r.list = request;
        // Copied, not moved, because every iteration compares against the same starting rows.
        r.shown = shown;
        r.changed.all = false;
        state.ResumeTiming();
        JobSink sink;
        orv::CFileListFill list(sink, nullptr);
        list.StartRefresh(std::move(r));
        sink.Wait(1);
        list.Close();
        // shown never takes in the new files, so the additions pile up: the third iteration must
        // report 10 * 3 = 30, not 10.
        if (sink.refresh_.added.size() != size_t(10 * round)) {
            state.SkipWithError("wrong diff");
            break;
        }
    }
}
void RefreshReference(benchmark::State& state) {
    for (auto _ : state) {
        int code = 0;
        // -U leaves the names unsorted, so the time is mostly reading the folder, which also holds
        // the files RefreshOurs has added so far.
        auto out = orv::RunProcessCapture({"/usr/bin/ls", "-U1", "--", Folder().dir.string()}, &code);
        if (!out || code != 0) {
            state.SkipWithError("ls failed");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
}

}  // namespace

// JpegOurs is used in two pairs, so a change to it or to big.jpg moves both comparisons.
ORV_BENCH_PAIR(Thumb24MpJpeg, JpegOurs, JpegFloor);
ORV_BENCH_PAIR(Thumb24MpJpegVips, JpegOurs, JpegVips);
ORV_BENCH_PAIR(Thumb24MpPng, PngOurs, PngVips);
ORV_BENCH_PAIR(ThumbJobs100, JobsOurs, JobsReference);
ORV_BENCH_PAIR(Refresh100k, RefreshOurs, RefreshReference);
