/*
 * Works out new file names from masks, carries out the renames and keeps a text record for undoing
 * them. ComputeNewNames fills each row's newName and sums up the problems in one status;
 * ApplyRenames then takes the rows in order and stops at the first failure, with a count that
 * RestoreRenames can use to go back. Disk access for both goes through NameProbe and RenameFs, so
 * other implementations can stand in. Reading the undo file yields rows of the same kind with the
 * old name as newName, the form ApplyRenames takes. One process-wide flag tells whether an undo is
 * on offer.
 */
#include "batch/files/RenameFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <unordered_set>

#include "batch/files/NameText.h"
#include "platform/fs/AtomicWrite.h"
#include "platform/fs/UniqueFd.h"
#include "platform/paths/XdgDirs.h"
#include "platform/shell/FileOperations.h"

namespace orv::batch {

// Walks the mask while `pos` walks the source. A plain mask character overtypes one source
// character unless insert is on: with source "photo", "ab*" gives "aboto" and "/iab*" gives
// "abphoto".
int RenameTemplate(std::string_view source, std::string_view tmpl, std::string_view counter, std::string& out) {
    out.clear();
    size_t pos = 0;  // read position in source
    bool insert = false, upper = false, lower = false;
    const auto skipOne = [&] {
        if (pos < source.size()) pos += CharLengthAt(source, pos);
    };
    const auto copyOne = [&] {
        const size_t n = CharLengthAt(source, pos);
        const std::string_view ch = source.substr(pos, n);
        out += upper ? UpperChar(ch) : lower ? LowerChar(ch) : std::string(ch);
        pos += n;
    };
    for (size_t t = 0; t < tmpl.size();) {
        // Tested between mask steps only, so one "*" can overshoot the limit; the test at the end
        // catches that.
        if (out.size() > kMaxNameBytes) return kTemplateOutputFull;
        const char c = tmpl[t];
        if (c == '*') {
            while (pos < source.size()) copyOne();
            ++t;
        } else if (c == '?') {
            // Past the end of the source, "?" still yields a character, a space.
            if (pos < source.size())
                copyOne();
            else
                out += ' ';
            ++t;
        } else if (c == '/') {
            if (t + 1 >= tmpl.size()) return kTemplateBadCode;
            switch (tmpl[t + 1]) {
            case '-': skipOne(); break;
            case 'i':
            case 'I': insert = !insert; break;
            case 'u':
            case 'U':
                // Upper and lower exclude each other, and a repeated code switches its mode off.
                // They act on copied source characters only, not on mask text or the counter.
                upper = !upper;
                if (upper) lower = false;
                break;
            case 'l':
            case 'L':
                lower = !lower;
                if (lower) upper = false;
                break;
            case 'n':
            case 'N':
                // The counter overtypes one source character per digit: "/n*" with counter "007"
                // turns "image" into "007ge".
                for (size_t i = 0; i < counter.size(); ++i) {
                    out += counter[i];
                    if (!insert) skipOne();
                }
                break;
            default: return kTemplateBadCode;
            }
            t += 2;
        } else {
            const size_t n = CharLengthAt(tmpl, t);
            out.append(tmpl.substr(t, n));
            if (!insert) skipOne();
            t += n;
        }
    }
    return out.size() > kMaxNameBytes ? kTemplateOutputFull : kTemplateOk;
}

// Pads the sum to nine digits and keeps the last `digits`: row 4, start 10, 3 digits give "014". A
// sum too wide loses its leading digits, which is why ComputeNewNames lowers the start.
std::string CounterText(uint64_t row, uint64_t start, unsigned digits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%09llu", static_cast<unsigned long long>(row + start));
    const std::string text(buf);
    return digits >= text.size() ? text : text.substr(text.size() - digits);
}

// Zero counts as one digit; 250 gives 3.
unsigned DecimalDigits(uint64_t count) {
    unsigned d = 1;
    while (count >= 10) {
        count /= 10;
        ++d;
    }
    return d;
}

// The folder keeps its closing slash, so folder + name is the path again. Only the last dot splits
// the name: "a.tar.gz" has the base "a.tar", and ".profile" has an empty base and the extension
// "profile".
RenameRow RowFromPath(std::string_view path) {
    RenameRow row;
    const size_t slash = path.rfind('/');
    row.folder = std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
    row.name = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
    const size_t dot = row.name.rfind('.');
    if (dot == std::string::npos) {
        row.base = row.name;
    } else {
        row.base = row.name.substr(0, dot);
        row.ext = row.name.substr(dot + 1);
    }
    return row;
}

std::string JoinNewName(std::string_view base, std::string_view ext) {
    std::string name(base);
    // An empty extension adds no dot.
    if (!ext.empty()) {
        name += '.';
        name += ext;
    }
    return name;
}

bool IsProgramFileName(std::string_view name) {
    const size_t dot = name.rfind('.');
    // The dot and exactly three characters must remain, so "setup.EXE" passes on to the comparison
    // and "a.so" does not.
    if (dot == std::string_view::npos || name.size() - dot != 4) return false;
    std::string ext(name.substr(dot));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const char* p : {".exe", ".dll", ".com", ".vxd", ".386", ".sys", ".ocx"})
        if (ext == p) return true;
    return false;
}

namespace {

// Uses lstat so that a symbolic link counts as an entry itself; a dangling link still occupies its
// name.
class DiskNameProbe : public NameProbe {
public:
    bool Exists(const std::string& path) const override {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0;
    }
    bool SameFile(const std::string& a, const std::string& b) const override {
        struct stat sa, sb;
        // Device and inode together identify a file, so two hard links to it also count as the
        // same.
        return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
               sa.st_ino == sb.st_ino;
    }
};

}  // namespace

const NameProbe& DiskProbe() {
    static const DiskNameProbe probe;
    return probe;
}

// Settles the counter's width and start first, then names the rows, then looks for duplicates
// among them. Rows whose file is gone are removed from the caller's list, so row indexes taken
// before the call may no longer fit.
RenamePass ComputeNewNames(std::vector<RenameRow>& rows, const RenameSettings& s, const NameProbe& probe) {
    RenamePass pass;
    pass.minDigits = DecimalDigits(s.fileCount);
    if (pass.minDigits > 9) pass.minDigits = 9;
    // Zero or less asks for the automatic width. Nine is the ceiling because CounterText pads to
    // nine.
    pass.digits = s.digits <= 0 ? pass.minDigits : static_cast<unsigned>(std::min(s.digits, 9));
    if (pass.digits < pass.minDigits) {
        pass.digits = pass.minDigits;
        pass.digitsRaised = true;
    }
    pass.start = s.start;
    // `limit` is 10 to the power of `digits`, the first number that no longer fits. With 50 files,
    // 2 digits and start 80, 130 exceeds 100, so the start drops to 50 and the last file gets 99.
    uint64_t limit = 1;
    for (unsigned i = 0; i < pass.digits; ++i) limit *= 10;
    if (pass.start + s.fileCount > limit) {
        pass.start = limit > s.fileCount ? limit - s.fileCount : 0;
        pass.startLowered = true;
    }
    if (rows.empty()) {
        pass.namesValid = false;
        return pass;
    }
    bool blank = false, tooLong = false, clash = false;
    std::string base, ext;
    for (size_t i = 0; i < rows.size();) {
        RenameRow& row = rows[i];
        // `i` stays put after the erase because the next row slides into its place; the counter
        // therefore has no gap for a vanished file.
        if (!probe.Exists(row.Path())) {
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
            ++pass.vanished;
            continue;
        }
        const std::string counter = CounterText(i, pass.start, pass.digits);
        // Only a bad code ends the pass. An overfull result is longer than kMaxNameBytes, so the
        // length test below picks it up.
        if (RenameTemplate(row.base, s.nameMask, counter, base) == kTemplateBadCode ||
            RenameTemplate(row.ext, s.extMask, counter, ext) == kTemplateBadCode) {
            pass.badCode = true;
            pass.namesValid = false;
            return pass;
        }
        std::string name = JoinNewName(base, ext);
        bool rowTooLong = false;
        if (name.empty()) {
            name = kBlankMarker;
            blank = true;
        } else if (name.size() > kMaxNameBytes || row.folder.size() + name.size() >= kMaxPathBytes) {
            // The path test uses >= because PATH_MAX includes the closing zero byte, while a name
            // may fill all 255 bytes.
            name = kTooLongMarker;
            tooLong = rowTooLong = true;
        }
        row.newName = name;
        row.computed = true;
        // A name taken by another entry is a clash; the file itself (unchanged, or differing in
        // case on a case-folding mount) is not.
        if (!rowTooLong && name != kBlankMarker && name != row.name) {
            // The probe sees the disk as it is now, so a name held by another row of this run is a
            // clash even if that row is to be renamed too.
            const std::string target = row.folder + name;
            if (probe.Exists(target) && !probe.SameFile(target, row.Path())) clash = true;
        }
        ++i;
    }
    bool duplicates = false;
    // The key is the lower-cased name without its folder: "IMG.jpg" and "img.JPG" are duplicates,
    // in different folders as well.
    std::unordered_set<std::string> seen;
    for (const RenameRow& row : rows) {
        if (row.newName.empty() || row.newName[0] == '<') continue;
        if (!seen.insert(ToLowerText(row.newName)).second) duplicates = true;
    }
    // One status stands for the whole list, so the order here is the priority: a blank name hides
    // the other problems, and a too-long name shows only when nothing else is wrong.
    if (blank)
        pass.status = kStatusBlank;
    else if (duplicates && clash)
        pass.status = kStatusDuplicatesAndClash;
    else if (duplicates)
        pass.status = kStatusDuplicates;
    else if (clash)
        pass.status = kStatusClash;
    else if (tooLong)
        pass.status = kStatusTooLong;
    else
        pass.status = kStatusReady;
    pass.namesValid = pass.status == kStatusReady;
    return pass;
}

// Returns 0 or an errno value. Equal names succeed without touching the disk.
int RenameNoReplace(const std::string& folder, const std::string& from, const std::string& to) {
    if (!plat::shell::IsValidEntryName(from) || !plat::shell::IsValidEntryName(to)) return EINVAL;
    if (from == to) return 0;
    // An empty folder, as RowFromPath gives for a bare name, means the current one. Every later
    // step works through this descriptor, so all of them act on the same folder even if its path
    // changes meanwhile.
    plat::UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return errno;
    const int fd = dir.get();
    if (::renameat2(fd, from.c_str(), fd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
        // The file system knows no RENAME_NOREPLACE: a hard link fails over an existing name.
        if (::linkat(fd, from.c_str(), fd, to.c_str(), 0) == 0) {
            // If the old name cannot be removed, the new link is taken away again so that the file
            // does not keep two names. The error is saved first because the second unlinkat may
            // overwrite errno.
            if (::unlinkat(fd, from.c_str(), 0) == 0) return 0;
            err = errno;
            ::unlinkat(fd, to.c_str(), 0);
            return err;
        }
        return errno;
    }
    if (err != EEXIST) return err;
    // EEXIST for the file itself: a case-folding mount and a change of letter case only.
    struct stat sf, st;
    if (::fstatat(fd, from.c_str(), &sf, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstatat(fd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || sf.st_dev != st.st_dev || sf.st_ino != st.st_ino)
        return EEXIST;
    // Process id and serial keep temporary names apart between processes and threads; a leftover
    // with the same name only costs another attempt.
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string tmp =
            ".orv-rename-" + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1)) + ".tmp";
        if (::renameat2(fd, from.c_str(), fd, tmp.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        // The step through a temporary name frees the old spelling, which the direct rename had
        // met as an existing target: "A.JPG" becomes the temporary name, then "a.jpg". Should this
        // second step fail, the file is moved back to its old name.
        if (::renameat2(fd, tmp.c_str(), fd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
        err = errno;
        ::renameat2(fd, tmp.c_str(), fd, from.c_str(), RENAME_NOREPLACE);
        return err;
    }
    return EEXIST;
}

namespace {

class DiskRename : public RenameFs {
public:
    int Rename(const std::string& folder, const std::string& from, const std::string& to) override {
        return RenameNoReplace(folder, from, to);
    }
};

}  // namespace

RenameFs& DiskRenameFs() {
    static DiskRename fs;
    return fs;
}

// After a failure, `renamed` holds the number of rows done before it, the value RestoreRenames
// expects as `count`. Nothing is rolled back here.
ApplyResult ApplyRenames(const std::vector<RenameRow>& rows, RenameFs& fs) {
    ApplyResult result;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int err = fs.Rename(rows[i].folder, rows[i].name, rows[i].newName);
        if (err != 0) {
            result.failed = true;
            result.failedRow = i;
            result.error = err;
            return result;
        }
        result.renamed = i + 1;
    }
    return result;
}

// Swaps the two names of each row. Results are ignored, so one row that cannot go back does not
// hold up the rest.
void RestoreRenames(const std::vector<RenameRow>& rows, size_t count, RenameFs& fs) {
    for (size_t i = 0; i < count && i < rows.size(); ++i) fs.Rename(rows[i].folder, rows[i].newName, rows[i].name);
}

// ---- undo file ----

namespace {
// False at process start; a successful WriteRenameUndo sets it and a failed ReadRenameUndo clears
// it.
std::atomic<bool> g_renameUndoAvailable{false};

// The undo format has no escapes, so a quote or line end inside a name would shift the fields on
// reading.
bool Writable(std::string_view text) { return text.find_first_of("\"\r\n") == std::string_view::npos; }

}  // namespace

std::filesystem::path RenameUndoPath() { return plat::ProgramStateFolder() / "OVRenameUndo.dat"; }
bool RenameUndoAvailable() { return g_renameUndoAvailable; }
void SetRenameUndoAvailable(bool on) { g_renameUndoAvailable = on; }

// Writes the row count, then one line per row with folder, new name and old name. When it returns
// false, `out` holds only part of the text and must not be used.
bool FormatRenameUndo(const std::vector<RenameRow>& rows, std::string& out) {
    out = std::to_string(rows.size()) + "\r\n";
    for (const RenameRow& row : rows) {
        if (!Writable(row.folder) || !Writable(row.name) || !Writable(row.newName)) return false;
        // The third field ends in a dot when the old name has no extension; one dot is dropped on reading.
        const std::string old = row.ext.empty() ? row.name + "." : row.name;
        // For README renamed to notes.txt in /p/ the line is "/p/" "notes.txt" "README."; the
        // added dot goes again in ParseRenameUndo.
        out += "\"" + row.folder + "\" \"" + row.newName + "\" \"" + old + "\"\r\n";
    }
    return true;
}

UndoWrite WriteRenameUndo(const std::vector<RenameRow>& rows, const std::filesystem::path& file) {
    std::string text;
    // Formatting comes before any disk work, so a name that cannot be written leaves an earlier
    // undo file as it was.
    if (!FormatRenameUndo(rows, text)) return UndoWrite::kUnwritableName;
    plat::EnsurePrivateFolder(file.parent_path());
    if (!plat::WriteFileAtomically(file, text, nullptr, 0600)) return UndoWrite::kWriteError;
    SetRenameUndoAvailable(true);
    return UndoWrite::kWritten;
}

// Gives rows that run the rename backwards: `name` is the present name and `newName` the old one.
// On damage `rows` is left empty, so half an undo is never returned.
UndoRead ParseRenameUndo(std::string_view text, std::vector<RenameRow>& rows) {
    rows.clear();
    size_t pos = 0;
    // Takes lines with or without the carriage return, and a last line without a line feed.
    const auto nextLine = [&](std::string_view& line) {
        if (pos >= text.size()) return false;
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = end + 1;
        return true;
    };
    std::string_view line;
    if (!nextLine(line)) return UndoRead::kDamaged;
    uint64_t count = 0;
    for (size_t i = 0; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        count = count * 10 + static_cast<uint64_t>(line[i] - '0');
        // Testing after each digit also keeps `count` from overflowing on a long run of digits.
        if (count > text.size()) return UndoRead::kDamaged;  // more entries than the file has lines
    }
    for (uint64_t n = 0; n < count; ++n) {
        if (!nextLine(line)) {
            rows.clear();
            return UndoRead::kDamaged;
        }
        size_t q[6];
        size_t from = 0;
        bool ok = true;
        // Three quoted fields need six quotes: 0 and 1 enclose the folder, 2 and 3 the present
        // name, 4 and 5 the old name.
        for (size_t& k : q) {
            k = line.find('"', from);
            if (k == std::string_view::npos) {
                ok = false;
                break;
            }
            from = k + 1;
        }
        if (!ok) {
            rows.clear();
            return UndoRead::kDamaged;
        }
        const std::string folder(line.substr(q[0] + 1, q[1] - q[0] - 1));
        const std::string present(line.substr(q[2] + 1, q[3] - q[2] - 1));
        std::string old(line.substr(q[4] + 1, q[5] - q[4] - 1));
        if (!old.empty() && old.back() == '.') old.pop_back();
        // The text may have been changed on disk, so a row must name an absolute folder without
        // "." or ".." steps and two plain entry names before it can lead to a rename.
        if (folder.empty() || folder.front() != '/' || folder.back() != '/' ||
            !plat::shell::IsValidEntryName(present) || !plat::shell::IsValidEntryName(old) ||
            folder.find("/../") != std::string::npos || folder.find("/./") != std::string::npos) {
            rows.clear();
            return UndoRead::kDamaged;
        }
        RenameRow row = RowFromPath(folder + present);
        row.newName = old;
        row.computed = true;
        rows.push_back(std::move(row));
    }
    return UndoRead::kOk;
}

UndoRead ReadRenameUndo(const std::filesystem::path& file, std::vector<RenameRow>& rows) {
    rows.clear();
    std::string text;
    if (!plat::ReadWholeFile(file, text, size_t(64) << 20)) {
        // Any failed read counts as missing, and the file is left alone.
        SetRenameUndoAvailable(false);
        return UndoRead::kMissing;
    }
    const UndoRead r = ParseRenameUndo(text, rows);
    if (r != UndoRead::kOk) {
        std::error_code ec;
        // A damaged file is deleted so that it is not read again; a failure to delete is ignored.
        std::filesystem::remove(file, ec);
        SetRenameUndoAvailable(false);
    }
    return r;
}

}  // namespace orv::batch
