/*
 * Reads and changes the modification time and permission bits of files, and keeps their earlier
 * state in a binary undo file. LoadPropRecords takes the state, WritePropUndo stores it, and
 * ReadPropUndo with RestorePropRecords brings it back. The records must be loaded before a change,
 * because ApplyPropChanges updates only their failure marks, not their time or mode. Changes go
 * through the PropFs interface, whose disk version returns 0 or an errno value. A process-wide
 * atomic flag tells whether an undo is on offer.
 */
#include "batch/files/FileProps.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "batch/files/NameText.h"
#include "platform/fs/AtomicWrite.h"
#include "platform/paths/XdgDirs.h"

namespace orv::batch {
namespace {

constexpr uint64_t kTicksPerSecond = 10000000ULL;

FileTime FileTimeOf(const struct timespec& ts) {
    // A tick is 100 ns, so anything finer is lost: 250 ns counts as 2 ticks.
    const int64_t ticks = static_cast<int64_t>(ts.tv_sec) * static_cast<int64_t>(kTicksPerSecond) + ts.tv_nsec / 100;
    return static_cast<FileTime>(static_cast<int64_t>(kFileTimeUnixEpoch) + ticks);
}

struct timespec TimespecOf(FileTime t) {
    const int64_t ticks = static_cast<int64_t>(t) - static_cast<int64_t>(kFileTimeUnixEpoch);
    int64_t sec = ticks / static_cast<int64_t>(kTicksPerSecond);
    int64_t rest = ticks % static_cast<int64_t>(kTicksPerSecond);
    // Division truncates toward zero, so times before 1970 leave a negative rest, which tv_nsec
    // may not hold. One tick before the epoch gives sec 0 and rest -1, corrected to sec -1 and
    // rest 9999999.
    if (rest < 0) {
        rest += kTicksPerSecond;
        --sec;
    }
    struct timespec ts {};
    ts.tv_sec = static_cast<time_t>(sec);
    ts.tv_nsec = static_cast<long>(rest * 100);
    return ts;
}

class DiskProps : public PropFs {
public:
    int Stat(const std::string& path, uint32_t& mode) override {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return errno;
        mode = st.st_mode & 07777;
        return 0;
    }
    int SetMtime(const std::string& path, FileTime when) override {
        struct timespec times[2];
        times[0].tv_sec = 0;
        // UTIME_OMIT keeps the access time as it is; only the second element, the modification
        // time, is set.
        times[0].tv_nsec = UTIME_OMIT;
        times[1] = TimespecOf(when);
        return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? 0 : errno;
    }
    int SetMode(const std::string& path, uint32_t mode) override {
        return ::chmod(path.c_str(), static_cast<mode_t>(mode & 07777)) == 0 ? 0 : errno;
    }
};

// The process umask, read without changing it (other threads may be creating files).
uint32_t ProcessUmask() {
    std::string status;
    if (plat::ReadWholeFile("/proc/self/status", status, 1 << 16)) {
        const size_t at = status.find("Umask:");
        // The value is octal text after the six characters of "Umask:", and strtoul skips the
        // blank between them. If the line or file cannot be read, the common default 022 is used.
        if (at != std::string::npos) return static_cast<uint32_t>(std::strtoul(status.c_str() + at + 6, nullptr, 8));
    }
    return 022;
}

std::atomic<bool> g_propUndoAvailable{false};

void Put32(std::string& out, uint32_t v) {
    // Shifting out the low byte first gives little-endian output on any host, as ParsePropUndo
    // expects.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put64(std::string& out, uint64_t v) {
    Put32(out, static_cast<uint32_t>(v));
    Put32(out, static_cast<uint32_t>(v >> 32));
}

}  // namespace

PropFs& DiskPropFs() {
    // Built on the first call and kept for the rest of the process, so callers hold a reference
    // and own nothing.
    static DiskProps fs;
    return fs;
}

std::optional<PropRecord> LoadPropRecord(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    PropRecord r;
    r.path = path;
    r.mtime = FileTimeOf(st.st_mtim);
    r.mode = st.st_mode & 07777;
    return r;
}

std::vector<PropRecord> LoadPropRecords(const std::vector<std::string>& paths) {
    std::vector<PropRecord> records;
    // Paths that cannot be read are dropped silently, so the result may be shorter than the input
    // and, being sorted, does not match it by index.
    for (const std::string& p : paths)
        if (auto r = LoadPropRecord(p)) records.push_back(std::move(*r));
    std::sort(records.begin(), records.end(), [](const PropRecord& a, const PropRecord& b) { return a.path < b.path; });
    return records;
}

std::string AttributeText(const PropRecord& record) {
    std::string text;
    // One write bit is enough to lose the "R": mode 0464 is not shown as read-only because the
    // group may write.
    if ((record.mode & 0222) == 0) text += 'R';
    const size_t slash = record.path.rfind('/');
    const std::string_view name = std::string_view(record.path).substr(slash == std::string::npos ? 0 : slash + 1);
    if (!name.empty() && name[0] == '.') text += 'H';
    return text;
}

uint32_t ReadOnlyMode(uint32_t mode, bool readOnly, uint32_t umask) {
    if (readOnly) return mode & ~0222u;
    // Mode 0444 with umask 022 becomes 0644, and with umask 002 it becomes 0664. The owner's bit
    // is added even when the umask would mask it.
    return mode | 0200u | (0222u & ~umask);
}

bool ApplyPropChange(const std::string& path, const PropChange& change, PropFs& fs) {
    uint32_t mode = 0;
    // The current mode is needed below, and a file that cannot be examined fails here before
    // anything is changed.
    if (fs.Stat(path, mode) != 0) return false;
    bool ok = true;
    // Setting a time needs no write permission from the owner: the mode stays as it is meanwhile.
    if (change.mtime && fs.SetMtime(path, *change.mtime) != 0) ok = false;
    // An exact mode takes precedence over the read-only choice, so an undo is not altered by the
    // umask.
    std::optional<uint32_t> wanted = change.mode;
    if (!wanted && change.readOnly) wanted = ReadOnlyMode(mode, *change.readOnly, ProcessUmask());
    // chmod is skipped when the mode is already right. A failed time change does not prevent this
    // step; it only makes the result false.
    if (wanted && *wanted != mode && fs.SetMode(path, *wanted) != 0) ok = false;
    return ok;
}

size_t ApplyPropChanges(std::vector<PropRecord>& records, const PropChange& change, PropFs& fs) {
    size_t failures = 0;
    for (PropRecord& r : records) {
        // The mark is assigned on each run, so a failure from an earlier attempt is cleared, and
        // one bad file does not stop the others.
        r.failed = !ApplyPropChange(r.path, change, fs);
        if (r.failed) ++failures;
    }
    return failures;
}

size_t RestorePropRecords(std::vector<PropRecord>& records, PropFs& fs) {
    size_t failures = 0;
    for (PropRecord& r : records) {
        PropChange change;
        change.mtime = r.mtime;
        change.mode = r.mode;
        r.failed = !ApplyPropChange(r.path, change, fs);
        if (r.failed) ++failures;
    }
    return failures;
}

std::filesystem::path PropUndoPath() { return plat::ProgramStateFolder() / "OVPropUndo.dat"; }
bool PropUndoAvailable() { return g_propUndoAvailable; }
void SetPropUndoAvailable(bool on) { g_propUndoAvailable = on; }

std::string FormatPropUndo(const std::vector<PropRecord>& records) {
    std::string out;
    Put32(out, static_cast<uint32_t>(records.size()));
    for (const PropRecord& r : records) {
        // The length includes the terminating zero: "/a" is stored as 3, and its whole entry takes
        // 4 + 3 + 8 + 4 = 19 bytes. ParsePropUndo relies on this layout, so both must change
        // together.
        Put32(out, static_cast<uint32_t>(r.path.size() + 1));
        out += r.path;
        out += '\0';
        Put64(out, r.mtime);
        Put32(out, r.mode);
    }
    return out;
}

bool WritePropUndo(const std::vector<PropRecord>& records, const std::filesystem::path& file) {
    plat::EnsurePrivateFolder(file.parent_path());
    // The file lists the user's paths, so it is created with mode 0600. If the write fails, the
    // availability flag keeps its earlier value.
    if (!plat::WriteFileAtomically(file, FormatPropUndo(records), nullptr, 0600)) return false;
    SetPropUndoAvailable(true);
    return true;
}

std::optional<std::vector<PropRecord>> ParsePropUndo(std::string_view data) {
    size_t pos = 0;
    const auto get = [&](size_t n, uint64_t& v) {
        // pos never passes the end, so the subtraction cannot wrap, whereas pos + n could overflow
        // for a large n.
        if (data.size() - pos < n) return false;
        v = 0;
        for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(data[pos + i])) << (8 * i);
        pos += n;
        return true;
    };
    uint64_t count = 0;
    if (!get(4, count)) return std::nullopt;
    // No space is reserved from the stated count, since a damaged file could claim billions of
    // entries; the loop instead ends at the first one that is incomplete.
    std::vector<PropRecord> records;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t len = 0, time = 0, mode = 0;
        if (!get(4, len) || len == 0 || len > kMaxPathBytes || data.size() - pos < len) return std::nullopt;
        const std::string_view path = data.substr(pos, len - 1);
        // The view leaves out the terminator, so a zero found inside it means the length and the
        // text disagree.
        if (data[pos + len - 1] != '\0' || path.empty() || path[0] != '/' || path.find('\0') != std::string_view::npos)
            return std::nullopt;
        pos += len;
        if (!get(8, time) || !get(4, mode)) return std::nullopt;
        PropRecord r;
        r.path = std::string(path);
        r.mtime = time;
        // Masking keeps stray high bits of the file out of the mode that is later restored.
        r.mode = static_cast<uint32_t>(mode) & 07777;
        records.push_back(std::move(r));
    }
    std::sort(records.begin(), records.end(), [](const PropRecord& a, const PropRecord& b) { return a.path < b.path; });
    return records;
}

PropUndoRead ReadPropUndo(const std::filesystem::path& file, std::vector<PropRecord>& records) {
    records.clear();
    std::string data;
    std::error_code ec;
    // An error while checking also yields false, so it is reported as missing and the file is not
    // deleted.
    if (!std::filesystem::exists(file, ec)) {
        SetPropUndoAvailable(false);
        return PropUndoRead::kMissing;
    }
    std::optional<std::vector<PropRecord>> parsed;
    // Reading is limited to 256 MiB. A failed read and a failed parse both leave parsed empty and
    // are handled alike below.
    if (plat::ReadWholeFile(file, data, size_t(256) << 20)) parsed = ParsePropUndo(data);
    if (!parsed) {
        std::filesystem::remove(file, ec);
        SetPropUndoAvailable(false);
        return PropUndoRead::kDamaged;
    }
    // The list is filled only on this path; after kMissing or kDamaged it is empty. Success does
    // not switch the availability flag on.
    records = std::move(*parsed);
    return PropUndoRead::kOk;
}

}  // namespace orv::batch
