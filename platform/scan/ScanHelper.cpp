#include "platform/scan/ScanHelper.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>

#include "platform/scan/ScanProtocol.h"

extern char** environ;

namespace plat::scan {

namespace {

using Clock = std::chrono::steady_clock;

// Sends all of `bytes`; false when the scanning program is gone, or has not taken them all by
// `deadline` (a program that stopped reading never holds up the caller).
bool SendAll(int fd, const std::string& bytes, Clock::time_point deadline) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, int(std::min<int64_t>(left.count(), 100)));
    }
    return true;
}

// Waits for the child until `deadline`, then kills it; its wait status, or -1.
int Reap(pid_t pid, Clock::time_point deadline) {
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        if (r < 0 && errno != EINTR) return -1;
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

std::string EndedText(int status) {
    if (status >= 0 && WIFSIGNALED(status))
        return "the scanning program stopped (signal " + std::to_string(WTERMSIG(status)) + ")";
    if (status >= 0 && WIFEXITED(status))
        return "the scanning program ended early (exit code " + std::to_string(WEXITSTATUS(status)) + ")";
    return "the scanning program ended early";
}

// What a frame of one conversation does: false ends it as failed, with *why.
using FrameHandler = std::function<bool(char type, std::string& payload, std::string* why)>;

// One run of the scanning program: the request out, frames in until its end frame. The program
// has ended (or was killed) when this returns.
ScanOutcome Converse(const ScanHelper& helper, const std::filesystem::path& program, const std::string& command,
                     const ScanRequest& request, const std::atomic<bool>* cancel, const FrameHandler& onFrame) {
    ScanOutcome out;
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        out.why = std::string("socketpair: ") + std::strerror(errno);
        return out;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The socket is the program's standard input; nothing else of ours goes with it.
    posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const std::string path = program.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(sv[1]);
    const int fd = sv[0];
    if (spawned != 0) {
        ::close(fd);
        out.result = ScanResult::NoSane;
        out.why = "cannot start " + path + ": " + std::strerror(spawned);
        return out;
    }

    proto::FrameReader reader;
    bool ended = false, failed = false, cancelSent = false;
    Clock::time_point lastHeard = Clock::now(), cancelDeadline{};
    // A program that does not take the request has mostly ended already: what it said before it
    // went is still read (its end frame, or the broken answer it gave) up to the end of the
    // stream. One that still runs without reading is silent, and ended as such.
    SendAll(fd, proto::EncodeFrame(proto::kRequest, proto::EncodeFields(proto::RequestFields(command, request))),
            lastHeard + helper.silenceLimit);
    std::vector<char> buffer(256 * 1024);
    while (!ended && !failed) {
        if (cancel && cancel->load() && !cancelSent) {
            cancelSent = true;
            cancelDeadline = Clock::now() + helper.cancelGrace;
            SendAll(fd, proto::EncodeFrame(proto::kCancel, {}), cancelDeadline);
        }
        if (cancelSent && Clock::now() >= cancelDeadline) break;  // it did not stop: killed below
        if (!cancelSent && Clock::now() - lastHeard >= helper.silenceLimit) {
            out.why = "the scanner stopped answering";
            failed = true;
            break;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR) {
            failed = true;
            break;
        }
        if (ready <= 0) continue;
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            failed = true;  // the program ended without its end frame
            break;
        }
        lastHeard = Clock::now();
        reader.Feed(buffer.data(), size_t(n));
        char type = 0;
        std::string payload;
        while (!ended && !failed && reader.Next(type, payload)) {
            if (type == proto::kEnd) {
                const auto fields = proto::DecodeFields(payload);
                int result = 0, pages = 0;
                if (!fields || fields->size() != 3 ||
                    std::from_chars(fields->at(0).data(), fields->at(0).data() + fields->at(0).size(), result).ec !=
                        std::errc() ||
                    result < 0 || result > int(ScanResult::Failed) ||
                    std::from_chars(fields->at(1).data(), fields->at(1).data() + fields->at(1).size(), pages).ec !=
                        std::errc()) {
                    out.why = "the scanning program sent a broken answer";
                    failed = true;
                    break;
                }
                out.result = ScanResult(result);
                out.why = fields->at(2);
                ended = true;
            } else if (!onFrame(type, payload, &out.why)) {
                failed = true;
            }
        }
        if (reader.Broken()) {
            out.why = "the scanning program sent a broken answer";
            failed = true;
        }
    }
    ::close(fd);
    // A program that has said its last word gets a moment to close the device; one that failed
    // or was cancelled past its grace is ended now.
    const Clock::time_point deadline = ended        ? Clock::now() + helper.cancelGrace
                                       : cancelSent ? cancelDeadline
                                                    : Clock::now() + std::chrono::milliseconds(500);
    const int status = Reap(pid, deadline);
    if (cancelSent) {
        // Whatever the program said after Cancel, the scan was cancelled.
        out.result = ScanResult::Cancelled;
        out.why.clear();
    } else if (!ended) {
        out.result = ScanResult::Failed;
        if (out.why.empty()) out.why = EndedText(status);
    }
    return out;
}

}  // namespace

bool SaneInstalled() {
    static const bool installed = [] {
        // Found by the dynamic linker, then let go: SANE is started only in the scanning program.
        void* lib = ::dlopen("libsane.so.1", RTLD_LAZY | RTLD_LOCAL);
        if (lib) ::dlclose(lib);
        return lib != nullptr;
    }();
    return installed;
}

bool ScanHelper::Available() const { return SaneInstalled() && ::access(program_.c_str(), X_OK) == 0; }

bool ScanHelper::ListDevices(std::vector<SaneDevice>& devices, std::string* why) const {
    devices.clear();
    const ScanOutcome out =
        Converse(*this, program_, "devices", {}, nullptr, [&](char type, std::string& payload, std::string* w) {
            const auto f = proto::DecodeFields(payload);
            if (type != proto::kDevice || !f || f->size() != 4) {
                *w = "the scanning program sent a broken answer";
                return false;
            }
            devices.push_back({(*f)[0], (*f)[1], (*f)[2], (*f)[3]});
            return true;
        });
    if (why) *why = out.why;
    if (out.result != ScanResult::Done) devices.clear();
    return out.result == ScanResult::Done;
}

ScanResult ScanHelper::ReadOptions(std::string& device, std::vector<ScanOption>& options, std::string* why) const {
    options.clear();
    ScanRequest r;
    r.device = device;
    std::string opened;
    const ScanOutcome out =
        Converse(*this, program_, "options", r, nullptr, [&](char type, std::string& payload, std::string* w) {
            const auto f = proto::DecodeFields(payload);
            std::optional<ScanOption> o;
            if (type == proto::kDevice && f && f->size() == 4) {
                opened = (*f)[0];
                return true;
            }
            if (type == proto::kOption && f && (o = proto::OptionFromFields(*f))) {
                options.push_back(std::move(*o));
                return true;
            }
            *w = "the scanning program sent a broken answer";
            return false;
        });
    if (why) *why = out.why;
    if (out.result != ScanResult::Done) {
        options.clear();
        return out.result;
    }
    if (!opened.empty()) device = opened;
    return ScanResult::Done;
}

ScanOutcome ScanHelper::Scan(const ScanRequest& request, const std::function<void(std::vector<uint8_t>)>& page,
                             const std::atomic<bool>& cancel, const std::function<void(int)>& progress) const {
    // The largest packed DIB a page within the request's limits makes: header, palette and rows
    // of at most three bytes a pixel padded to four.
    const uint64_t largest = 40 + 4 * 256 + 3 * request.maxPixels + 4 * uint64_t(request.maxSide);
    std::vector<uint8_t> dib;
    uint64_t expected = 0;
    bool inPage = false;
    int handed = 0;
    ScanOutcome out =
        Converse(*this, program_, "scan", request, &cancel, [&](char type, std::string& payload, std::string* why) {
            auto broken = [why] {
                *why = "the scanning program sent a broken answer";
                return false;
            };
            switch (type) {
            case proto::kProgress: {
                int percent = 0;
                if (std::from_chars(payload.data(), payload.data() + payload.size(), percent).ec != std::errc())
                    return broken();
                if (progress && !cancel.load()) progress(std::clamp(percent, 0, 100));
                return true;
            }
            case proto::kPageStart:
                if (inPage ||
                    std::from_chars(payload.data(), payload.data() + payload.size(), expected).ec != std::errc() ||
                    expected < 40 || expected > largest)
                    return broken();
                inPage = true;
                dib.clear();
                dib.reserve(size_t(expected));
                return true;
            case proto::kRows:
                if (!inPage || dib.size() + payload.size() > expected) return broken();
                dib.insert(dib.end(), payload.begin(), payload.end());
                return true;
            case proto::kPageEnd:
                if (!inPage || dib.size() != expected) return broken();
                inPage = false;
                // After Cancel no page is handed over, not even one that was whole just then.
                if (!cancel.load()) {
                    page(std::move(dib));
                    ++handed;
                }
                dib = {};
                return true;
            default: return broken();
            }
        });
    out.pages = handed;
    return out;
}

}  // namespace plat::scan
