/*
 * Maps a file-type code to a plug-in library and gets that library opened, loaded or run.
 * PluginFolders gives the search order, FindPluginRow picks the first matching table row, and
 * OpenTrustedPlugin turns the row into an open descriptor after checking owner and mode. From
 * there on the descriptor, not the path, stands for the library: LoadPluginLibrary loads it into
 * this process, while RunGetWmf passes it to a helper process and collects the metafile bytes.
 */
#include "preview/ViewerPlugins.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "common/Process.h"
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
    // Only an absolute XDG_CONFIG_HOME counts; a relative or empty one falls back to .config under
    // HOME. With neither set, the user's folder is left out of the list.
    if (config && *config == '/')
        base = config;
    else if (home && *home)
        base = fs::path(home) / ".config";
    if (!base.empty()) folders.push_back(base / "Kestrane" / "Orvella" / "plugins");
    return folders;
}

// A folder without a table gives no rows, since the first getline on the unopened stream fails.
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
        // strtol stops at the first character that is no digit, so a blank before the equals sign
        // is accepted: "120 =view.so" gives code 120. The range test keeps the cast to 16 bits
        // from changing the value.
        if (code.empty() || (*end != '\0' && *end != ' ' && *end != '\t') || value < 1 || value > 65535) continue;
        rows.push_back({uint16_t(value), file, folder});
    }
    return rows;
}

// Folder order decides before row order, so a row in the first folder hides one for the same code
// in the second. The tables are read anew on every call.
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

// On success the caller owns the descriptor and must close it or pass it to LoadPluginLibrary.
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
    // Opened relative to the checked folder's descriptor, so renaming or replacing the folder in
    // between cannot redirect it. O_NONBLOCK keeps a FIFO of that name from blocking the open
    // before the regular-file test rejects it.
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    ::close(dir);
    if (fd < 0) return Refuse(why, "the library cannot be opened (or is a link)");
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !Trusted(st)) {
        ::close(fd);
        return Refuse(why, "the library is not a regular file of the user or root, writable by them only");
    }
    return fd;
}

// Takes over the descriptor and closes it whether or not loading works; a loaded library stays
// mapped without it. A negative value gives null, so the result of OpenTrustedPlugin can be passed
// straight in.
void* LoadPluginLibrary(int fd) {
    if (fd < 0) return nullptr;
    // Going through the descriptor loads the very file that was checked, even if its name now
    // leads to another.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ::close(fd);
    return library;
}

std::optional<std::vector<uint8_t>> RunGetWmf(const PluginRow& row, const fs::path& file, const GetWmfLimits& limits) {
    // The library is opened and checked here and handed over open.
    const int opened = OpenTrustedPlugin(row);
    if (opened < 0) return std::nullopt;
    std::vector<uint8_t> got;
    const HelperOutcome outcome =
        RunHelper({(GetModuleFolder() / "orv-plugin-wmf").string(), file.string()}, opened,
                  {limits.milliseconds, limits.maxBytes + sizeof(uint64_t)}, [&](std::span<const uint8_t> piece) {
                      got.insert(got.end(), piece.begin(), piece.end());
                      return true;
                  });
    ::close(opened);
    if (!outcome.Succeeded() || got.size() < sizeof(uint64_t)) return std::nullopt;
    uint64_t size = 0;
    std::memcpy(&size, got.data(), sizeof size);
    // The helper's output is an 8-byte size in native byte order, then the metafile: 100 bytes of
    // picture arrive as 108. A size that differs from what followed means a cut or overlong
    // answer, and all of it is dropped.
    if (size != got.size() - sizeof size) return std::nullopt;
    got.erase(got.begin(), got.begin() + sizeof size);
    return got;
}

}  // namespace orv::preview
