// gzip (RFC 1952) and the older single-file formats.
//
// A gzip file is one or more members, each a header, a DEFLATE stream and an 8-byte trailer
// (CRC-32 and the size modulo 2^32). Tools such as bgzip write many members; all are decoded,
// as gzip itself does. The output is written beside its target and renamed over it when
// complete, and never replaces the input itself.
#include "archives/formats/GzipReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "archives/EntryOutput.h"
#include "archives/formats/Crc32.h"
#include "archives/formats/LegacyDecoders.h"
#include "common/SafeJoin.h"
#include "platform/fs/UniqueFd.h"

namespace fs = std::filesystem;

namespace orv::archives {
namespace {

constexpr uint8_t kFlagHcrc = 0x02, kFlagExtra = 0x04, kFlagName = 0x08, kFlagComment = 0x10;
constexpr uint8_t kGzipFlagEncrypted = 0x20, kFlagReserved = 0xC0;
constexpr size_t kMaxHeaderText = 65536;

bool ReadText(InputBuffer& in, std::string* out) {
    for (size_t n = 0;; ++n) {
        int c = in.NextByte();
        if (c < 0 || n > kMaxHeaderText) return false;
        if (c == 0) return true;
        if (out) out->push_back(char(c));
    }
}

// Passes decoded bytes on, folding them into the CRC and counting them.
class CrcSink : public InflateOutput {
public:
    explicit CrcSink(InflateOutput& next) : next_(next) {}
    bool Write(const uint8_t* data, size_t size) override {
        crc_ = UpdateCrc32(crc_, data, size);
        size_ += size;
        return next_.Write(data, size);
    }
    void Reset() {
        crc_ = 0;
        size_ = 0;
    }
    uint32_t crc_ = 0;
    uint64_t size_ = 0;

private:
    InflateOutput& next_;
};

// Writes to the output file under the extraction limits.
class FileSink : public InflateOutput {
public:
    FileSink(EntryOutput& file, ExtractBudget& budget, uint64_t inputSize)
        : file_(file), budget_(budget), inputSize_(inputSize) {}
    bool Write(const uint8_t* data, size_t size) override {
        if (!budget_.AllowBytes(written_, inputSize_, size)) {
            limitHit = true;
            return false;
        }
        written_ += size;
        return file_.Write(data, size);
    }
    bool limitHit = false;

private:
    EntryOutput& file_;
    ExtractBudget& budget_;
    uint64_t inputSize_;
    uint64_t written_ = 0;
};

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The file-name part of a stored name: after its last '/', '\' or ':'.
std::string StoredBaseName(const std::string& name) {
    size_t cut = name.find_last_of("/\\:");
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    if (base == "." || base == "..") return {};
    return base;
}

}  // namespace

bool ReadGzipHeader(InputBuffer& in, GzipHeader& h) {
    h = GzipHeader{};
    int b0 = in.NextByte(), b1 = in.NextByte();
    if (b0 != 0x1F || b1 < 0) return false;
    switch (b1) {
    case 0x8B:
    case 0x9E: break;
    case 0x1E: h.method = kGzipPack; return true;
    case 0x9D: h.method = kGzipCompress; return true;
    case 0xA0: h.method = kGzipLzh; return true;
    default: return false;
    }
    h.isGzip = true;
    uint8_t fixed[8];
    if (!in.ReadExact(fixed, 8)) return false;
    h.method = fixed[0];
    h.flags = fixed[1];
    h.mtime = Le32(fixed + 2);
    if (h.flags & (kGzipFlagEncrypted | kFlagReserved)) return false;
    if (h.flags & kFlagExtra) {
        uint8_t len[2];
        if (!in.ReadExact(len, 2)) return false;
        size_t xlen = size_t(len[0]) | size_t(len[1]) << 8;
        std::vector<uint8_t> extra(xlen);
        if (!in.ReadExact(extra.data(), xlen)) return false;
        // Subfields: SI1 SI2 LEN(2) data. BGZF stores its block size in "BC".
        size_t p = 0;
        while (p + 4 <= xlen) {
            size_t slen = size_t(extra[p + 2]) | size_t(extra[p + 3]) << 8;
            if (p + 4 + slen > xlen) break;
            if (extra[p] == 'B' && extra[p + 1] == 'C' && slen == 2)
                h.bgzfBlockSize = (size_t(extra[p + 4]) | size_t(extra[p + 5]) << 8) + 1;
            p += 4 + slen;
        }
    }
    if ((h.flags & kFlagName) && !ReadText(in, &h.name)) return false;
    if ((h.flags & kFlagComment) && !ReadText(in, nullptr)) return false;
    // RFC 1952 2.3.1: FHCRC is a CRC16 of the header; valid, so accepted and skipped.
    if ((h.flags & kFlagHcrc) && !in.Skip(2)) return false;
    return true;
}

std::string DecodeGzipStream(InputBuffer& in, InflateOutput& out, Inflater& inflater, GzipHeader* firstHeader,
                             uint64_t* trailing) {
    if (trailing) *trailing = 0;
    GzipHeader h;
    if (!ReadGzipHeader(in, h)) return "not a gzip file, or its header is damaged";
    if (firstHeader) *firstHeader = h;
    if (!h.isGzip) {
        LegacyResult r = h.method == kGzipCompress ? DecodeCompressLzw(in, out)
                         : h.method == kGzipPack   ? DecodePack(in, out)
                                                   : DecodeGzipLzh(in, out);
        if (r == LegacyResult::OutputRefused) return "output refused";
        if (r != LegacyResult::Ok) return "invalid compressed data";
        return {};
    }
    CrcSink sink(out);
    for (bool first = true;; first = false) {
        if (!first) {
            // Another member follows, or padding: gzip ignores trailing zeros and other bytes
            // that do not start a member.
            if (in.AtEnd()) break;
            if (in.fill - in.pos < 2) in.Refill();
            if (in.fill - in.pos < 2 || in.data()[in.pos] != 0x1F ||
                (in.data()[in.pos + 1] != 0x8B && in.data()[in.pos + 1] != 0x9E)) {
                if (trailing) {
                    uint64_t before = in.Consumed();
                    while (!in.AtEnd()) in.pos = in.fill;
                    *trailing = in.Consumed() - before;
                }
                break;
            }
            if (!ReadGzipHeader(in, h)) return "damaged header of a following member";
        }
        if (h.method != kGzipDeflate) return "unknown compression method";
        sink.Reset();
        InflateResult r = inflater.InflateData(in, sink);
        if (r == InflateResult::NoMemory) return "out of memory";
        if (r == InflateResult::OutputRefused) return "output refused";
        if (r != InflateResult::Ok) return "invalid compressed data";
        uint8_t trailer[8];
        if (!in.ReadExact(trailer, 8)) return "truncated member trailer";
        if (Le32(trailer) != sink.crc_) return "CRC error";
        if (Le32(trailer + 4) != uint32_t(sink.size_)) return "length error";
    }
    return {};
}

std::string GzipBareName(const fs::path& archive) {
    std::string s = archive.string();
    size_t dot = s.rfind('.');
    size_t slash = s.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) s.resize(dot);
    slash = s.rfind('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

namespace {

// Counts decoded bytes, refusing more than a limit.
class CountingSink : public InflateOutput {
public:
    explicit CountingSink(uint64_t limit) : limit_(limit) {}
    bool Write(const uint8_t*, size_t size) override {
        count += size;
        return count <= limit_;
    }
    uint64_t count = 0;

private:
    uint64_t limit_;
};

// DEFLATE cannot expand its input by more than about 1032 to 1, and stored blocks cost five
// bytes per 65535; a stated size outside that range (modulo 2^32) is not the member's size.
bool StatedSizeIsPossible(uint64_t packed, uint64_t headerSize, uint32_t stated) {
    if (packed < headerSize + 8) return false;
    uint64_t data = packed - headerSize - 8;
    uint64_t most = data * 1032 + 1024;
    uint64_t overhead = 5 * (data / 65535 + 1) + 8;
    uint64_t least = data > overhead ? data - overhead : 0;
    if (most >> 32) return true;  // a size beyond 4 GiB wraps: every value is possible
    return stated >= least && stated <= most;
}

}  // namespace

bool GzipReader::GetGzipEntryInfo(const fs::path& path, ZIPINFO& entry) {
    note_.clear();
    plat::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return Fail("cannot open the file");
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Fail("cannot read the file's status");
    GzipHeader h;
    uint64_t headerSize = 0;
    {
        InputBuffer in(fd.get());
        if (!ReadGzipHeader(in, h)) return Fail("not a gzip file, or its header is damaged");
        headerSize = in.Consumed();
    }
    entry = ZIPINFO{};
    uint64_t packed = uint64_t(st.st_size);
    // Small files are decoded to learn the real size: the only way for the older formats,
    // and the only sure way past bytes that follow the last gzip member.
    std::optional<uint64_t> measured;
    if (packed <= measuredLimit_ && (h.method != kGzipDeflate || h.bgzfBlockSize == 0)) {
        InputBuffer in(fd.get());
        if (::lseek(fd.get(), 0, SEEK_SET) == 0) {
            CountingSink count(limits_.maxEntryBytes);
            Inflater inflater;
            uint64_t trailing = 0;
            if (DecodeGzipStream(in, count, inflater, nullptr, &trailing).empty()) measured = count.count;
            if (trailing > 0) note_ = std::to_string(trailing) + " bytes after the last member are ignored";
        }
    }
    if (h.method != kGzipDeflate) {
        if (!StatFileIntoEntry(path, entry)) return Fail("cannot read the file's status");
        entry.name = GzipBareName(path);
        entry.attributes = kAttrNameFromArchive;
        entry.unpackedSize = measured.value_or(kUnknownSize);
        return true;
    }
    entry.index = 0;
    entry.method = kMethodFromFile;
    entry.reserved = 0;
    entry.packedSize = packed;
    entry.unpackedSize = kUnknownSize;
    uint8_t tail[8] = {};
    if (st.st_size >= 8 && ::pread(fd.get(), tail, 8, st.st_size - 8) == 8) {
        entry.crc = Le32(tail);
        if (StatedSizeIsPossible(packed, headerSize, Le32(tail + 4))) entry.unpackedSize = Le32(tail + 4);
    }
    if (measured) entry.unpackedSize = *measured;
    if (h.bgzfBlockSize > 0) {
        // BGZF (bgzip): many members, each saying its own size, so the whole size is the sum
        // of every member's ISIZE rather than the last one's (which is the empty end block).
        uint64_t total = 0, off = 0;
        bool ok = true;
        while (off < uint64_t(st.st_size) && ok) {
            uint8_t head[18];
            if (::pread(fd.get(), head, 18, off_t(off)) != 18 || head[0] != 0x1F || head[1] != 0x8B ||
                !(head[3] & kFlagExtra) || head[12] != 'B' || head[13] != 'C') {
                ok = false;
                break;
            }
            uint64_t bsize = (uint64_t(head[16]) | uint64_t(head[17]) << 8) + 1;
            uint8_t isize[4];
            if (bsize < 26 || off + bsize > uint64_t(st.st_size) ||
                ::pread(fd.get(), isize, 4, off_t(off + bsize - 4)) != 4) {
                ok = false;
                break;
            }
            total += Le32(isize);
            off += bsize;
        }
        if (ok) entry.unpackedSize = total;
    }
    std::time_t t = h.mtime != 0 ? std::time_t(h.mtime) : st.st_mtime;
    entry.dateText = FormatLocalTimeShortYear(t);
    std::string stored = StoredBaseName(h.name);
    if (h.flags == kFlagName && !stored.empty()) {
        entry.name = stored;
        entry.attributes = 0;
    } else {
        entry.name = GzipBareName(path);
        entry.attributes = kAttrNameFromArchive;
    }
    return true;
}

namespace {

// gzip's suffix retry: "x" may stand for x.gz, x.z, x.Z and the like.
bool HasKnownSuffix(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string suf = name.substr(dot);
    std::transform(suf.begin(), suf.end(), suf.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (suf == ".z" || suf == ".zip" || suf == ".tgz" || suf == ".taz") return true;
    return suf.size() >= 3 && (suf.back() == 'z');
}

bool FindExistingInput(fs::path& archive) {
    struct stat st {};
    if (::stat(archive.c_str(), &st) == 0) return true;
    std::string s = archive.string();
    if (HasKnownSuffix(s)) return false;
    size_t slash = s.rfind('/');
    bool hasDot = s.find('.', slash == std::string::npos ? 0 : slash) != std::string::npos;
    std::string a = s + (hasDot ? "z" : ".z");
    std::string b = a;
    b.back() = 'Z';
    std::string c = s.size() >= 2 ? s.substr(0, s.size() - 2) + "z" : s;
    for (const std::string& cand : {a, b, c}) {
        if (::stat(cand.c_str(), &st) == 0) {
            archive = cand;
            return true;
        }
    }
    return false;
}

}  // namespace

bool GzipReader::ExtractGzipFile(const fs::path& archiveIn, std::string& name, const fs::path& destFolder,
                                 fs::path* written, ExtractBudget* runBudget) {
    error_.clear();
    note_.clear();
    fs::path archive = archiveIn;
    if (!FindExistingInput(archive)) return Fail("the file does not exist");
    if (name.empty()) name = GzipBareName(archive);

    plat::UniqueFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return Fail("cannot open the file");
    struct stat in {};
    if (::fstat(fd.get(), &in) != 0) return Fail("cannot read the file's status");

    GzipHeader h;
    {
        InputBuffer probe(fd.get());
        if (!ReadGzipHeader(probe, h)) return Fail("not a gzip file, or its header is damaged");
        if (h.isGzip && h.method != kGzipDeflate) return Fail("unknown compression method");
    }
    std::string stored = StoredBaseName(h.name);
    std::string outName = stored.empty() ? StoredBaseName(name) : stored;
    if (outName.empty()) outName = GzipBareName(archive);
    std::string why;
    auto target = SafeJoin(destFolder, outName, &why);
    if (!target) return Fail(outName + ": unsafe output name: " + why);
    struct stat out {};
    if (::stat(target->c_str(), &out) == 0 && out.st_dev == in.st_dev && out.st_ino == in.st_ino)
        return Fail(outName + ": the output would replace the input");
    ExtractBudget ownBudget(limits_);
    ExtractBudget& budget = runBudget ? *runBudget : ownBudget;
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) return Fail("cannot read the file");

    EntryOutput file;
    if (!file.Open(*target, in.st_mode & 0777, &why)) return Fail(outName + ": cannot create the output: " + why);
    if (!budget.StartEntry()) return Fail(LimitExceededText());
    FileSink sink(file, budget, uint64_t(in.st_size));
    Inflater inflater;
    InputBuffer input(fd.get());
    uint64_t trailing = 0;
    std::string result = DecodeGzipStream(input, sink, inflater, nullptr, &trailing);
    if (input.ReadError()) return Fail(outName + ": read error");
    if (sink.limitHit) return Fail(LimitExceededText());
    if (!result.empty()) return Fail(outName + ": " + result);
    if (trailing > 0) note_ = std::to_string(trailing) + " bytes after the last member are ignored";
    // The replace question comes once the output is complete, so a damaged file asks nothing.
    std::time_t mtime = (h.mtime != 0 && std::time_t(h.mtime) != in.st_mtime) ? std::time_t(h.mtime) : in.st_mtime;
    if (!file.Finish(budget, outName, in.st_atime, mtime, &why)) return Fail(why);
    name = outName;
    if (written) *written = *target;
    return true;
}

}  // namespace orv::archives
