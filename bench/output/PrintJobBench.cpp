// Print Job of 100 files (each handed to the spooler as it is) beside `lp` run in a shell loop
// over the same files, both into a private CUPS server of the benchmark's own whose printer is
// stopped, so the jobs only queue; the queue is emptied between rounds, outside the timing.
// Goal: within 1.2 times lp's loop.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "output/PrintSheet.h"

namespace {

namespace fs = std::filesystem;

// Runs a cupsd child under a temporary folder and times two ways of queueing the same files on it.
// Both benchmarks share one PrivateCups, built by the first call to Cups(), which also sets
// CUPS_SERVER for this process and its children. That call has to come before any submission, and
// Ok() tells whether the server answered and the queue was set up.
constexpr int kFiles = 100;
constexpr char kQueue[] = "benchqueue";

// cupsd in the foreground on a socket of its own; the environment points lp at it.
class PrivateCups {
public:
    PrivateCups() {
        // The process id keeps simultaneous runs apart and lets the destructor delete the whole
        // folder.
        root_ = fs::temp_directory_path() / ("orv-print-job-bench-" + std::to_string(::getpid()));
        for (const char* d : {"spool", "cache", "log", "state", "run", "files"}) fs::create_directories(root_ / d);
        // Mode 1777, as on /tmp: any user can create files here, but the sticky bit stops them
        // removing each other's. The folder serves as both RequestRoot and TempDir.
        fs::permissions(root_ / "spool", fs::perms::all | fs::perms::sticky_bit);
        const std::string socket = (root_ / "run" / "cups.sock").string();
        std::ofstream(root_ / "cupsd.conf") << "Listen " << socket
                                            << "\nLogLevel warn\nMaxJobs 0\nPreserveJobFiles No\n"
                                               "PreserveJobHistory No\nBrowsing Off\nWebInterface No\n"
                                               "DefaultAuthType None\n<Location />\n  Order allow,deny\n"
                                               "  Allow all\n</Location>\n<Policy default>\n  <Limit All>\n"
                                               "    Order deny,allow\n  </Limit>\n</Policy>\n";
        const std::string r = root_.string();
        std::ofstream(root_ / "cups-files.conf")
            << "FileDevice Yes\nServerRoot " << r << "\nStateDir " << r << "/state\nCacheDir " << r
            << "/cache\nRequestRoot " << r << "/spool\nTempDir " << r << "/spool\nServerBin /usr/lib/cups\n"
            << "DataDir /usr/share/cups\nAccessLog " << r << "/log/access_log\nErrorLog " << r
            << "/log/error_log\nPageLog " << r << "/log/page_log\n";
        ::setenv("CUPS_SERVER", socket.c_str(), 1);
        // The address is in the environment before the fork, so the lpstat, lpadmin and cancel
        // calls reach this server and not the system's. With -f cupsd stays in the foreground, so
        // pid_ is the server itself. If exec fails, _exit ends the child without running the
        // parent's exit handlers.
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string conf = (root_ / "cupsd.conf").string(), files = (root_ / "cups-files.conf").string();
            ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr);
            ::_exit(127);
        }
        // Polls up to 100 times with 100 ms pauses, about 10 seconds plus the time lpstat takes.
        // If no answer comes, ok_ stays false.
        for (int i = 0; i < 100; ++i) {
            if (orv::RunProcessCapture({"/usr/bin/lpstat", "-r"}).value_or("").find("is running") !=
                std::string::npos) {
                // After -p, -E enables the queue and makes it accept jobs; cupsdisable then stops
                // the printing but not the accepting.
                ok_ = orv::RunProcess({"/usr/sbin/lpadmin", "-p", kQueue, "-E", "-v", "file:///dev/null"}) == 0 &&
                      orv::RunProcess({"/usr/sbin/cupsdisable", kQueue}) == 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (int i = 0; i < kFiles; ++i) {
            const fs::path f = root_ / "files" / ("file " + std::to_string(i) + ".txt");
            std::ofstream(f) << "a file handed to the spooler as it is, number " << i << "\n";
            files_.push_back(f);
        }
    }
    ~PrivateCups() {
        // The guard matters when fork failed: kill with -1 would signal every process this user
        // may signal. Waiting for the exit lets the server finish before its folder is deleted.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    bool Ok() const { return ok_; }
    const std::vector<fs::path>& Files() const { return files_; }
    // -x deletes the job files as well as cancelling, so the spool does not grow from round to
    // round.
    void EmptyQueue() { orv::RunProcess({"/usr/bin/cancel", "-a", "-x", kQueue}); }

private:
    fs::path root_;
    pid_t pid_ = -1;
    bool ok_ = false;
    std::vector<fs::path> files_;
};

PrivateCups& Cups() {
    static PrivateCups cups;
    return cups;
}

void PrintJobOurs(benchmark::State& state) {
    if (!Cups().Ok()) return state.SkipWithError("the private cupsd did not start");
    for (auto _ : state) {
        for (const fs::path& f : Cups().Files())
            if (orv::output::SubmitFileToSpooler(f, kQueue, 1) != 0) return state.SkipWithError("a file was refused");
        state.PauseTiming();
        Cups().EmptyQueue();
        state.ResumeTiming();
    }
    // The counter is multiplied by the iterations and divided by the time: 10 rounds in 2 measured
    // seconds show 500 files/s.
    state.counters["files/s"] = benchmark::Counter(kFiles, benchmark::Counter::kIsIterationInvariantRate);
}

void PrintJobLp(benchmark::State& state) {
    if (!Cups().Ok()) return state.SkipWithError("the private cupsd did not start");
    // The last "sh" becomes $0 of the script, so the paths appended below start at $1 and "$@"
    // covers all of them; without it the first file would be skipped. The quotes keep names such
    // as "file 0.txt" whole, and exit 1 passes the first lp failure on to RunProcess.
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     "for f in \"$@\"; do /usr/bin/lp -d " + std::string(kQueue) +
                                         " -n 1 -t \"$(basename \"$f\")\" \"$f\" >/dev/null || exit 1; done",
                                     "sh"};
    for (const fs::path& f : Cups().Files()) argv.push_back(f.string());
    for (auto _ : state) {
        if (orv::RunProcess(argv) != 0) return state.SkipWithError("lp failed");
        state.PauseTiming();
        Cups().EmptyQueue();
        state.ResumeTiming();
    }
    state.counters["files/s"] = benchmark::Counter(kFiles, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

ORV_BENCH_PAIR(PrintJobHundredFiles, PrintJobOurs, PrintJobLp);
