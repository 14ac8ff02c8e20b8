/*
 * Turns system text files, uname strings and free-space queries into labelled rows.
 * CollectSystemFacts gathers the raw text into a FactSources, starts a query for each local mount
 * point and passes both to BuildFactRows, which runs the parsers and asks a callback for each
 * drive's figure. The parsers work only on the text they are given. Each query runs on a detached
 * thread that shares nothing with its caller but a promise, so a caller can stop waiting at any
 * time.
 */
#include "app/core/SystemFacts.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include "common/ByteSizeText.h"
#include "common/ResourceText.h"

namespace fs = std::filesystem;

namespace orv::app {

namespace {

constexpr unsigned kOsVersion = 62813;      // "OS Version"
constexpr unsigned kOsBuild = 62814;        // "OS Build"
constexpr unsigned kOsName = 62815;         // "OS Name"
constexpr unsigned kDriveFree = 62820;      // "Drive %s Free Space"
constexpr unsigned kKilobytes = 62823;      // "%sKB"
constexpr unsigned kMemTotal = 62824;       // "Total Physical Memory"
constexpr unsigned kMemFree = 62825;        // "Free Physical Memory"
constexpr unsigned kSwapUsed = 62826;       // "Paging File Used"
constexpr unsigned kSwapRemaining = 62827;  // "Paging File Remaining"

// The result is a view into the caller's buffer, so that buffer must outlive it. Dropping '\r'
// lets lines with CRLF endings parse as well.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A shell-style value of os-release: "quoted", 'quoted' or bare, with backslash escapes.
std::string Unquote(std::string_view v) {
    v = Trim(v);
    // The size test keeps a lone quote character from counting as both the opening and the closing
    // one.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        const char q = v.front();
        v = v.substr(1, v.size() - 2);
        // Inside single quotes a backslash is an ordinary character, so this text skips the
        // unescaping below.
        if (q == '\'') return std::string(v);
    }
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        // The backslash is dropped and the character after it copied as it stands; a backslash at
        // the very end has nothing to escape and is kept.
        if (v[i] == '\\' && i + 1 < v.size()) ++i;
        out += v[i];
    }
    return out;
}

// The kernel writes a space, tab, newline or backslash of a mount point as \ooo.
std::string UnescapeMountField(std::string_view f) {
    std::string out;
    for (size_t i = 0; i < f.size(); ++i) {
        // The length test comes first because the digit test reads three characters past the
        // backslash. A backslash without three octal digits is copied unchanged.
        if (f[i] == '\\' && f.size() - i >= 4 &&
            std::all_of(f.begin() + i + 1, f.begin() + i + 4, [](char c) { return c >= '0' && c <= '7'; })) {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space. The step of 3 and the loop's own
            // increment then pass over all four characters.
            out += char((f[i + 1] - '0') * 64 + (f[i + 2] - '0') * 8 + (f[i + 3] - '0'));
            i += 3;
        } else {
            out += f[i];
        }
    }
    return out;
}

// Apart from the "fuse" prefix, names must match whole, which is why "nfs4" has an entry beside
// "nfs".
bool IsLeftOutType(std::string_view type) {
    static constexpr std::array<std::string_view, 38> kTypes = {
        // pseudo and memory file systems
        "proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "ramfs", "cgroup", "cgroup2", "securityfs", "debugfs",
        "tracefs", "pstore", "bpf", "configfs", "mqueue", "hugetlbfs", "autofs", "binfmt_misc", "efivarfs", "fusectl",
        "rpc_pipefs", "nsfs", "selinuxfs", "squashfs", "nfsd",
        // network shares
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "9p", "glusterfs", "davfs", "lustre",
        // FUSE
        "fuse"};
    if (type.rfind("fuse", 0) == 0) return true;  // fuse, fuseblk, fuse.sshfs, ...
    return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
}

// Reads until the stream ends instead of asking for a size first, since files under /proc report a
// size of 0. A file that cannot be opened gives an empty string.
std::string ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fills in the first "%s" by plain replacement, so a percent sign in the value is harmless. A text
// without the placeholder comes back as it is, without the value.
std::string TextWith(unsigned id, const std::string& value) {
    std::string text = LoadResourceText(id);
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

}  // namespace

// The two keys may come in either order, so the choice between them waits until all lines are
// read. If a key is repeated, its last line counts.
std::string OsPrettyName(std::string_view osRelease) {
    std::string pretty, name;
    size_t at = 0;
    while (at < osRelease.size()) {
        size_t end = osRelease.find('\n', at);
        // A last line without a newline runs to the end of the text; `at` then passes the size and
        // ends the loop.
        if (end == std::string_view::npos) end = osRelease.size();
        std::string_view line = Trim(osRelease.substr(at, end - at));
        at = end + 1;
        if (line.rfind("PRETTY_NAME=", 0) == 0)
            pretty = Unquote(line.substr(12));
        else if (line.rfind("NAME=", 0) == 0)
            name = Unquote(line.substr(5));
    }
    return pretty.empty() ? name : pretty;
}

MemoryFigures ParseMemInfo(std::string_view meminfo) {
    MemoryFigures m;
    std::istringstream in{std::string(meminfo)};
    std::string key;
    uint64_t value = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        // "MemTotal: 16384 kB" splits into the key with its colon and the number; the unit is not
        // read. Lines without a number in second place are skipped.
        if (!(fields >> key >> value)) continue;
        if (key == "MemTotal:")
            m.totalKB = value;
        else if (key == "MemAvailable:")
            m.availableKB = value;
        else if (key == "SwapTotal:")
            m.swapTotalKB = value;
        else if (key == "SwapFree:")
            m.swapFreeKB = value;
    }
    return m;
}

std::vector<fs::path> LocalMountPoints(std::string_view mounts) {
    std::vector<fs::path> points;
    std::istringstream in{std::string(mounts)};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, point, type;
        // Splitting at blanks is sound because a blank inside a mount point is still escaped here;
        // it is decoded only after the split.
        if (!(fields >> device >> point >> type)) continue;
        if (IsLeftOutType(type)) continue;
        fs::path p = UnescapeMountField(point);
        if (p.empty() || !p.is_absolute()) continue;
        if (std::find(points.begin(), points.end(), p) == points.end()) points.push_back(std::move(p));
    }
    return points;
}

std::string KilobyteText(uint64_t kb) { return TextWith(kKilobytes, FormatNumberText(double(kb), 0, true)); }

std::vector<FactRow> BuildFactRows(const FactSources& src, const FreeSpaceQuery& freeKB) {
    std::vector<FactRow> rows;
    auto add = [&](FactRow::Kind kind, std::string name, std::string value) {
        rows.push_back({kind, std::move(name), std::move(value)});
    };
    if (std::string os = OsPrettyName(src.osRelease); !os.empty())
        add(FactRow::Kind::System, LoadResourceText(kOsName), os);
    if (!src.kernelRelease.empty()) add(FactRow::Kind::System, LoadResourceText(kOsVersion), src.kernelRelease);
    if (!src.kernelVersion.empty()) add(FactRow::Kind::System, LoadResourceText(kOsBuild), src.kernelVersion);

    const MemoryFigures m = ParseMemInfo(src.meminfo);
    if (m.totalKB) add(FactRow::Kind::Memory, LoadResourceText(kMemTotal), KilobyteText(*m.totalKB));
    if (m.availableKB) add(FactRow::Kind::Memory, LoadResourceText(kMemFree), KilobyteText(*m.availableKB));
    // The used figure is a difference, so both fields must be present or neither swap row is
    // added. A machine without swap reports 0 for both and still gets the rows.
    if (m.swapTotalKB && m.swapFreeKB) {
        // The subtraction is unsigned and would wrap if free exceeded total, so that case counts
        // as 0. A total of 8000 with 3000 free gives 5000 used.
        const uint64_t used = *m.swapTotalKB > *m.swapFreeKB ? *m.swapTotalKB - *m.swapFreeKB : 0;
        add(FactRow::Kind::Memory, LoadResourceText(kSwapUsed), KilobyteText(used));
        add(FactRow::Kind::Memory, LoadResourceText(kSwapRemaining), KilobyteText(*m.swapFreeKB));
    }

    for (const fs::path& point : LocalMountPoints(src.mounts)) {
        // Calling an empty std::function throws, so a missing callback is treated like an
        // unreadable drive: the row stays, with an empty value.
        const std::optional<uint64_t> kb = freeKB ? freeKB(point) : std::nullopt;
        add(FactRow::Kind::Drive, TextWith(kDriveFree, point.string()), kb ? KilobyteText(*kb) : std::string());
    }
    return rows;
}

namespace {

// Starts the free-space query of `mountPoint` on a thread of its own: statvfs can hang on a mount
// whose server is gone, and such a query is left to finish by itself.
std::future<std::optional<uint64_t>> StartFreeSpaceQuery(const fs::path& mountPoint) {
    // The thread holds its own reference to the promise, so a late answer still has a valid place
    // to go after the caller has dropped the future.
    auto answer = std::make_shared<std::promise<std::optional<uint64_t>>>();
    std::future<std::optional<uint64_t>> result = answer->get_future();
    // The path is copied into the thread, which may outlive the caller's reference. A future taken
    // from a promise does not block when destroyed, unlike one from std::async.
    std::thread([answer, path = mountPoint] {
        struct statvfs st {};
        if (::statvfs(path.c_str(), &st) != 0) {
            answer->set_value(std::nullopt);
            return;
        }
        // Multiplying in 128 bits keeps a huge block count from overflowing. 1000 available blocks
        // of 4096 bytes make 4,096,000 bytes, or 4000 KB.
        const unsigned __int128 bytes = (unsigned __int128)st.f_bavail * (st.f_frsize ? st.f_frsize : st.f_bsize);
        answer->set_value(uint64_t(bytes / 1024));
    }).detach();
    return result;
}

}  // namespace

std::optional<uint64_t> FreeSpaceKB(const fs::path& mountPoint, std::chrono::milliseconds limit) {
    std::future<std::optional<uint64_t>> result = StartFreeSpaceQuery(mountPoint);
    // Giving up here abandons only the answer; the thread goes on until statvfs returns.
    if (result.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return result.get();
}

std::vector<FactRow> CollectSystemFacts(std::chrono::milliseconds limit) {
    FactSources src;
    src.osRelease = ReadWholeFile("/etc/os-release");
    if (src.osRelease.empty()) src.osRelease = ReadWholeFile("/usr/lib/os-release");
    struct utsname u {};
    // If uname fails, both strings stay empty and BuildFactRows leaves their rows out.
    if (::uname(&u) == 0) {
        src.kernelRelease = u.release;
        src.kernelVersion = u.version;
    }
    src.meminfo = ReadWholeFile("/proc/meminfo");
    src.mounts = ReadWholeFile("/proc/self/mounts");
    // All mounts are asked at once, so that the whole list waits `limit` at most.
    std::vector<std::pair<fs::path, std::future<std::optional<uint64_t>>>> queries;
    // BuildFactRows parses this same text again, so the paths it asks for are equal to the ones
    // stored here.
    for (const fs::path& p : LocalMountPoints(src.mounts)) queries.emplace_back(p, StartFreeSpaceQuery(p));
    // One deadline serves all queries: a hung drive may use up the whole limit, yet later drives
    // that have already answered are still read, because waiting on a ready future succeeds even
    // past the deadline.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    return BuildFactRows(src, [&](const fs::path& p) -> std::optional<uint64_t> {
        for (auto& [point, answer] : queries)
            if (point == p) {
                // get() empties the future, so valid() must be tested before waiting in case the
                // same point is asked for again.
                if (!answer.valid() || answer.wait_until(deadline) != std::future_status::ready) return std::nullopt;
                return answer.get();
            }
        return std::nullopt;
    });
}

}  // namespace orv::app
