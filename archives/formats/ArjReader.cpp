/*
 * Reads ARJ archives straight from a file descriptor: it walks the chain of headers into a vector
 * of entries, and counting, listing and extracting all build on that walk. An entry's index in the
 * vector is the position that extraction takes, so listing and extraction must keep using the same
 * walk. To extract, packed bytes flow from PackedSource through the decoder for the entry's method
 * into ArjWindow (methods 1 to 4) and then CheckedOutput, which charges the budget and sums the
 * CRC-32. The output file is finished after the sum matches the header and aborted when decoding,
 * writing or that comparison fails.
 */
#include "archives/formats/ArjReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "archives/EntryOutput.h"
#include "archives/formats/Crc32.h"
#include "archives/formats/StaticHuffmanLz.h"
#include "common/SafeJoin.h"
#include "platform/fs/UniqueFd.h"

namespace fs = std::filesystem;

namespace orv::archives {

namespace {

// A size field above this is treated as damage, which also bounds the buffer that ReadBasicHeader
// allocates.
constexpr unsigned kMaxBasicHeader = 2600;
constexpr uint64_t kSearchLimit = 25000;
constexpr unsigned kWindowSize = 26624;
constexpr uint8_t kHostUnix = 2;
constexpr uint8_t kArjFlagEncrypted = 0x01;

plat::UniqueFd OpenArjArchive(const fs::path& p) { return plat::UniqueFd(::open(p.c_str(), O_RDONLY | O_CLOEXEC)); }

// Loops because pread may return fewer bytes than asked. Reaching the end of the file before `n`
// bytes counts as failure, so callers check sizes against the file first. The descriptor's own
// offset is not used, so header and data reads cannot disturb each other.
bool ReadAt(int fd, uint64_t at, void* buf, size_t n) {
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        ssize_t got = ::pread(fd, p, n, off_t(at));
        if (got <= 0) return false;
        p += got;
        at += uint64_t(got);
        n -= size_t(got);
    }
    return true;
}

// Little-endian number of up to 4 bytes, built from the last byte down: the bytes 60 EA with n = 2
// give 0xEA60.
uint32_t ArjLe(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

enum class HeaderRead { Ok, EndMark, Short, Damaged };

// The basic header at `at` when its id, size and CRC-32 hold; `next` is where the header after
// it (past its extended headers) begins. EndMark: the 4-byte header of size 0 that closes an
// archive. Short: the header runs past the end of the file (the file was cut there).
HeaderRead ReadBasicHeader(int fd, uint64_t fileSize, uint64_t at, std::vector<uint8_t>& basic, uint64_t& next) {
    uint8_t head[4];
    if (at >= fileSize) return HeaderRead::Short;
    // Near the end of the file fewer than 4 bytes may remain. Reading just those lets a cut-off id
    // count as Short, while wrong bytes count as Damaged.
    const size_t have = size_t(std::min<uint64_t>(4, fileSize - at));
    if (!ReadAt(fd, at, head, have)) return HeaderRead::Damaged;
    if (head[0] != 0x60 || (have > 1 && head[1] != 0xEA)) return HeaderRead::Damaged;
    if (have < 4) return HeaderRead::Short;
    unsigned n = unsigned(ArjLe(head + 2, 2));
    // `next` stays unset here, so a caller must not use it unless the result is Ok.
    if (n == 0) return HeaderRead::EndMark;
    if (n > kMaxBasicHeader) return HeaderRead::Damaged;
    // The 4 bytes of id and size, n header bytes and a 4-byte CRC-32: with n = 46 the header takes
    // 54 bytes.
    if (at + 4 + n + 4 > fileSize) return HeaderRead::Short;
    basic.resize(n + 4);
    if (!ReadAt(fd, at + 4, basic.data(), n + 4)) return HeaderRead::Damaged;
    if (UpdateCrc32(0, basic.data(), n) != ArjLe(basic.data() + n, 4)) return HeaderRead::Damaged;
    // Drops the CRC-32 from the buffer, so that ParseLocal's bounds cover header bytes alone and a
    // name cannot run into the checksum.
    basic.resize(n);
    // Extended headers: a size, that many bytes and a CRC-32, until a size of 0. Every step
    // moves forward and stays inside the file, so the chain ends.
    uint64_t pos = at + 4 + n + 4;
    for (;;) {
        uint8_t sz[2];
        if (pos + 2 > fileSize) return HeaderRead::Short;
        if (!ReadAt(fd, pos, sz, 2)) return HeaderRead::Damaged;
        unsigned ext = unsigned(ArjLe(sz, 2));
        pos += 2;
        if (ext == 0) break;
        pos += uint64_t(ext) + 4;
        if (pos > fileSize) return HeaderRead::Short;
    }
    next = pos;
    return HeaderRead::Ok;
}

// The first header: 0x60 0xEA with a matching CRC, within the first 25,000 bytes.
bool FindFirstHeader(int fd, uint64_t fileSize, uint64_t& start) {
    // Without this the subtraction below would wrap around for a file of 0 or 1 bytes.
    if (fileSize < 2) return false;
    // The last offset at which a two-byte id is tried. A 100-byte file gives 98, and the buffer of
    // 98 + 2 bytes then holds the pair at 98 and 99.
    uint64_t limit = std::min<uint64_t>(fileSize - 2, kSearchLimit);
    std::vector<uint8_t> scan(size_t(limit + 2));
    if (!ReadAt(fd, 0, scan.data(), scan.size())) return false;
    std::vector<uint8_t> basic;
    for (uint64_t i = 0; i <= limit && i + 1 < scan.size(); ++i) {
        if (scan[i] != 0x60 || scan[i + 1] != 0xEA) continue;
        uint64_t next;
        // The id bytes can turn up by chance in a stub's code. Anything but a complete header with
        // a matching CRC is passed over and the search goes on from the next byte.
        if (ReadBasicHeader(fd, fileSize, i, basic, next) == HeaderRead::Ok) {
            start = i;
            return true;
        }
    }
    return false;
}

bool ParseLocal(const std::vector<uint8_t>& b, ArjEntryHeader& h) {
    // The fixed fields below are read up to b[27], so this length check must come before them.
    if (b.size() < 30) return false;
    h.archiverVersion = b[1];
    h.minVersion = b[2];
    h.host = b[3];
    h.flags = b[4];
    h.method = b[5];
    h.fileType = b[6];
    h.dosTime = ArjLe(&b[8], 4);
    h.packedSize = ArjLe(&b[12], 4);
    h.unpackedSize = ArjLe(&b[16], 4);
    h.crc = ArjLe(&b[20], 4);
    h.fileNameOffset = uint16_t(ArjLe(&b[24], 2));
    h.mode = uint16_t(ArjLe(&b[26], 2));
    // The name starts at the first-header size, bounded to the header.
    size_t at = std::min<size_t>(b[0], b.size());
    // The name ends at its zero byte or, lacking one, at the end of the header. A first-header
    // size at or past the end gives an empty name.
    size_t end = at;
    while (end < b.size() && b[end] != 0) ++end;
    h.name.assign(reinterpret_cast<const char*>(b.data() + at), end - at);
    return true;
}

// For display and messages; extraction starts from the stored h.name instead.
std::string ListingName(const ArjEntryHeader& h) {
    // Names keep their bytes (UNIX hosts write UTF-8); folders show with "\".
    std::string name = h.name;
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

// Packed bytes of one entry; bytes past them read as 0 (-1 from Next).
class PackedSource final : public ByteSource {
public:
    // Borrows the descriptor, which must stay open as long as this source is read.
    PackedSource(int fd, uint64_t at, uint64_t size) : fd_(fd), at_(at), left_(size) {}
    bool ReadError() const { return error_; }

    bool Refill() override {
        if (left_ == 0) return false;
        size_t n = size_t(std::min<uint64_t>(left_, sizeof(buf_)));
        if (!ReadAt(fd_, at_, buf_, n)) {
            // The flag outlives the decoding because a decoder may not notice the failure:
            // BitInput turns the missing bytes into zeros. ExtractArjEntry therefore asks
            // ReadError() afterwards. Clearing left_ stops further reads.
            error_ = true;
            left_ = 0;
            return false;
        }
        at_ += n;
        left_ -= n;
        next = buf_;
        end = buf_ + n;
        return true;
    }

private:
    int fd_;
    uint64_t at_, left_;
    uint8_t buf_[1 << 16];
    bool error_ = false;
};

// MSB-first bits over the packed bytes (zeros after them).
class BitInput {
public:
    explicit BitInput(PackedSource& src) : src_(src) {}
    // The low count_ bits of bits_ are the unread ones; older bits above them are masked off. With
    // the byte 0xB4 (10110100), Get(3) leaves count_ at 5 and returns 101, which is 5; a following
    // Get(2) returns 10, which is 2.
    uint32_t Get(unsigned n) {
        if (n == 0) return 0;
        while (count_ < n) {
            int b = src_.Next();
            // Zeros after the data cannot keep DecodeFast running for ever: they decode as literal
            // 0 bytes, each of which counts towards the entry's size.
            bits_ = bits_ << 8 | uint32_t(b < 0 ? 0 : b);
            count_ += 8;
        }
        count_ -= n;
        return uint32_t(bits_ >> count_) & ((1u << n) - 1);
    }

private:
    PackedSource& src_;
    uint64_t bits_ = 0;
    unsigned count_ = 0;
};

// Output of one entry: the budget, the CRC-32 and the temporary file.
class CheckedOutput {
public:
    CheckedOutput(EntryOutput& out, ExtractBudget& budget) : out_(out), budget_(budget) {}
    bool Write(const uint8_t* p, size_t n) {
        if (n == 0) return true;
        // Asked before writing, so a block over the limit never reaches the file. Write returns
        // false for a limit and for a failed write alike; limitHit_ lets the caller tell them
        // apart.
        if (!budget_.AllowBytes(written_, 0, n)) {
            limitHit_ = true;
            return false;
        }
        if (!out_.Write(p, n)) return false;
        // The sum covers unpacked bytes in output order, and only those that were written.
        crc_ = UpdateCrc32(crc_, p, n);
        written_ += n;
        return true;
    }
    uint32_t Crc() const { return crc_; }
    uint64_t Written() const { return written_; }
    bool LimitHit() const { return limitHit_; }

private:
    EntryOutput& out_;
    ExtractBudget& budget_;
    uint32_t crc_ = 0;
    uint64_t written_ = 0;
    bool limitHit_ = false;
};

// The sliding window of methods 1 to 4. It starts zeroed, so a distance before the start of
// the data copies zeros rather than stale memory.
class ArjWindow {
public:
    explicit ArjWindow(CheckedOutput& out) : out_(out), data_(kWindowSize, 0) {}
    bool Put(uint8_t c) {
        data_[pos_++] = c;
        // pos_ is both the write position and the number of bytes not yet written out. It is below
        // kWindowSize between calls, because a full window is flushed at once.
        return pos_ < kWindowSize || Flush();
    }
    // Copies `length` bytes from distance + 1 back.
    bool Copy(unsigned distance, unsigned length) {
        const unsigned back = distance + 1;
        // A source before the start of the buffer wraps to its end: at pos_ = 10 a distance of 19
        // means 20 back, giving 26614. The inner remainder keeps the unsigned subtraction from
        // wrapping when `back` exceeds the window.
        unsigned from = back <= pos_ ? pos_ - back : (pos_ + kWindowSize - back % kWindowSize) % kWindowSize;
        // The strict comparison sends a copy that exactly fills the window to the slow loop, which
        // does the flush.
        if (from < pos_ && pos_ + length < kWindowSize) {
            // Neither side wraps: a block copy, or byte by byte where the copy overlaps its
            // source (a run repeating its last bytes).
            uint8_t* d = data_.data() + pos_;
            const uint8_t* src = data_.data() + from;
            // With distance 0 and length 5 the source is the single byte before pos_, so the byte
            // loop repeats it five times; memcpy is not defined for such overlapping ranges.
            if (from + length <= pos_)
                std::memcpy(d, src, length);
            else
                for (unsigned i = 0; i < length; ++i) d[i] = src[i];
            pos_ += length;
            return true;
        }
        while (length-- > 0) {
            data_[pos_++] = data_[from];
            if (++from == kWindowSize) from = 0;
            // Flush moves pos_ back to 0, which is how the write side wraps; `from` wraps on its
            // own above.
            if (pos_ == kWindowSize && !Flush()) return false;
        }
        return true;
    }
    // Resets the position but keeps the contents, since later matches still refer back to them.
    // Decoders must call it once more at the end to write the last partial window.
    bool Flush() {
        bool ok = out_.Write(data_.data(), pos_);
        pos_ = 0;
        return ok;
    }

private:
    CheckedOutput& out_;
    std::vector<uint8_t> data_;
    unsigned pos_ = 0;
};

// OutputFailed is kept apart from BadData so that a reached limit or a failed write is not
// reported as a damaged archive.
enum class DecodeResult { Ok, BadData, OutputFailed };

DecodeResult ArjCopyStored(PackedSource& src, uint64_t size, CheckedOutput& out) {
    uint8_t buf[1 << 14];
    while (size > 0) {
        size_t n = size_t(std::min<uint64_t>(size, sizeof(buf)));
        for (size_t i = 0; i < n; ++i) {
            int b = src.Next();
            // `size` is the unpacked size from the header, so packed data shorter than that ends
            // here.
            if (b < 0) return DecodeResult::BadData;
            buf[i] = uint8_t(b);
        }
        if (!out.Write(buf, n)) return DecodeResult::OutputFailed;
        size -= n;
    }
    return DecodeResult::Ok;
}

DecodeResult DecodeStatic(PackedSource& src, uint64_t size, CheckedOutput& out) {
    StaticHuffmanParams params;
    params.windowSize = kWindowSize;
    params.positionCodes = 17;
    params.positionBits = 5;
    params.zeroCountEnds = false;
    StaticHuffmanDecoder decoder(params, src);
    ArjWindow window(out);
    uint64_t produced = 0;
    // The header's unpacked size ends the loop; no end symbol is looked for.
    while (produced < size) {
        unsigned symbol;
        if (decoder.DecodeLiteralOrLength(symbol) != StaticHuffmanDecoder::Status::Symbol) return DecodeResult::BadData;
        if (symbol < 256) {
            ++produced;
            if (!window.Put(uint8_t(symbol))) return DecodeResult::OutputFailed;
            continue;
        }
        // Symbols from 256 up are match lengths starting at 3: 256 gives 3 and 300 gives 47.
        unsigned length = symbol - 253, distance;
        if (!decoder.DecodeDistance(distance)) return DecodeResult::BadData;
        produced += length;
        if (!window.Copy(distance, length)) return DecodeResult::OutputFailed;
    }
    return window.Flush() ? DecodeResult::Ok : DecodeResult::OutputFailed;
}

// Counts up to `most` leading 1 bits; the 0 bit that ends a shorter run is consumed.
unsigned CountOnes(BitInput& in, unsigned most) {
    unsigned k = 0;
    while (k < most && in.Get(1) == 1) ++k;
    // A run of `most` ones has no closing 0 bit, so the next bit already belongs to the value that
    // follows.
    return k;
}

DecodeResult DecodeFast(PackedSource& src, uint64_t size, CheckedOutput& out) {
    BitInput in(src);
    ArjWindow window(out);
    uint64_t produced = 0;
    while (produced < size) {
        unsigned k = CountOnes(in, 7);
        // The ones choose a range and k further bits a place in it. The bits 110 01 give k = 2 and
        // 3 + 1 = 4, a match of length 6. Seven ones reach at most 127 + 127 = 254, length 256.
        unsigned value = (1u << k) - 1 + in.Get(k);
        // Zero arises only from k = 0, a single 0 bit, and marks a literal byte in the next 8
        // bits.
        if (value == 0) {
            ++produced;
            if (!window.Put(uint8_t(in.Get(8)))) return DecodeResult::OutputFailed;
            continue;
        }
        unsigned length = value + 2;
        unsigned j = CountOnes(in, 4);
        // The same scheme with wider ranges that join without gaps: j = 0 covers 0 to 511, j = 1
        // covers 512 to 1535, and j = 4 covers 7680 to 15871, which still fits in the window.
        unsigned distance = (1u << (9 + j)) - 512 + in.Get(9 + j);
        produced += length;
        if (!window.Copy(distance, length)) return DecodeResult::OutputFailed;
    }
    return window.Flush() ? DecodeResult::Ok : DecodeResult::OutputFailed;
}

// UNIX hosts store the modification time as seconds since 1970; the others as an MS-DOS
// date and time in local time.
std::optional<std::time_t> EntryTime(const ArjEntryHeader& h) {
    uint32_t dos = h.dosTime;
    if (h.host == kHostUnix) return std::time_t(dos);
    if (dos == 0) return std::nullopt;
    struct tm tm {};
    // The DOS year counts from 1980 and tm_year from 1900, so a stored 20 becomes 100, the year
    // 2000. The month goes from 1-based to 0-based.
    tm.tm_year = int((dos >> 25) & 0x7F) + 80;
    tm.tm_mon = int((dos >> 21) & 0x0F) - 1;
    tm.tm_mday = int((dos >> 16) & 0x1F);
    tm.tm_hour = int((dos >> 11) & 0x1F);
    tm.tm_min = int((dos >> 5) & 0x3F);
    // Seconds are stored in steps of two: 29 means 58.
    tm.tm_sec = int(dos & 0x1F) * 2;
    // Lets mktime work out whether daylight saving time applied on that date.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    if (t == std::time_t(-1)) return std::nullopt;
    return t;
}

// UNIX hosts store permission bits; the others MS-DOS attributes, of which read-only counts.
mode_t ModeOf(const ArjEntryHeader& h) {
    // The mask keeps the nine permission bits and drops file type, set-user-ID, set-group-ID and
    // sticky bits.
    if (h.host == kHostUnix) return mode_t(h.mode & 0777);
    return (h.mode & 0x01) ? 0444 : 0644;
}

}  // namespace

std::vector<ArjEntryHeader> ReadArjHeaders(int fd, std::string* unread) {
    std::vector<ArjEntryHeader> entries;
    if (unread) unread->clear();
    struct stat st {};
    // A negative descriptor is accepted and gives no entries, so counting and listing need no
    // check of their own after a failed open.
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size <= 0) return entries;
    uint64_t fileSize = uint64_t(st.st_size);
    uint64_t at;
    if (!FindFirstHeader(fd, fileSize, at)) return entries;
    std::vector<uint8_t> basic;
    uint64_t next;
    // The first header describes the archive and is not an entry; it is read again here to learn
    // where the entries begin.
    if (ReadBasicHeader(fd, fileSize, at, basic, next) != HeaderRead::Ok) return entries;  // the main header
    at = next;
    // Every writer closes the archive with its end mark: a walk that stops anywhere else lost
    // what followed, and says so.
    auto stop = [&](const std::string& why) {
        if (unread) *unread = why + "; " + EntriesReadText(entries.size());
    };
    for (;;) {
        ArjEntryHeader h;
        const HeaderRead read = ReadBasicHeader(fd, fileSize, at, basic, next);
        if (read == HeaderRead::EndMark) break;
        if (read == HeaderRead::Short) {
            stop("the archive ends early, at byte " + std::to_string(fileSize));
            break;
        }
        if (read != HeaderRead::Ok || !ParseLocal(basic, h)) {
            stop("the header at byte " + std::to_string(at) + " is damaged");
            break;
        }
        h.dataStart = next;
        // The sum is done in 64 bits, so a large 32-bit packed size cannot wrap past the check. An
        // entry whose data is cut off is not added.
        if (next + h.packedSize > fileSize) {
            stop("the archive ends early, inside the data of " + ListingName(h));
            break;
        }
        at = next + h.packedSize;
        // Entries of every file type are kept, even those extraction refuses, so that positions
        // stay the same for all callers.
        entries.push_back(std::move(h));
    }
    return entries;
}

int CountArjEntries(const fs::path& path) {
    plat::UniqueFd fd = OpenArjArchive(path);
    return int(std::min<size_t>(ReadArjHeaders(fd.get()).size(), size_t(INT32_MAX)));
}

int ListArjEntries(const fs::path& path, std::vector<ZIPINFO>& out, std::string* unread) {
    plat::UniqueFd fd = OpenArjArchive(path);
    auto headers = ReadArjHeaders(fd.get(), unread);
    out.clear();
    out.reserve(headers.size());
    for (const ArjEntryHeader& h : headers) {
        ZIPINFO z;
        z.unpackedSize = h.unpackedSize;
        z.packedSize = h.packedSize;
        z.crc = h.crc;
        z.name = ListingName(h);
        // The host decides how dosTime is read, as in EntryTime; both forms are shown in local
        // time.
        if (h.host == kHostUnix) {
            std::time_t t = std::time_t(h.dosTime);
            struct tm tm {};
            if (::localtime_r(&t, &tm))
                z.dateText =
                    FormatEntryDateLongYear(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
        } else {
            z.dateText = FormatDosDateTime(h.dosTime, true);
        }
        out.push_back(std::move(z));
    }
    return int(std::min<size_t>(out.size(), size_t(INT32_MAX)));
}

bool ExtractArjEntry(const fs::path& archive, int position, bool keepFolders, const fs::path& destFolder,
                     ExtractBudget& budget, fs::path* written, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    plat::UniqueFd fd = OpenArjArchive(archive);
    if (fd.get() < 0) return fail("cannot open the archive");
    // The headers are walked afresh on each call, so `position` refers to the archive as it is
    // now.
    auto headers = ReadArjHeaders(fd.get());
    if (position < 0 || size_t(position) >= headers.size()) return fail("no such entry");
    const ArjEntryHeader& h = headers[size_t(position)];
    const std::string shown = ListingName(h);
    if (h.minVersion > 3) return fail(shown + ": needs a newer ARJ version");
    if (h.flags & kArjFlagEncrypted) return fail(shown + ": the entry is encrypted");
    if (h.method > 4 || (h.method == 4 && h.archiverVersion == 1))
        return fail(shown + ": unsupported compression method");
    if (h.fileType != 0 && h.fileType != 1) return fail(shown + ": not a file");

    std::string name = h.name;
    if (!keepFolders) {
        size_t cut = name.find_last_of("\\/");
        // Either separator counts: "a\b/c.txt" becomes "c.txt".
        if (cut != std::string::npos) name = name.substr(cut + 1);
    }
    std::string why;
    // Checks the name in the form that will be used, after any folders were cut off and before a
    // folder or file is created.
    auto target = SafeJoin(destFolder, name, &why);
    if (!target) return fail(shown + ": unsafe entry name: " + why);
    std::error_code ec;
    fs::create_directories(target->parent_path(), ec);
    if (ec) return fail(shown + ": " + ec.message());
    if (!budget.StartEntry()) return fail(LimitExceededText());

    EntryOutput file;
    if (!file.Open(*target, ModeOf(h), error)) return false;
    CheckedOutput out(file, budget);
    PackedSource src(fd.get(), h.dataStart, h.packedSize);
    DecodeResult result;
    switch (h.method) {
    case 0: result = ArjCopyStored(src, h.unpackedSize, out); break;
    case 4: result = DecodeFast(src, h.unpackedSize, out); break;
    // Methods 1 to 3, since anything above 4 was refused earlier.
    default: result = DecodeStatic(src, h.unpackedSize, out); break;
    }
    if (result == DecodeResult::OutputFailed) {
        file.Abort();
        return fail(out.LimitHit() ? LimitExceededText() : shown + ": cannot write the output");
    }
    // Truncated input may still decode to the full size, because missing bits read as zeros, so Ok
    // alone is not enough: the read flag and the CRC-32 must agree as well.
    if (result != DecodeResult::Ok || src.ReadError() || out.Crc() != h.crc) {
        file.Abort();
        return fail(shown + ": the data is damaged (CRC mismatch)");
    }
    if (!file.Finish(budget, shown, std::nullopt, EntryTime(h), error)) return false;
    if (written) *written = *target;
    return true;
}

}  // namespace orv::archives
