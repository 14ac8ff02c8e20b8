// TAR: 512-byte headers, each followed by its data rounded up to whole blocks.
//
// The formats differ in where a long name lives: v7 has 100 bytes; ustar adds a 155-byte prefix
// (magic "ustar\0"); GNU writes a 'L' pseudo-entry whose data is the next entry's name; pax
// writes an 'x' entry of "len key=value\n" records (path, size, mtime) for the next entry.
// Every header's checksum (the byte sum with the checksum field read as blanks) is checked, and
// sizes may be octal or base-256 and beyond 4 GiB.
//
// Sparse files (GNU tar --sparse) store only their data stretches plus a map of where each goes:
// the old GNU 'S' header keeps four map entries in the header and more in extension blocks
// after it; pax 0.0 repeats GNU.sparse.offset/numbytes records, pax 0.1 has one GNU.sparse.map
// record, and pax 1.0 puts the map as decimal lines at the start of the entry's data. The real
// size comes from the 'S' header's realsize field or the pax records. Every map is checked: in
// order, inside the real size, and adding up to the stored data.
#include "archives/formats/TarReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "archives/EntryOutput.h"
#include "common/SafeJoin.h"

namespace fs = std::filesystem;

namespace orv::archives {

int64_t ParseTarOctal(size_t length, const char* text) {
    if (length == 0) return -1;
    if (static_cast<unsigned char>(text[0]) & 0x80) {
        // Base-256: the rest of the first byte and the following bytes, big-endian.
        if (static_cast<unsigned char>(text[0]) & 0x40) return -1;  // negative
        uint64_t v = static_cast<unsigned char>(text[0]) & 0x3F;
        for (size_t i = 1; i < length; ++i) {
            if (v >> 55) return -1;
            v = (v << 8) | static_cast<unsigned char>(text[i]);
        }
        return int64_t(v);
    }
    size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == length) return -1;
    uint64_t v = 0;
    while (i < length && text[i] >= '0' && text[i] <= '7') {
        if (v >> 60) return -1;
        v = v * 8 + uint64_t(text[i] - '0');
        ++i;
    }
    if (i < length && text[i] != '\0' && text[i] != ' ' && text[i] != '\t') return -1;
    return int64_t(v);
}

namespace {
bool ChecksumOk(const uint8_t* b);
}

TarWalker::TarWalker(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    if (fd_ && ::fstat(fd_.get(), &st) == 0) fileSize_ = uint64_t(st.st_size);
}

bool TarWalker::ReadBlock(uint8_t* block) {
    if (offset_ + 512 > fileSize_) return false;
    if (::pread(fd_.get(), block, 512, off_t(offset_)) != 512) return false;
    offset_ += 512;
    return true;
}

bool TarWalker::ReadData(uint64_t size, std::string& out) {
    constexpr uint64_t kMaxMeta = 1 << 20;  // long names and pax records
    if (size > kMaxMeta || size > fileSize_ - offset_) return false;
    out.resize(size_t(size));
    if (size && ::pread(fd_.get(), out.data(), size_t(size), off_t(offset_)) != ssize_t(size)) return false;
    offset_ += (size + 511) / 512 * 512;
    return true;
}

// Whether `size` bytes of data follow the header just read. Links and folders often carry a
// size with no data behind it (older writers; a hard link's size is its target's): there the
// next block is a header or the end of the archive, not data.
bool TarWalker::BodyFollows(uint64_t size) const {
    const uint64_t blocks = size / 512 + (size % 512 != 0);
    if (blocks > (fileSize_ - offset_) / 512) return false;
    uint8_t next[512];
    if (offset_ + 512 > fileSize_ || ::pread(fd_.get(), next, 512, off_t(offset_)) != 512) return true;
    if (std::all_of(next, next + 512, [](uint8_t c) { return c == 0; })) return false;
    return !ChecksumOk(next);
}

bool TarWalker::Fail(std::string why) {
    damaged_ = true;
    error_ = std::move(why);
    return false;
}

namespace {

constexpr size_t kMaxSegments = size_t(1) << 20;

std::string Field(const uint8_t* block, size_t off, size_t len) {
    const char* p = reinterpret_cast<const char*>(block + off);
    return std::string(p, strnlen(p, len));
}

int64_t Octal(const uint8_t* block, size_t off, size_t len) {
    return ParseTarOctal(len, reinterpret_cast<const char*>(block + off));
}

bool ChecksumOk(const uint8_t* b) {
    int64_t stored = Octal(b, 148, 8);
    if (stored < 0) return false;
    int64_t unsignedSum = 0, signedSum = 0;
    for (int i = 0; i < 512; ++i) {
        uint8_t c = (i >= 148 && i < 156) ? ' ' : b[i];
        unsignedSum += c;
        signedSum += static_cast<signed char>(c);
    }
    return stored == unsignedSum || stored == signedSum;
}

// A decimal number that must fill the whole text. -1 when it does not.
int64_t Decimal(std::string_view text) {
    if (text.empty() || text.size() > 19) return -1;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// What the pax records ahead of an entry say about it.
struct PaxState {
    std::string path, linkpath, sparseName;
    int64_t size = -1, mtime = -1, sparseSize = -1;
    int sparseMajor = -1;
    std::vector<int64_t> sparseNumbers;  // 0.0 offsets and sizes, or the 0.1 map
    bool sparseSeen = false;
};

// pax records: "<len> <key>=<value>\n". False when the records are malformed.
bool ApplyPax(const std::string& data, PaxState& pax) {
    size_t p = 0;
    while (p < data.size()) {
        size_t sp = data.find(' ', p);
        if (sp == std::string::npos) return false;
        int64_t len = Decimal(std::string_view(data).substr(p, sp - p));
        if (len <= 0 || uint64_t(len) > data.size() - p || sp >= p + size_t(len)) return false;
        std::string_view rec = std::string_view(data).substr(sp + 1, p + size_t(len) - sp - 1);
        if (!rec.empty() && rec.back() == '\n') rec.remove_suffix(1);
        size_t eq = rec.find('=');
        if (eq != std::string_view::npos) {
            std::string_view key = rec.substr(0, eq), value = rec.substr(eq + 1);
            if (key == "path")
                pax.path = value;
            else if (key == "linkpath")
                pax.linkpath = value;
            else if (key == "size")
                pax.size = Decimal(value);
            else if (key == "mtime")
                pax.mtime = Decimal(value.substr(0, value.find('.')));
            else if (key == "GNU.sparse.name")
                pax.sparseName = value;
            else if (key == "GNU.sparse.size" || key == "GNU.sparse.realsize")
                pax.sparseSize = Decimal(value);
            else if (key == "GNU.sparse.major")
                pax.sparseMajor = int(Decimal(value));
            else if (key == "GNU.sparse.offset" || key == "GNU.sparse.numbytes") {
                if (pax.sparseNumbers.size() >= 2 * kMaxSegments) return false;
                pax.sparseNumbers.push_back(Decimal(value));
            } else if (key == "GNU.sparse.map") {
                size_t q = 0;
                while (q <= value.size()) {
                    size_t comma = value.find(',', q);
                    if (comma == std::string_view::npos) comma = value.size();
                    if (pax.sparseNumbers.size() >= 2 * kMaxSegments) return false;
                    pax.sparseNumbers.push_back(Decimal(value.substr(q, comma - q)));
                    q = comma + 1;
                }
            }
            if (key.substr(0, 11) == "GNU.sparse.") pax.sparseSeen = true;
        }
        p += size_t(len);
    }
    return true;
}

// Offset/length pairs into segments. False for a negative (malformed) number or an odd count.
bool PairsToSegments(const std::vector<int64_t>& numbers, std::vector<TarSegment>& out) {
    if (numbers.size() % 2 != 0) return false;
    for (size_t i = 0; i < numbers.size(); i += 2) {
        if (numbers[i] < 0 || numbers[i + 1] < 0) return false;
        out.push_back({uint64_t(numbers[i]), uint64_t(numbers[i + 1])});
    }
    return true;
}

// The map in order, inside the real size, adding up to the stored data.
bool SegmentsFit(const TarEntry& e) {
    uint64_t end = 0, sum = 0;
    for (const TarSegment& s : e.segments) {
        if (s.offset < end || s.length > e.size || s.offset > e.size - s.length) return false;
        end = s.offset + s.length;
        sum += s.length;
    }
    return sum == e.storedSize;
}

}  // namespace

// The old GNU sparse header: four (offset, length) pairs of 12-byte octal fields at 386, the
// "extended" flag at 482 and the real size at 483; while the flag is set, a 512-byte block
// follows with 21 more pairs and its own flag at 504.
bool TarWalker::ReadSparseMap(TarEntry& e, const uint8_t* header) {
    auto readPairs = [&](const uint8_t* b, size_t at, int count) {
        for (int i = 0; i < count; ++i) {
            const uint8_t* p = b + at + size_t(i) * 24;
            if (p[0] == 0) break;
            int64_t off = Octal(p, 0, 12), len = Octal(p, 12, 12);
            if (off < 0 || len < 0 || e.segments.size() >= kMaxSegments) return false;
            e.segments.push_back({uint64_t(off), uint64_t(len)});
        }
        return true;
    };
    if (!readPairs(header, 386, 4)) return false;
    int64_t real = Octal(header, 483, 12);
    if (real < 0) return false;
    e.size = uint64_t(real);
    bool more = header[482] != 0;
    uint8_t ext[512];
    while (more) {
        if (!ReadBlock(ext) || !readPairs(ext, 0, 21)) return false;
        more = ext[504] != 0;
    }
    return true;
}

// pax 1.0: the map is decimal lines at the start of the data (count, then offset and length
// of each stretch), padded to a whole block; the file's data follows it.
bool TarWalker::ReadSparseMapFromData(TarEntry& e) {
    std::string text;
    std::vector<int64_t> numbers;
    int64_t count = -1;
    size_t lineStart = 0;
    uint64_t at = e.dataOffset;
    while (count < 0 || numbers.size() < size_t(count) * 2) {
        size_t nl = text.find('\n', lineStart);
        if (nl == std::string::npos) {
            char block[512];
            if (at - e.dataOffset + 512 > e.storedSize || text.size() > 64 * kMaxSegments) return false;
            if (::pread(fd_.get(), block, 512, off_t(at)) != 512) return false;
            text.append(block, 512);
            at += 512;
            continue;
        }
        std::string_view line = std::string_view(text).substr(lineStart, nl - lineStart);
        lineStart = nl + 1;
        if (!line.empty() && line[0] == '#') continue;  // a comment line
        int64_t v = Decimal(line);
        if (v < 0) return false;
        if (count < 0) {
            if (uint64_t(v) > kMaxSegments) return false;
            count = v;
        } else {
            numbers.push_back(v);
        }
    }
    uint64_t mapBytes = (uint64_t(lineStart) + 511) / 512 * 512;
    if (mapBytes > e.storedSize) return false;
    e.dataOffset += mapBytes;
    e.storedSize -= mapBytes;
    return PairsToSegments(numbers, e.segments);
}

bool TarWalker::Next(TarEntry& e) {
    if (!fd_) return false;
    std::string longName, longLink;
    PaxState pax;
    uint8_t b[512];
    for (;;) {
        uint64_t headerAt = offset_;
        if (!ReadBlock(b)) return false;
        if (std::all_of(b, b + 512, [](uint8_t c) { return c == 0; })) return false;
        std::string headerName = Field(b, 0, 100);
        if (!ChecksumOk(b))
            return Fail("the header at byte " + std::to_string(headerAt) + " (\"" + headerName + "\") is damaged");
        int64_t size = Octal(b, 124, 12);
        if (size < 0) return Fail(headerName + ": the size field is damaged");
        char type = char(b[156]);
        if (type == 'L' || type == 'K' || type == 'x' || type == 'g') {
            std::string data;
            if (!ReadData(uint64_t(size), data))
                return Fail(headerName + ": its size (" + std::to_string(size) +
                            " bytes) goes beyond the end of the archive");
            if (type == 'L')
                longName = std::string(data.c_str());
            else if (type == 'K')
                longLink = std::string(data.c_str());
            else if (type == 'x' && !ApplyPax(data, pax))
                return Fail(headerName + ": damaged pax records");
            continue;
        }
        std::string name;
        if (!pax.sparseName.empty())
            name = pax.sparseName;
        else if (!pax.path.empty())
            name = pax.path;
        else if (!longName.empty())
            name = longName;
        else {
            name = headerName;
            if (std::memcmp(b + 257, "ustar\0", 6) == 0) {
                std::string prefix = Field(b, 345, 155);
                if (!prefix.empty()) name = prefix + "/" + name;
            }
        }
        e = TarEntry{};
        e.name = name;
        e.type = type;
        e.storedSize = pax.size >= 0 ? uint64_t(pax.size) : uint64_t(size);
        e.size = e.storedSize;
        e.linkTarget = !pax.linkpath.empty() ? pax.linkpath : !longLink.empty() ? longLink : Field(b, 157, 100);
        int64_t mt = Octal(b, 136, 12);
        e.mtime = pax.mtime >= 0 ? pax.mtime : (mt < 0 ? 0 : mt);
        int64_t mode = Octal(b, 100, 8);
        e.mode = mode < 0 ? 0644 : uint32_t(mode) & 07777;
        if (type == 'S' && !ReadSparseMap(e, b)) return Fail(name + ": the sparse map is damaged");
        bool regular = type == '\0' || type == '0' || type == '7';
        // v7 had no folder type: a folder is a file entry whose name ends in "/".
        if (regular && !pax.sparseSeen && !name.empty() && name.back() == '/') e.type = '5';
        if ((e.type == '5' || e.IsLink()) && e.storedSize > 0 && !BodyFollows(e.storedSize)) e.storedSize = 0;
        regular = regular && e.type != '5';
        e.dataOffset = offset_;
        uint64_t blocks = e.storedSize / 512 + (e.storedSize % 512 != 0);
        if (blocks > (fileSize_ - offset_) / 512)
            return Fail(name + ": its size (" + std::to_string(e.storedSize) +
                        " bytes) goes beyond the end of the archive");
        offset_ += blocks * 512;
        if (type == 'S') {
            e.sparse = true;
        } else if (regular && pax.sparseSeen) {
            e.sparse = true;
            if (pax.sparseSize < 0) return Fail(name + ": the sparse file has no real size");
            e.size = uint64_t(pax.sparseSize);
            bool ok = pax.sparseMajor == 1 ? ReadSparseMapFromData(e) : PairsToSegments(pax.sparseNumbers, e.segments);
            if (!ok) return Fail(name + ": the sparse map is damaged");
        }
        if (e.sparse && !SegmentsFit(e)) return Fail(name + ": the sparse map does not fit the file");
        if (e.IsFolder()) {
            e.size = e.storedSize = 0;  // a folder's data blocks (GNU dump lists) are passed over
        } else if (e.IsLink()) {
            e.size = e.storedSize = 0;
        } else if (!regular && !e.sparse) {
            longName.clear();
            longLink.clear();
            pax = PaxState{};
            continue;  // devices, pipes, volume labels, continuations: not listed
        }
        return true;
    }
}

std::string TarListingName(std::string_view stored) {
    std::string s(stored);
    for (char& c : s)
        if (c == '/') c = '\\';
    if (s.size() >= 2 && s[0] == '.' && s[1] == '\\') s.erase(0, 1);
    return s;
}

int CountTarEntries(const fs::path& path) {
    TarWalker w(path);
    TarEntry e;
    int n = 0;
    while (w.Next(e)) ++n;
    return n;
}

int ListTarEntries(const fs::path& path, std::vector<ZIPINFO>& out, std::string* error) {
    TarWalker w(path);
    TarEntry e;
    int n = 0;
    while (w.Next(e)) {
        ZIPINFO z;
        z.index = uint32_t(n);
        z.unpackedSize = e.size;
        z.packedSize = e.storedSize;
        z.dateText = FormatLocalTimeShortYear(std::time_t(e.mtime));
        z.name = TarListingName(e.name);
        z.method = kMethodFromFile;
        if (e.IsFolder()) z.attributes |= kAttrFolder;
        out.push_back(std::move(z));
        ++n;
    }
    if (error) *error = w.Error();
    return n;
}

TarArchive::TarArchive(const fs::path& path) : walker_(path) {
    TarEntry e;
    while (walker_.Next(e)) entries_.push_back(std::move(e));
    indexError_ = walker_.Error();
}

namespace {

// Copies `length` bytes from the archive at `from` to the output's current position.
bool CopyData(int fd, uint64_t from, uint64_t length, EntryOutput& out, ExtractBudget& budget, uint64_t& done,
              std::vector<uint8_t>& buf, std::string& why) {
    while (length > 0) {
        size_t take = size_t(std::min<uint64_t>(length, buf.size()));
        if (!budget.AllowBytes(done, 0, take)) {
            why = LimitExceededText();
            return false;
        }
        ssize_t got = ::pread(fd, buf.data(), take, off_t(from));
        if (got <= 0) {
            why = "the archive is truncated";
            return false;
        }
        if (!out.Write(buf.data(), size_t(got))) {
            why = "write error";
            return false;
        }
        length -= uint64_t(got);
        from += uint64_t(got);
        done += uint64_t(got);
    }
    return true;
}

}  // namespace

bool TarArchive::Extract(const std::string& nameIn, int n, bool keepFolders, const fs::path& destFolder,
                         ExtractBudget& budget, fs::path* written, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (!walker_.IsOpen()) return fail("cannot open the archive");
    if (n < 0 || size_t(n) >= entries_.size())
        return fail(indexError_.empty() ? "no such entry" : "no such entry (" + indexError_ + ")");
    const TarEntry& e = entries_[size_t(n)];
    std::string name = nameIn.empty() ? TarListingName(e.name) : nameIn;
    if (!keepFolders) {
        std::string trimmed = name;
        while (!trimmed.empty() && (trimmed.back() == '\\' || trimmed.back() == '/')) trimmed.pop_back();
        size_t cut = trimmed.find_last_of("\\/");
        if (cut != std::string::npos) name = trimmed.substr(cut + 1);
    }
    if (!name.empty() && (name[0] == '\\' || name[0] == '/')) name.erase(0, 1);  // the ".\" form
    if (e.IsLink()) return fail(e.name + ": links are not extracted");
    std::string why;
    auto target = SafeJoin(destFolder, name, &why);
    if (!target) return fail(e.name + ": unsafe entry name: " + why);
    std::error_code ec;
    if (e.IsFolder()) {
        fs::create_directories(*target, ec);
        if (ec) return fail(e.name + ": cannot create the folder: " + ec.message());
        if (written) *written = *target;
        return true;
    }
    fs::create_directories(target->parent_path(), ec);
    if (ec) return fail(e.name + ": cannot create the folder: " + ec.message());
    if (!budget.StartEntry()) return fail(LimitExceededText());

    EntryOutput out;
    if (!out.Open(*target, e.mode & 0777, &why)) return fail(e.name + ": cannot create the output: " + why);
    std::vector<uint8_t> buf(size_t(std::min<uint64_t>(std::max<uint64_t>(e.storedSize, 1), 1 << 16)));
    uint64_t done = 0;
    if (!e.sparse) {
        if (!CopyData(walker_.Fd(), e.dataOffset, e.size, out, budget, done, buf, why))
            return fail(e.name + ": " + why);
    } else {
        // Each stretch at its place; the gaps between stay holes, as GNU tar leaves them.
        uint64_t from = e.dataOffset;
        for (const TarSegment& s : e.segments) {
            if (!budget.AllowBytes(done, 0, s.offset - done)) return fail(e.name + ": " + LimitExceededText());
            done = s.offset;
            if (::lseek(out.Fd(), off_t(s.offset), SEEK_SET) < 0) return fail(e.name + ": write error");
            if (!CopyData(walker_.Fd(), from, s.length, out, budget, done, buf, why)) return fail(e.name + ": " + why);
            from += s.length;
        }
        if (!budget.AllowBytes(done, 0, e.size - done)) return fail(e.name + ": " + LimitExceededText());
        if (::ftruncate(out.Fd(), off_t(e.size)) != 0) return fail(e.name + ": write error");
    }
    // The replace question comes once the entry is complete, so a damaged entry asks nothing.
    if (!out.Finish(budget, e.name, std::nullopt, std::time_t(e.mtime), &why)) return fail(why);
    if (written) *written = *target;
    return true;
}

bool ExtractTarEntry(const fs::path& archive, const std::string& name, int n, bool keepFolders,
                     const fs::path& destFolder, ExtractBudget& budget, fs::path* written, std::string* error) {
    TarArchive a(archive);
    return a.Extract(name, n, keepFolders, destFolder, budget, written, error);
}

}  // namespace orv::archives
