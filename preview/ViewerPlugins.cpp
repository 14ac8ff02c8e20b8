#include "preview/ViewerPlugins.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "common/UserFolders.h"

namespace orv::preview {

namespace fs = std::filesystem;

std::vector<fs::path> PluginFolders() {
    std::vector<fs::path> folders;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) folders.push_back(exe.parent_path() / "plugins");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    fs::path base;
    if (config && *config == '/')
        base = config;
    else if (home && *home)
        base = fs::path(home) / ".config";
    if (!base.empty()) folders.push_back(base / "Kestrane" / "Orvella" / "plugins");
    return folders;
}

std::vector<PluginRow> ReadPluginTable(const fs::path& folder) {
    std::vector<PluginRow> rows;
    std::ifstream in(folder / "plugins.ini");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#' || line[start] == ';') continue;
        const size_t eq = line.find('=', start);
        if (eq == std::string::npos) continue;
        const std::string code = line.substr(start, eq - start);
        std::string file = line.substr(eq + 1);
        while (!file.empty() && (file.back() == ' ' || file.back() == '\t')) file.pop_back();
        char* end = nullptr;
        const long value = std::strtol(code.c_str(), &end, 10);
        if (code.empty() || (*end != '\0' && *end != ' ' && *end != '\t') || value < 1 || value > 65535) continue;
        rows.push_back({uint16_t(value), file, folder});
    }
    return rows;
}

std::optional<PluginRow> FindPluginRow(uint16_t code, const std::vector<fs::path>& folders) {
    for (const fs::path& folder : folders)
        for (const PluginRow& row : ReadPluginTable(folder))
            if (row.code == code) return row;
    return std::nullopt;
}

namespace {

// Owned by the user or root and writable by neither group nor others.
bool Trusted(const struct stat& st) {
    return (st.st_uid == ::getuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int Refuse(std::string* why, const char* reason) {
    if (why) *why = reason;
    return -1;
}

}  // namespace

int OpenTrustedPlugin(const PluginRow& row, std::string* why) {
    const std::string& name = row.file;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return Refuse(why, "not a plain file name");
    const int dir = ::open(row.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return Refuse(why, "the folder cannot be opened");
    struct stat st {};
    if (::fstat(dir, &st) != 0 || !Trusted(st)) {
        ::close(dir);
        return Refuse(why, "the folder may be changed by others");
    }
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    ::close(dir);
    if (fd < 0) return Refuse(why, "the library cannot be opened (or is a link)");
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !Trusted(st)) {
        ::close(fd);
        return Refuse(why, "the library is not a regular file of the user or root, writable by them only");
    }
    return fd;
}

void* LoadPluginLibrary(int fd) {
    if (fd < 0) return nullptr;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ::close(fd);
    return library;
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

std::optional<std::vector<uint8_t>> RunGetWmf(const PluginRow& row, const fs::path& file, const GetWmfLimits& limits) {
    // The library is opened and checked here and handed over open; the plug-in runs in a
    // program of its own started without copying this process (a fork of a large program with
    // threads costs its page tables, and loading a library in such a copy may wait forever on a
    // lock another thread held).
    int opened = OpenTrustedPlugin(row);
    if (opened < 0) return std::nullopt;
    opened = HighDescriptor(opened);
    int pipeFds[2];
    if (opened < 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        if (opened >= 0) ::close(opened);
        return std::nullopt;
    }
    pipeFds[1] = HighDescriptor(pipeFds[1]);
    const std::string host = (GetModuleFolder() / "orv-plugin-wmf").string();
    const std::string path = file.string();
    char* const argv[] = {const_cast<char*>(host.c_str()), const_cast<char*>(path.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, opened, 3);
    pid_t child = -1;
    const int spawned = pipeFds[1] >= 0 ? posix_spawn(&child, argv[0], &actions, nullptr, argv, environ) : -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(opened);
    if (pipeFds[1] >= 0) ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return std::nullopt;
    }
    // Read the size, then the bytes, until the child ends the pipe or the time runs out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.milliseconds);
    std::vector<uint8_t> got;
    bool failed = false;
    uint8_t buffer[65536];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            failed = true;
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            failed = true;
            break;
        }
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0) break;
        if (got.size() + size_t(n) > limits.maxBytes + sizeof(uint64_t)) {
            failed = true;
            break;
        }
        got.insert(got.end(), buffer, buffer + n);
    }
    ::close(pipeFds[0]);
    if (failed) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || got.size() < sizeof(uint64_t)) return std::nullopt;
    uint64_t size = 0;
    std::memcpy(&size, got.data(), sizeof size);
    if (size != got.size() - sizeof size) return std::nullopt;
    got.erase(got.begin(), got.begin() + sizeof size);
    return got;
}

}  // namespace orv::preview
