// TAR: 512-byte headers, each followed by its data rounded up to whole blocks.
//
// The formats differ in where a long name lives: v7 has 100 bytes; ustar adds a 155-byte prefix
// (magic "ustar\0"); GNU writes a 'L' pseudo-entry whose data is the next entry's name; pax
// writes an 'x' entry of "len key=value\n" records (path, size, mtime) for the next entry.
// Every header's checksum (the byte sum with the checksum field read as blanks) is checked, and
// sizes may be octal or base-256 and beyond 4 GiB.
#include "archives/formats/TarReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "archives/OutputFile.h"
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

TarWalker::TarWalker(const fs::path& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0) fileSize_ = uint64_t(st.st_size);
}

TarWalker::~TarWalker() {
    if (fd_ >= 0) ::close(fd_);
}

bool TarWalker::ReadBlock(uint8_t* block) {
    if (offset_ + 512 > fileSize_) return false;
    if (::pread(fd_, block, 512, off_t(offset_)) != 512) return false;
    offset_ += 512;
    return true;
}

bool TarWalker::ReadData(uint64_t size, std::string& out) {
    constexpr uint64_t kMaxMeta = 1 << 20;  // long names and pax records
    if (size > kMaxMeta || offset_ + size > fileSize_) return false;
    out.resize(size_t(size));
    if (size && ::pread(fd_, out.data(), size_t(size), off_t(offset_)) != ssize_t(size)) return false;
    offset_ += (size + 511) / 512 * 512;
    return true;
}

namespace {

std::string Field(const uint8_t* block, size_t off, size_t len) {
    const char* p = reinterpret_cast<const char*>(block + off);
    return std::string(p, strnlen(p, len));
}

bool ChecksumOk(const uint8_t* b) {
    int64_t stored = ParseTarOctal(8, reinterpret_cast<const char*>(b + 148));
    if (stored < 0) return false;
    int64_t unsignedSum = 0, signedSum = 0;
    for (int i = 0; i < 512; ++i) {
        uint8_t c = (i >= 148 && i < 156) ? ' ' : b[i];
        unsignedSum += c;
        signedSum += static_cast<signed char>(c);
    }
    return stored == unsignedSum || stored == signedSum;
}

// pax records: "<len> <key>=<value>\n".
void ApplyPax(const std::string& data, std::string& path, int64_t& size, int64_t& mtime) {
    size_t p = 0;
    while (p < data.size()) {
        size_t sp = data.find(' ', p);
        if (sp == std::string::npos) return;
        long len = std::strtol(data.c_str() + p, nullptr, 10);
        if (len <= 0 || p + size_t(len) > data.size() || sp >= p + size_t(len)) return;
        std::string rec = data.substr(sp + 1, p + size_t(len) - sp - 1);
        if (!rec.empty() && rec.back() == '\n') rec.pop_back();
        size_t eq = rec.find('=');
        if (eq != std::string::npos) {
            std::string key = rec.substr(0, eq), value = rec.substr(eq + 1);
            if (key == "path") path = value;
            else if (key == "size") size = std::strtoll(value.c_str(), nullptr, 10);
            else if (key == "mtime") mtime = std::strtoll(value.c_str(), nullptr, 10);
        }
        p += size_t(len);
    }
}

}  // namespace

bool TarWalker::Next(TarEntry& e) {
    if (fd_ < 0) return false;
    std::string longName, paxPath;
    int64_t paxSize = -1, paxMtime = -1;
    uint8_t b[512];
    for (;;) {
        if (!ReadBlock(b)) return false;
        bool zero = true;
        for (uint8_t c : b)
            if (c) {
                zero = false;
                break;
            }
        if (zero) return false;
        if (!ChecksumOk(b)) {
            damaged_ = true;
            return false;
        }
        int64_t size = ParseTarOctal(12, reinterpret_cast<const char*>(b + 124));
        if (size < 0) {
            damaged_ = true;
            return false;
        }
        char type = char(b[156]);
        if (type == 'L' || type == 'K' || type == 'x' || type == 'g') {
            std::string data;
            if (!ReadData(uint64_t(size), data)) {
                damaged_ = true;
                return false;
            }
            if (type == 'L') longName = std::string(data.c_str());
            else if (type == 'x') ApplyPax(data, paxPath, paxSize, paxMtime);
            continue;
        }
        if (paxSize >= 0) size = paxSize;
        uint64_t blocks = (uint64_t(size) + 511) / 512;
        uint64_t dataOffset = offset_;
        if (blocks * 512 > fileSize_ - offset_) {
            damaged_ = true;
            return false;
        }
        offset_ += blocks * 512;
        bool regular = type == '\0' || type == '0' || type == '7' || type == '5';
        if (!regular || blocks == 0) {
            longName.clear();
            paxPath.clear();
            paxSize = paxMtime = -1;
            continue;  // links, devices, folders, empty files: nothing to list
        }
        std::string name;
        if (!paxPath.empty()) name = paxPath;
        else if (!longName.empty()) name = longName;
        else {
            name = Field(b, 0, 100);
            if (std::memcmp(b + 257, "ustar\0", 6) == 0) {
                std::string prefix = Field(b, 345, 155);
                if (!prefix.empty()) name = prefix + "/" + name;
            }
        }
        e.name = name;
        e.size = uint64_t(size);
        int64_t mt = ParseTarOctal(12, reinterpret_cast<const char*>(b + 136));
        e.mtime = paxMtime >= 0 ? paxMtime : (mt < 0 ? 0 : mt);
        int64_t mode = ParseTarOctal(8, reinterpret_cast<const char*>(b + 100));
        e.mode = mode < 0 ? 0644 : uint32_t(mode) & 07777;
        e.type = type;
        e.dataOffset = dataOffset;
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

int ListTarEntries(const fs::path& path, std::vector<ZIPINFO>& out) {
    TarWalker w(path);
    TarEntry e;
    int n = 0;
    while (w.Next(e)) {
        ZIPINFO z;
        z.index = uint32_t(n);
        z.unpackedSize = z.packedSize = e.size;
        z.dateText = FormatLocalTimeShortYear(std::time_t(e.mtime));
        z.name = TarListingName(e.name);
        z.method = kMethodFromFile;
        out.push_back(std::move(z));
        ++n;
    }
    return n;
}

bool ExtractTarEntry(const fs::path& archive, const std::string& nameIn, int n, bool keepFolders,
                     const fs::path& destFolder, ExtractBudget& budget, fs::path* written, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    TarWalker w(archive);
    if (!w.IsOpen()) return fail("cannot open the archive");
    TarEntry e;
    int i = 0;
    bool found = false;
    while (w.Next(e)) {
        if (i++ == n) {
            found = true;
            break;
        }
    }
    if (!found || n < 0) return fail("no such entry");
    std::string name = nameIn.empty() ? TarListingName(e.name) : nameIn;
    if (!keepFolders) {
        size_t cut = name.find_last_of("\\/");
        if (cut != std::string::npos) name = name.substr(cut + 1);
    }
    if (!name.empty() && (name[0] == '\\' || name[0] == '/')) name.erase(0, 1);  // the ".\" form
    std::string why;
    auto target = SafeJoin(destFolder, name, &why);
    if (!target) return fail("unsafe entry name: " + why);
    std::error_code ec;
    fs::create_directories(target->parent_path(), ec);
    if (ec) return fail("cannot create the folder: " + ec.message());
    if (!budget.StartEntry()) return fail(LimitExceededText());

    AtomicOutputFile out;
    if (!out.Open(*target, e.mode & 0777, &why)) return fail("cannot create the output: " + why);
    std::vector<uint8_t> buf(1 << 16);
    uint64_t left = e.size, pos = e.dataOffset;
    while (left > 0) {
        size_t take = size_t(std::min<uint64_t>(left, buf.size()));
        if (!budget.AllowBytes(e.size - left, 0, take)) return fail(LimitExceededText());
        ssize_t got = ::pread(w.Fd(), buf.data(), take, off_t(pos));
        if (got <= 0) return fail("the archive is truncated");
        if (!out.Write(buf.data(), size_t(got))) return fail("write error");
        left -= uint64_t(got);
        pos += uint64_t(got);
    }
    if (!out.Commit(std::nullopt, std::time_t(e.mtime), &why)) return fail("cannot write the output: " + why);
    if (written) *written = *target;
    return true;
}

}  // namespace orv::archives
