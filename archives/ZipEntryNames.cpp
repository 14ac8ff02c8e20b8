/*
 * Opens ZIP archives for reading and turns stored entry names into the names the program uses.
 * OpenZipForReading first lets libzip open the path itself; only when libzip reports an
 * inconsistent archive does it walk the central directory for names wrongly flagged as UTF-8. If
 * it finds some, it opens the archive again through a callback source that clears those flag bits
 * in the data as it is read, and marks the entries in flaggedNotUtf8. That mark has to be handed
 * to ZipEntryName, because libzip no longer sees the flag. ZipEntryName then picks a reading of
 * the bytes from the host system recorded for the entry.
 */
#include "archives/ZipEntryNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

namespace orv::archives {

namespace {

// Code page 437, bytes 0x80 to 0xFF.
constexpr uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Lead and trail byte ranges of code page 932. The trail range takes in 0x5C, the backslash, which
// is why a pair has to be recognised before separators are replaced.
bool IsDoubleByteLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsDoubleByteTrail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Reads n bytes, at most 8, as a little-endian number by starting at the last one: 0x50 0x4B gives
// 0x4B50.
uint64_t ZipLe(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// Succeeds only when all n bytes were read; reaching the end of the file first counts as failure.
// pread leaves the descriptor's own position alone, so callers pass absolute offsets.
bool PreadAll(int fd, uint64_t at, uint8_t* buf, size_t n) {
    while (n > 0) {
        const ssize_t got = ::pread(fd, buf, n, off_t(at));
        if (got <= 0) return false;
        buf += got;
        at += uint64_t(got);
        n -= size_t(got);
    }
    return true;
}

// The central directory as APPNOTE.TXT 4.3.16 (end record) and 4.3.14-15 (ZIP64 end record and
// its locator) place it: its start is taken back from the end record by its size, so a stub
// before the archive (a self-extractor) does not move it.
struct CentralDirectory {
    uint64_t start = 0, size = 0, entries = 0;
};

bool FindCentralDirectory(int fd, uint64_t fileSize, CentralDirectory& cd) {
    constexpr uint64_t kEndRecord = 22, kMaxComment = 65535;
    if (fileSize < kEndRecord) return false;
    const uint64_t tail = std::min(fileSize, kEndRecord + kMaxComment);
    std::vector<uint8_t> buf(static_cast<size_t>(tail));
    if (!PreadAll(fd, fileSize - tail, buf.data(), buf.size())) return false;
    // The end record is followed by a comment of up to 65535 bytes, so the search runs backwards
    // from the last place where 22 bytes still fit. The + 1 is undone by the decrement in the loop
    // condition: a 22-byte file starts with at = 1 and tests offset 0.
    size_t at = buf.size() - kEndRecord + 1;
    bool found = false;
    while (at-- > 0) {
        if (std::memcmp(buf.data() + at, "PK\x05\x06", 4) == 0) {
            found = true;
            break;
        }
    }
    if (!found) return false;
    const uint8_t* end = buf.data() + at;
    const uint64_t endAt = fileSize - tail + at;
    cd.entries = ZipLe(end + 10, 2);
    cd.size = ZipLe(end + 12, 4);
    uint64_t recordAt = endAt;
    // A field filled with ones means the real value did not fit and stands in the ZIP64 end
    // record. The directory offset at byte 16 is looked at for this test only.
    if (cd.entries == 0xFFFF || cd.size == 0xFFFFFFFF || ZipLe(end + 16, 4) == 0xFFFFFFFF) {
        // The ZIP64 end record where its 20-byte locator says, else right before the locator (56
        // bytes without extensible data: the locator's offset does not count a stub before).
        uint8_t locator[20], z[56];
        if (endAt < 20 + 56 || !PreadAll(fd, endAt - 20, locator, sizeof locator) ||
            std::memcmp(locator, "PK\x06\x07", 4) != 0)
            return false;
        recordAt = ZipLe(locator + 8, 8);
        if (recordAt + sizeof z > endAt - 20 || !PreadAll(fd, recordAt, z, sizeof z) ||
            std::memcmp(z, "PK\x06\x06", 4) != 0) {
            recordAt = endAt - 20 - 56;
            if (!PreadAll(fd, recordAt, z, sizeof z) || std::memcmp(z, "PK\x06\x06", 4) != 0) return false;
        }
        cd.entries = ZipLe(z + 32, 8);
        cd.size = ZipLe(z + 40, 8);
    }
    // A directory larger than everything before its end record cannot be real, and the subtraction
    // below would wrap around.
    if (cd.size > recordAt) return false;
    // With the end record at 10500 and a size of 500 the directory starts at 10000, even if the
    // record itself says 9000 because a 1000-byte stub was put in front later.
    cd.start = recordAt - cd.size;
    return true;
}

// The file offsets of the flag bytes (the high byte of the general-purpose flags) of the entries
// whose names carry the UTF-8 flag (bit 11) without being UTF-8 that libzip takes, by entry.
std::vector<std::pair<uint64_t, uint64_t>> FlaggedNamesNotUtf8(int fd, uint64_t fileSize) {
    std::vector<std::pair<uint64_t, uint64_t>> out;  // (offset, entry)
    CentralDirectory cd;
    if (!FindCentralDirectory(fd, fileSize, cd)) return out;
    // Header by header: nothing the size of the directory is held, whatever the file claims.
    const uint64_t end = cd.start + cd.size;
    uint64_t at = cd.start;
    uint8_t h[46];
    std::string name;
    // The entry number counts headers in directory order, which is also how libzip numbers
    // entries. A damaged or cut-off header ends the walk, and what was found up to there is still
    // returned.
    for (uint64_t entry = 0; at + sizeof h <= end; ++entry) {
        if (!PreadAll(fd, at, h, sizeof h) || std::memcmp(h, "PK\x01\x02", 4) != 0) break;
        const uint64_t flags = ZipLe(h + 8, 2);
        const size_t nameLength = size_t(ZipLe(h + 28, 2));
        // The name, the extra field and the comment follow the fixed 46 bytes: lengths of 8, 24
        // and 0 put the next header 78 bytes on.
        const uint64_t next = at + sizeof h + nameLength + ZipLe(h + 30, 2) + ZipLe(h + 32, 2);
        if (next > end) break;
        if (flags & 0x0800) {
            name.resize(nameLength);
            if (!PreadAll(fd, at + sizeof h, reinterpret_cast<uint8_t*>(name.data()), nameLength)) break;
            // The flags are the little-endian pair at bytes 8 and 9 of the header, so bit 11 is
            // bit 3 (0x08) of byte 9.
            if (!IsFlaggableUtf8Name(name)) out.emplace_back(at + 9, entry);
        }
        at = next;
    }
    return out;
}

// The archive file as libzip reads it, with the UTF-8 flag cleared at the given flag bytes.
class FlagClearingSource {
public:
    // Takes over fd and closes it on destruction. `clear` must be sorted, since reads search it by
    // bisection.
    FlagClearingSource(int fd, uint64_t size, std::vector<uint64_t> clear)
        : fd_(fd), size_(size), clear_(std::move(clear)) {}
    ~FlagClearingSource() { ::close(fd_); }

    static zip_int64_t Callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<FlagClearingSource*>(user)->Command(data, len, cmd);
    }

private:
    // Keeps the error for libzip, which asks for it afterwards with ZIP_SOURCE_ERROR.
    zip_int64_t Fail(int zipError) {
        zip_error_set(&error_, zipError, errno);
        return -1;
    }

    zip_int64_t Command(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
        // Opening only rewinds and closing does nothing: the descriptor stays open until the
        // source is freed, so libzip can open the source repeatedly.
        case ZIP_SOURCE_OPEN: at_ = 0; return 0;
        case ZIP_SOURCE_READ: {
            // A position at or past the end gives n = 0, which libzip takes as the end of the
            // file.
            const uint64_t n = std::min<uint64_t>(len, size_ - std::min(at_, size_));
            auto* out = static_cast<uint8_t*>(data);
            if (n > 0 && !PreadAll(fd_, at_, out, size_t(n))) return Fail(ZIP_ER_READ);
            // Patches just the flag bytes inside this read, wherever libzip happens to split its
            // reads: with at_ = 100 and n = 50, a flag byte at offset 109 is out[9].
            for (auto it = std::lower_bound(clear_.begin(), clear_.end(), at_); it != clear_.end() && *it < at_ + n;
                 ++it)
                out[*it - at_] &= uint8_t(~0x08);
            at_ += n;
            return zip_int64_t(n);
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            if (len < sizeof(zip_stat_t)) return Fail(ZIP_ER_INVAL);
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = size_;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, len);
        // The object deletes itself here, so it must come from new and must not be touched once
        // libzip has freed the source.
        case ZIP_SOURCE_FREE: delete this; return 0;
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t to = zip_source_seek_compute_offset(at_, size_, data, len, &error_);
            // The helper has already stored its error in error_, so Fail, which would overwrite
            // it, is not used.
            if (to < 0) return -1;
            at_ = zip_uint64_t(to);
            return 0;
        }
        case ZIP_SOURCE_TELL: return zip_int64_t(at_);
        case ZIP_SOURCE_SUPPORTS:
            // No write commands are listed, so libzip can only read through this source.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, -1);
        default: return Fail(ZIP_ER_OPNOTSUPP);
        }
    }

    int fd_;
    uint64_t size_;
    std::vector<uint64_t> clear_;  // sorted
    uint64_t at_ = 0;
    zip_error_t error_{};
};

}  // namespace

bool IsDosFamilyHost(zip_uint8_t host) {
    return host == ZIP_OPSYS_DOS || host == ZIP_OPSYS_OS_2 || host == ZIP_OPSYS_WINDOWS_NTFS || host == ZIP_OPSYS_VFAT;
}

std::string WithDosFolderSeparators(std::string raw) {
    if (raw.find('/') != std::string::npos) return raw;
    // Only a name that is not UTF-8 can hold double-byte characters (a UTF-8 name never has 0x5C
    // inside a character, and its bytes would pair up wrongly).
    const bool doubleBytes = !IsUtf8Name(raw);
    for (size_t i = 0; i < raw.size(); ++i) {
        const auto b = static_cast<uint8_t>(raw[i]);
        // A lead byte without a valid trail byte after it is treated as a single byte. In 0x95
        // 0x5C 0x5C the first 0x5C belongs to the character and stays, and the second becomes "/".
        if (doubleBytes && IsDoubleByteLead(b) && i + 1 < raw.size() &&
            IsDoubleByteTrail(static_cast<uint8_t>(raw[i + 1]))) {
            ++i;
            continue;
        }
        if (b == '\\') raw[i] = '/';
    }
    return raw;
}

std::string Cp437ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x80) {
            out.push_back(c);
            continue;
        }
        const uint16_t u = kCp437High[b - 0x80];
        // Table values below 0x800 take two bytes and the others three: 0x82 is U+00E9 and gives
        // C3 A9, 0xC4 is U+2500 and gives E2 94 80.
        if (u < 0x800) {
            out.push_back(char(0xC0 | (u >> 6)));
        } else {
            out.push_back(char(0xE0 | (u >> 12)));
            out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
        }
        out.push_back(char(0x80 | (u & 0x3F)));
    }
    return out;
}

std::string ZipEntryName(zip_t* za, zip_uint64_t i, bool flaggedNotUtf8) {
    const char* raw = zip_get_name(za, i, ZIP_FL_ENC_RAW);
    if (!raw) return {};
    // Stays in force if the attributes cannot be read, so the name is then returned as its bytes.
    zip_uint8_t host = ZIP_OPSYS_UNIX;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(za, i, 0, &host, &attributes);
    if (!IsDosFamilyHost(host)) return raw;
    // Separators come before the conversion: once converted, the name would be valid UTF-8, the
    // double-byte check would be skipped, and a 0x5C inside a character would become "/".
    std::string name = WithDosFolderSeparators(raw);
    if (flaggedNotUtf8 || IsUtf8Name(name)) return name;
    return Cp437ToUtf8(name);
}

ZipReadArchive OpenZipForReading(const fs::path& path, int* error) {
    ZipReadArchive out;
    int ze = 0;
    out.za = zip_open(path.c_str(), ZIP_RDONLY, &ze);
    // Other errors, such as a file that is not there, are final; only the inconsistency error can
    // come from a badly flagged name.
    if (out.za || ze != ZIP_ER_INCONS) {
        if (error) *error = ze;
        return out;
    }
    // libzip refuses the whole archive when one name under the UTF-8 flag is not UTF-8: such an
    // archive is read with those flags cleared, and those names read as their bytes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a pipe would block
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        if (error) *error = ze;
        return out;
    }
    const auto flagged = FlaggedNamesNotUtf8(fd, uint64_t(st.st_size));
    // No such name means the archive was refused for another reason, so libzip's first error
    // stands.
    if (flagged.empty()) {
        ::close(fd);
        if (error) *error = ze;
        return out;
    }
    std::vector<uint64_t> clear;
    for (const auto& [offset, entry] : flagged) clear.push_back(offset);
    std::sort(clear.begin(), clear.end());
    auto* file = new FlagClearingSource(fd, uint64_t(st.st_size), std::move(clear));  // owns fd now
    zip_error_t openError;
    zip_error_init(&openError);
    zip_source_t* source = zip_source_function_create(&FlagClearingSource::Callback, file, &openError);
    if (!source) {
        // No source exists yet to free the object, so it is deleted here, which also closes fd.
        delete file;
        if (error) *error = zip_error_code_zip(&openError);
        zip_error_fini(&openError);
        return out;
    }
    // On success the archive owns the source, and closing or discarding za frees it together with
    // the descriptor.
    out.za = zip_open_from_source(source, ZIP_RDONLY, &openError);
    if (!out.za) {
        zip_source_free(source);  // frees the file source too
        if (error) *error = zip_error_code_zip(&openError);
        zip_error_fini(&openError);
        return out;
    }
    zip_error_fini(&openError);
    const zip_int64_t count = zip_get_num_entries(out.za, 0);
    // Sized by libzip's own count, which bounds the entry numbers found by the separate walk over
    // the directory.
    out.flaggedNotUtf8.assign(size_t(std::max<zip_int64_t>(count, 0)), false);
    for (const auto& [offset, entry] : flagged)
        if (entry < out.flaggedNotUtf8.size()) out.flaggedNotUtf8[size_t(entry)] = true;
    if (error) *error = 0;
    return out;
}

}  // namespace orv::archives
