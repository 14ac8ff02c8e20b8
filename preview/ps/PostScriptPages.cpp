/*
 * Turns a PostScript or PDF file into RGB pixels by running the page worker on it and reading back
 * the records it leaves in a temporary file. RenderLastPage and RenderPdfPages both go through
 * RunWorker, which waits for the child and kills it on a stop request or at the deadline; they
 * then parse the output with ReadPage and delete it. A message already set after the run means the
 * output is not to be read, while an empty one lets the later steps fill in the reason.
 * TrimWhiteMargins and FitPageSize are plain calculations that need no worker.
 */
#include "preview/ps/PostScriptPages.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "common/Process.h"
#include "common/UserFolders.h"

namespace orv::preview {

namespace {

// The largest page taken from the worker (a 200-inch page at 72 dpi is 14,400 pixels a side).
constexpr int64_t kMaxPagePixels = int64_t(16384) * 16384;

// Reading the header with getline leaves the stream at the first pixel byte, and reading the
// pixels leaves it at the next record, so calls can follow one another. ORVNONE, a malformed
// header and cut-off pixels give no page and leave the message alone, so the caller supplies the
// reason.
std::optional<RgbPage> ReadPage(std::istream& in, std::string& message) {
    std::string head;
    if (!std::getline(in, head)) return std::nullopt;
    int w = 0, h = 0;
    if (head == "ORVNONE" || std::sscanf(head.c_str(), "ORVPAGE %d %d", &w, &h) != 2) return std::nullopt;
    // The product is taken in 64 bits so that large sides cannot overflow int. Checking before the
    // resize caps the buffer at 16384 * 16384 * 3 = 805,306,368 bytes.
    if (w < 1 || h < 1 || int64_t(w) * h > kMaxPagePixels) {
        message = "the page is too large to show";
        return std::nullopt;
    }
    RgbPage page;
    page.width = w;
    page.height = h;
    page.rgb.resize(size_t(w) * 3 * size_t(h));
    if (!in.read(reinterpret_cast<char*>(page.rgb.data()), std::streamsize(page.rgb.size()))) return std::nullopt;
    return page;
}

std::optional<RgbPage> ReadPageFile(const std::filesystem::path& file, std::string& message) {
    std::ifstream in(file, std::ios::binary);
    return ReadPage(in, message);
}

// One run of the worker program writing into a temporary file of its own.
struct WorkerRun {
    std::filesystem::path output;                 // removed by the caller
    PageOutcome stoppedAs = PageOutcome::Failed;  // Stopped or TimedOut when it was ended
    int code = -1;                                // the worker's exit status, -1 when it did not end
    std::string message;
};

WorkerRun RunWorker(std::vector<std::string> arguments, const std::atomic<bool>* stop,
                    std::chrono::milliseconds limit) {
    WorkerRun run;
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "orv-page-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        run.message = "no room for the page";
        return run;
    }
    // mkstemp has created the file to reserve its name; the worker opens it by path, so this
    // descriptor is not needed.
    close(fd);
    run.output = pattern;
    arguments.insert(arguments.begin(), PageWorkerPath().string());
    // The worker takes file, PDF flag, output and an optional "all". With its path in front,
    // {file, 1, all} is {worker, file, 1, all}, and index 3 puts the output before "all". Callers
    // must pass at least the file and the flag.
    arguments.insert(arguments.begin() + 3, run.output.string());
    SpawnOptions options;
    options.searchPath = false;
    options.nullStdio = true;  // the interpreter reads nothing from us and shows no text
    std::string error;
    const std::optional<pid_t> pid = SpawnProcess(arguments, options, &error);
    if (!pid) {
        run.message = "the page renderer could not start: " + error;
        return run;
    }
    const auto until = std::chrono::steady_clock::now() + limit;
    // The worker's end wakes the wait at once where the kernel gives a descriptor for the process;
    // elsewhere the wait looks again every 10 ms. The stop flag is looked at as often.
#ifdef SYS_pidfd_open
    const int ending = int(syscall(SYS_pidfd_open, *pid, 0));
#else
    const int ending = -1;
#endif
    int status = 0;
    bool ended = false;
    for (;;) {
        // Asked before the stop flag and the clock, so a worker that has already ended counts as
        // finished even past the limit. A negative result means the child cannot be waited for;
        // the code then stays -1.
        const pid_t done = waitpid(*pid, &status, WNOHANG);
        if (done == *pid || done < 0) {
            ended = done == *pid;
            break;
        }
        const bool stopped = stop && stop->load();
        if (stopped || std::chrono::steady_clock::now() >= until) {
            kill(*pid, SIGKILL);
            // Reaps the killed child, which would otherwise stay a zombie.
            waitpid(*pid, &status, 0);
            if (ending >= 0) close(ending);
            run.stoppedAs = stopped ? PageOutcome::Stopped : PageOutcome::TimedOut;
            run.message = stopped ? "stopped" : "the file did not finish within the time limit";
            return run;
        }
        if (ending >= 0) {
            pollfd fd{ending, POLLIN, 0};
            poll(&fd, 1, 10);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (ending >= 0) close(ending);
    // A worker that died from a signal, such as a crash, has no exit status and gives -1.
    // stoppedAs is still Failed here, which tells callers that the run was not cut short.
    run.code = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace

std::optional<RgbPage> TrimWhiteMargins(const RgbPage& page) {
    // The bounds start inside out, so the first pixel that is not white sets all four, and right
    // still at -1 means none was found.
    int left = page.width, right = -1, top = page.height, bottom = -1;
    for (int y = 0; y < page.height; ++y) {
        const uint8_t* row = &page.rgb[size_t(y) * size_t(page.width) * 3];
        for (int x = 0; x < page.width; ++x) {
            const uint8_t* p = row + 3 * x;
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return std::nullopt;
    if (left == 0 && top == 0 && right == page.width - 1 && bottom == page.height - 1) return page;
    RgbPage out;
    // Both bounds are inclusive: content from x = 100 to x = 299 gives a width of 200.
    out.width = right - left + 1;
    out.height = bottom - top + 1;
    out.rgb.resize(size_t(out.width) * 3 * size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        std::copy_n(&page.rgb[(size_t(top + y) * size_t(page.width) + size_t(left)) * 3], size_t(out.width) * 3,
                    &out.rgb[size_t(y) * size_t(out.width) * 3]);
    return out;
}

// A 612 x 792 page in a 306 x 600 window gets the scale min(1, 0.5, 0.757) = 0.5 and so 306 x 396.
// Without a usable window size the page keeps its own, and a very thin page keeps at least one
// pixel a side.
std::pair<int, int> FitPageSize(int width, int height, int clientWidth, int clientHeight) {
    if (width <= 0 || height <= 0) return {0, 0};
    double scale = 1.0;
    if (clientWidth > 0 && clientHeight > 0)
        scale = std::min({1.0, double(clientWidth) / width, double(clientHeight) / height});
    return {std::max(1, int(width * scale)), std::max(1, int(height * scale))};
}

std::filesystem::path PageWorkerPath() { return GetModuleFolder() / "orv-pages"; }

PageRun RenderLastPage(const std::filesystem::path& file, bool pdf, const std::atomic<bool>* stop,
                       std::chrono::milliseconds limit) {
    PageRun run;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        run.message = "the file cannot be found";
        return run;
    }
    WorkerRun worker = RunWorker({file.string(), pdf ? "1" : "0"}, stop, limit);
    run.message = worker.message;
    // Covers a run that never started as well as one that was stopped or timed out; a temporary
    // file may exist in each case and is removed unread.
    if (worker.stoppedAs != PageOutcome::Failed || worker.output.empty() || !run.message.empty()) {
        if (!worker.output.empty()) std::filesystem::remove(worker.output, ec);
        run.outcome = worker.stoppedAs;
        return run;
    }
    // Read whatever the exit status, because a file that fails midway can still have left a
    // rendered page.
    std::optional<RgbPage> page = ReadPageFile(worker.output, run.message);
    std::filesystem::remove(worker.output, ec);
    if (page) run.page = TrimWhiteMargins(*page);
    if (worker.code == 0) {
        run.outcome = run.page ? PageOutcome::Shown : PageOutcome::NoPage;
        // A reason set while reading, such as a page that is too large, is kept.
        if (!run.page && run.message.empty()) run.message = "the file has no page with content";
    } else {
        run.outcome = PageOutcome::Failed;
        if (run.message.empty())
            run.message = worker.code == 2 ? "the page renderer could not start" : "the file has an error";
    }
    return run;
}

std::vector<RgbPage> RenderPdfPages(const std::filesystem::path& pdf, std::string& message,
                                    std::chrono::milliseconds limit) {
    std::vector<RgbPage> pages;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(pdf, ec)) {
        message = "the file cannot be found";
        return pages;
    }
    WorkerRun worker = RunWorker({pdf.string(), "1", "all"}, nullptr, limit);
    message = worker.message;
    if (!worker.output.empty() && message.empty()) {
        std::ifstream in(worker.output, std::ios::binary);
        // Peeking ends the loop cleanly after the last whole record. A broken record ends it too,
        // and the pages before it are kept.
        while (in.peek() != std::char_traits<char>::eof()) {
            std::optional<RgbPage> page = ReadPage(in, message);
            if (!page) break;
            pages.push_back(std::move(*page));
        }
        // An error status alone gives no message once at least one page was read.
        if (pages.empty() && message.empty())
            message = worker.code == 0 ? "the file has no page" : "the file has an error";
    }
    if (!worker.output.empty()) std::filesystem::remove(worker.output, ec);
    return pages;
}

}  // namespace orv::preview
