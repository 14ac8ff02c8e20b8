// The FTP engine beside references on the same input:
// - a 50,000-entry folder listed end to end (connect, login, PASV, LIST, parse) against curl
//   fetching the raw LIST from the same vsftpd on 127.0.0.1;
// - the listing parser over 1,000,000 lines against a plain sscanf reading of the same lines;
// - a 1 GiB file down and up over loopback against curl -o and curl -T (same server and file),
//   with MB/s and the CPU seconds of each side (ours: this process; curl: the child);
// - 1,000 files of 4 KiB down against lftp's mget: files per second;
// - a tree of 5,000 files of 4 KiB in 500 folders down and up against lftp's mirror and
//   mirror -R, and a search of a 50,000-entry tree against lftp's find: folders per second and
//   commands per folder;
// - the remote file list's refresh of a 100,000-entry folder (list, fill, sort by name, the
//   name texts of the rows) against lftp's `cls -1 --sort=name` of the same folder.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "bench/RemoveTree.h"
#include "bench/ftp/BenchFtpServer.h"
#include "bench/SideBySide.h"
#include "common/Process.h"
#include "common/TempFolder.h"
#include "ftp/FtpDataSocket.h"
#include "ftp/FtpSession.h"
#include "ftp/FtpTransferQueue.h"
#include "ftp/RemoteList.h"

namespace {

namespace fs = std::filesystem;
using namespace orv::ftp;
using orv_bench::VsftpdServer;

constexpr int kEntries = 50000;
constexpr int kLines = 1000000;
constexpr size_t kBlock = 256 * 1024;

// A folder of kEntries files.
VsftpdServer& Server() {
    // Read-only, as the listing needs no more. Each file holds its own number as text, so its size
    // is 1 to 5 bytes.
    static VsftpdServer server(false, [](const fs::path& dir) {
        for (int i = 0; i < kEntries; ++i) std::ofstream(dir / "root" / ("file-" + std::to_string(i) + ".dat")) << i;
    });
    return server;
}

// Receives one listing for a waiting thread. The fields are written under `m`, and `over` is set
// both by a listing and by a lost connection, so the waiter wakes in either case and tells them
// apart by what is in `items`.
struct WaitEvents : FtpEvents {
    std::mutex m;
    std::condition_variable cv;
    size_t count = 0;
    RemoteItemList items;
    bool over = false;
    void OnTreeNotify(RemoteItemList list, std::unique_ptr<ListingRecord>) override {
        std::lock_guard l(m);
        // Read before the move, which leaves `list` with no size to rely on.
        count = list.size();
        items = std::move(list);
        over = true;
        cv.notify_all();
    }
    void OnDisconnected() override {
        std::lock_guard l(m);
        over = true;
        cv.notify_all();
    }
    // A refused connection ends the wait like a lost one, with `items` still empty.
    void OnConnectFailed(const std::string&) override { OnDisconnected(); }
};

// Connects to the server (the login lists its root) and hands over the root's listing.
RemoteItemList ListServerRoot(const VsftpdServer& s) {
    FtpSettings settings;
    settings.connectRetryLimit = 0;
    // Declared before the session, so it is destroyed after it; the session reports to it until
    // Shutdown.
    WaitEvents ev;
    FtpSession session(ev, settings);
    FtpConnectParams p;
    p.address = "127.0.0.1";
    p.port = s.port;
    p.user = "anonymous";
    p.password = "bench@";
    // Captures the parameters by value, so the posted call does not depend on this frame's copy.
    session.Post([p](FtpConnection& c) { c.Connect(p); });
    RemoteItemList items;
    {
        std::unique_lock l(ev.m);
        // The predicate covers a listing that arrived before the wait began. After 60 seconds
        // without one, an empty list is returned and the caller's size check reports it.
        ev.cv.wait_for(l, std::chrono::seconds(60), [&] { return ev.over; });
        // Taken while the lock is held, since the callbacks write the same field.
        items = std::move(ev.items);
    }
    // The listing is already out of `ev`, so a late OnDisconnected changes nothing that is
    // returned.
    session.Post([](FtpConnection& c) { c.Disconnect(); });
    session.Shutdown();
    return items;
}

void ListBigFolderOurs(benchmark::State& state) {
    // Fetched before the loop, so creating 50,000 files and starting vsftpd stay out of the
    // measured time. The library may call this function several times with growing iteration
    // counts, and the static server serves them all.
    VsftpdServer& s = Server();
    for (auto _ : state)
        if (ListServerRoot(s).size() != size_t(kEntries)) state.SkipWithError("listing incomplete");
}

void ListBigFolderCurl(benchmark::State& state) {
    VsftpdServer& s = Server();
    // The trailing slash makes curl list the folder instead of fetching a file.
    const std::string url = "ftp://127.0.0.1:" + std::to_string(s.port) + "/";
    for (auto _ : state) {
        int code = 0;
        auto out = orv::RunProcessCapture({"/usr/bin/curl", "-s", url}, &code);
        // No output object means that curl could not be run; a non-zero code means that it ran and
        // failed.
        if (!out || code != 0) state.SkipWithError("curl failed");
        benchmark::DoNotOptimize(out);
    }
}

// A folder of 100,000 files in shuffled order, for the remote list's refresh.
constexpr int kRefreshEntries = 100000;
VsftpdServer& RefreshServer() {
    static VsftpdServer server(false, [](const fs::path& dir) {
        for (int i = 0; i < kRefreshEntries; ++i) {
            // 7919 shares no factor with 100,000, so each number from 0 to 99,999 comes up exactly
            // once: i = 1 gives 7919, i = 2 gives 15838, and i = 13 gives 102947, which wraps to
            // 2947. Another factor must also be free of 2 and 5, or names would repeat and the row
            // count fall short.
            const int n = int((uint64_t(i) * 7919u) % kRefreshEntries);
            std::ofstream(dir / "root" / ("entry-" + std::to_string(n) + ".txt")) << i;
        }
    });
    return server;
}

void RefreshListOurs(benchmark::State& state) {
    VsftpdServer& s = RefreshServer();
    for (auto _ : state) {
        // A new model each round, so no rows or order carry over from the round before.
        RemoteListModel model;
        // The list comes over a new connection each time, so login and LIST are part of the
        // refresh, as they are for the lftp process.
        model.Show("/", std::make_shared<const RemoteItemList>(ListServerRoot(s)));
        model.Fill(nullptr);
        model.Sort(kRemoteKeyName, 1);
        if (model.RowCount() != size_t(kRefreshEntries)) state.SkipWithError("listing incomplete");
        // The rows as text, as lftp prints them.
        std::string shown;
        for (size_t r = 0; r < model.RowCount(); ++r) shown += model.Row(r).name + "\n";
        benchmark::DoNotOptimize(shown);
    }
}

void RefreshListLftp(benchmark::State& state) {
    VsftpdServer& s = RefreshServer();
    for (auto _ : state) {
        int code = 0;
        // The script ends in quit, so lftp exits instead of waiting for more commands and the
        // capture can return.
        auto out = orv::RunProcessCapture({"/usr/bin/lftp", "-u", "anonymous,bench@", "-p", std::to_string(s.port),
                                           "-e", "set ftp:passive-mode on; cls -1 --sort=name; quit", "127.0.0.1"},
                                          &code);
        if (!out || code != 0) state.SkipWithError("lftp cls failed");
        benchmark::DoNotOptimize(out);
    }
}

// Built once and shared, so both parsers read identical bytes and the formatting is not timed.
const std::string& ListingText() {
    static const std::string text = [] {
        std::string t;
        t.reserve(size_t(kLines) * 64);
        char line[128];
        for (int i = 0; i < kLines; ++i) {
            // For i = 30 the line has size 210, day 3 (1 + 30 % 28) and name file-30.dat; days
            // stay within 1 to 28, which every month has. The longest line is 75 characters, so
            // nothing is cut at 128 and n is the exact length to append.
            const int n =
                std::snprintf(line, sizeof line, "-rw-r--r--    1 1000     1000     %10d Mar %2d  2021 file-%d.dat\r\n",
                              i * 7, 1 + i % 28, i);
            t.append(line, size_t(n));
        }
        return t;
    }();
    return text;
}

void ParseLinesOurs(benchmark::State& state) {
    const std::string& text = ListingText();
    // A fixed clock instead of the current time, so the parser gets the same input on every run.
    const ListClock clock = ListClock::At(1718884800);
    for (auto _ : state) {
        // Fed in the blocks the transport reads (256 KiB), lines cut at the block edges.
        FtpDataSocket socket(LIST_FORMAT_NONE, clock);
        // The last block is shorter: min() stops it at the end of the text.
        for (size_t i = 0; i < text.size(); i += kBlock)
            socket.Append(text.data() + i, std::min(kBlock, text.size() - i));
        // Called once the last block is in; the items are taken only after it.
        socket.ParseListing();
        RemoteItemList items = socket.TakeItems();
        benchmark::DoNotOptimize(items.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}

// The baseline: split the same text into lines and read each with sscanf into a vector.
void ParseLinesSscanf(benchmark::State& state) {
    const std::string& text = ListingText();
    struct Entry {
        std::string name;
        unsigned long long size;
        int day;
        int year;
        char month[4];
    };
    for (auto _ : state) {
        std::vector<Entry> entries;
        const char* p = text.data();
        const char* end = p + text.size();
        char perms[16], owner[64], group[64], name[256];
        unsigned links;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            // sscanf needs a terminated string, and started at `p` it would have the rest of the
            // text before it. A last line without a newline runs to `end`.
            const std::string line(p, nl ? nl : end);
            Entry e{};
            // Each width is one less than its buffer, leaving room for the terminator: 15 of 16,
            // 63 of 64, 3 of 4, 255 of 256. A line counts only when all nine fields are read. %s
            // stops at white space, so the name comes out without the carriage return.
            if (std::sscanf(line.c_str(), "%15s %u %63s %63s %llu %3s %d %d %255s", perms, &links, owner, group,
                            &e.size, e.month, &e.day, &e.year, name) == 9) {
                e.name = name;
                entries.push_back(std::move(e));
            }
            // Steps over the newline, or to `end` after an unterminated last line, which stops the
            // loop.
            p = nl ? nl + 1 : end;
        }
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}

// --- transfers ---------------------------------------------------------------------------------

constexpr uint64_t kBigBytes = uint64_t(1) << 30;
constexpr int kSmallFiles = 1000;
// The size of each file in the small-file set and in the trees of the folder walks.
constexpr size_t kSmallBytes = 4096;

// A writable server over one 1 GiB file and 1,000 files of 4 KiB (and a local copy of the big one).
VsftpdServer& Transfers() {
    // Writable, for the uploads into root/up. What lies under "local" is beside the served root
    // and is reached through the file system only.
    static VsftpdServer server(true, [](const fs::path& dir) {
        for (const char* sub : {"root/small", "root/up", "local/small"}) fs::create_directories(dir / sub);
        {
            std::string block(1 << 20, '\0');
            uint32_t x = 1;
            // A generator with a fixed start, so the file is the same on every run. The product
            // wraps modulo 2^32, which is defined for unsigned values, and the top byte is taken
            // because the low bits of such a sequence repeat after short periods. The first step
            // gives 1015568748, whose top byte is 60.
            for (char& c : block) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
            std::ofstream out(dir / "root" / "big.bin", std::ios::binary);
            // 2^30 / 2^20 makes 1,024 writes of the same block; a failed write ends the loop
            // early.
            for (uint64_t i = 0; i < kBigBytes / block.size() && out; ++i)
                out.write(block.data(), std::streamsize(block.size()));
            // Closing flushes the last buffered bytes, so a full disk shows in the test below and
            // not unseen in the destructor.
            out.close();
            if (!out) ORV_BENCH_FAIL();
        }
        // The upload source has the same bytes as the download source, so both directions move
        // equal data.
        fs::copy_file(dir / "root" / "big.bin", dir / "local" / "big.bin");
        const std::string small(kSmallBytes, 's');
        for (int i = 0; i < kSmallFiles; ++i)
            std::ofstream(dir / "root" / "small" / ("f" + std::to_string(i) + ".dat"), std::ios::binary) << small;
    });
    return server;
}

// User plus system time of this process with all its threads (RUSAGE_SELF), or of children that
// have ended and been waited for (RUSAGE_CHILDREN). 1.4 s user and 0.3 s system give 1.7. The
// totals only grow, so callers subtract a reading taken before the work.
double CpuSeconds(int who) {
    rusage u{};
    ::getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Our engine: one session logged in at the server's start folder, and a transfer queue.
struct TransferEvents : FtpEvents {
    std::mutex m;
    std::condition_variable cv;
    std::string folder;
    bool listed = false, over = false, failed = false, running = false;
    void OnTreeNotify(RemoteItemList, std::unique_ptr<ListingRecord> record) override {
        std::lock_guard l(m);
        // Only the first listing names the start folder; listings that the queue's own work brings
        // later must not replace it.
        if (!listed) folder = record->remotePath;
        listed = true;
        cv.notify_all();
    }
    void OnStatus(int status, const std::string&) override {
        std::lock_guard l(m);
        // The connection also becomes Ready after login and after the start listing. Only a Ready
        // seen while `running` is set ends the run, and clearing the flag makes that happen once.
        if (status == FTP_READY && running) {
            running = false;
            over = true;
        }
        cv.notify_all();
    }
    void OnTransferDone(std::unique_ptr<TransferDoneRecord>) override {
        std::lock_guard l(m);
        // A record arriving here marks the run as failed. It wakes nobody, because the end of the
        // run is still reported through OnStatus.
        failed = true;
    }
    void OnDisconnected() override {
        std::lock_guard l(m);
        // Sets `listed` and `over` together so that whichever wait is in progress ends, and
        // `failed` so that the run is not taken for a success.
        over = listed = failed = true;
        cv.notify_all();
    }
    size_t commands = 0, folders = 0, found = 0;
    void OnCommand(const std::string&, const std::string&) override {
        std::lock_guard l(m);
        ++commands;
    }
    void OnSearchFolder(std::unique_ptr<SearchFolderRecord> record) override {
        std::lock_guard l(m);
        ++folders;
        // Adds up over the folders; SearchOurs compares the total with the number of files it
        // expects.
        found += record->items.size();
    }
};

// What one run of the queue did: the commands sent after the start listing, the folders a
// search reported and the entries it found.
struct QueueRun {
    bool ok = false;
    size_t commands = 0, folders = 0, found = 0;
};

// Connects to `s`, runs `start` on the queue once the start listing is over (with the server's
// start folder) and waits for the queue's end; ok when nothing failed.
QueueRun RunOnQueue(VsftpdServer& s, std::function<bool(FtpTransferQueue&, const std::string& folder)> start) {
    // `ev` and `settings` are declared before the session and so outlive it; the posted functions
    // refer to these locals, which is why Shutdown comes before the return.
    TransferEvents ev;
    FtpSettings settings;
    settings.connectRetryLimit = 0;
    settings.keepServerTime = 0;
    FtpSession session(ev, settings);
    std::unique_ptr<FtpTransferQueue> queue;
    FtpConnectParams p;
    p.address = "127.0.0.1";
    p.port = s.port;
    p.user = "anonymous";
    p.password = "bench@";
    // The queue is built on the FtpConnection, which is handed only to posted functions, so it is
    // made here, and before Connect so that it exists when the connection comes up.
    session.Post([&](FtpConnection& c) {
        queue = std::make_unique<FtpTransferQueue>(c, ev, settings);
        c.Connect(p);
    });
    std::unique_lock l(ev.m);
    // Also returns on a failed connection, as OnDisconnected sets `listed` too.
    ev.cv.wait_for(l, std::chrono::seconds(60), [&] { return ev.listed; });
    // The start listing has ended when the connection is Ready again.
    l.unlock();
    bool started = false;
    // The listing can be reported before the status is Ready again, so the start is retried: up to
    // 600 attempts with 5 ms between them, about 3 seconds of pauses.
    for (int i = 0; i < 600 && !started; ++i) {
        // A promise can be set only once, so each attempt gets its own. Waiting on the future
        // keeps `done` alive until the posted function has used it.
        std::promise<bool> done;
        auto f = done.get_future();
        session.Post([&](FtpConnection& c) {
            if (c.Status() != FTP_READY) return done.set_value(false);
            {
                // The lock ends before `start` is called, because callbacks made from inside
                // `start` take the same mutex and would block on it.
                std::lock_guard g(ev.m);
                // Set before the work begins, so that even a very short run's final Ready is
                // recognised.
                ev.running = true;
                // Drops the login and the start listing from the count.
                ev.commands = 0;
            }
            done.set_value(start(*queue, ev.folder));
        });
        started = f.get();
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    l.lock();
    // One limit of 600 seconds for the whole run; past it `over` is still false and the run is not
    // ok.
    ev.cv.wait_for(l, std::chrono::seconds(600), [&] { return ev.over; });
    QueueRun run;
    // `over` alone is not enough: a lost connection sets it too, together with `failed`.
    run.ok = started && ev.over && !ev.failed;
    run.commands = ev.commands;
    run.folders = ev.folders;
    run.found = ev.found;
    l.unlock();
    session.Post([&](FtpConnection& c) {
        // The queue refers to the connection, so it goes first, inside a posted function like the
        // one that made it, and before the disconnect.
        queue.reset();
        c.Disconnect();
    });
    session.Shutdown();
    return run;
}

// One transfer of the records `make` fills in from the start folder; true when every item went.
bool RunOurs(std::function<RemoteFolderList(const std::string& folder)> make, bool upload) {
    return RunOnQueue(Transfers(),
                      [&](FtpTransferQueue& queue, const std::string& folder) {
                          // Built only now, since the record's paths depend on the start folder,
                          // which is known after login.
                          RemoteFolderList list = make(folder);
                          return upload ? queue.Upload(std::move(list)) : queue.Download(std::move(list));
                      })
        .ok;
}

// One record moves the named files from one folder to one other. Items carry just a name; their
// remaining fields keep the defaults. For a download `source` is the remote folder, for an upload
// the local one.
RemoteFolderList OneRecord(std::string source, std::string target, std::vector<std::string> names) {
    RemoteFolder r;
    r.sourceFolder = std::move(source);
    r.targetFolder = std::move(target);
    for (auto& n : names) {
        RemoteItem item;
        item.name = std::move(n);
        r.items.push_back(std::move(item));
    }
    RemoteFolderList l;
    l.push_back(std::move(r));
    return l;
}

// Wall time of the iterations (the work runs on other threads and processes, so the main
// thread's CPU time says nothing): MB/s from it, and the CPU seconds of the side measured.
struct Wall {
    // The clock starts when the object is made, so its place in the loop decides what is measured.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double Seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
};

void Counters(benchmark::State& state, double cpu, uint64_t bytes, double seconds) {
    const double n = double(state.iterations());
    // `bytes` is per iteration and `seconds` is the sum over all of them; MB means 10^6 bytes.
    // Three rounds of 1 GiB in 6 s give about 537.
    state.counters["MB_per_s"] = benchmark::Counter(double(bytes) * n / 1e6 / seconds);
    // Average CPU seconds of one iteration.
    state.counters["cpu_s"] = benchmark::Counter(cpu / n);
}

void Down1GiBOurs(benchmark::State& state) {
    VsftpdServer& s = Transfers();
    const fs::path target = s.dir / "local" / "ours";
    fs::create_directories(target);
    double cpu = 0, seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A file left from the last round would let the size check pass without a new download.
        // Removing it is outside both the paused timer and `wall`.
        fs::remove(target / "big.bin");
        state.ResumeTiming();
        const Wall wall;
        const double before = CpuSeconds(RUSAGE_SELF);
        // The size is read only after a successful run: fs::file_size throws when the file does
        // not exist.
        if (!RunOurs([&](const std::string& folder) { return OneRecord(folder, target.string(), {"big.bin"}); },
                     false) ||
            fs::file_size(target / "big.bin") != kBigBytes)
            state.SkipWithError("download failed");
        cpu += CpuSeconds(RUSAGE_SELF) - before;
        seconds += wall.Seconds();
    }
    Counters(state, cpu, kBigBytes, seconds);
}

void Down1GiBCurl(benchmark::State& state) {
    VsftpdServer& s = Transfers();
    const fs::path out = s.dir / "local" / "curl.bin";
    double cpu = 0, seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(out);
        state.ResumeTiming();
        const Wall wall;
        // curl's time is added to the children's total once it has been waited for. The vsftpd
        // child is still running at this point, so its own use is not in the difference.
        const double before = CpuSeconds(RUSAGE_CHILDREN);
        int code = 0;
        if (!orv::RunProcessCapture({"/usr/bin/curl", "-s", "-o", out.string(), s.Url("big.bin")}, &code) ||
            code != 0 || fs::file_size(out) != kBigBytes)
            state.SkipWithError("curl failed");
        cpu += CpuSeconds(RUSAGE_CHILDREN) - before;
        seconds += wall.Seconds();
    }
    Counters(state, cpu, kBigBytes, seconds);
}

void Up1GiBOurs(benchmark::State& state) {
    VsftpdServer& s = Transfers();
    double cpu = 0, seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Removed straight from the served folder, so the size check below sees this round's
        // upload.
        fs::remove(s.dir / "root" / "up" / "big.bin");
        state.ResumeTiming();
        const Wall wall;
        const double before = CpuSeconds(RUSAGE_SELF);
        if (!RunOurs(
                [&](const std::string& folder) {
                    // The reverse of the download: the source is local and the target is "up"
                    // below the start folder.
                    return OneRecord((s.dir / "local").string(), JoinPathWithSeparator(folder, "up", '/'), {"big.bin"});
                },
                true) ||
            fs::file_size(s.dir / "root" / "up" / "big.bin") != kBigBytes)
            state.SkipWithError("upload failed");
        cpu += CpuSeconds(RUSAGE_SELF) - before;
        seconds += wall.Seconds();
    }
    Counters(state, cpu, kBigBytes, seconds);
}

void Up1GiBCurl(benchmark::State& state) {
    VsftpdServer& s = Transfers();
    double cpu = 0, seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(s.dir / "root" / "up" / "curl.bin");
        state.ResumeTiming();
        const Wall wall;
        const double before = CpuSeconds(RUSAGE_CHILDREN);
        int code = 0;
        // Uploads under a name of its own, so that the two sides never check each other's file.
        if (!orv::RunProcessCapture(
                {"/usr/bin/curl", "-s", "-T", (s.dir / "local" / "big.bin").string(), s.Url("up/curl.bin")}, &code) ||
            code != 0 || fs::file_size(s.dir / "root" / "up" / "curl.bin") != kBigBytes)
            state.SkipWithError("curl failed");
        cpu += CpuSeconds(RUSAGE_CHILDREN) - before;
        seconds += wall.Seconds();
    }
    Counters(state, cpu, kBigBytes, seconds);
}

std::vector<std::string> SmallNames() {
    std::vector<std::string> names;
    // Must match the names that Transfers() creates, f0.dat to f999.dat.
    for (int i = 0; i < kSmallFiles; ++i) names.push_back("f" + std::to_string(i) + ".dat");
    return names;
}

void SmallFilesOurs(benchmark::State& state) {
    VsftpdServer& s = Transfers();
    const fs::path target = s.dir / "local" / "small-ours";
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        orv_bench::RemoveTree(target);
        state.ResumeTiming();
        // Made before `wall` starts, so files_per_s covers the transfers alone.
        fs::create_directories(target);
        const Wall wall;
        if (!RunOurs(
                [&](const std::string& folder) {
                    // All 1,000 names go in one record, so a single login and one run of the queue
                    // fetch them.
                    return OneRecord(JoinPathWithSeparator(folder, "small", '/'), target.string(), SmallNames());
                },
                false))
            state.SkipWithError("downloads failed");
        seconds += wall.Seconds();
    }
    // Four rounds in 2 s give 1000 * 4 / 2 = 2000 files per second.
    state.counters["files_per_s"] = benchmark::Counter(double(kSmallFiles) * double(state.iterations()) / seconds);
}

void SmallFilesLftp(benchmark::State& state) {
    VsftpdServer& s = Transfers();
    const fs::path target = s.dir / "local" / "small-lftp";
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        orv_bench::RemoveTree(target);
        state.ResumeTiming();
        fs::create_directories(target);
        const Wall wall;
        int code = 0;
        // lftp expands the pattern itself and, like our side, logs in once for the whole set.
        if (!orv::RunProcessCapture(
                {"/usr/bin/lftp", "-u", "anonymous,bench@", "-p", std::to_string(s.port), "-e",
                 "set ftp:passive-mode on; mget -O " + target.string() + " small/*.dat; quit", "127.0.0.1"},
                &code) ||
            code != 0)
            state.SkipWithError("lftp failed");
        seconds += wall.Seconds();
    }
    state.counters["files_per_s"] = benchmark::Counter(double(kSmallFiles) * double(state.iterations()) / seconds);
}

// --- folder walks -------------------------------------------------------------------------------

constexpr int kTreeTop = 50, kTreeSub = 10, kTreeFiles = 10;  // 500 folders of files, 5,000 files
constexpr int kSearchFolders = 500, kSearchEntries = 100;     // 50,000 entries

// Makes paths such as d0/e0/f0.dat: 50 * 10 folders with 10 files each, 5,000 files. Files lie
// only in the innermost folders.
void FillTree(const fs::path& tree) {
    const std::string bytes(kSmallBytes, 't');
    for (int a = 0; a < kTreeTop; ++a)
        for (int b = 0; b < kTreeSub; ++b) {
            const fs::path folder = tree / ("d" + std::to_string(a)) / ("e" + std::to_string(b));
            fs::create_directories(folder);
            for (int f = 0; f < kTreeFiles; ++f)
                std::ofstream(folder / ("f" + std::to_string(f) + ".dat"), std::ios::binary) << bytes;
        }
}

// A writable server with the 5,000-file tree, a 50,000-entry tree and a local copy of the first.
VsftpdServer& Trees() {
    static VsftpdServer server(true, [](const fs::path& dir) {
        // The served and the local tree come from the same function, so the download and the
        // upload move the same files.
        FillTree(dir / "root" / "tree");
        FillTree(dir / "local" / "tree");
        fs::create_directories(dir / "root" / "up");
        for (int a = 0; a < kSearchFolders; ++a) {
            const fs::path folder = dir / "root" / "search" / ("s" + std::to_string(a));
            fs::create_directories(folder);
            // Opening and at once closing the stream leaves an empty file; a search needs the
            // names only.
            for (int f = 0; f < kSearchEntries; ++f) std::ofstream(folder / ("n" + std::to_string(f) + ".txt"));
        }
    });
    return server;
}

void WalkCounters(benchmark::State& state, double seconds, double folders, const QueueRun& last) {
    state.counters["folders_per_s"] = benchmark::Counter(folders * double(state.iterations()) / seconds);
    // The lftp callers pass an empty QueueRun, and its zero commands leave this counter out. For
    // our side the last iteration's count stands for all, as each one walks the same tree.
    if (folders > 0 && last.commands > 0)
        state.counters["commands_per_folder"] = benchmark::Counter(double(last.commands) / folders);
}

// The top folder, its 50 subfolders and their 500: 551 folders, the upper levels included because
// they are listed or created too.
constexpr double kTreeFolders = 1 + kTreeTop + kTreeTop * kTreeSub;

void TreeDownOurs(benchmark::State& state) {
    VsftpdServer& s = Trees();
    const fs::path target = s.dir / "local" / "down-ours";
    double seconds = 0;
    QueueRun run;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round starts without the target tree, so no round meets files that an earlier one
        // left.
        orv_bench::RemoveTree(target);
        state.ResumeTiming();
        const Wall wall;
        // `run` is declared outside the loop because the counters need its last value afterwards.
        run = RunOnQueue(s, [&](FtpTransferQueue& q, const std::string& folder) {
            return q.DownloadFolder(JoinPathWithSeparator(folder, "tree", '/'), target.string());
        });
        if (!run.ok) state.SkipWithError("folder download failed");
        seconds += wall.Seconds();
    }
    WalkCounters(state, seconds, kTreeFolders, run);
}

// lftp with the same folder, anonymous over loopback; `script` after the passive-mode setting.
bool Lftp(const VsftpdServer& s, const std::string& script) {
    int code = 0;
    return orv::RunProcessCapture({"/usr/bin/lftp", "-u", "anonymous,bench@", "-p", std::to_string(s.port), "-e",
                                   "set ftp:passive-mode on; " + script + "; quit", "127.0.0.1"},
                                  &code) &&
           code == 0;
}

void TreeDownLftp(benchmark::State& state) {
    VsftpdServer& s = Trees();
    const fs::path target = s.dir / "local" / "down-lftp";
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        orv_bench::RemoveTree(target);
        state.ResumeTiming();
        const Wall wall;
        if (!Lftp(s, "mirror tree " + target.string())) state.SkipWithError("lftp mirror failed");
        seconds += wall.Seconds();
    }
    WalkCounters(state, seconds, kTreeFolders, {});
}

void TreeUpOurs(benchmark::State& state) {
    VsftpdServer& s = Trees();
    double seconds = 0;
    QueueRun run;
    for (auto _ : state) {
        state.PauseTiming();
        orv_bench::RemoveTree(s.dir / "root" / "up" / "ours");
        state.ResumeTiming();
        const Wall wall;
        run = RunOnQueue(s, [&](FtpTransferQueue& q, const std::string& folder) {
            // The local tree comes first and the remote target second, the opposite of
            // DownloadFolder above.
            return q.UploadFiles((s.dir / "local" / "tree").string(), JoinPathWithSeparator(folder, "up/ours", '/'));
        });
        if (!run.ok) state.SkipWithError("folder upload failed");
        seconds += wall.Seconds();
    }
    WalkCounters(state, seconds, kTreeFolders, run);
}

void TreeUpLftp(benchmark::State& state) {
    VsftpdServer& s = Trees();
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        orv_bench::RemoveTree(s.dir / "root" / "up" / "lftp");
        state.ResumeTiming();
        const Wall wall;
        // With -R mirror takes the local folder as its source and the remote one as its target.
        if (!Lftp(s, "mirror -R " + (s.dir / "local" / "tree").string() + " up/lftp"))
            state.SkipWithError("lftp mirror -R failed");
        seconds += wall.Seconds();
    }
    WalkCounters(state, seconds, kTreeFolders, {});
}

void SearchOurs(benchmark::State& state) {
    VsftpdServer& s = Trees();
    double seconds = 0;
    QueueRun run;
    for (auto _ : state) {
        // Nothing is paused here, as a search writes no files that would have to be removed.
        const Wall wall;
        run = RunOnQueue(s, [&](FtpTransferQueue& q, const std::string& folder) {
            return q.SearchFolders(JoinPathWithSeparator(folder, "search", '/'), true);
        });
        // The expected total is 500 * 100 = 50,000, the files alone; the 500 folders that hold
        // them are not in it. A search that ends without error but misses a folder fails here.
        if (!run.ok || run.found != size_t(kSearchFolders) * kSearchEntries) state.SkipWithError("search failed");
        seconds += wall.Seconds();
    }
    // 501 folders: "search" itself and the 500 below it.
    WalkCounters(state, seconds, 1 + kSearchFolders, run);
}

void SearchLftp(benchmark::State& state) {
    VsftpdServer& s = Trees();
    double seconds = 0;
    for (auto _ : state) {
        const Wall wall;
        int code = 0;
        // The output is captured, so receiving all 50,000 lines is part of lftp's time; only the
        // exit code is checked.
        const auto out =
            orv::RunProcessCapture({"/usr/bin/lftp", "-u", "anonymous,bench@", "-p", std::to_string(s.port), "-e",
                                    "set ftp:passive-mode on; find search; quit", "127.0.0.1"},
                                   &code);
        if (!out || code != 0) state.SkipWithError("lftp find failed");
        seconds += wall.Seconds();
    }
    WalkCounters(state, seconds, 1 + kSearchFolders, {});
}
}  // namespace

// Ours stands first in each pair and the reference second. The servers start on first use, so a
// run limited to some pairs fills only the folders those need.
ORV_BENCH_PAIR(FtpList50000, ListBigFolderOurs, ListBigFolderCurl);
ORV_BENCH_PAIR(FtpParse1MLines, ParseLinesOurs, ParseLinesSscanf);
ORV_BENCH_PAIR(FtpDown1GiB, Down1GiBOurs, Down1GiBCurl);
ORV_BENCH_PAIR(FtpUp1GiB, Up1GiBOurs, Up1GiBCurl);
ORV_BENCH_PAIR(FtpDown1000Small, SmallFilesOurs, SmallFilesLftp);
// The two tree pairs and the search share the Trees() server, and each side writes below a folder
// name of its own.
ORV_BENCH_PAIR(FtpTreeDown5000, TreeDownOurs, TreeDownLftp);
ORV_BENCH_PAIR(FtpTreeUp5000, TreeUpOurs, TreeUpLftp);
ORV_BENCH_PAIR(FtpSearch50000, SearchOurs, SearchLftp);
ORV_BENCH_PAIR(FtpRefresh100000, RefreshListOurs, RefreshListLftp);
