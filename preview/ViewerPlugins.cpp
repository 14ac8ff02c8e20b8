#include "preview/ViewerPlugins.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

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

using GetWmfFn = unsigned char* (*)(const char*, size_t*);
using FreeWmfFn = void (*)(unsigned char*);

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n, size -= size_t(n);
    }
    return true;
}

// The child: loads the library, asks it, writes the size and the bytes, ends.
[[noreturn]] void GetWmfChild(int library, int out, const fs::path& file) {
    void* handle = LoadPluginLibrary(library);
    auto get = handle ? reinterpret_cast<GetWmfFn>(::dlsym(handle, "GetWMF")) : nullptr;
    auto release = handle ? reinterpret_cast<FreeWmfFn>(::dlsym(handle, "FreeWMF")) : nullptr;
    if (!get) ::_exit(2);
    size_t size = 0;
    unsigned char* bytes = get(file.c_str(), &size);
    if (!bytes || size == 0) ::_exit(3);
    const uint64_t size64 = size;
    const bool written = WriteAll(out, &size64, sizeof size64) && WriteAll(out, bytes, size);
    if (release) release(bytes);
    ::_exit(written ? 0 : 4);
}

}  // namespace

std::optional<std::vector<uint8_t>> RunGetWmf(const PluginRow& row, const fs::path& file, const GetWmfLimits& limits) {
    const int library = OpenTrustedPlugin(row);
    if (library < 0) return std::nullopt;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ::close(library);
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        GetWmfChild(library, pipeFds[1], file);
    }
    ::close(library);
    ::close(pipeFds[1]);
    if (child < 0) {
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
