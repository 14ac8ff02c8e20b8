/*
 * Turns word-processor files into UTF-8 plain text with CR LF line ends. The leading bytes, with
 * the extension for compound files, give a type code that picks the source: the file itself or a
 * named stream inside it. Word text stored in pieces goes from the piece-table walk straight into
 * the decoder, one character at a time; other sources first get a header whose kind, range and
 * paragraph mark steer the decoding loop. Both routes end in the same rule object, which keeps its
 * state between characters. Error notices are raised by the whole-file functions at the end.
 */
#include "docviewers/textsearch/DocumentText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "common/ByteReader.h"
#include "common/CompoundFile.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "common/TempFolder.h"
#include "platform/fs/AtomicOutputFile.h"
#include "platform/fs/UniqueFd.h"
#include "platform/text/Utf16Text.h"

namespace orv::doc {

namespace {

constexpr unsigned kMsgOutOfMemory = 483;
constexpr unsigned kMsgWriteError = 486;

// ---- Code page 1252 ----

struct Utf8Char {
    // Three bytes are enough, because code page 1252 has no character above U+FFFF.
    uint8_t len;
    char bytes[3];
};

// The UTF-8 form and the code point of every byte read as code page 1252, built once from the
// platform's converter.
struct Cp1252Table {
    std::array<Utf8Char, 256> utf8{};
    std::array<char32_t, 256> codePoint{};
    Cp1252Table() {
        for (unsigned b = 0; b < 256; ++b) {
            const uint8_t byte = uint8_t(b);
            const std::string s = plat::text::Cp1252ToUtf8(std::span<const uint8_t>(&byte, 1));
            Utf8Char& u = utf8[b];
            u.len = uint8_t(std::min<size_t>(s.size(), 3));
            std::memcpy(u.bytes, s.data(), u.len);
            // The code point is rebuilt from the UTF-8 bytes, so both arrays come from one
            // conversion. Byte 0x80 converts to E2 82 AC: 0x2000 from the first byte, 0x80 from
            // the second and 0x2C from the third give 0x20AC.
            const auto* p = reinterpret_cast<const uint8_t*>(s.data());
            if (u.len == 1)
                codePoint[b] = p[0];
            else if (u.len == 2)
                codePoint[b] = char32_t(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
            else
                codePoint[b] = char32_t(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        }
    }
};

// The table is built on the first call; the language makes that initialisation happen once even
// when several threads arrive together.
const Cp1252Table& Cp1252() {
    static const Cp1252Table table;
    return table;
}

// ---- Word piece tables ----

enum class WordFormat { Word2, Word6, Word97 };

// Stores the reason when the caller asked for one and hands the result back, so a check can fail
// in a single return statement. `why` is a string literal at the call sites; on success `reason`
// is left as it was.
TextResult Fail(std::string* reason, TextResult r, const char* why) {
    if (reason) *reason = why;
    return r;
}

}  // namespace

namespace {

// Walks the piece table and hands every character to `sink` (a callable taking char32_t and
// `reserve(total)`). Every piece is checked before the first character is handed on.
template <typename Sink>
TextResult WalkPieceTable(std::span<const uint8_t> main, std::span<const uint8_t> table0,
                          std::span<const uint8_t> table1, const DocumentTextLimits& limits, std::string* reason,
                          Sink& out) {
    // Twelve bytes cover the signature and the 16-bit flags at offset 10, which are read without a
    // further bounds check.
    if (main.size() < 12) return Fail(reason, TextResult::Unknown, "no Word header");
    WordFormat format;
    if (main[0] == 0xDB && main[1] == 0xA5)
        format = WordFormat::Word2;
    else if (main[0] == 0xDC && main[1] == 0xA5)
        format = WordFormat::Word6;
    else if (main[0] == 0xEC && main[1] == 0xA5)
        format = WordFormat::Word97;
    else
        return Fail(reason, TextResult::Unknown, "no Word signature");
    const uint16_t flags = LoadU16LE(main.data() + 10);
    std::span<const uint8_t> table = main;
    if (format == WordFormat::Word97) {
        // Flag 0x0200 chooses between the two table streams. When the chosen one is empty, as for
        // a bare main stream, the table is looked for in the main stream itself.
        std::span<const uint8_t> chosen = (flags & 0x0200) ? table1 : table0;
        if (!chosen.empty()) table = chosen;
    } else if (!(flags & 0x0004)) {
        // Not a sign of damage: the older formats have a piece table only with flag 0x0004 set.
        // The caller takes this result as the cue to read the text as one range through the
        // header.
        return Fail(reason, TextResult::NotComplex, "the document is not fast-saved");
    }

    ByteReader fib(main);
    uint64_t areaOffset = 0, areaSize = 0;
    if (format == WordFormat::Word2) {
        // The place and size of the piece-table area sit at a different offset in each format, and
        // the oldest one stores the size in 16 bits instead of 32.
        fib.Seek(286);
        areaOffset = fib.U32LE();
        areaSize = fib.U16LE();
    } else {
        fib.Seek(format == WordFormat::Word6 ? 352 : 418);
        areaOffset = fib.U32LE();
        areaSize = fib.U32LE();
    }
    if (!fib.Ok()) return Fail(reason, TextResult::Damaged, "the header is cut short");
    if (areaSize < 4) return Fail(reason, TextResult::Damaged, "the piece-table area is too small");
    // Comparing against what remains after the offset, instead of adding offset and size, keeps
    // the test free of overflow. It must precede the subspan below, which does no checking of its
    // own.
    if (areaOffset > table.size() || areaSize > table.size() - areaOffset)
        return Fail(reason, TextResult::Damaged, "the piece-table area lies outside the table stream");

    // Property lists come first; the piece table follows.
    ByteReader area(table.subspan(size_t(areaOffset), size_t(areaSize)));
    std::span<const uint8_t> pieces;
    // Entries of type 1 are skipped by their 16-bit length until the one of type 2, the piece
    // table, is met. An area that ends without it leaves `pieces` empty and fails the size test
    // after the loop.
    while (area.Remaining() > 0) {
        const uint8_t type = area.U8();
        if (type == 1) {
            const uint16_t n = area.U16LE();
            if (!area.Skip(n)) return Fail(reason, TextResult::Damaged, "a property list runs past the area");
        } else if (type == 2) {
            const uint32_t n = format == WordFormat::Word2 ? area.U16LE() : area.U32LE();
            pieces = area.Bytes(n);
            if (!area.Ok()) return Fail(reason, TextResult::Damaged, "the piece table runs past the area");
            break;
        } else {
            return Fail(reason, TextResult::Damaged, "an unknown entry in the piece-table area");
        }
    }
    if (pieces.size() < 4) return Fail(reason, TextResult::Damaged, "no piece table");
    // For n pieces the table holds n + 1 positions of 4 bytes, then n descriptors of 8 bytes, so
    // its size is 12n + 4. A table of 28 bytes has 2 pieces, and its descriptors start at byte 12.
    const size_t count = (pieces.size() - 4) / 12;
    const uint8_t* positions = pieces.data();
    const uint8_t* descriptors = pieces.data() + 4 * (count + 1);

    auto pieceAt = [&](size_t i, uint64_t& chars, bool& eightBit, uint64_t& offset) {
        // Positions are running character counts: 0, 100, 250 mean pieces of 100 and 150
        // characters. The difference is taken in 32 bits, so the check that positions do not
        // decrease has to come first.
        chars = LoadU32LE(positions + 4 * i + 4) - LoadU32LE(positions + 4 * i);
        const uint32_t fc = LoadU32LE(descriptors + 8 * i + 2);
        // In the newest format bit 30 marks a piece of single bytes whose stored offset is
        // doubled: 0x40001000 means byte offset 0x800. Without the bit the piece is UTF-16 at the
        // offset as stored. In the older formats the text is single bytes and the offset is used
        // unchanged.
        eightBit = format != WordFormat::Word97 || (fc & 0x40000000);
        offset = format == WordFormat::Word97 && eightBit ? (fc & ~0x40000000u) / 2 : fc;
    };
    uint64_t total = 0;
    // This pass checks order, bounds and total length before any output. The second pass relies on
    // it and reads the pieces without further checks.
    for (size_t i = 0; i < count; ++i) {
        const uint32_t a = LoadU32LE(positions + 4 * i), b = LoadU32LE(positions + 4 * i + 4);
        if (b < a) return Fail(reason, TextResult::Damaged, "the piece positions decrease");
        uint64_t chars, offset;
        bool eightBit;
        pieceAt(i, chars, eightBit, offset);
        const uint64_t bytes = eightBit ? chars : chars * 2;
        if (offset > main.size() || bytes > main.size() - offset)
            return Fail(reason, TextResult::Damaged, "a piece lies outside the main stream");
        total += chars;
    }
    // Pieces may name the same bytes repeatedly, so the total can exceed the stream's size. The
    // limit has to be tested before the reserve, which would otherwise ask for whatever amount the
    // file claims.
    if (total > limits.maxTextChars) return Fail(reason, TextResult::TooLarge, "the pieces name too much text");
    out.reserve(size_t(total));

    const auto& cp1252 = Cp1252().codePoint;
    // Declared outside the piece loop so that a surrogate pair split between two UTF-16 pieces is
    // still joined. Zero can stand for "none" because a high surrogate is at least 0xD800.
    char32_t pendingHigh = 0;  // a high surrogate waiting for its low half
    for (size_t i = 0; i < count; ++i) {
        uint64_t chars, offset;
        bool eightBit;
        pieceAt(i, chars, eightBit, offset);
        const uint8_t* p = main.data() + offset;
        if (eightBit) {
            // A single-byte piece cannot supply the low half, so the waiting surrogate becomes
            // U+FFFD before the piece's own characters.
            if (pendingHigh) out(U'\uFFFD');
            pendingHigh = 0;
            for (uint64_t k = 0; k < chars; ++k) out(cp1252[p[k]]);
            continue;
        }
        for (uint64_t k = 0; k < chars; ++k) {
            const char32_t u = LoadU16LE(p + 2 * k);
            if (pendingHigh) {
                if (u >= 0xDC00 && u <= 0xDFFF) {
                    // Joins the two halves: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    out(0x10000 + ((pendingHigh - 0xD800) << 10) + (u - 0xDC00));
                    pendingHigh = 0;
                    continue;
                }
                // The waiting half had no partner. It is replaced here, and the current unit is
                // then judged afresh, since it may itself be a high surrogate.
                out(U'\uFFFD');
                pendingHigh = 0;
            }
            if (u >= 0xD800 && u <= 0xDBFF)
                pendingHigh = u;
            else if (u >= 0xDC00 && u <= 0xDFFF)
                out(U'\uFFFD');
            else
                out(u);
        }
    }
    if (pendingHigh) out(U'\uFFFD');
    return TextResult::Ok;
}

// The sink that keeps the text as code points. It holds a reference, so the string must outlive
// it; WordTextDecoder offers the same two operations but decodes at once.
struct CodePointCollector {
    std::u32string& text;
    void reserve(size_t n) { text.reserve(n); }
    void operator()(char32_t c) { text.push_back(c); }
};

}  // namespace

// Gives the raw characters of the pieces, with field codes and control characters still in them;
// decoding is a separate step. `out` is emptied first and stays empty for any result but Ok.
TextResult ExtractWordText(std::span<const uint8_t> main, std::span<const uint8_t> table0,
                           std::span<const uint8_t> table1, std::u32string& out, const DocumentTextLimits& limits,
                           std::string* reason) {
    out.clear();
    CodePointCollector sink{out};
    const TextResult r = WalkPieceTable(main, table0, table1, limits, reason, sink);
    if (r != TextResult::Ok) out.clear();
    return r;
}

// ---- Classification ----

bool IsWriteOrWordSignature(std::span<const uint8_t> first) {
    if (first.size() < 2) return false;
    const uint8_t a = first[0], b = first[1];
    return (a == 0x31 && b == 0xBE) || (a == 0x9B && b == 0xA5) || (a == 0x97 && b == 0xA6) ||
           (a == 0xDB && b == 0xA5) || (a == 0xDC && b == 0xA5) || (a == 0xEC && b == 0xA5);
}

// Returns 0 for an unknown type. Of a compound file just the first two bytes are tested here, so a
// code is no promise that the file can be opened as one; DocumentBytesToText tests the full
// signature itself.
uint16_t ClassifyDocumentBytes(std::span<const uint8_t> first, std::string_view extension) {
    const size_t n = first.size();
    if (n < 2) return 0;
    // Has to come before the general signature test, which accepts 31 BE too and would make each
    // such file kCodeWord. The 16-bit value at offset 96 decides; with fewer than 98 bytes the
    // answer is kCodeWord.
    if (first[0] == 0x31 && first[1] == 0xBE)
        return n >= 98 && LoadU16LE(first.data() + 96) != 0 ? kCodeWrite : kCodeWord;
    if (IsWriteOrWordSignature(first)) return kCodeWord;
    if (first[0] == 0xD0 && first[1] == 0xCF) {
        // The signature is the same whatever program wrote the compound file, so the extension
        // decides, with or without its dot and in either case: ".WPS" is compared as "wps". Other
        // extensions count as Word.
        std::string ext(extension);
        if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
        for (char& c : ext)
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (ext == "wps") return kCodeWorks;
        if (ext == "wpd") return kCodeWordPerfect;
        return kCodeWord;
    }
    if (n >= 11 && first[0] == 0xFF && std::memcmp(first.data() + 1, "WPC", 3) == 0 && first[10] <= 2)
        return kCodeWordPerfect;
    if (n >= 5 && std::memcmp(first.data(), "[ver]", 5) == 0) return kCodeAmiPro;
    if (n >= 4 && first[0] == 0x01 && first[1] == 0xFE && first[2] == 0x0D && first[3] == 0x4C) return kCodeWorks;
    return 0;
}

namespace {

// Opens a regular file for reading without blocking on a FIFO; its size in `size`.
plat::UniqueFd OpenRegularFile(const std::filesystem::path& path, size_t& size) {
    plat::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    size = size_t(st.st_size);
    return fd;
}

// Reads up to `size` bytes; the count read (less when the file shrank), or -1 on an error.
int64_t ReadUpTo(int fd, uint8_t* dst, size_t size) {
    // A single read may return fewer bytes than asked for, so the loop goes on until `size` is
    // reached or the file ends. An interrupted read is repeated.
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, dst + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += size_t(n);
    }
    return int64_t(done);
}

}  // namespace

bool ReadRegularFile(const std::filesystem::path& path, std::vector<uint8_t>& out) {
    out.clear();
    size_t size = 0;
    plat::UniqueFd fd = OpenRegularFile(path, size);
    if (!fd) return false;
    // The size comes from the open descriptor, not from a second look at the path. Bytes appended
    // afterwards are not read, and the resize below cuts the buffer when fewer arrive.
    out.resize(size);
    const int64_t n = ReadUpTo(fd.get(), out.data(), size);
    if (n < 0) return false;
    out.resize(size_t(n));
    return true;
}

uint16_t ClassifyDocumentFile(const std::filesystem::path& path) {
    plat::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return 0;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    // The classification looks no further than byte 97. DocumentBytesToText passes the same
    // 110-byte prefix, so both give the same code for the same bytes and extension.
    uint8_t head[110];
    ssize_t n;
    do n = ::pread(fd.get(), head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return 0;
    return ClassifyDocumentBytes(std::span<const uint8_t>(head, size_t(n)), path.extension().string());
}

// ---- Compound-file streams ----

namespace {

const char* StreamName(StreamKind kind) {
    switch (kind) {
    case StreamKind::Workbook: return "Book";
    case StreamKind::WordDocument: return "WordDocument";
    case StreamKind::Works: return "MN0";
    case StreamKind::WordPerfect: return "PerfectOffice_MAIN";
    case StreamKind::Table0: return "0Table";
    case StreamKind::Table1: return "1Table";
    }
    return "";
}

int64_t FindNamedStream(const CompoundFile& cf, StreamKind kind) {
    // May be negative when the stream is missing; callers have to test for that before the index
    // is cast to unsigned.
    int64_t index = cf.FindRootStream(StreamName(kind));
    if (kind == StreamKind::Workbook) {
        // Either name; the first in the storage's order.
        const int64_t other = cf.FindRootStream("Workbook");
        const auto& order = cf.RootStreams();
        auto position = [&](int64_t i) { return std::find(order.begin(), order.end(), uint32_t(i)) - order.begin(); };
        // "Workbook" wins when "Book" is missing or stands later in the root order. With neither
        // present the result stays negative.
        if (index < 0 || (other >= 0 && position(other) < position(index))) index = other;
    }
    return index;
}

// A missing stream and a failed read both give a default-constructed block, dropping anything a
// failed read may have left in `b`. DocumentBytesToText recognises this with IsNull.
GlobalBlock ReadNamedStream(CompoundFile& cf, StreamKind kind) {
    const int64_t index = FindNamedStream(cf, kind);
    GlobalBlock b;
    if (index < 0 || cf.ReadStream(uint32_t(index), b) != CompoundResult::Ok) return {};
    return b;
}

// The bytes of a named stream: a view into the file when the stream lies in one piece, else a
// copy kept in `holder`. Empty when missing, empty or unreadable.
std::span<const uint8_t> NamedStreamBytes(CompoundFile& cf, StreamKind kind, GlobalBlock& holder) {
    const int64_t index = FindNamedStream(cf, kind);
    if (index < 0) return {};
    // Takes the view when there is one, which saves copying the stream. The span returned here
    // depends on the file's bytes, the one from the fallback on `holder`, so both must outlive its
    // use.
    if (auto view = cf.ContiguousStream(uint32_t(index)); !view.empty()) return view;
    if (cf.ReadStream(uint32_t(index), holder) != CompoundResult::Ok) return {};
    return {holder.Data(), holder.Size()};
}

CompoundLimits CompoundLimitsOf(const DocumentTextLimits& limits) {
    CompoundLimits c;
    c.maxStreamSize = limits.maxStreamSize;
    return c;
}

}  // namespace

GlobalBlock ReadCompoundDocumentStream(std::span<const uint8_t> file, StreamKind kind,
                                       const DocumentTextLimits& limits) {
    CompoundFile cf;
    if (cf.Open(file, CompoundLimitsOf(limits)) != CompoundResult::Ok) return {};
    return ReadNamedStream(cf, kind);
}

// ---- Header analysis ----

std::optional<DocumentHeader> AnalyseDocumentHeader(std::span<const uint8_t> source, SourceType type) {
    const uint64_t size = source.size();
    ByteReader r(source);
    auto u16 = [&](size_t at) -> uint64_t {
        r.Seek(at);
        return r.U16LE();
    };
    auto u32 = [&](size_t at) -> uint64_t {
        r.Seek(at);
        return r.U32LE();
    };
    auto starts = [&](std::string_view sig) {
        return size >= sig.size() && std::memcmp(source.data(), sig.data(), sig.size()) == 0;
    };
    // Each branch sets kind, start, length, paragraph mark and code set in that order. The length
    // stays 0 until the end of the text has been checked below.
    DocumentHeader h;
    // `end` is where the header says the text ends; a range that ends before it starts is damaged.
    uint64_t end = 0;
    bool endFromSize = false;
    if (starts("\x31\xBE")) {
        h = {5, 128, 0, 10, 0};
        // The text begins at byte 128 and the header gives its end: a value of 1128 leaves 1000
        // bytes of text.
        end = u32(14);
        if (end < 128) return std::nullopt;
    } else if (starts("%!PS")) {
        h = {10, 0, 0, 13, 0};
        endFromSize = true;
        // The mark is 13 unless a line feed occurs in the first 256 bytes. The decoder breaks the
        // line at the mark and drops the other of the two characters, so a CR LF pair yields one
        // line end.
        if (std::memchr(source.data(), 10, size_t(std::min<uint64_t>(size, 256)))) h.paragraphMark = 10;
    } else if (starts("\x9B\xA5")) {
        h = {2, u16(24), 0, 10, 0};
        // This end is counted from a base of 384: 1384 means 1000 bytes after the start. A smaller
        // value is refused because the unsigned subtraction would wrap.
        const uint64_t v = u32(28);
        if (v < 384) return std::nullopt;
        end = h.start + (v - 384);
    } else if (starts("\x97\xA6") || starts("\xDB\xA5")) {
        h = {3, u16(24), 0, 10, 0};
        end = u32(28);
    } else if (starts("\xDC\xA5")) {
        h = {4, u32(24), 0, 13, 0};
        end = u32(28);
    } else if (starts("\xEC\xA5")) {
        h = {11, u32(24), 0, 13, 0};
        end = u32(28);
    } else if (type == SourceType::WorksStream || starts("\x01\xFE\x0D\x4C") || starts("\x06\xFE")) {
        // The source type lets a stream taken from a compound file through even when it starts
        // with neither signature.
        h = {9, u32(34), 0, 10, 0};
        end = u32(38);
    } else if (starts("\xFFWPC")) {
        h = {6, u32(4), 0, 10, 0};
        r.Seek(10);
        // Byte 10 picks the set of function codes the decoder applies: 2 gives set 0, anything
        // else set 1. A start at the very end of the file is refused here, whereas the common test
        // below lets it pass as empty text.
        h.codeSet = r.U8() == 2 ? 0 : 1;
        if (h.start >= size) return std::nullopt;
        endFromSize = true;
    } else if (starts("[ver]")) {
        static constexpr std::string_view kEdoc = "[edoc]";
        const auto* begin = reinterpret_cast<const char*>(source.data());
        const std::string_view all(begin, size_t(size));
        const size_t at = all.find(kEdoc);
        if (at == std::string_view::npos) return std::nullopt;
        h = {7, at + kEdoc.size(), 0, 10, 0};
        endFromSize = true;
    } else {
        return std::nullopt;
    }
    // Reads that ran past the source are caught here, after the branches, before their values are
    // put to use. The bound on the start also keeps the subtraction for the length from wrapping.
    if (!r.Ok() || h.start > size) return std::nullopt;
    if (endFromSize) end = size;
    if (end < h.start) return std::nullopt;
    // An end beyond the source is cut back, so a shortened file still gives the text it has: start
    // 1000, end 5000 and size 4000 leave 3000 bytes.
    h.length = std::min(end, size) - h.start;
    return h;
}

// The header for text already gathered from pieces: it starts at 0, ends paragraphs with 13 and
// uses kind 4, which turns on field skipping and the paragraph-mark aliases.
DocumentHeader WordTextHeader(size_t length) { return DocumentHeader{4, 0, length, 13, 0}; }

// ---- Decoding ----

namespace {

struct ByteSource {
    std::span<const uint8_t> s;
    uint32_t operator[](size_t i) const { return s[i]; }
    static void Put(std::string& out, uint32_t c) {
        // `c` indexes a table of 256 entries. It is a source byte or one of the small replacement
        // values set by the rules, so it stays in range.
        const Utf8Char& u = Cp1252().utf8[c];
        out.append(u.bytes, u.len);
    }
};

struct CodePointSource {
    std::u32string_view s;
    uint32_t operator[](size_t i) const { return s[i]; }
    static void Put(std::string& out, uint32_t c) {
        if (c < 0x80)
            out.push_back(char(c));
        else
            plat::text::AppendUtf8(out, c);
    }
};

// The rules every kind shares, for one character once the WordPerfect and Ami Pro rules have
// had it: paragraph-mark aliases, Word fields, the paragraph mark, the end, dropped and replaced
// control characters.
struct CommonRules {
    explicit CommonRules(const DocumentHeader& h)
        : kind(h.kind),
          mark(h.paragraphMark),
          markAliases(kind == 2 || kind == 3 || kind == 4 || kind == 5 || kind == 9),
          fields(kind == 3 || kind == 4 || kind == 11) {}

    // False when the character ends the text.
    template <typename Put>
    bool Step(uint32_t b, std::string& out) {
        // Done first so that these three characters break the line like the mark itself; the test
        // further down would drop them as control characters.
        if (markAliases && (b == 11 || b == 12 || b == 14)) b = mark;
        if (fields) {
            // Character 19 opens a field, and everything up to the next 21 is dropped, including
            // paragraph marks and zeros. A zero there therefore does not end the text. The state
            // lives in the object, so a field may run across pieces.
            if (inField) {
                if (b == 21) inField = false;
                return true;
            }
            if (b == 19) {
                inField = true;
                return true;
            }
        }
        // Has to precede the test that drops 10 and 13, since the mark is one of them. With mark
        // 10, the bytes a, 13, 10, b give a, one CR LF and b.
        if (b == mark) {
            out += "\r\n";
            written = true;
            return true;
        }
        if (b == 0) return false;
        if (b == 13 || b == 10 || (b == 8 && !written)) return true;
        // Replacements come before control characters are dropped, because 7, 15 and 30 are below
        // 32 and would be lost. The values depend on the kind: 196 becomes a hyphen for kinds 2, 5
        // and 9 but is an ordinary letter where fields are handled.
        if (fields) {
            if (b == 7 || b == 160)
                b = ' ';
            else if (b == 30)
                b = '-';
        } else if (kind == 2 || kind == 5) {
            if (b == 7 || b == 160)
                b = ' ';
            else if (b == 196 || b == 30)
                b = '-';
            else if (b == 15) {
                out += "--";
                written = true;
                return true;
            } else if (b == 254 || b == 255)
                return true;
        } else if (kind == 9) {
            if (b == 196)
                b = '-';
            else if (b == 202)
                b = ' ';
        }
        // Tab is the one control character that reaches the output as itself.
        if (b < 32 && b != 9) return true;
        Put::Put(out, b);
        written = true;
        return true;
    }

    // Must stay declared before `markAliases` and `fields`: members are initialised in declaration
    // order, and those two are computed from this one.
    const uint16_t kind;
    const uint32_t mark;
    const bool markAliases;
    const bool fields;
    bool inField = false;
    bool written = false;
};

// The decoding rules, over the whole range from the text start: WordPerfect function codes and
// Ami Pro style tags and groups first, then the shared rules. Looking back never reaches before
// the first text byte.
template <typename Source>
void Decode(const Source& src, const DocumentHeader& h, std::string& out) {
    const uint64_t first = h.start;
    const uint64_t end = h.start + h.length;
    const uint32_t mark = h.paragraphMark;
    const uint16_t kind = h.kind;
    CommonRules rules(h);
    bool group = false, tag = false;
    uint32_t awaited = 0;
    // The extra eighth leaves room for two-byte line ends and multi-byte characters, 9000 bytes
    // for a length of 8000. It is just an estimate, and the string grows if needed.
    out.reserve(out.size() + size_t(h.length) + size_t(h.length) / 8);
    uint64_t i = first;
    while (i < end) {
        uint32_t b = src[i++];
        if (kind == 6) {
            // A group is closed by the same code that opened it, and everything between the two is
            // dropped. The opening code is kept in `awaited`.
            if (group) {
                if (b == awaited) group = false;
                continue;
            }
            if (h.codeSet == 0) {
                if (b >= 0xF0) {
                    group = true;
                    awaited = b;
                    continue;
                }
                if (b >= 0xD0 && b <= 0xEF) {
                    if (end - i < 3) break;
                    // After the code come one byte, then a little-endian 16-bit length. In this
                    // set the length counts the four bytes of code, extra byte and length too:
                    // with 12, three are stepped over and 8 more are skipped. A function that runs
                    // past the range ends the decoding, and the text so far is kept.
                    const uint64_t len = src[i + 1] | (src[i + 2] << 8);
                    i += 3;
                    if (len > 4) {
                        if (end - i < len - 4) break;
                        i += len - 4;
                    }
                    continue;
                }
                if (b == 0x80 || b == 0x81)
                    b = ' ';
                else if (b == 0x84 || b == 0x85)
                    b = '-';
                else if (b >= 0xB4 && b <= 0xCF)
                    b = mark;
            } else {
                if (b >= 0xC0 && b <= 0xCF) {
                    group = true;
                    awaited = b;
                    continue;
                }
                if (b >= 0xD0) {
                    if (end - i < 3) break;
                    // Same layout as in the other set, but here the length counts what follows the
                    // four bytes: with 12, three are stepped over and then 12 more.
                    const uint64_t len = src[i + 1] | (src[i + 2] << 8);
                    i += 3;
                    if (end - i < len) break;
                    i += len;
                    continue;
                }
                if (b == 0xA9 || b == 0xAA || b == 0xAB)
                    b = '-';
                else if (b == 0xA0)
                    b = ' ';
            }
            // What is still above 127 after the replacements is dropped, so this kind yields ASCII
            // text.
            if (b >= 128) continue;
        } else if (kind == 7) {
            if (tag) {
                if (b == '@') tag = false;
                continue;
            }
            // The at sign is at i - 1; CR LF must be inside the text range.
            if (b == '@' && i - 1 >= first + 2 && src[i - 3] == 13 && src[i - 2] == 10) {
                // An at sign opens a style tag just after a CR LF; elsewhere it is ordinary text.
                // The index test keeps both look-back bytes inside the range, so one at the very
                // start of the text opens no tag.
                tag = true;
                continue;
            }
            if (group) {
                // A group runs from '<' to '>' or ';', so "a<+!>b" gives "ab". A second '<' closes
                // the group and is written itself: "a<<b" gives "a<b". After "<;" a following '>'
                // is ordinary text, so "<;>" gives ">".
                if (b == ';' || b == '>') {
                    group = false;
                    continue;
                }
                if (b != '<') continue;
                group = false;
            } else if (b == '<') {
                group = true;
                continue;
            }
        }
        if (!rules.Step<Source>(b, out)) break;
    }
}

// Decodes Word text as the piece-table walk hands it on, without holding it as code points.
struct WordTextDecoder {
    // The rules take just the kind and the mark from the header, so a length of 0 does no harm.
    explicit WordTextDecoder(std::string& text) : out(text), rules(WordTextHeader(0)) {}
    void reserve(size_t n) { out.reserve(n + n / 8); }
    void operator()(char32_t c) {
        // The walk has no way to be stopped, so once the rules report the end of the text the
        // remaining characters are ignored here.
        if (!ended && !rules.Step<CodePointSource>(c, out)) ended = true;
    }
    std::string& out;
    CommonRules rules;
    bool ended = false;
};

}  // namespace

void DecodeDocumentText(std::span<const uint8_t> source, const DocumentHeader& header, std::string& out) {
    DocumentHeader h = header;
    // The header may come from a caller, so its range is fitted to the source again. Output is
    // appended to `out`, which is not cleared, and a start past the source leaves it unchanged.
    if (h.start > source.size()) return;
    h.length = std::min<uint64_t>(h.length, source.size() - h.start);
    Decode(ByteSource{source}, h, out);
}

// Start and length count code points here, not bytes.
void DecodeDocumentText(std::u32string_view source, const DocumentHeader& header, std::string& out) {
    DocumentHeader h = header;
    if (h.start > source.size()) return;
    h.length = std::min<uint64_t>(h.length, source.size() - h.start);
    Decode(CodePointSource{source}, h, out);
}

// ---- Whole files ----

TextResult DocumentBytesToText(std::span<const uint8_t> file, std::string_view extension, std::string& text,
                               uint16_t* codeOut, const DocumentTextLimits& limits) {
    text.clear();
    const uint16_t code = ClassifyDocumentBytes(file.first(std::min<size_t>(file.size(), 110)), extension);
    if (codeOut) *codeOut = code;
    if (code == 0) return TextResult::Unknown;

    std::span<const uint8_t> source = file;
    SourceType type = SourceType::File;
    // Declared at function level because `source` may point into it after the compound-file block
    // has ended.
    GlobalBlock stream;
    const bool compound = HasCompoundSignature(file);
    // Word text goes through the piece table straight into the decoder.
    auto walk = [&](std::span<const uint8_t> main, std::span<const uint8_t> t0, std::span<const uint8_t> t1) {
        WordTextDecoder decoder(text);
        const TextResult r = WalkPieceTable(main, t0, t1, limits, nullptr, decoder);
        if (r != TextResult::Ok) text.clear();
        return r;
    };
    if (code == kCodeWord && compound) {
        CompoundFile cf;
        if (cf.Open(file, CompoundLimitsOf(limits)) == CompoundResult::Ok) {
            const std::span<const uint8_t> main = NamedStreamBytes(cf, StreamKind::WordDocument, stream);
            if (!main.empty()) {
                GlobalBlock h0, h1;
                const auto t0 = NamedStreamBytes(cf, StreamKind::Table0, h0);
                const auto t1 = NamedStreamBytes(cf, StreamKind::Table1, h1);
                const TextResult r = walk(main, t0, t1);
                // Other results mean that there is no piece table to follow, so the stream is read
                // through its header below. Damage is final here, unlike for a bare stream, where
                // the header is still tried.
                if (r == TextResult::Ok || r == TextResult::Damaged || r == TextResult::TooLarge) return r;
                source = main;
            }
        }
    } else if (code == kCodeWord && IsWriteOrWordSignature(file)) {
        // A bare main stream: Word 97 is always walked, the older formats when fast-saved.
        const bool word97 = file[0] == 0xEC;
        // Bit 0x04 of byte 10 is the flag the walk tests for the older formats. The size test
        // guards the index, since a signature needs just two bytes.
        if (word97 || (file.size() > 10 && (file[10] & 0x04))) {
            const TextResult r = walk(file, {}, {});
            if (r == TextResult::Ok || r == TextResult::TooLarge) return r;
        }
    } else if ((code == kCodeWordPerfect || code == kCodeWorks) && compound) {
        stream =
            ReadCompoundDocumentStream(file, code == kCodeWorks ? StreamKind::Works : StreamKind::WordPerfect, limits);
        if (!stream.IsNull()) {
            source = {stream.Data(), stream.Size()};
            // Tells the header analysis to accept the stream by its origin. When the stream could
            // not be read, `source` is still the compound file, which matches no header and ends
            // as Damaged.
            if (code == kCodeWorks) type = SourceType::WorksStream;
        }
    }

    const std::optional<DocumentHeader> h = AnalyseDocumentHeader(source, type);
    if (!h) return TextResult::Damaged;
    DecodeDocumentText(source, *h, text);
    return TextResult::Ok;
}

TextResult ImportDocumentText(const std::filesystem::path& path, std::string& text, uint16_t* code,
                              const DocumentTextLimits& limits) {
    text.clear();
    if (code) *code = 0;
    try {
        // Read into an uninitialised buffer: a large document is read once, not cleared first.
        size_t size = 0;
        plat::UniqueFd fd = OpenRegularFile(path, size);
        if (!fd) return TextResult::Unreadable;
        // One byte is allocated for an empty file. Such a file returns Ok below with empty text
        // and a code of 0.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
        const int64_t n = ReadUpTo(fd.get(), bytes.get(), size);
        if (n < 0) return TextResult::Unreadable;
        if (n == 0) return TextResult::Ok;
        return DocumentBytesToText({bytes.get(), size_t(n)}, path.extension().string(), text, code, limits);
    } catch (const std::bad_alloc&) {
        // Text may be half built when memory runs out, so it is cleared before the notice. The
        // result is TooLarge, as for a document over the limits.
        text.clear();
        NotifyError(LoadResourceText(kMsgOutOfMemory));
        return TextResult::TooLarge;
    }
}

std::filesystem::path ConvertDocumentToTextFile(const std::filesystem::path& path, const std::filesystem::path& output,
                                                const DocumentTextLimits& limits) {
    std::string text;
    // An empty path means that no file was produced. Failed imports and documents without text end
    // here, before any output file is created.
    if (ImportDocumentText(path, text, nullptr, limits) != TextResult::Ok || text.empty()) return {};
    if (!output.empty()) {
        plat::AtomicOutputFile out;
        // The steps stop at the first failure, and Abort then gives up the output. The path is
        // returned after a successful Commit.
        if (!out.Open(output) || !out.Write(text) || !out.Commit()) {
            out.Abort();
            NotifyError(LoadResourceText(kMsgWriteError));
            return {};
        }
        return output;
    }
    const std::filesystem::path temp = MakeTempFile("tmp", ".txt");
    if (temp.empty()) {
        NotifyError(LoadResourceText(kMsgWriteError));
        return {};
    }
    // The temporary file already exists, so it is opened without O_CREAT, and O_NOFOLLOW makes the
    // open fail if a symbolic link has taken its place.
    plat::UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW));
    bool ok = fd.valid();
    size_t done = 0;
    while (ok && done < text.size()) {
        // A write may take just part of the data, so the loop continues from `done`. An
        // interrupted call is repeated; a result of zero counts as failure, which keeps the loop
        // from spinning.
        const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += size_t(n);
    }
    // Some write errors are not reported until the file is closed, so this result counts as well.
    if (fd.close() != 0) ok = false;
    if (!ok) {
        std::error_code ec;
        // The error_code form does not throw, so a failed removal cannot keep the notice from
        // being shown.
        std::filesystem::remove(temp, ec);
        NotifyError(LoadResourceText(kMsgWriteError));
        return {};
    }
    // On success the temporary file stays on disk, and its path goes to the caller.
    return temp;
}

}  // namespace orv::doc
