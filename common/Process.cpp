#include "common/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace orv {
namespace {

std::optional<pid_t> Spawn(const std::vector<std::string>& argv, const SpawnOptions& options, int stdoutFd,
                           std::string* error) {
    if (argv.empty() || argv[0].empty()) {
        if (error) *error = "no program given";
        return std::nullopt;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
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
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&fa, stdoutFd, 1);

    pid_t pid = -1;
    bool search = options.searchPath && argv[0].find('/') == std::string::npos;
    int rc = search ? posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ)
                    : posix_spawn(&pid, args[0], &fa, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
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
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int RunProcess(const std::vector<std::string>& argv, const SpawnOptions& options, std::string* error) {
    auto pid = SpawnProcess(argv, options, error);
    return pid ? WaitProcess(*pid) : -1;
}

std::optional<std::string> RunProcessCapture(const std::vector<std::string>& argv, int* exitCode, size_t maxBytes) {
    int fds[2];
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
        if (out.size() < maxBytes) out.append(buf, std::min<size_t>(size_t(n), maxBytes - out.size()));
    }
    ::close(fds[0]);
    int code = WaitProcess(*pid);
    if (exitCode) *exitCode = code;
    return out;
}

}  // namespace orv
