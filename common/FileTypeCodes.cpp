#include "common/FileTypeCodes.h"

#include "common/AppSharedState.h"
#include "common/NameHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cerrno>
#include <utility>

namespace orv {

namespace {

// The published pattern table. The opening-filters database swaps in a whole new table on each
// rebuild; readers copy the pointer and so keep their table alive while they match.
OpeningPatternSlot g_openingPatterns;

std::string_view ExtensionOf(const std::filesystem::path& path) { return GetFileExtension(path.native()); }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

// The file name part of a path as bytes (file names need not be UTF-8).
std::string_view NamePart(const std::filesystem::path& path) {
    std::string_view s = path.native();
    size_t slash = s.rfind('/');
    return slash == std::string_view::npos ? s : s.substr(slash + 1);
}

// Opens a path for reading only when it is a regular file: folders, FIFOs, sockets and devices
// are refused before any open() that could block or have side effects. -1 when refused.
int OpenRegularFile(const std::filesystem::path& path, off_t* size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    // The name may have been replaced between the stat and the open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    if (size) *size = st.st_size;
    return fd;
}

// Reads up to n bytes at offset; the count read, or -1 on error.
ssize_t ReadAt(int fd, void* buf, size_t n, off_t offset) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd, static_cast<char*>(buf) + got, n - got, offset + static_cast<off_t>(got));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

}  // namespace

void PublishOpeningPatternTable(OpeningPatternSnapshot table) { g_openingPatterns.Store(std::move(table)); }

OpeningPatternSnapshot CurrentOpeningPatternTable() { return g_openingPatterns.Load(); }

bool MatchFilterPattern(std::string_view pattern, std::string_view subject) {
    size_t p = 0;
    size_t s = 0;
    while (p < pattern.size()) {
        const char c = pattern[p];
        if (c == '*') {
            // A final "*" takes whatever is left.
            if (p + 1 == pattern.size()) return true;
            const char next = pattern[p + 1];
            while (s < subject.size() && subject[s] != next) ++s;
            if (s == subject.size()) return false;
            ++p;  // `next` itself is compared on the next round
        } else if (c == '?') {
            if (s == subject.size()) return false;
            ++p;
            ++s;
        } else if (s < subject.size() && subject[s] == c) {
            ++p;
            ++s;
        } else if (s == subject.size()) {
            return false;
        } else {
            // Try the whole pattern again from the next subject character (no stepping back).
            p = 0;
            ++s;
        }
    }
    return s == subject.size();
}

std::string FileTypeSubject(const std::filesystem::path& path) {
    std::string_view name = NamePart(path);
    size_t dot = name.rfind('.');
    // A dot that begins the name marks a hidden file, not an extension (as GetFileExtension).
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string subject(name.substr(dot));
    for (char& c : subject) c = AsciiUpper(c);
    return subject;
}

uint16_t FileTypeOf(const std::filesystem::path& path, const OpeningPatternTable& table) {
    const std::string subject = FileTypeSubject(path);
    if (subject.empty()) return 0;
    for (const FilterPatternEntry& e : table.entries) {
        // Most patterns are "*." and a literal. The subject holds one dot, its first character,
        // so such a pattern can only match when that literal follows the dot: a cheap test
        // that skips the full match for nearly every entry (the result is the same).
        const std::string& p = e.pattern;
        if (p.size() > 2 && p[0] == '*' && p[1] == '.' && p[2] != '*' && p[2] != '?' &&
            (subject.size() < 2 || subject[1] != p[2]))
            continue;
        if (MatchFilterPattern(p, subject)) return e.code;
    }
    return 0;
}

uint16_t FileTypeOf(const std::filesystem::path& path) {
    OpeningPatternSnapshot table = CurrentOpeningPatternTable();
    return table ? FileTypeOf(path, *table) : 0;
}

int MatchOpeningFilters(const std::filesystem::path& path, AppSharedState& state) {
    state.currentTypeCode = FileTypeOf(path);
    return 1;
}

int UpdateCurrentFileType(const std::filesystem::path& path, AppSharedState& state) {
    return MatchOpeningFilters(path, state);
}

uint16_t CommandIdToFileType(uint32_t commandId) {
    // First code of each group's block, in group order.
    static constexpr std::array<uint16_t, 6> kFirstCode = {1, 301, 20, 200, 100, 550};
    const uint32_t id = commandId & 0xFFFFu;
    if (id < kFirstOpenAsCommand) return 0;
    const uint32_t offset = id - kFirstOpenAsCommand;
    const uint32_t group = offset / kOpenAsCommandsPerGroup;
    if (group >= kFirstCode.size()) return 0;
    return static_cast<uint16_t>(kFirstCode[group] + offset % kOpenAsCommandsPerGroup);
}

int IsBinaryFile(const std::filesystem::path& path) {
    int fd = OpenRegularFile(path, nullptr);
    if (fd < 0) return 1;
    unsigned char buf[512];
    ssize_t n = ReadAt(fd, buf, sizeof buf, 0);
    ::close(fd);
    if (n <= 0) return 1;
    size_t binary = 0;
    size_t other = 0;
    for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] == 0 || buf[i] >= 128) {
            ++binary;
            if (binary >= other) return 1;
        } else {
            ++other;
        }
    }
    return 0;
}

int IsExeFile(const std::filesystem::path& path) { return EqualsIgnoreAsciiCase(ExtensionOf(path), "exe") ? 1 : 0; }

int IsMimeExtension(const std::filesystem::path& path) {
    std::string_view ext = ExtensionOf(path);
    for (std::string_view e : {"mme", "mim", "eml", "b64"})
        if (EqualsIgnoreAsciiCase(ext, e)) return 1;
    return 0;
}

int IsBinHexExtension(const std::filesystem::path& path) {
    std::string_view ext = ExtensionOf(path);
    return (EqualsIgnoreAsciiCase(ext, "hqx") || EqualsIgnoreAsciiCase(ext, "bhx")) ? 1 : 0;
}

int IsGzipExtension(const std::filesystem::path& path) {
    std::string_view ext = ExtensionOf(path);
    for (std::string_view e : {"z", "gz", "tgz", "taz"})
        if (EqualsIgnoreAsciiCase(ext, e)) return 1;
    return 0;
}

int IsTarExtension(const std::filesystem::path& path) {
    return EqualsIgnoreAsciiCase(ExtensionOf(path), "tar") ? 1 : 0;
}

namespace {

// A desktop entry (freedesktop.org Desktop Entry Specification) whose [Desktop Entry] group
// says Type=Application: a launcher, which runs a program when opened.
bool IsApplicationDesktopEntry(const std::filesystem::path& path) {
    off_t size = 0;
    int fd = OpenRegularFile(path, &size);
    if (fd < 0) return false;
    // Launchers are small; the Type key stands in the first group.
    std::string text(static_cast<size_t>(std::min<off_t>(size, 64 * 1024)), '\0');
    ssize_t n = ReadAt(fd, text.data(), text.size(), 0);
    ::close(fd);
    if (n <= 0) return false;
    text.resize(static_cast<size_t>(n));

    auto trim = [](std::string_view v) {
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
        return v;
    };
    bool inMainGroup = false;
    std::string_view rest = text;
    while (!rest.empty()) {
        size_t eol = rest.find('\n');
        std::string_view line = trim(rest.substr(0, eol));
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        if (trim(line.substr(0, eq)) == "Type") return trim(line.substr(eq + 1)) == "Application";
    }
    return false;
}

}  // namespace

int IsExecutableName(std::string& name) {
    const std::filesystem::path asPath(name);
    for (char& c : name) c = AsciiUpper(c);
    for (std::string_view marker : {".EXE", ".PIF", ".BAT", ".COM"})
        if (name.find(marker) != std::string::npos) return 1;

    if (asPath.empty()) return 0;
    struct stat st {};
    if (::stat(asPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return 1;
    if (EqualsIgnoreAsciiCase(ExtensionOf(asPath), "desktop") && IsApplicationDesktopEntry(asPath)) return 1;
    return 0;
}

namespace {
std::atomic<ZipArchiveTest> gZipArchiveTest{nullptr};
}  // namespace

void RegisterZipArchiveTest(ZipArchiveTest test) { gZipArchiveTest.store(test); }

int IsZipArchive(const std::filesystem::path& path) {
    ZipArchiveTest test = gZipArchiveTest.load();
    return test ? test(path) : 0;
}

int IsPhotoCdFile(const std::filesystem::path& path) {
    static constexpr std::string_view kSignature = "PCD_IPI";
    static constexpr off_t kSignatureOffset = 2048;
    int fd = OpenRegularFile(path, nullptr);
    if (fd < 0) return 0;
    char buf[kSignature.size()];
    ssize_t n = ReadAt(fd, buf, sizeof buf, kSignatureOffset);
    ::close(fd);
    return (n == static_cast<ssize_t>(sizeof buf) && std::string_view(buf, sizeof buf) == kSignature) ? 1 : 0;
}

}  // namespace orv
