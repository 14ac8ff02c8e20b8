/*
 * Starts child programs with posix_spawn and collects how they end. SpawnProcess and
 * RunProcessCapture share one internal spawn step, and WaitProcess turns a wait status into a
 * single number for both run-and-wait calls. RunHelper builds its own spawn, because it moves
 * descriptors out of the child's way and reads the pipe under limits of time, size and outside
 * cancellation. A pid handed out by SpawnProcess must still be waited for by its caller, while the
 * other calls reap their child before returning.
 */
#include "common/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace orv {
namespace {

// Shared by the plain and the capturing start; stdoutFd of -1 leaves standard output as the
// options set it. The file actions run in the child in the order they are added, before the
// program is loaded, so a relative argv[0] with a '/' is resolved from workingFolder.
std::optional<pid_t> Spawn(const std::vector<std::string>& argv, const SpawnOptions& options, int stdoutFd,
                           std::string* error) {
    if (argv.empty() || argv[0].empty()) {
        if (error) *error = "no program given";
        return std::nullopt;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The vector borrows the strings of argv, which must stay alive and unchanged until the spawn
    // call returns.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&attr);
    short flags = 0;
    if (options.newSession) flags |= POSIX_SPAWN_SETSID;
    if (flags) posix_spawnattr_setflags(&attr, flags);
    if (!options.workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&fa, options.workingFolder.c_str());
    if (options.nullStdio) {
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    }
    // Added after the /dev/null actions, so that the pipe wins for descriptor 1 when both are
    // asked for.
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&fa, stdoutFd, 1);

    pid_t pid = -1;
    bool search = options.searchPath && argv[0].find('/') == std::string::npos;
    int rc = search ? posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ)
                    : posix_spawn(&pid, args[0], &fa, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself rather than setting errno.
    if (rc != 0) {
        if (error) *error = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return std::nullopt;
    }
    return pid;
}

}  // namespace

std::optional<pid_t> SpawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options,
                                  std::string* error) {
    return Spawn(argv, options, -1, error);
}

int WaitProcess(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // SIGKILL is signal 9 and so gives 137; a program that itself exits with 137 looks the same
    // here.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int RunProcess(const std::vector<std::string>& argv, const SpawnOptions& options, std::string* error) {
    auto pid = SpawnProcess(argv, options, error);
    return pid ? WaitProcess(*pid) : -1;
}

std::optional<std::string> RunProcessCapture(const std::vector<std::string>& argv, int* exitCode, size_t maxBytes) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the started program; the copy that dup2 makes at
    // descriptor 1 does not inherit the flag and stays open there. The parent must close its own
    // write end after the spawn, or the read loop would never see the end of the pipe.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    auto pid = Spawn(argv, SpawnOptions{}, fds[1], nullptr);
    ::close(fds[1]);
    if (!pid) {
        ::close(fds[0]);
        return std::nullopt;
    }
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Output past the limit is read and dropped, so the child neither blocks on a full pipe
        // nor dies of a closed one. With maxBytes 100000 and two full reads of 65536, the first is
        // kept whole and the second gives 34464 bytes.
        if (out.size() < maxBytes) out.append(buf, std::min<size_t>(size_t(n), maxBytes - out.size()));
    }
    ::close(fds[0]);
    int code = WaitProcess(*pid);
    if (exitCode) *exitCode = code;
    return out;
}

namespace {

// A descriptor copied to 10 or above, closed on exec: the child's own numbers (0 to 3) are set
// by the spawn's actions and never meet it.
int HighDescriptor(int fd) {
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return high;
}

}  // namespace

// Returns the default NotStarted outcome on each failure before the child runs. Afterwards one
// loop waits, reads and passes on the output; `cut` remembers why the loop was left and decides
// whether the child is killed.
HelperOutcome RunHelper(const std::vector<std::string>& argv, int handed, const HelperLimits& limits,
                        const std::function<bool(std::span<const uint8_t>)>& reader) {
    // Started without copying this process: a fork of a large program with threads costs its
    // page tables, and loading a library in such a copy may wait forever on a lock another
    // thread held.
    HelperOutcome outcome;
    if (argv.empty()) return outcome;
    int given = -1;
    // A copy is passed on, so the caller keeps its own descriptor open and still has to close it.
    // The number of 10 or above keeps the actions on 0 and 1 from overwriting it before it is
    // copied to 3.
    if (handed >= 0 && (given = ::fcntl(handed, F_DUPFD_CLOEXEC, 10)) < 0) return outcome;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        if (given >= 0) ::close(given);
        return outcome;
    }
    pipeFds[1] = HighDescriptor(pipeFds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    if (given >= 0) posix_spawn_file_actions_adddup2(&actions, given, 3);
    pid_t child = -1;
    // A failed move of the write end counts as a failed spawn, so the cleanup below serves both
    // cases. The program is taken as a path, without a $PATH lookup.
    const int spawned = pipeFds[1] >= 0 ? posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ) : -1;
    posix_spawn_file_actions_destroy(&actions);
    if (given >= 0) ::close(given);
    if (pipeFds[1] >= 0) ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return outcome;
    }
    // Read until the child ends the pipe, the time runs out or the reader has enough.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.milliseconds);
    HelperEnd cut = HelperEnd::Exited;
    size_t total = 0;
    std::vector<uint8_t> buffer(65536);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Tested on every round, so a helper that keeps writing runs out of time just like a
        // silent one.
        if (left.count() <= 0) {
            cut = HelperEnd::TimedOut;
            break;
        }
        if (limits.keepGoing && !limits.keepGoing->load(std::memory_order_relaxed)) {
            cut = HelperEnd::Stopped;
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        // Waits in slices when the helper may be stopped from outside.
        const int slice = limits.keepGoing ? int(std::min<int64_t>(left.count(), 50)) : int(left.count());
        const int ready = ::poll(&p, 1, slice);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            // An empty slice is not yet a timeout. With 120 ms left the slice is 50, and 50 < 120
            // goes round again; with 30 ms left the slice is 30 and the time is up.
            if (slice < left.count()) continue;
            cut = HelperEnd::TimedOut;
            break;
        }
        if (ready < 0) {
            cut = HelperEnd::Stopped;
            break;
        }
        const ssize_t n = ::read(pipeFds[0], buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            cut = HelperEnd::Stopped;
            break;
        }
        if (n == 0) break;
        total += size_t(n);
        // Checked before the reader is called: exactly maxBytes is accepted, and the piece that
        // crosses the limit is never handed over.
        if (total > limits.maxBytes) {
            cut = HelperEnd::TooMuch;
            break;
        }
        if (!reader({buffer.data(), size_t(n)})) {
            cut = HelperEnd::Stopped;
            break;
        }
    }
    ::close(pipeFds[0]);
    // Killed before the wait, which would otherwise last as long as the helper chose to run. The
    // pid still belongs to the child, because it has not been reaped yet.
    if (cut != HelperEnd::Exited) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The reason for the cut goes first; otherwise the SIGKILL sent above would be reported as a
    // crash of the helper.
    if (cut != HelperEnd::Exited) {
        outcome.end = cut;
    } else if (WIFEXITED(status)) {
        outcome.end = HelperEnd::Exited;
        outcome.code = WEXITSTATUS(status);
    } else {
        outcome.end = HelperEnd::Signalled;
        outcome.code = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return outcome;
}

}  // namespace orv
