// LHA headers come in three levels that share the first 22 bytes (method id at 2, sizes,
// time, attribute and the level at 20) and differ in everything else: levels 0 and 1 give a
// one-byte header length and the name inline, level 1 chains extended headers after the base
// header (and counts them in the packed size), level 2 gives a two-byte total size with the
// extended headers inside it. Every length is checked against a 4,096-byte header buffer and
// the file, and every walk moves forward, so damaged headers end the listing rather than
// reading outside the file or looping.
#include "archives/formats/LhaReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "archives/EntryOutput.h"
#include "archives/formats/Crc16.h"
#include "archives/formats/LhaDecoders.h"
#include "common/SafeJoin.h"
#include "platform/fs/UniqueFd.h"

namespace fs = std::filesystem;

namespace orv::archives {

namespace {

constexpr size_t kHeaderBuffer = 4096;
constexpr size_t kStubSearch = 4096;

plat::UniqueFd OpenLhaArchive(const fs::path& p) { return plat::UniqueFd(::open(p.c_str(), O_RDONLY | O_CLOEXEC)); }

size_t ReadUpTo(int fd, uint64_t at, uint8_t* buf, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t got = ::pread(fd, buf + done, n - done, off_t(at + done));
        if (got <= 0) break;
        done += size_t(got);
    }
    return done;
}

uint32_t LhaLe(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// Where the first header of a self-extractor starts: a header length above 20, an 8-bit
// checksum that matches the header, and "-l?-" at the method id, within the first 4,096 bytes.
uint64_t SkipSelfExtractorStub(int fd) {
    uint8_t buf[kStubSearch];
    size_t n = ReadUpTo(fd, 0, buf, sizeof buf);
    for (size_t p = 2; p + 6 <= n; ++p) {
        if (buf[p] != '-' || buf[p + 1] != 'l' || buf[p + 4] != '-') continue;
        size_t len = buf[p - 2];
        if (len <= 20 || p + len > n) continue;
        unsigned sum = 0;
        for (size_t i = 0; i < len; ++i) sum += buf[p + i];
        if ((sum & 0xFF) == buf[p - 1]) return p - 2;
    }
    return 0;
}

// The header's extended headers from `pos` in `buf` (`end` bytes usable), the first of size
// `size`. Each gives its whole size (type, data and the next size); 0 ends the chain.
bool WalkExtendedHeaders(const uint8_t* buf, size_t end, size_t& pos, unsigned size, LhaEntryHeader& h,
                         std::string& folder, bool& hasFolder, uint64_t& total) {
    total = 0;
    while (size != 0) {
        if (size < 3 || pos + size > end) return false;
        const uint8_t* data = buf + pos + 1;
        size_t dataLen = size - 3;
        switch (buf[pos]) {
        case 0x01: {
            const char* s = reinterpret_cast<const char*>(data);
            h.name.assign(s, strnlen(s, dataLen));
            break;
        }
        case 0x02:
            folder.clear();
            for (size_t i = 0; i < dataLen && data[i] != 0; ++i) {
                uint8_t c = data[i];
                folder.push_back(c == '\\' || c == 0xFF ? '/' : char(c));
            }
            hasFolder = true;
            break;
        case 0x40:
            if (dataLen >= 1 && (h.systemId == 'M' || h.systemId == 'H' || h.systemId == 0)) h.attribute = data[0];
            break;
        case 0x50:
            if (dataLen >= 2 && h.systemId == 'U') h.unixMode = uint16_t(LhaLe(data, 2));
            break;
        default: break;
        }
        total += size;
        pos += size;
        size = unsigned(LhaLe(buf + pos - 2, 2));
    }
    return true;
}

// The name in the reader's form: folders separated by "/". MS-DOS writers use "\"; the
// Macintosh writer uses ":" between folders, where "/" is an ordinary character.
std::string FileNamePart(std::string name, uint8_t systemId) {
    for (char& c : name) {
        if (systemId == 'm') {
            if (c == ':')
                c = '/';
            else if (c == '/')
                c = ':';
        } else if (c == '\\') {
            c = '/';
        }
    }
    return name;
}

enum class HeaderRead { Ok, EndMark, Short, Damaged };

// One header at `at`; `next` is where its packed data starts. EndMark: the 0 byte that closes
// an archive. Short: the header runs past the end of the file (the file was cut there).
HeaderRead ReadHeader(int fd, uint64_t fileSize, uint64_t at, LhaEntryHeader& h, uint64_t& next) {
    h = LhaEntryHeader{};
    if (at >= fileSize) return HeaderRead::Short;
    uint8_t buf[kHeaderBuffer];
    const size_t left = size_t(std::min<uint64_t>(kHeaderBuffer, fileSize - at));
    size_t n = ReadUpTo(fd, at, buf, left);
    if (n < left) return HeaderRead::Damaged;
    if (buf[0] == 0) return HeaderRead::EndMark;
    if (n < 22) return HeaderRead::Short;
    // A length that reaches past the end of the file: the file was cut inside this header.
    const auto beyond = [&](uint64_t length) {
        return length > fileSize - at ? HeaderRead::Short : HeaderRead::Damaged;
    };
    h.method.assign(reinterpret_cast<const char*>(buf + 2), 5);
    h.packedSize = LhaLe(buf + 7, 4);
    h.unpackedSize = LhaLe(buf + 11, 4);
    h.time = LhaLe(buf + 15, 4);
    h.attribute = buf[19];
    h.level = buf[20];
    std::string folder;
    bool hasFolder = false;
    size_t end;
    if (h.level == 0 || h.level == 1) {
        size_t total = size_t(buf[0]) + 2;
        size_t nameLen = buf[21];
        if (total > n) return beyond(total);
        if (buf[0] < nameLen) return HeaderRead::Damaged;
        size_t rest = buf[0] - nameLen;  // bytes after the name, plus 20
        if (rest != 20 && rest != 22 && rest < 24) return HeaderRead::Damaged;
        h.name.assign(reinterpret_cast<const char*>(buf + 22), nameLen);
        size_t after = 22 + nameLen;
        if (rest >= 22) {
            h.crc = uint16_t(LhaLe(buf + after, 2));
            h.hasCrc = true;
        }
        if (rest >= 24) h.systemId = buf[after + 2];
        h.name = FileNamePart(h.name, h.systemId);
        end = total;
        if (h.level == 0) {
            if (h.systemId == 'U' && rest >= 30) h.unixMode = uint16_t(LhaLe(buf + after + 8, 2));
        } else if (rest >= 25) {
            uint64_t extTotal = 0;
            if (!WalkExtendedHeaders(buf, n, end, unsigned(LhaLe(buf + total - 2, 2)), h, folder, hasFolder, extTotal))
                return n < kHeaderBuffer ? HeaderRead::Short : HeaderRead::Damaged;
            if (extTotal > h.packedSize) return beyond(end + h.packedSize);
            h.packedSize -= uint32_t(extTotal);
        }
    } else if (h.level == 2) {
        size_t total = LhaLe(buf, 2);
        if (total < 26) return HeaderRead::Damaged;
        if (total > n) return beyond(total);
        h.crc = uint16_t(LhaLe(buf + 21, 2));
        h.hasCrc = true;
        h.systemId = buf[23];
        end = 26;
        uint64_t extTotal = 0;
        if (!WalkExtendedHeaders(buf, total, end, unsigned(LhaLe(buf + 24, 2)), h, folder, hasFolder, extTotal))
            return HeaderRead::Damaged;
        h.name = FileNamePart(h.name, h.systemId);
        end = total;
    } else {
        return HeaderRead::Damaged;
    }
    if (hasFolder) {
        if (!folder.empty() && folder.back() != '/') folder.push_back('/');
        h.name = folder + h.name;
    }
    next = at + end;
    return HeaderRead::Ok;
}

bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

uint16_t ListingMethod(const std::string& id) {
    static constexpr const char* kIds[] = {"-lh0-", "-lh1-", "-lh2-", "-lh3-", "-lh4-",
                                           "-lh5-", "-lz4-", "-lz5-", "-lhd-"};
    for (uint16_t i = 0; i < 9; ++i)
        if (EqualsIgnoringAsciiCase(id, kIds[i])) return i;
    return kLhaNoMethodCode;
}

std::string DateText(const LhaEntryHeader& h) {
    if (h.level != 2) return FormatDosDateTime(h.time, true);
    std::time_t t = std::time_t(h.time);
    struct tm tm {};
    if (!::localtime_r(&t, &tm)) return {};
    return FormatEntryDateLongYear(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
}

// The name an entry is written under: without a leading "/", and for the "K" and "X" systems
// without their first folder.
std::string OutputName(const LhaEntryHeader& h, bool keepFolders) {
    std::string name = h.name;
    if (!keepFolders) {
        size_t cut = name.rfind('/');
        return cut == std::string::npos ? name : name.substr(cut + 1);
    }
    if (!name.empty() && name[0] == '/') name.erase(0, 1);
    if (h.systemId == 'K' || h.systemId == 'X') {
        size_t cut = name.find('/');
        name = cut == std::string::npos ? std::string() : name.substr(cut + 1);
    }
    return name.empty() ? "." : name;
}

}  // namespace

bool IsLhaSelfExtractorName(const fs::path& path) {
    std::string name = path.filename().string();
    auto endsWith = [&name](const std::string& ext) {
        return name.size() >= ext.size() && EqualsIgnoringAsciiCase(name.substr(name.size() - ext.size()), ext);
    };
    return endsWith(".com") || endsWith(".exe") || endsWith(".x");
}

std::vector<LhaEntryHeader> ReadLhaHeaders(int fd, bool selfExtractor, std::string* unread) {
    std::vector<LhaEntryHeader> entries;
    if (unread) unread->clear();
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size <= 0) return entries;
    uint64_t fileSize = uint64_t(st.st_size);
    uint64_t at = selfExtractor ? SkipSelfExtractorStub(fd) : 0;
    auto stop = [&](const std::string& why) {
        if (unread) *unread = why + "; " + EntriesReadText(entries.size());
    };
    for (;;) {
        LhaEntryHeader h;
        uint64_t next;
        const HeaderRead read = ReadHeader(fd, fileSize, at, h, next);
        if (read == HeaderRead::EndMark) break;
        if (read == HeaderRead::Short) {
            // LArc writes no end mark: its archives end right after the last entry's data. The
            // LHA writers close theirs with a 0 byte, so a file that ends between two entries
            // without it has lost the entries after the cut.
            const bool larc = !entries.empty() && entries.back().method.rfind("-lz", 0) == 0;
            // Where the first header should be, only bytes that start like one ("-l" at the
            // method id) make this a cut archive rather than no archive at all.
            uint8_t id[7] = {};
            const bool archive =
                !entries.empty() || (ReadUpTo(fd, at, id, sizeof id) == sizeof id && id[2] == '-' && id[3] == 'l');
            if (archive && !(at == fileSize && larc))
                stop("the archive ends early, at byte " + std::to_string(fileSize));
            break;
        }
        if (read == HeaderRead::Damaged) {
            // Bytes that are no header where the first one should be: not an LHA archive.
            if (!entries.empty()) stop("the header at byte " + std::to_string(at) + " is damaged");
            break;
        }
        if (next + h.packedSize > fileSize) {
            stop("the archive ends early, inside the data of " + LhaListingName(h));
            break;
        }
        h.dataStart = next;
        at = next + h.packedSize;
        entries.push_back(std::move(h));
    }
    return entries;
}

std::string LhaListingName(const LhaEntryHeader& h) {
    std::string name = h.name;
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

int CountLhaEntries(const fs::path& path) {
    plat::UniqueFd fd = OpenLhaArchive(path);
    return int(std::min<size_t>(ReadLhaHeaders(fd.get(), IsLhaSelfExtractorName(path)).size(), size_t(INT32_MAX)));
}

int ListLhaEntries(const fs::path& path, std::vector<ZIPINFO>& out, std::string* unread) {
    plat::UniqueFd fd = OpenLhaArchive(path);
    auto headers = ReadLhaHeaders(fd.get(), IsLhaSelfExtractorName(path), unread);
    out.clear();
    out.reserve(headers.size());
    for (size_t i = 0; i < headers.size(); ++i) {
        const LhaEntryHeader& h = headers[i];
        ZIPINFO z;
        z.index = uint32_t(i);
        z.unpackedSize = h.unpackedSize;
        z.packedSize = h.packedSize;
        z.crc = h.crc;
        z.method = ListingMethod(h.method);
        z.attributes = h.attribute;
        z.dateText = DateText(h);
        z.name = LhaListingName(h);
        out.push_back(std::move(z));
    }
    return int(std::min<size_t>(out.size(), size_t(INT32_MAX)));
}

bool ExtractLhaEntry(const fs::path& archive, const std::string& name, int position, bool keepFolders,
                     const fs::path& destFolder, ExtractBudget& budget, fs::path* written, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    plat::UniqueFd fd = OpenLhaArchive(archive);
    if (fd.get() < 0) return fail("cannot open the archive");
    auto headers = ReadLhaHeaders(fd.get(), IsLhaSelfExtractorName(archive));
    if (position < 0 || size_t(position) >= headers.size()) return fail("no such entry");
    const LhaEntryHeader& h = headers[size_t(position)];
    const std::string shown = LhaListingName(h);
    if (!EqualsIgnoringAsciiCase(shown, name)) return fail("no such entry");

    const unsigned kind = h.unixMode & 0xF000;
    // A symbolic link: a Unix link mode, or a folder entry named "link|target", whatever mode
    // its writer gave it. Nothing is made for it.
    if (kind == 0xA000 || (h.method == "-lhd-" && h.name.find('|') != std::string::npos))
        return fail(shown + ": symbolic links are not extracted");
    // A folder: a Unix folder mode, or the folder method with the folder attribute (an MS-DOS
    // writer's folder, which has no mode).
    if (kind == 0x4000 || (h.method == "-lhd-" && (h.attribute & 0x10))) {
        if (!keepFolders) return true;
        std::string why;
        auto target = SafeJoin(destFolder, OutputName(h, true), &why);
        if (!target) return fail(shown + ": unsafe entry name: " + why);
        std::error_code ec;
        fs::create_directories(*target, ec);
        if (!fs::is_directory(*target, ec)) return fail(shown + ": cannot make the folder");
        if (written) *written = *target;
        return true;
    }
    if (kind != 0x8000) return fail(shown + ": not a file");
    LhaMethod method;
    if (!LhaMethodFromId(h.method, method)) return fail(shown + ": unsupported compression method " + h.method);

    std::string why;
    auto target = SafeJoin(destFolder, OutputName(h, keepFolders), &why);
    if (!target) return fail(shown + ": unsafe entry name: " + why);
    std::error_code ec;
    fs::create_directories(target->parent_path(), ec);
    if (ec) return fail(shown + ": " + ec.message());
    if (!budget.StartEntry()) return fail(LimitExceededText());

    EntryOutput file;
    if (!file.Open(*target, 0644, error)) return false;
    uint16_t crc = 0;
    uint64_t out = 0;
    bool limitHit = false;
    auto sink = [&](const uint8_t* p, size_t n) {
        if (!budget.AllowBytes(out, h.packedSize, n)) {
            limitHit = true;
            return false;
        }
        if (!file.Write(p, n)) return false;
        crc = UpdateCrc16(crc, p, n);
        out += n;
        return true;
    };
    uint64_t readAt = h.dataStart, left = h.packedSize;
    bool readError = false;
    LhaInput in([&](uint8_t* buf, size_t cap) -> size_t {
        size_t n = size_t(std::min<uint64_t>(left, cap));
        if (n == 0) return 0;
        size_t got = ReadUpTo(fd.get(), readAt, buf, n);
        if (got < n) readError = true;
        readAt += got;
        left = got < n ? 0 : left - got;
        return got;
    });
    LhaDecodeResult result = DecodeLhaData(method, h.unpackedSize, in, sink);
    if (result == LhaDecodeResult::OutputFailed) {
        file.Abort();
        return fail(limitHit ? LimitExceededText() : shown + ": cannot write the output");
    }
    if (result != LhaDecodeResult::Ok || readError || (h.hasCrc && crc != h.crc)) {
        file.Abort();
        return fail(shown + ": the data is damaged (CRC mismatch)");
    }
    if (!file.Finish(budget, shown, std::nullopt, std::nullopt, error)) return false;
    if (written) *written = *target;
    return true;
}

}  // namespace orv::archives
