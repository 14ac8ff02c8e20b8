// The ZIP engine over libzip.
//
// Reading: the archive stays open in a session kept in the record, so function 2 can hand out
// entry after entry. Extraction checks every name through SafeJoin, refuses symlink entries,
// writes each file beside its target and renames it when complete, and runs under the
// record's decompression limits. Writing: libzip writes a new archive into a temporary file and
// renames it over the old one at zip_close, so a failed or cancelled run leaves the old one.
#include "archives/ZipEngine.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>

#include "archives/EntryOutput.h"
#include "archives/ZipEntryNames.h"
#include "archives/ZipSpan.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "common/SafeJoin.h"
#include "common/TempFolder.h"

namespace fs = std::filesystem;

namespace orv::archives {

// One open archive, shared through the record so that successive calls work on the same libzip
// handle. It owns both the handle and, for a multi-volume set, the joined temporary file. The
// destructor discards the handle first, because libzip reads from that file for as long as the
// archive is open.
struct ZipEngineSession {
    zip_t* za = nullptr;
    std::vector<bool> flaggedNotUtf8;  // entries whose names are read as their bytes (ZipReadArchive)
    std::string path;
    // Cursor of the listing: kUnzipNextEntry returns the entry with this index and moves it on by
    // one, while kUnzipCount puts it back to 0.
    zip_int64_t next = 0;
    std::filesystem::path joined;  // a multi-volume set joined into one private file
    // The vector may be shorter than the entry count; an index beyond its end counts as not
    // flagged.
    bool NameAsBytes(zip_uint64_t i) const { return i < flaggedNotUtf8.size() && flaggedNotUtf8[i]; }
    ~ZipEngineSession() {
        if (za) zip_discard(za);
        std::error_code ec;
        if (!joined.empty()) std::filesystem::remove(joined, ec);
    }
};

namespace {

// Every part of a '/'-separated name in 8.3 form.
std::string ToShortPath(const std::string& name) {
    std::string out;
    size_t start = 0;
    // The loop runs one step past the last character so that the final part is handled like those
    // before a '/'. Empty parts are dropped, and with them leading, doubled and trailing slashes:
    // "docs//read me.text" becomes "DOCS/README.TEX" and "a/b/" becomes "A/B".
    for (size_t k = 0; k <= name.size(); ++k) {
        if (k == name.size() || name[k] == '/') {
            if (k > start) {
                if (!out.empty()) out += '/';
                out += ToShortName(std::string_view(name).substr(start, k - start));
            }
            start = k + 1;
        }
    }
    return out;
}

// Folds libzip's codes into the unzip results that callers see. A code not listed here is reported
// as a damaged structure, so a new case is needed wherever that would mislead.
int UnzipResultOfZipError(int ze) {
    switch (ze) {
    case ZIP_ER_NOENT: return kUnzipFileNotFound;
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK: return kUnzipOpenError;
    case ZIP_ER_MEMORY: return kUnzipOutOfMemory;
    case ZIP_ER_EOF: return kUnzipUnexpectedEnd;
    case ZIP_ER_CRC: return kUnzipBadCrc;
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP: return kUnzipUnknownMethod;
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return kUnzipBadPassword;
    case ZIP_ER_CANCELLED: return kUnzipCancelled;
    default: return kUnzipStructureInvalid;
    }
}

// The library's words for an error, without the empty tail ("Zlib error: ") it leaves when the
// error carries no detail of the system or of zlib.
std::string LibzipErrorText(zip_error_t* e) {
    std::string text = zip_error_strerror(e);
    while (!text.empty() && (text.back() == ' ' || text.back() == ':')) text.pop_back();
    return text;
}

// Gives the words for a bare code, for failures where libzip returned no archive to ask. The text
// is copied before zip_error_fini, since the error object owns the string that zip_error_strerror
// returns.
std::string LibzipErrorText(int ze) {
    zip_error_t e;
    zip_error_init_with_code(&e, ze);
    std::string text = LibzipErrorText(&e);
    zip_error_fini(&e);
    return text;
}

// Opens (or reuses) the session of the record.
int OpenSession(UnzipCommandRecord& r) {
    // The session is matched by path text alone, so a file changed on disk under the same path
    // goes on being read through the open handle until the session is reset, as kUnzipCount does.
    if (r.session && r.session->za && r.session->path == r.zipFile) return kUnzipOk;
    r.session.reset();
    struct stat st {};
    if (::stat(r.zipFile.c_str(), &st) != 0) {
        r.errorDetail = "the archive does not exist";
        return kUnzipFileNotFound;
    }
    int ze = 0;
    ZipReadArchive opened = OpenZipForReading(r.zipFile, &ze);
    fs::path joined;
    if (!opened.za && ze == ZIP_ER_MULTIDISK) {
        // The last volume of a set: the other volumes beside it ("name.z01", ...) are joined
        // into one private file, which is read in its place.
        const auto volumes = SplitVolumeNames(r.zipFile, SpannedVolumeCount(r.zipFile));
        std::error_code ec;
        // std::all_of is true for an empty range, so the separate test for an empty list is needed
        // to keep a set without known volumes from counting as complete.
        const bool complete = !volumes.empty() && std::all_of(volumes.begin(), volumes.end(), [&](const fs::path& v) {
            return fs::is_regular_file(v, ec);
        });
        std::string why;
        // The temporary path is assigned inside the condition so that the cleanup below knows it
        // when joining or reopening fails.
        if (complete && !(joined = MakeTempFile("joined-", ".zip")).empty() && JoinSpannedSet(volumes, joined, why))
            opened = OpenZipForReading(joined, &ze);
        if (!opened.za) {
            // No session owns the joined file yet, so a failure has to remove it here.
            if (!joined.empty()) fs::remove(joined, ec);
            r.errorDetail = complete ? why
                                     : ResourceTextWith(65334, {fs::path(r.zipFile).stem().string(),
                                                                fs::path(r.zipFile).stem().string()});
            return kUnzipOpenError;
        }
    }
    if (!opened.za) {
        r.errorDetail = LibzipErrorText(ze);
        return UnzipResultOfZipError(ze);
    }
    // The session is stored in the record only once it is filled; each failure above leaves
    // r.session empty, and the next call starts afresh.
    auto s = std::make_shared<ZipEngineSession>();
    s->za = opened.za;
    s->flaggedNotUtf8 = std::move(opened.flaggedNotUtf8);
    // This is the path the caller gave, even when a joined file is being read in its place,
    // because the reuse test compares it with r.zipFile.
    s->path = r.zipFile;
    s->joined = joined;
    r.session = std::move(s);
    return kUnzipOk;
}

bool IsSymlinkEntry(zip_t* za, zip_uint64_t i) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    if (zip_file_get_external_attributes(za, i, 0, &opsys, &attr) != 0) return false;
    // With a Unix host the upper 16 bits of the external attributes are the file mode. For example
    // 0xA1FF0000 gives mode 0120777, whose type bits 0120000 are S_IFLNK.
    return opsys == ZIP_OPSYS_UNIX && ((attr >> 16) & S_IFMT) == S_IFLNK;
}

// Starts from the DOS byte in the low bits and adds what a Unix mode tells: a directory sets the
// folder bit, and a missing owner write bit sets read-only, as with mode 0444. A mode of 0 carries
// no permissions and is not taken for read-only.
uint32_t DosAttributes(zip_t* za, zip_uint64_t i, const std::string& name) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    uint32_t dos = 0;
    if (zip_file_get_external_attributes(za, i, 0, &opsys, &attr) == 0) {
        dos = attr & 0xFF;
        if (opsys == ZIP_OPSYS_UNIX) {
            mode_t mode = mode_t(attr >> 16);
            if (S_ISDIR(mode)) dos |= kAttrFolder;
            if (mode != 0 && !(mode & 0200)) dos |= kAttrReadOnly;
        }
    }
    // A trailing '/' marks a folder even when the attributes do not say so.
    if (!name.empty() && name.back() == '/') dos |= kAttrFolder;
    return dos & 0xFF;
}

// Gives the permission bits to create the output with. The mask 0777 drops the file type as well
// as the setuid, setgid and sticky bits. Without a Unix mode, the DOS read-only bit chooses
// between 0444 and 0644.
mode_t UnixMode(zip_t* za, zip_uint64_t i) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    if (zip_file_get_external_attributes(za, i, 0, &opsys, &attr) == 0 && opsys == ZIP_OPSYS_UNIX && (attr >> 16) != 0)
        return mode_t(attr >> 16) & 0777;
    return (attr & 0x01) ? 0444 : 0644;
}

// The modification time: the extended timestamp field (0x5455) when present, which keeps
// whole seconds in UTC, else the DOS time (two-second steps, local time).
std::optional<std::time_t> EntryMtime(zip_t* za, zip_uint64_t i, const zip_stat_t& st) {
    // The central directory's copy only: the local one costs a read of the local header.
    zip_uint16_t len = 0;
    const zip_uint8_t* d = zip_file_extra_field_get_by_id(za, i, 0x5455, 0, &len, ZIP_FL_CENTRAL);
    // The field is a flag byte, whose bit 0 says a modification time follows, and then four
    // little-endian bytes, hence the minimum length of 5. The bytes 01 80 51 01 00 give
    // 0x00015180, or 86400 seconds. Going through int32_t keeps times before 1970 negative.
    if (d && len >= 5 && (d[0] & 1))
        return std::time_t(int32_t(uint32_t(d[1]) | uint32_t(d[2]) << 8 | uint32_t(d[3]) << 16 | uint32_t(d[4]) << 24));
    if (st.valid & ZIP_STAT_MTIME) return st.mtime;
    return std::nullopt;
}

int FillEntry(zip_t* za, zip_uint64_t i, ZIPINFO& e, bool nameAsBytes) {
    zip_stat_t st;
    zip_stat_init(&st);
    // On failure the function returns before touching e, so the caller's entry keeps its former
    // contents.
    if (zip_stat_index(za, i, ZIP_FL_ENC_RAW, &st) != 0) return kUnzipStructureInvalid;
    e = ZIPINFO{};
    e.index = uint32_t(i);
    // libzip marks the fields it could fill in st.valid; those it could not are reported as 0.
    e.unpackedSize = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    e.packedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    e.method = (st.valid & ZIP_STAT_COMP_METHOD) ? uint16_t(st.comp_method) : 0;
    e.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
    const std::string name = ZipEntryName(za, i, nameAsBytes);
    e.name = name;
    if (auto t = EntryMtime(za, i, st)) e.dateText = FormatLocalTimeShortYear(*t);
    e.attributes = DosAttributes(za, i, name);
    // This is added after DosAttributes, which masks its result to the low byte and would cut off
    // a higher flag.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) e.attributes |= kAttrEncrypted;
    // Folder part and long-name flag as the engine reports them, over '/' names.
    std::string trimmed = name;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    // The trailing '/' is already gone, so a folder entry is measured up to its parent:
    // "docs/img/" is trimmed to "docs/img" and gives 4, while "a.txt" gives 0. The length is
    // capped at 65535 to fit its 16-bit field.
    size_t slash = trimmed.rfind('/');
    e.folderLength = slash == std::string::npos ? 0 : uint16_t(std::min<size_t>(slash, 0xFFFF));
    // The two helpers work on a copy with '\\' separators so that e.name keeps its '/' form. Of
    // their findings only the long-name bit is carried over.
    ZIPINFO probe;
    probe.name = trimmed;
    std::replace(probe.name.begin(), probe.name.end(), '/', '\\');
    SetEntryNameOffset(probe);
    MarkLongEntryName(probe);
    e.attributes |= probe.attributes & kAttrLongName;
    return kUnzipOk;
}

// Splits a list at spaces, with double quotes around items that contain them: *.txt "my file.doc"
// gives two specs. A quote counts only at the start of an item, an unclosed one runs to the end of
// the list, and an empty item is dropped.
std::vector<std::string> SplitSpecs(const std::string& list) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && list[i] == ' ') ++i;
        if (i >= list.size()) break;
        std::string item;
        if (list[i] == '"') {
            size_t end = list.find('"', i + 1);
            if (end == std::string::npos) end = list.size();
            item = list.substr(i + 1, end - i - 1);
            // This can land one past the end of the list when the quote is not closed; the loop
            // conditions compare with < and stop there.
            i = end + 1;
        } else {
            size_t end = list.find(' ', i);
            if (end == std::string::npos) end = list.size();
            item = list.substr(i, end - i);
            i = end;
        }
        if (!item.empty()) out.push_back(item);
    }
    return out;
}

bool MatchesSpec(const std::vector<std::string>& specs, const std::string& name) {
    // No specs means no filter, so an empty file spec extracts the whole archive.
    if (specs.empty()) return true;
    for (const std::string& s : specs) {
        // "*.*" is taken as everything here, because fnmatch would demand a dot and miss names
        // such as "README".
        if (s == "*.*" || s == "*") return true;
        if (::fnmatch(s.c_str(), name.c_str(), FNM_NOESCAPE) == 0) return true;
        std::string base = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
        // A spec without a folder is also tried on the last part of the name, so "readme.txt"
        // finds "docs/readme.txt".
        if (s.find('/') == std::string::npos && ::fnmatch(s.c_str(), base.c_str(), FNM_NOESCAPE) == 0) return true;
    }
    return false;
}

zip_file_t* OpenEntry(UnzipCommandRecord& r, zip_t* za, zip_uint64_t i, int* result) {
    // The code is passed only when decryption is asked for and a code is set. Otherwise an
    // encrypted entry fails to open with ZIP_ER_NOPASSWD, which becomes kUnzipBadPassword.
    zip_file_t* zf = (r.decrypt && !r.decryptCode.empty()) ? zip_fopen_index_encrypted(za, i, 0, r.decryptCode.c_str())
                                                           : zip_fopen_index(za, i, 0);
    if (!zf) {
        int ze = zip_error_code_zip(zip_get_error(za));
        *result = UnzipResultOfZipError(ze);
        r.errorDetail = LibzipErrorText(ze);
        // The archive handle lives on in the session, so its error is cleared once read and does
        // not linger into the next entry.
        zip_error_clear(za);
    }
    return zf;
}

// Owns an open entry and closes it on whichever path ReadEntry returns.
class ZipFileCloser {
public:
    explicit ZipFileCloser(zip_file_t* f) : f_(f) {}
    ~ZipFileCloser() {
        if (f_) zip_fclose(f_);
    }

private:
    zip_file_t* f_;
};

// Reads an entry's data into a sink, under the limits. Returns an unzip result.
template <typename Sink>
int ReadEntry(UnzipCommandRecord& r, zip_t* za, zip_uint64_t i, ExtractBudget& budget, Sink&& sink) {
    zip_stat_t st;
    zip_stat_init(&st);
    zip_stat_index(za, i, 0, &st);
    // If the stat fails, zip_stat_init has left no valid bits set, and the packed size passed to
    // the budget is 0.
    uint64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    int result = kUnzipOk;
    zip_file_t* zf = OpenEntry(r, za, i, &result);
    if (!zf) return result;
    ZipFileCloser closer(zf);
    // One buffer per thread: archives of many small entries would otherwise spend their time
    // allocating and clearing it.
    thread_local std::vector<char> buf(1 << 16);
    uint64_t done = 0;
    for (;;) {
        zip_int64_t n = zip_fread(zf, buf.data(), buf.size());
        if (n < 0) {
            int ze = zip_error_code_zip(zip_file_get_error(zf));
            // WinZip AES version 2 entries store no CRC (0); this libzip still checks it
            // after the last byte. Their integrity is the AES authentication code.
            bool aes2 = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.crc == 0 &&
                        (st.encryption_method == ZIP_EM_AES_128 || st.encryption_method == ZIP_EM_AES_192 ||
                         st.encryption_method == ZIP_EM_AES_256);
            // The CRC error is passed over only when the whole declared size has reached the sink.
            // If fewer bytes arrived, the entry still ends as kUnzipBadCrc.
            if (ze == ZIP_ER_CRC && aes2 && (st.valid & ZIP_STAT_SIZE) && done == st.size) break;
            // The file's own error names zlib's reason ("Zlib error: data error").
            r.errorDetail = LibzipErrorText(zip_file_get_error(zf));
            return UnzipResultOfZipError(ze);
        }
        if (n == 0) break;
        // The budget is asked before the block goes to the sink, so a block over the limit is not
        // written. Here done does not yet include the n bytes being asked for.
        if (!budget.AllowBytes(done, packed, uint64_t(n))) {
            r.errorDetail = LimitExceededText();
            return kUnzipDiskFull;
        }
        // A sink that cannot take the data is reported as a full disk, a result that also makes
        // Extract stop instead of trying the next entry.
        if (!sink(buf.data(), size_t(n))) return kUnzipDiskFull;
        done += uint64_t(n);
    }
    return kUnzipOk;
}

// Extracts one entry; n and m serve only the "n of m" status text. kUnzipOk also covers an entry
// deliberately left out, such as an existing file that is kept, so it does not prove that
// something was written.
int ExtractOne(UnzipCommandRecord& r, zip_t* za, zip_uint64_t i, ExtractBudget& budget, uint64_t n, uint64_t m) {
    ZIPINFO e;
    // Cleared first, so that an entry refused before its target is known does not leave the path
    // of the one before it.
    r.extracted.clear();
    if (FillEntry(za, i, e, r.session->NameAsBytes(i)) != kUnzipOk) return kUnzipStructureInvalid;
    std::string name = e.name;
    // This is noted before the name is rewritten, because ToShortPath drops the trailing '/' that
    // marks a folder.
    bool isFolder = !name.empty() && name.back() == '/';
    if (IsSymlinkEntry(za, i)) {
        r.errorDetail = "symbolic link entry refused: " + name;
        return kUnzipCreateOutputError;
    }
    if (r.noDirectoryNames) {
        // Without folder names there is nothing to create for a folder entry, and files keep only
        // their last part: "docs/a.txt" becomes "a.txt".
        if (isFolder) return kUnzipOk;
        size_t cut = name.rfind('/');
        if (cut != std::string::npos) name = name.substr(cut + 1);
    }
    if (r.options & 0x20) name = ToShortPath(name);
    std::string why;
    // The name is read with "/" between its folders (ZipEntryName): a "\" left in it is a
    // character of the name, as unzip writes it.
    SafeJoinOptions posixNames;
    posixNames.backslashIsSeparator = false;
    auto target = SafeJoin(r.destination, name, &why, posixNames);
    if (!target) {
        std::string text = LoadResourceText(65335);
        size_t at = text.find("%s");
        if (at != std::string::npos) text.replace(at, 2, name + " (" + why + ")");
        r.errorDetail = text;
        return kUnzipCreateOutputError;
    }
    r.operation.currentFile = target->string();
    r.extracted = *target;
    std::error_code ec;
    if (isFolder) {
        fs::create_directories(*target, ec);
        return ec ? kUnzipCreateOutputError : kUnzipOk;
    }
    // An archive need not hold entries for its folders, so the parents are made for each file.
    fs::create_directories(target->parent_path(), ec);
    if (ec) {
        r.errorDetail = ec.message();
        return kUnzipCreateOutputError;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    zip_stat_index(za, i, 0, &st);
    struct stat existing {};
    // lstat does not follow a link, so a symlink already at the target is seen as itself and
    // refused below instead of being written through.
    if (::lstat(target->c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            r.errorDetail = name + ": something that is not a file is in the way";
            return kUnzipCreateOutputError;
        }
        // A read-only file is replaced only when the question allows it, whatever the record says.
        bool readOnly = IsReadOnlyFile(*target);
        bool ask = !r.overwrite || readOnly;
        // Replacing only older files: a file as new as the entry or newer is kept, so with a file
        // time of 1000 an entry time of 1000 is skipped and 1001 goes on. After that no question
        // is asked unless the file is read-only. An entry without a time goes on as well.
        if (r.overwriteOlder) {
            auto t = EntryMtime(za, i, st);
            if (t && existing.st_mtime >= *t) return kUnzipOk;
            ask = readOnly;
        }
        if (ask) {
            if (r.noPrompt) return kUnzipOk;  // keep existing files
            ReplaceChoice answer = budget.ConfirmReplace(*target);
            // Cancel ends the whole run through Extract; any other answer except Replace skips
            // just this file.
            if (answer == ReplaceChoice::Cancel) return kUnzipCancelled;
            if (answer != ReplaceChoice::Replace) return kUnzipOk;
        }
    }
    // This comes after the questions about existing files, so entries that are kept or skipped
    // produce no status text. A nonzero return from the callback stops the run.
    if (r.statusCallback && r.statusCallback(ExtractingStatusText(n, m, e.name), 0, r.statusUser) != 0)
        return kUnzipAppCancelled;
    // Only a file about to be written gets this far, and it is counted before its output is
    // opened, so one over the limit creates no output file.
    if (!budget.StartEntry()) {
        r.errorDetail = LimitExceededText();
        return kUnzipDiskFull;
    }
    EntryOutput out;
    if (!out.Open(*target, UnixMode(za, i), &why)) {
        r.errorDetail = why;
        return kUnzipCreateOutputError;
    }
    int result = ReadEntry(r, za, i, budget, [&](const char* p, size_t n) { return out.Write(p, n); });
    if (result != kUnzipOk) return result;
    // Commit is reached only after ReadEntry has delivered the whole entry; a failed or cancelled
    // read returns above it.
    if (!out.Commit(std::nullopt, EntryMtime(za, i, st), &why)) {
        r.errorDetail = why;
        return kUnzipCreateOutputError;
    }
    return kUnzipOk;
}

int Extract(UnzipCommandRecord& r) {
    int result = OpenSession(r);
    if (result != kUnzipOk) return result;
    zip_t* za = r.session->za;
    zip_int64_t count = zip_get_num_entries(za, 0);
    ExtractBudget ownBudget(r.limits);
    // A budget supplied by the caller takes precedence, so its counts can run on across several
    // calls; otherwise the limits apply to this call alone.
    ExtractBudget& budget = r.budget ? *r.budget : ownBudget;
    // An index of 0 or more selects a single entry and ignores the file spec; a negative one
    // selects by spec.
    if (r.index >= 0) {
        if (r.index >= count) return kUnzipIndexOutOfBounds;
        return ExtractOne(r, za, zip_uint64_t(r.index), budget, uint64_t(r.index) + 1, uint64_t(count));
    }
    std::vector<std::string> specs = SplitSpecs(r.fileSpec);
    // The matches are gathered first because the status text needs their total before the first
    // one is extracted.
    std::vector<zip_uint64_t> chosen;
    for (zip_int64_t i = 0; i < count; ++i) {
        if (zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_RAW) &&
            MatchesSpec(specs, ZipEntryName(za, zip_uint64_t(i), r.session->NameAsBytes(zip_uint64_t(i)))))
            chosen.push_back(zip_uint64_t(i));
    }
    int firstError = kUnzipOk;
    bool any = false;
    for (size_t k = 0; k < chosen.size(); ++k) {
        any = true;
        int rr = ExtractOne(r, za, chosen[k], budget, k + 1, chosen.size());
        // These results stop the run at once. After other failures the remaining entries are still
        // tried and the first error is returned: results of OK, bad CRC and bad password give bad
        // CRC.
        if (rr == kUnzipAppCancelled || rr == kUnzipCancelled || rr == kUnzipDiskFull) return rr;
        if (rr != kUnzipOk && firstError == kUnzipOk) firstError = rr;
    }
    // This concerns the matching only: entries that matched but were kept or skipped still count
    // as work done.
    if (!any) return kUnzipNothingToDo;
    return firstError;
}

}  // namespace

// Fills the %s, %u and %d places of a resource text from left to right, each with the next value.
// Surplus values are ignored and surplus places stay as they are.
std::string ResourceTextWith(unsigned id, std::initializer_list<std::string> values) {
    std::string text = LoadResourceText(id);
    size_t from = 0;
    for (const std::string& value : values) {
        size_t at = text.find('%', from);
        // A '%' not followed by one of the three letters is ordinary text, so in "100% of %u" the
        // first one is stepped over.
        while (at != std::string::npos && (at + 1 >= text.size() || std::strchr("sud", text[at + 1]) == nullptr))
            at = text.find('%', at + 1);
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
        // The search goes on behind the inserted value, so a file name that itself contains "%s"
        // is not taken for the next place.
        from = at + value.size();
    }
    return text;
}

std::string ExtractingStatusText(uint64_t n, uint64_t m, const std::string& name) {
    return ResourceTextWith(65216, {std::to_string(n), std::to_string(m), name});
}

int IsZipFile(const fs::path& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; anything that is not a
    // regular file is then turned away by the fstat check.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 0;
    struct stat st {};
    // APPNOTE.TXT 4.3.16: every ZIP file ends with a 22-byte end-of-central-directory record.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 22) {
        ::close(fd);
        return 0;
    }
    static constexpr char kLocal[4] = {'P', 'K', 3, 4}, kEnd[4] = {'P', 'K', 5, 6}, kSpanned[4] = {'P', 'K', 7, 8};
    char head[4];
    bool signature =
        ::pread(fd, head, 4, 0) == 4 &&
        (std::memcmp(head, kLocal, 4) == 0 || std::memcmp(head, kEnd, 4) == 0 || std::memcmp(head, kSpanned, 4) == 0);
    // An archive may have other data in front, such as a self-extracting program, so a file
    // without a signature at its start is searched from the back for the end record.
    if (!signature) {
        // The end record, followed by at most a 65535-byte comment.
        off_t tail = std::min<off_t>(st.st_size, 22 + 65535);
        // The scan starts at the last offset where a 22-byte record still fits and moves toward
        // the front. For a 22-byte file that is the single offset 0.
        std::vector<char> buf(static_cast<size_t>(tail));
        if (::pread(fd, buf.data(), buf.size(), st.st_size - tail) == ssize_t(buf.size()))
            for (size_t i = buf.size() - 22 + 1; i-- > 0 && !signature;)
                signature = std::memcmp(buf.data() + i, kEnd, 4) == 0;
    }
    // Files without a signature leave here and are spared the full open. A signature alone is not
    // enough: libzip must also accept the structure below.
    if (!signature) {
        ::close(fd);
        return 0;
    }
    int error = 0;
    zip_t* za = zip_fdopen(fd, ZIP_RDONLY, &error);
    if (!za) {
        ::close(fd);  // zip_fdopen closes the descriptor only when it succeeds
        if (error == ZIP_ER_INCONS) {
            // Names under the UTF-8 flag that are not UTF-8: read all the same (OpenZipForReading).
            ZipReadArchive named = OpenZipForReading(path, &error);
            if (named.za) {
                zip_discard(named.za);
                return 1;
            }
        }
        return error == ZIP_ER_MULTIDISK ? 1 : 0;  // the last volume of a set
    }
    // The handle took over the descriptor when it opened, so discarding it closes both.
    zip_discard(za);
    return 1;
}

void RegisterFileTypeTests() { RegisterZipArchiveTest(IsZipFile); }

// Builds an upper-case 8.3 name, splitting at the last dot and dropping spaces and other dots:
// "my.long name.jpeg" becomes "MYLONGNA.JPE". No number is added to tell names apart, so different
// long names can give the same short one.
std::string ToShortName(std::string_view name) {
    size_t dot = name.rfind('.');
    std::string base(dot == std::string_view::npos ? name : name.substr(0, dot));
    std::string ext(dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1));
    auto clean = [](std::string s, size_t max) {
        std::string out;
        for (char c : s)
            if (c != ' ' && c != '.') out.push_back(char(std::toupper(static_cast<unsigned char>(c))));
        if (out.size() > max) out.resize(max);
        return out;
    };
    std::string out = clean(base, 8);
    // A name with nothing before its last dot still needs a base: ".bashrc" becomes "_.BAS".
    if (out.empty()) out = "_";
    std::string e = clean(ext, 3);
    if (!e.empty()) out += "." + e;
    return out;
}

namespace {

int RunUnzip(UnzipCommandRecord& r) {
    switch (r.function) {
    case kUnzipCount: {
        // Counting starts a listing, so the session is dropped and the archive read afresh from
        // disk.
        r.session.reset();
        int result = OpenSession(r);
        if (result != kUnzipOk) return result;
        zip_int64_t n = zip_get_num_entries(r.session->za, 0);
        if (n < 0) return kUnzipStructureInvalid;
        // The entry limit is checked before the count is narrowed to 32 bits for the record.
        if (uint64_t(n) > r.limits.maxEntries) {
            r.errorDetail = LimitExceededText();
            return kUnzipStructureInvalid;
        }
        r.returnCount = uint32_t(n);
        r.session->next = 0;
        return kUnzipOk;
    }
    case kUnzipNextEntry: {
        int result = OpenSession(r);
        if (result != kUnzipOk) return result;
        if (!r.zipInfo) return kUnzipSyntaxError;
        // This is the normal end of a listing, and ReportUnzipResult passes over it without a
        // message.
        if (r.session->next >= zip_get_num_entries(r.session->za, 0)) return kUnzipIndexOutOfBounds;
        // The cursor moves on before the entry is read, so one that fails is not returned again by
        // the next call.
        const auto i = zip_uint64_t(r.session->next++);
        return FillEntry(r.session->za, i, *r.zipInfo, r.session->NameAsBytes(i));
    }
    case kUnzipEntryInfo: {
        int result = OpenSession(r);
        if (result != kUnzipOk) return result;
        if (!r.zipInfo) return kUnzipSyntaxError;
        // A negative index, which means selection by spec when extracting, reads as the first
        // entry here.
        zip_int64_t i = r.index < 0 ? 0 : r.index;
        if (i >= zip_get_num_entries(r.session->za, 0)) return kUnzipIndexOutOfBounds;
        return FillEntry(r.session->za, zip_uint64_t(i), *r.zipInfo, r.session->NameAsBytes(zip_uint64_t(i)));
    }
    case kUnzipCommentLength:
    case kUnzipCopyComment: {
        int result = OpenSession(r);
        if (result != kUnzipOk) return result;
        int len = 0;
        const char* c = zip_get_archive_comment(r.session->za, &len, 0);
        // For the copy, returnCount is an input that caps the bytes: with 4, a ten-byte comment
        // yields its first four. For the length query it is the output.
        if (r.function == kUnzipCommentLength) {
            r.returnCount = c ? uint32_t(len) : 0;
        } else if (r.comment) {
            *r.comment = c ? std::string(c, std::min<size_t>(size_t(len), r.returnCount)) : std::string();
        }
        return kUnzipOk;
    }
    case kUnzipExtract: return Extract(r);
    case kUnzipToMemory: {
        int result = OpenSession(r);
        if (result != kUnzipOk) return result;
        if (!r.memoryOut) return kUnzipSyntaxError;
        zip_int64_t i = r.index < 0 ? 0 : r.index;
        if (i >= zip_get_num_entries(r.session->za, 0)) return kUnzipIndexOutOfBounds;
        ExtractBudget budget(r.limits);
        r.memoryOut->clear();
        // The data is appended as it arrives, so after a failure memoryOut holds the bytes read up
        // to that point; callers must check the result before using it.
        return ReadEntry(r, r.session->za, zip_uint64_t(i), budget, [&](const char* p, size_t n) {
            r.memoryOut->insert(r.memoryOut->end(), p, p + n);
            return true;
        });
    }
    default: return kUnzipSyntaxError;
    }
}

void ResetOperation(ZipEngineOperation& op, const std::string& file) {
    op.currentFile = file;
    op.decryptProblem = op.extractReported = op.archiveReported = 0;
    op.detail.clear();
}

// The code an unzip result is reported with. Damaged data reads as a damaged archive; an entry
// skipped for a missing or wrong decryption code marks the operation's decryption problem and
// is reported as skipped files.
int ReportedUnzipCode(int result, ZipEngineOperation& op) {
    switch (result) {
    case kUnzipStructureInvalid:
    case kUnzipBadCrc: return kUnzipUnexpectedEnd;
    case kUnzipSkippedEncrypted:
    case kUnzipBadPassword: op.decryptProblem = 1; return kUnzipSkipped;
    default: return result;
    }
}

}  // namespace

// Returns the plain result, while the message callback gets the translated code. A wrong password
// returns kUnzipBadPassword, but the callback sees kUnzipSkipped with decryptProblem set to 1.
int dunzipS(UnzipCommandRecord& r) {
    r.errorDetail.clear();
    ResetOperation(r.operation, r.zipFile);
    int result = RunUnzip(r);
    ReportUnzipResult(r, result);
    return result;
}

int ReportUnzipResult(UnzipCommandRecord& r, int result) {
    // The end of a listing (index out of bounds) and a cancel are no errors to report.
    if (!r.messageCallback || result == kUnzipOk || result == kUnzipIndexOutOfBounds || result == kUnzipAppCancelled ||
        result == kUnzipCancelled)
        return 0;
    // The translation also sets decryptProblem, so it must come before the callback, which is
    // handed the same operation. Without a callback neither happens.
    const int code = ReportedUnzipCode(result, r.operation);
    r.messageCallback(kZipMsgError, 0, code, 0, 0, 0, &r.operation);
    return code;
}

// ---- writing ----

namespace {

struct ZipItem {
    fs::path file;
    std::string storedName;
};

// Chooses the name inside the archive. For the file /data/docs/a/b.txt under the base /data/docs
// it is "b.txt" without folder names, "docs/a/b.txt" with option 1, and otherwise the given path
// without its leading slashes, "data/docs/a/b.txt".
std::string StoredName(const ZipCommandRecord& r, const fs::path& file, const fs::path& base) {
    std::string name;
    if (r.noDirectoryNames) {
        name = file.filename().string();
    } else if (r.options & 1) {
        name = file.lexically_relative(base.parent_path()).generic_string();
    } else {
        name = file.generic_string();
        while (!name.empty() && name[0] == '/') name.erase(0, 1);
    }
    if (r.options & 0x20) name = ToShortPath(name);
    return name;
}

// Adds the matching files of a folder, going into subfolders when the record asks for it. The
// pattern is tested on file names, not on the subfolders. Folders themselves are not added, so an
// empty one leaves no trace in the archive, and an iteration error ends the walk without a
// message.
void CollectFolder(const ZipCommandRecord& r, const fs::path& folder, const fs::path& base, const std::string& pattern,
                   std::vector<ZipItem>& out) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& de = *it;
        // This test must come first: is_directory and is_regular_file follow links, and a link
        // back to a parent folder would otherwise be walked again.
        if (de.is_symlink(ec)) continue;
        if (de.is_directory(ec)) {
            if (r.recurse) CollectFolder(r, de.path(), base, pattern, out);
        } else if (de.is_regular_file(ec)) {
            std::string leaf = de.path().filename().string();
            if (pattern.empty() || pattern == "*.*" || ::fnmatch(pattern.c_str(), leaf.c_str(), 0) == 0)
                out.push_back({de.path(), StoredName(r, de.path(), base)});
        }
    }
}

// Links the two libzip callbacks: the progress callback has no return value to stop with, so it
// sets the flag and OnCancel passes it on.
struct ProgressState {
    ZipCommandRecord* record;
    bool cancelled = false;
};

void OnProgress(zip_t*, double fraction, void* ud) {
    auto* s = static_cast<ProgressState*>(ud);
    if (s->record->statusCallback) {
        std::string text = ResourceTextWith(65217, {std::to_string(int(fraction * 100))});
        if (s->record->statusCallback(text, 0, s->record->statusUser) != 0) s->cancelled = true;
    }
}

// A nonzero return makes zip_close give up with ZIP_ER_CANCELLED.
int OnCancel(zip_t*, void* ud) { return static_cast<ProgressState*>(ud)->cancelled ? 1 : 0; }

int ZipResultOfZipError(int ze) {
    switch (ze) {
    case ZIP_ER_MEMORY: return kZipOutOfMemory;
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_RENAME: return kZipTempFileFailure;
    case ZIP_ER_READ:
    case ZIP_ER_OPEN: return kZipInputReadFailure;
    case ZIP_ER_WRITE: return kZipWriteFailure;
    case ZIP_ER_CANCELLED: return kZipAppCancelled;
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS: return kZipStructureInvalid;
    default: return kZipNotCompleted;
    }
}

int RunZip(ZipCommandRecord& r) {
    if (r.function != kZipAdd && r.function != kZipUpdate && r.function != kZipFreshen) return kZipBadParameters;
    // RunZip hands itself over as the function for writing an archive. A record passed back to it
    // must have multiVolume set to 0, or it would come straight back to this line.
    if (r.multiVolume != 0) return WriteMultiVolumeZip(r, RunZip);
    if (r.zipFile.empty() || r.level > 9) return kZipBadParameters;

    std::vector<ZipItem> items;
    // The items are names, whatever bytes they hold ("a?.txt", "*", "[x]" pack that one file);
    // only the specs of the item list text are patterns.
    const bool patterns = r.items.empty();
    std::vector<fs::path> paths(r.items.begin(), r.items.end());
    if (patterns)
        for (const std::string& spec : SplitSpecs(r.itemList)) paths.emplace_back(spec);
    for (const fs::path& p : paths) {
        const std::string spec = p.string();
        std::error_code ec;
        std::string leaf = p.filename().string();
        // Wildcards are looked for in the last part of the path only; one in a folder name is not
        // expanded.
        if (patterns && leaf.find_first_of("*?") != std::string::npos) {
            CollectFolder(r, p.parent_path().empty() ? fs::path(".") : p.parent_path(), p.parent_path(), leaf, items);
        } else if (fs::is_directory(fs::symlink_status(p, ec))) {
            // symlink_status sees a link as a link, so one to a folder is not walked. The next
            // test uses status, which follows it, so a link to a file that is named directly is
            // packed.
            CollectFolder(r, p, p, "", items);
        } else if (fs::is_regular_file(fs::status(p, ec))) {
            items.push_back({p, StoredName(r, p, p)});
        } else if (r.function == kZipAdd) {
            // Only adding insists that each named path exists; updating and freshening pass over a
            // missing one.
            r.errorDetail = spec;
            return kZipFileNotFound;
        }
    }
    if (items.empty()) return kZipNothingToDo;
    // Two files stored under one name would replace each other in the archive: refuse, naming both.
    {
        std::vector<const ZipItem*> byName;
        for (const ZipItem& item : items) byName.push_back(&item);
        // Sorting brings equal names together so that comparing neighbours is enough. Being
        // stable, it names the two files in the order they were collected.
        std::stable_sort(byName.begin(), byName.end(),
                         [](const ZipItem* a, const ZipItem* b) { return a->storedName < b->storedName; });
        for (size_t k = 1; k < byName.size(); ++k) {
            if (byName[k]->storedName != byName[k - 1]->storedName) continue;
            std::error_code ec;
            // The same file reached twice, for instance by name and through its folder, is no
            // conflict.
            if (fs::equivalent(byName[k]->file, byName[k - 1]->file, ec)) continue;
            std::string text = ResourceTextWith(65218, {byName[k - 1]->file.string(), byName[k]->file.string()});
            r.errorDetail = text;
            return kZipBadParameters;
        }
    }

    int ze = 0;
    // Writing keeps libzip's consistency check: an archive it finds inconsistent is not rewritten.
    // Replacing starts from an empty archive; libzip writes a temporary beside the old file and
    // renames it over the old one only when the new archive is complete.
    int flags = (r.function == kZipFreshen ? 0 : ZIP_CREATE) | (r.replace ? ZIP_TRUNCATE : ZIP_CHECKCONS);
    zip_t* za = zip_open(r.zipFile.c_str(), flags, &ze);
    if (!za) {
        r.errorDetail = LibzipErrorText(ze);
        // Freshening does not create an archive, so a missing one just means there is nothing to
        // do. For the other functions ZIP_CREATE is set, and the same error means the archive
        // could not be created at its path.
        if (r.function == kZipFreshen && ze == ZIP_ER_NOENT) return kZipNothingToDo;
        return ze == ZIP_ER_NOENT ? kZipCreateFailure : ZipResultOfZipError(ze);
    }
    // The traditional method is used if this libzip can write it, which the second argument of 1
    // asks; otherwise AES-256 is used.
    const zip_int32_t em = zip_encryption_method_supported(ZIP_EM_TRAD_PKWARE, 1) ? ZIP_EM_TRAD_PKWARE : ZIP_EM_AES_256;
    bool changed = false;
    for (const ZipItem& item : items) {
        struct stat st {};
        // A file that has vanished since it was collected is left out without an error.
        if (::stat(item.file.c_str(), &st) != 0) continue;
        zip_int64_t existing = zip_name_locate(za, item.storedName.c_str(), ZipLocateNameFlags(item.storedName));
        if (r.function == kZipFreshen && existing < 0) continue;
        if ((r.function == kZipFreshen || r.function == kZipUpdate) && existing >= 0) {
            zip_stat_t zs;
            zip_stat_init(&zs);
            // With a stored time of 1000, a file time of 1001 counts as unchanged and 1002 is
            // packed again. kZipAdd does not come through here and replaces an existing entry
            // whatever its time.
            if (zip_stat_index(za, zip_uint64_t(existing), 0, &zs) == 0 && (zs.valid & ZIP_STAT_MTIME) &&
                st.st_mtime <= zs.mtime + 1)
                continue;  // the archive's copy is as new (its time has 2-second steps)
        }
        // The source only names the file, from offset 0 to its end; the contents are read during
        // zip_close.
        zip_source_t* src = zip_source_file(za, item.file.c_str(), 0, -1);
        if (!src) {
            r.errorDetail = item.file.string() + ": " + zip_strerror(za);
            zip_discard(za);
            return kZipInputReadFailure;
        }
        zip_int64_t idx = existing;
        if (existing >= 0) {
            if (zip_file_replace(za, zip_uint64_t(existing), src, 0) != 0) idx = -1;
        } else {
            idx = zip_file_add(za, item.storedName.c_str(), src, ZipAddNameFlags(item.storedName));
        }
        if (idx < 0) {
            // A successful add or replace hands the source to the archive. Only after a failure is
            // it still ours to free, and that must happen before the archive is discarded.
            zip_source_free(src);
            r.errorDetail = item.file.string() + ": " + zip_strerror(za);
            zip_discard(za);
            return kZipNotCompleted;
        }
        if (r.level == 0)
            zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_STORE, 0);
        else
            zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, r.level);
        // The mode goes into the upper 16 bits, where UnixMode looks for it on extraction: 0644 is
        // stored as 0100644 << 16, or 0x81A40000.
        zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX,
                                         zip_uint32_t((S_IFREG | (st.st_mode & 0777)) << 16));
        zip_file_set_mtime(za, zip_uint64_t(idx), st.st_mtime, 0);
        if (r.encrypt && !r.encryptCode.empty() &&
            zip_file_set_encryption(za, zip_uint64_t(idx), zip_uint16_t(em), r.encryptCode.c_str()) != 0) {
            r.errorDetail = item.file.string() + ": " + zip_strerror(za);
            zip_discard(za);
            return kZipBadParameters;
        }
        changed = true;
    }
    // When each item was skipped, the archive is discarded instead of closed, so the file on disk
    // is not rewritten.
    if (!changed) {
        zip_discard(za);
        return kZipNothingToDo;
    }
    // The callbacks keep a pointer to this local, so it must live until zip_close has returned.
    ProgressState state{&r};
    zip_register_progress_callback_with_state(za, 0.01, OnProgress, nullptr, &state);
    zip_register_cancel_callback_with_state(za, OnCancel, nullptr, &state);
    // The actual writing happens here. Success frees the handle; after a failure it is still
    // valid, which lets the error be read before zip_discard releases it.
    if (zip_close(za) != 0) {
        int code = zip_error_code_zip(zip_get_error(za));
        r.errorDetail = zip_strerror(za);
        // The library reads the files only now and does not say which one failed: the first that
        // cannot be read is named.
        if (code == ZIP_ER_OPEN || code == ZIP_ER_READ) {
            for (const ZipItem& item : items) {
                // Opening is the whole test. If each file opens, the message stays without a name.
                const int fd = ::open(item.file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                    continue;
                }
                r.errorDetail = item.file.string() + ": " + r.errorDetail;
                break;
            }
        }
        zip_discard(za);
        // The flag takes precedence over libzip's code, so a cancelled run is reported as such
        // whatever error the closing ended with.
        return state.cancelled ? kZipAppCancelled : ZipResultOfZipError(code);
    }
    return kZipOk;
}

}  // namespace

int dzipS(ZipCommandRecord& r) {
    r.errorDetail.clear();
    ResetOperation(r.operation, r.zipFile);
    int result = RunZip(r);
    // Unlike the unzip side, the result goes to the callback untranslated. A cancel is not
    // reported as an error.
    if (r.messageCallback && result != kZipOk && result != kZipAppCancelled)
        r.messageCallback(kZipMsgError, 0, result, 0, 0, 0, &r.operation);
    return result;
}

}  // namespace orv::archives
