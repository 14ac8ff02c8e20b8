/*
 * Builds, cuts and probes path texts, and converts between UTF-8 and UTF-16. The text helpers work
 * on bytes alone, while the probes ask the file system and report 1 or 0, with 0 also covering
 * input they refuse. The extension and base-name helpers share GetExtensionDotPos, so they agree
 * on what counts as a hidden name.
 */
#include "common/PathHelpers.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "common/FileProbes.h"
#include "common/NameHelpers.h"
#include "common/ResourceText.h"

namespace orv {
namespace {

// A system call reads a path only up to its first NUL, so without this test "a\0b" would act on
// "a".
bool HasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

constexpr size_t kPathMax = 4096;  // PATH_MAX, terminator included
constexpr size_t kNameMax = 255;   // NAME_MAX

}  // namespace

// Makes each prefix in turn, skipping empty and "." parts: "/a//./b" makes "/a" and then "/a/b".
int CreateDirectoryPath(std::string_view path) {
    if (path.empty() || HasNul(path)) return 0;
    std::string prefix;
    prefix.reserve(path.size());
    size_t pos = 0;
    if (path[0] == '/') {
        prefix = "/";
        pos = 1;
    }
    // A trailing "/" leaves `pos` equal to the size, which gives one empty part; after the last
    // part `pos` is size + 1 and the loop ends.
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") continue;
        if (!prefix.empty() && prefix.back() != '/') prefix += '/';
        prefix += part;
        // EEXIST and EACCES do not end the walk, because the prefix may already be there; the
        // IsFolderPath check at the end decides the result.
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST && errno != EACCES) return 0;
    }
    return IsFolderPath(path);
}

// Joins with one "/" between the two: "a/" and "/b" give "a/b". An empty buffer gets no separator,
// so "" and "/b" give "b", where JoinPath gives "/b". `part` must not view `buffer`, whose text
// may move when it grows.
std::string& AppendPathPart(std::string& buffer, std::string_view part) {
    if (!buffer.empty() && buffer.back() != '/') buffer += '/';
    if (!part.empty() && part.front() == '/') part.remove_prefix(1);
    buffer += part;
    return buffer;
}

int StripLastPathPart(std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return 0;
    // The root is kept: "/a" becomes "/", and "/" stays as it is and still returns 1. A caller
    // that strips in a loop has to stop at "/" itself.
    path.resize(slash == 0 ? 1 : slash);
    return 1;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (out.empty() || out.back() != '/') out += '/';
    if (!name.empty() && name.front() == '/') name.remove_prefix(1);
    out += name;
    return out;
}

int IsFileEmpty(std::string_view path) {
    if (path.empty() || HasNul(path)) return 0;
    // Opening for reading and writing means that a folder, or a file the caller may not write,
    // gives 0 just like a file with content.
    int fd = ::open(std::string(path).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return 0;
    struct stat st {};
    bool empty = ::fstat(fd, &st) != 0 || st.st_size == 0;
    ::close(fd);
    return empty ? 1 : 0;
}

std::string CStringFromResource(unsigned id) { return LoadResourceText(id); }

int GetPathKind(std::string_view path) {
    uint64_t size = 0;
    return GetPathKindAndSize(path, size);
}

int IsValidPathSyntax(std::string_view path) {
    if (path.empty() || path.front() != '/' || HasNul(path)) return 0;
    // The limit counts the terminator, so 4095 bytes pass and 4096 do not.
    if (path.size() >= kPathMax) return 0;
    size_t pos = 0;
    while (pos < path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        // Counted in bytes, not characters. Empty components, as in "//", pass.
        if (end - pos > kNameMax) return 0;
        pos = end + 1;
    }
    return 1;
}

// Answers for a path that need not exist yet by climbing to its nearest existing ancestor: for
// "/mnt/x/y" with only "/mnt" present, statvfs is asked about "/mnt".
int IsDriveReady(std::string_view path) {
    if (path.empty() || HasNul(path)) return 0;
    std::string p(path);
    for (;;) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) {
            struct statvfs vfs {};
            return ::statvfs(p.c_str(), &vfs) == 0 ? 1 : 0;
        }
        // Only a missing component is a reason to climb; another error, such as denied access,
        // ends with 0.
        if (errno != ENOENT && errno != ENOTDIR) return 0;
        std::string parent = GetParentFolder(StripTrailingSlash(p));
        if (parent.empty()) parent = ".";
        // "/" and "." are their own parents here, so this ends the climb when even they cannot be
        // reached.
        if (parent == p) return 0;
        p = std::move(parent);
    }
}

int FileStatusExists(std::string_view path) {
    if (path.empty() || HasNul(path)) return 0;
    struct stat st {};
    return ::stat(std::string(path).c_str(), &st) == 0 ? 1 : 0;
}

// Gives the position of the dot itself, 5 for "a.tar.gz", or the text's size when there is no
// extension, so that cutting at the result then keeps the whole name.
size_t GetExtensionDotPos(std::string_view text) {
    if (text.empty()) return 0;
    for (size_t i = text.size(); i-- > 0;) {
        char c = text[i];
        if (c == '/') break;
        if (c == '.') {
            if (i == 0 || text[i - 1] == '/') break;  // a hidden name, not an extension
            return i;
        }
    }
    return text.size();
}

std::string GetExtensionText(std::string_view path) {
    size_t dot = GetExtensionDotPos(path);
    return dot < path.size() ? std::string(path.substr(dot + 1)) : std::string();
}

size_t GetFileNamePos(std::string_view text) {
    size_t slash = text.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

std::string GetFileBaseName(std::string_view path) {
    // The folder is cut off first; for "dir/" the position is 4, the end of the text, and the base
    // name is empty.
    std::string_view name = path.substr(GetFileNamePos(path));
    size_t dot = GetExtensionDotPos(name);
    return std::string(name.substr(0, dot));
}

std::string& AddBackslash(std::string& path) {
    // An empty path becomes "/", the root, unlike in AppendPathPart.
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::u16string AnsiToWide(std::string_view text) {
    if (text.empty()) return {};
    glong written = 0;
    gunichar2* w = g_utf8_to_utf16(text.data(), static_cast<glong>(text.size()), nullptr, &written, nullptr);
    // GLib returns null for invalid UTF-8, so an empty result from a text that is not empty means
    // the conversion failed.
    if (w == nullptr) return {};
    std::u16string out(reinterpret_cast<const char16_t*>(w), static_cast<size_t>(written));
    g_free(w);
    return out;
}

std::string WideToAnsi(std::u16string_view text) {
    if (text.empty()) return {};
    glong written = 0;
    gchar* s = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(text.data()), static_cast<glong>(text.size()),
                               nullptr, &written, nullptr);
    // An unpaired surrogate ends here, with an empty result.
    if (s == nullptr) return {};
    std::string out(s, static_cast<size_t>(written));
    g_free(s);
    return out;
}

// `size` counts a terminator, so at most size - 1 bytes are kept. "aé" is 3 bytes: with size 3 the
// cut starts at 2, inside the "é", moves back to 1 and leaves "a".
std::string CopyTextLimited(std::string_view source, size_t size) {
    if (size == 0) return {};
    if (source.size() <= size - 1) return std::string(source);
    size_t n = size - 1;
    // Back off over continuation bytes so a multi-byte character is not cut in two.
    size_t cut = n;
    while (cut > 0 && (static_cast<unsigned char>(source[cut]) & 0xC0) == 0x80) --cut;
    return std::string(source.substr(0, cut));
}

// Counts NUL-terminated strings up to an empty one: "a\0b\0\0" gives 2. A last string without its
// NUL is not counted, so "a\0b" gives 1. The first string is counted even when empty, because the
// end test comes after it.
size_t CountMultiStrings(std::string_view list) {
    if (list.empty()) return 0;
    size_t count = 0, pos = 0;
    do {
        size_t nul = list.find('\0', pos);
        if (nul == std::string_view::npos) break;
        ++count;
        pos = nul + 1;
    } while (pos < list.size() && list[pos] != '\0');
    return count;
}

}  // namespace orv
