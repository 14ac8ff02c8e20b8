// BinHex 4.0: after a line beginning "(This file" (within the first ten lines), a line starting
// with ":" holds the data up to the next ":". Three layers: characters of a 64-character
// alphabet carry six bits each; four of them give three bytes; 0x90 n repeats the byte before
// it n times in all (0x90 0 is the byte 0x90). The decoded stream is: name length, name,
// version, type, creator, flags, data and resource fork lengths (big-endian), header check
// value, data fork, its check value, resource fork, its check value.
//
// The older hex format: after the "(This file" line a "#" header line, then "***DATA" and
// "***RESOURCE" sections up to "***END", their lines in hex digit pairs or, after
// "***COMPRESSED", in six-bit groups whose first byte counts the bytes of the line; a
// "***CRC:" or "***CHECKSUM:" line closes the file.
#include "archives/formats/BinHexReader.h"

#include <iconv.h>

#include <array>
#include <cstring>
#include <optional>

#include "archives/formats/DecodedFile.h"
#include "archives/formats/TextStream.h"
#include "common/SafeJoin.h"

namespace fs = std::filesystem;

namespace orv::archives {

namespace {

constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        uint16_t crc = uint16_t(b << 8);
        for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
        t[size_t(b)] = crc;
    }
    return t;
}
constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

uint16_t BinHexCrc(uint16_t crc, uint8_t byte) { return uint16_t((crc << 8) ^ kCrcTable[((crc >> 8) ^ byte) & 0xFF]); }

namespace {

constexpr char kAlphabet[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
constexpr size_t kLineMax = 511;

constexpr std::array<int8_t, 256> MakeValues() {
    std::array<int8_t, 256> v{};
    for (auto& x : v) x = -1;
    for (int i = 0; i < 64; ++i) v[uint8_t(kAlphabet[i])] = int8_t(i);
    return v;
}
constexpr std::array<int8_t, 256> kValues = MakeValues();

bool BinHexStartsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// A Macintosh name (Mac OS Roman) as UTF-8.
std::string MacNameToUtf8(const std::string& name) {
    iconv_t cd = iconv_open("UTF-8", "MACINTOSH");
    if (cd == iconv_t(-1)) return name;
    std::string out(name.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(name.data());
    size_t inLeft = name.size();
    char* o = out.data();
    size_t outLeft = out.size();
    size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (rc == size_t(-1)) return name;
    out.resize(out.size() - outLeft);
    return out;
}

enum class Format { BinHex4, OldHex };

struct Header {
    Format format = Format::BinHex4;
    std::string name;  // Macintosh bytes (BinHex 4.0) or the file's own name (old hex)
    uint32_t dataLength = 0;
    uint32_t resourceLength = 0;
};

// One BinHex file being read: the three layers of BinHex 4.0 and the line reader.
class BinHexDecoder {
public:
    explicit BinHexDecoder(const fs::path& path) : in_(path) {}
    bool IsOpen() const { return in_.IsOpen(); }

    // A line with its whole run of line ends, at most kLineMax characters; a last piece
    // without a line end is not delivered.
    bool ReadLine(std::string& line) {
        line.clear();
        bool sawEnd = false;
        while (line.size() < kLineMax) {
            int c = in_.Get();
            if (c == EOF) return sawEnd;
            if (c == '\r' || c == '\n') {
                sawEnd = true;
            } else if (sawEnd) {
                in_.Unget(c);
                return true;
            }
            line.push_back(char(c));
        }
        return true;
    }

    std::optional<Header> Open(const fs::path& path) {
        std::string line;
        bool found = false;
        for (int i = 0; i < 10 && ReadLine(line); ++i) {
            if (BinHexStartsWith(line, "(This file")) {
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
        bool lineStart = true;
        for (;;) {
            int c = in_.Get();
            if (c == EOF) return std::nullopt;
            if (lineStart && c == ':') return ReadBinHex4Header();
            if (lineStart && c == '#') {
                in_.Unget(c);
                Header h;
                h.format = Format::OldHex;
                h.name = path.filename().string();
                size_t n = h.name.size();
                if (n > 4 && h.name[n - 4] == '.' && h.name[n - 3] == 'h' && h.name[n - 1] == 'x') h.name.resize(n - 4);
                if (!ReadLine(line)) return std::nullopt;  // the header line
                return h;
            }
            lineStart = c == '\r' || c == '\n';
        }
    }

    // The next byte of the run-length layer, with the check value updated; -1 at the end.
    int NextByte() {
        if (repeats_ > 0) {
            --repeats_;
            return Count(last_);
        }
        for (;;) {
            int b = NextGroupByte();
            if (b < 0) return -1;
            if (b != 0x90) {
                last_ = b;
                return Count(b);
            }
            int n = NextGroupByte();
            if (n < 0) return -1;
            if (n == 0) {
                last_ = 0x90;
                return Count(0x90);
            }
            if (n == 1 || last_ < 0) continue;  // nothing more to repeat
            repeats_ = n - 2;
            return Count(last_);
        }
    }
    void ResetCrc() { crc_ = 0; }
    uint16_t Crc() const { return crc_; }

    // Reads a big-endian number of `bytes` bytes; false when the data ends first.
    bool ReadNumber(int bytes, uint32_t& value) {
        value = 0;
        for (int i = 0; i < bytes; ++i) {
            int b = NextByte();
            if (b < 0) return false;
            value = (value << 8) | uint32_t(b);
        }
        return true;
    }

private:
    std::optional<Header> ReadBinHex4Header() {
        Header h;
        ResetCrc();
        int n = NextByte();
        if (n < 0) return std::nullopt;
        for (int i = 0; i < n; ++i) {
            int b = NextByte();
            if (b < 0) return std::nullopt;
            h.name.push_back(char(b));
        }
        uint32_t skip;
        if (!ReadNumber(1, skip) || !ReadNumber(4, skip) || !ReadNumber(4, skip) || !ReadNumber(2, skip))
            return std::nullopt;
        if (!ReadNumber(4, h.dataLength) || !ReadNumber(4, h.resourceLength)) return std::nullopt;
        uint16_t computed = crc_;
        uint32_t stored;
        if (!ReadNumber(2, stored) || uint16_t(stored) != computed) return std::nullopt;
        return h;
    }

    int Count(int b) {
        crc_ = BinHexCrc(crc_, uint8_t(b));
        return b;
    }

    // Layers 1 and 2: the next byte of the six-bit groups, -1 after the data's end.
    int NextGroupByte() {
        if (pos_ < valid_) return group_[pos_++];
        if (ended_) return -1;
        int values[4];
        int got = 0;
        while (got < 4) {
            int c = in_.Get();
            if (c == '\r' || c == '\n') continue;
            int v = c == EOF ? -1 : kValues[uint8_t(c)];
            if (v < 0) {
                ended_ = true;
                break;
            }
            values[got++] = v;
        }
        if (got < 4) {
            for (int i = got; i < 4; ++i) values[i] = 0;
        }
        group_[0] = uint8_t((values[0] << 2) | (values[1] >> 4));
        group_[1] = uint8_t(((values[1] & 15) << 4) | (values[2] >> 2));
        group_[2] = uint8_t(((values[2] & 3) << 6) | values[3]);
        valid_ = got == 4 ? 3 : got == 3 ? 2 : got == 2 ? 1 : 0;
        pos_ = 0;
        if (pos_ < valid_) return group_[pos_++];
        return -1;
    }

    TextStream in_;
    uint8_t group_[3] = {0, 0, 0};
    int pos_ = 0, valid_ = 0;
    bool ended_ = false;
    int repeats_ = 0;
    int last_ = -1;
    uint16_t crc_ = 0;
};

// The name the fork is written under; empty when it cannot be one.
std::string DiskName(const std::string& macName, bool oldHex) {
    std::string name = oldHex ? macName : MacNameToUtf8(macName);
    for (char& c : name)
        if (c == '/') c = '_';
    if (name.empty() || name == "." || name == "..") return {};
    return name;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;  // lower-case digits and anything else
}

bool DecodeHexLine(const std::string& line, DecodedFile& out) {
    size_t pairs = line.empty() ? 0 : (line.size() - 1) / 2;
    for (size_t i = 0; i < pairs; ++i) {
        if (!out.Put(char(HexValue(line[2 * i]) * 16 + HexValue(line[2 * i + 1])))) return false;
    }
    return true;
}

bool DecodeCompressedLine(std::string line, DecodedFile& out) {
    if (line.empty()) return true;
    line.back() = ' ';
    auto six = [](char c) { return uint8_t((uint8_t(c) - 32) & 63); };
    if (line.size() < 4) line.resize(4, ' ');
    size_t n = uint8_t((six(line[0]) << 2) | (six(line[1]) >> 4));
    size_t groups = n / 3 + 1;
    line.resize(std::max(line.size(), groups * 4), ' ');
    std::string bytes;
    bytes.reserve(groups * 3);
    for (size_t g = 0; g < groups; ++g) {
        const char* p = line.data() + g * 4;
        uint8_t a = six(p[0]), b = six(p[1]), c = six(p[2]), d = six(p[3]);
        bytes.push_back(char((a << 2) | (b >> 4)));
        bytes.push_back(char(((b & 15) << 4) | (c >> 2)));
        bytes.push_back(char(((c & 3) << 6) | d));
    }
    return out.Put(bytes.data() + 1, n);
}

bool ExtractOldHex(BinHexDecoder& in, const fs::path& target, const std::string& name, ExtractBudget& budget,
                   std::string& why) {
    // Each fork section replaces what an earlier one wrote; without any, the file is empty.
    std::optional<DecodedFile> fork;
    bool compressed = false, forkWritten = false;
    uint64_t dataLength = 0;
    std::string line;
    auto writeFork = [&]() -> bool {
        fork.reset();
        fork.emplace(budget);
        if (!fork->Open(target, &why)) return false;
        forkWritten = true;
        while (in.ReadLine(line) && !BinHexStartsWith(line, "***END")) {
            bool ok = compressed ? DecodeCompressedLine(line, *fork) : DecodeHexLine(line, *fork);
            if (!ok) {
                why = name + ": " + (budget.LimitHit() ? LimitExceededText() : "cannot write the output");
                return false;
            }
        }
        return true;
    };
    while (in.ReadLine(line)) {
        if (!forkWritten && BinHexStartsWith(line, "***COMPRESSED")) {
            compressed = true;
        } else if (BinHexStartsWith(line, "***DATA")) {
            if (!writeFork()) return false;
            dataLength = fork->Size();
        } else if (dataLength == 0 && BinHexStartsWith(line, "***RESOURCE")) {
            if (!writeFork()) return false;
        } else if ((compressed && BinHexStartsWith(line, "***CRC:")) ||
                   (!compressed && BinHexStartsWith(line, "***CHECKSUM:"))) {
            if (!fork) {
                fork.emplace(budget);
                if (!fork->Open(target, &why)) return false;
            }
            return fork->Finish(name, &why);
        }
    }
    why = name + ": the file ends before its closing line";
    return false;
}

bool ExtractBinHex4(BinHexDecoder& in, const Header& h, const fs::path& target, const std::string& name,
                    ExtractBudget& budget, std::string& why) {
    uint32_t length = h.dataLength;
    uint32_t checkValue;
    in.ResetCrc();
    if (length == 0) {
        // Past the empty data fork's check value to the resource fork.
        length = h.resourceLength;
        if (!in.ReadNumber(2, checkValue)) {
            why = name + ": the data ends inside the file";
            return false;
        }
        in.ResetCrc();
    }
    DecodedFile out(budget);
    if (!out.Open(target, &why)) return false;
    for (uint32_t i = 0; i < length; ++i) {
        int b = in.NextByte();
        if (b < 0) {
            out.Abort();
            why = name + ": the data ends inside the fork";
            return false;
        }
        if (!out.Put(char(b))) {
            out.Abort();
            why = name + ": " + (budget.LimitHit() ? LimitExceededText() : "cannot write the output");
            return false;
        }
    }
    uint16_t computed = in.Crc();
    if (!in.ReadNumber(2, checkValue) || uint16_t(checkValue) != computed) {
        out.Abort();
        why = name + ": the fork's check value does not match (the file is damaged)";
        return false;
    }
    return out.Finish(name, &why);
}

}  // namespace

bool ListBinHexFile(const fs::path& path, ZIPINFO& entry) {
    BinHexDecoder in(path);
    if (!in.IsOpen()) return false;
    auto h = in.Open(path);
    if (!h || !StatFileIntoEntry(path, entry)) return false;
    std::string name = h->format == Format::OldHex ? h->name : MacNameToUtf8(h->name);
    for (char& c : name)
        if (c == '/') c = '\\';
    entry.name = name;
    return true;
}

bool ExtractBinHexFile(const fs::path& path, const fs::path& destFolder, ExtractBudget& budget, fs::path* written,
                       std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    BinHexDecoder in(path);
    if (!in.IsOpen()) return fail("cannot open " + path.string());
    auto h = in.Open(path);
    if (!h) return fail("not a BinHex file, or its header is damaged");
    if (h->format == Format::BinHex4 && h->dataLength == 0 && h->resourceLength == 0)
        return fail("both forks are empty");
    std::string name = DiskName(h->name, h->format == Format::OldHex);
    if (name.empty()) return fail("the file has no usable name");
    std::string why;
    auto target = SafeJoin(destFolder, name, &why);
    if (!target) return fail(name + ": unsafe entry name: " + why);
    std::error_code ec;
    fs::create_directories(target->parent_path(), ec);
    bool ok = h->format == Format::OldHex ? ExtractOldHex(in, *target, name, budget, why)
                                          : ExtractBinHex4(in, *h, *target, name, budget, why);
    if (!ok) return fail(why);
    if (written) *written = *target;
    return true;
}

}  // namespace orv::archives
