// Loading and saving the lines of a CCrystalTextBuffer.
//
// The line-end style is taken from the first 0x8000 bytes (the first CR or LF decides) and only that style ends lines:
// the other line-end bytes stay inside the lines, so a file saves back byte for byte. Lines keep NUL bytes.
//
// Saving writes a new file beside the target (name prefix "CRE") through AtomicOutputFile: it is
// flushed to disk, gets the target's mode and owner and is renamed over the target (a symlink is
// followed, so the link stays a link). The old file is never deleted first: a failure before the rename leaves it
// untouched; a failed rename keeps the complete temporary file and names it.
//
// A file that begins with a UTF-16 byte-order mark (FF FE little-endian, FE FF big-endian) is
// decoded whole into UTF-8, the mark left out, and its lines are cut from that; a save encodes the
// lines and their line ends back into UTF-16 behind the same mark. A file with the mark that is
// not whole UTF-16 (an odd length, half of a surrogate pair) cannot be written back as it is:
// its bytes are loaded as they stand, read-only.
#include "texteditor/CodePage.h"
#include "texteditor/SourceTypes.h"
#include "texteditor/TextBuffer.h"
#include "platform/fs/AtomicOutputFile.h"
#include "platform/fs/UniqueFd.h"
#include "platform/text/Utf16Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orv {

namespace {

// The line-end style is taken from the file's first kBlock bytes.
constexpr size_t kBlock = 0x8000;
constexpr size_t kReadBlock = size_t(1) << 20;
// A reload frees the old text's lines on another thread from this many lines on.
constexpr size_t kLinesFreedAside = 100000;

// The line count of a text, judged from its first MiB, with some room: the line array is
// reserved once for most files. The guess is capped at a line per 32 bytes (a first MiB of short
// lines may say nothing of the rest, and the reserved array is filled at once); the array grows
// past it.
size_t EstimateLineCount(const char* data, size_t available, size_t size, char lineEnd) {
    const size_t probe = std::min(available, kReadBlock);
    size_t ends = 0;
    for (const char* p = data; (p = static_cast<const char*>(std::memchr(p, lineEnd, size_t(data + probe - p)))); ++p)
        ++ends;
    if (probe >= size || probe == 0) return ends + 1;
    const double perByte = double(ends) / double(probe);
    return std::min(size_t(perByte * double(size) * 1.1) + 4096, std::max(size / 32, size_t(1) << 22));
}

std::string ErrnoText(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

// The form a file's first two bytes announce.
TextFileEncoding EncodingOfMark(const unsigned char* mark, size_t length) {
    if (length >= 2 && mark[0] == 0xFF && mark[1] == 0xFE) return TextFileEncoding::Utf16Le;
    if (length >= 2 && mark[0] == 0xFE && mark[1] == 0xFF) return TextFileEncoding::Utf16Be;
    return TextFileEncoding::Bytes;
}

void AppendUnit(std::string& out, uint32_t unit, bool bigEndian) {
    const char hi = char(unit >> 8), lo = char(unit & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
}

// Appends the UTF-16 code units of a UTF-8 text; false when it holds a byte that starts no
// character (nothing a UTF-16 file could hold in its place).
bool AppendUtf16(std::string_view utf8, bool bigEndian, std::string& out) {
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    if (!plat::text::IsValidUtf8({s, utf8.size()})) return false;
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t b = s[i];
        const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        uint32_t cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (size_t k = 1; k < n; ++k) cp = cp << 6 | (s[i + k] & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            AppendUnit(out, 0xD800 | cp >> 10, bigEndian);
            AppendUnit(out, 0xDC00 | (cp & 0x3FF), bigEndian);
        } else {
            AppendUnit(out, cp, bigEndian);
        }
    }
    return true;
}

// The UTF-8 text of a UTF-16 file's bytes after the mark, or why they are not whole UTF-16: the
// text must encode back to the very same bytes.
Utf16Damage DecodeUtf16(std::string_view units, bool bigEndian, std::string& utf8) {
    if (units.size() % 2 != 0) return Utf16Damage::OddLength;
    utf8 = plat::text::Utf16ToUtf8({reinterpret_cast<const uint8_t*>(units.data()), units.size()}, bigEndian, false);
    std::string back;
    back.reserve(units.size());
    if (!AppendUtf16(utf8, bigEndian, back) || back != units) return Utf16Damage::BrokenCharacter;
    return Utf16Damage::NotDamaged;
}

// The whole rest of a file from its current offset; false (errno kept) when a read fails.
bool ReadRest(int fd, size_t sizeHint, std::string& out) {
    out.reserve(sizeHint);
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(chunk, size_t(n));
    }
}

// In a CR LF text, whether the LF at `lf` ends a line. The line-end bytes are matched as a whole
// from the left: in a run of CRs the first pairs with the second, the third with the fourth, and
// so on, so the LF ends a line only when the run of CRs before it is of odd length ("\r\r\n"
// stays inside a line, "\r\r\r\n" ends one after its first two CRs).
bool EndsCrLfLine(const char* data, const char* lf) {
    const char* p = lf;
    while (p > data && p[-1] == '\r') --p;
    return (lf - p) % 2 == 1;
}

// Cuts the bytes [from, end) of the text at `data` at their line ends (`eol`, 1 or 2 bytes),
// calling add(line, length) for every line that a line end closes, the first starting at `start`;
// returns the start of the line left without a line end. The last byte of the line end is looked
// for 64 bytes at a time, which costs far less than a search per line when the lines are short.
template <class Add>
char* CutLines(char* data, char* from, char* end, char* start, const char* eol, size_t eolLen, Add&& add) {
    const char key = eol[eolLen - 1];
    const auto found = [&](char* hit) {
        if (eolLen == 2) {
            if (!EndsCrLfLine(data, hit)) return;
            add(start, size_t(hit - 1 - start));
        } else {
            add(start, size_t(hit - start));
        }
        start = hit + 1;
    };
    char* p = from;
#if defined(__SSE2__)
    const __m128i k = _mm_set1_epi8(key);
    for (; end - p >= 64; p += 64) {
        const auto bits = [&](int at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            return uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, k))));
        };
        for (uint64_t mask = bits(0) | bits(16) << 16 | bits(32) << 32 | bits(48) << 48; mask; mask &= mask - 1)
            found(p + __builtin_ctzll(mask));
    }
#endif
    while (p < end) {
        char* hit = static_cast<char*>(std::memchr(p, key, size_t(end - p)));
        if (!hit) break;
        found(hit);
        p = hit + 1;
    }
    return start;
}

// Buffered writes; any failed or short write is an error.
class OutFile {
public:
    explicit OutFile(int fd) : m_fd(fd) { m_buf.reserve(kBufSize); }
    bool Write(const char* p, size_t n) {
        if (m_error) return false;
        if (m_buf.size() + n > kBufSize) {
            if (!Flush()) return false;
            if (n >= kBufSize) return WriteAll(p, n);
        }
        m_buf.append(p, n);
        return true;
    }
    bool Flush() {
        if (m_error) return false;
        bool ok = WriteAll(m_buf.data(), m_buf.size());
        m_buf.clear();
        return ok;
    }
    int Error() const { return m_errno; }

private:
    static constexpr size_t kBufSize = 1 << 20;
    static constexpr size_t kMaxWrite = size_t(1) << 20;
    bool WriteAll(const char* p, size_t n) {
        while (n > 0) {
            // Long runs of lines go out 1 MiB at a time: one write of a whole large text measured
            // slower than writes of the buffer's size.
            const size_t chunk = std::min(n, kMaxWrite);
            ssize_t w = ::write(m_fd, p, chunk);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0 || size_t(w) != chunk) {
                // A short write is the disk running full: an error, as a failed write.
                m_error = true;
                m_errno = w < 0 ? errno : ENOSPC;
                return false;
            }
            p += w;
            n -= size_t(w);
            m_written += size_t(w);
            if (m_written - m_flushedTo >= kStartWriteBack) {
                // The disk starts on what is written while the rest is made, so that the flush
                // before the new file takes the old one's place has less left to wait for.
                ::sync_file_range(m_fd, off64_t(m_flushedTo), off64_t(m_written - m_flushedTo), SYNC_FILE_RANGE_WRITE);
                m_flushedTo = m_written;
            }
        }
        return true;
    }
    static constexpr size_t kStartWriteBack = size_t(8) << 20;
    size_t m_written = 0;
    size_t m_flushedTo = 0;
    int m_fd;
    std::string m_buf;
    bool m_error = false;
    int m_errno = 0;
};

}  // namespace

bool CCrystalTextBuffer::ReadTextFile(const std::string& path, int lineEndStyle) {
    m_lastFileError.clear();
    struct Finally {
        CCrystalTextBuffer* b;
        ~Finally() { b->m_lastChange = {-1, -1}; }
    } finally{this};

    if (m_sourceTypes) {
        if (const SourceTypeEntry* row = m_sourceTypes->FindSourceTypeForExtension(ExtensionOfPath(path)))
            if (row->defaultEncoding != -1) m_codePage = NormalizeCodePage(row->defaultEncoding);
    }

    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        m_lastFileError = ErrnoText(path.c_str(), errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        m_lastFileError = ErrnoText(path.c_str(), EISDIR);
        return false;
    }
    plat::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        m_lastFileError = ErrnoText(path.c_str(), errno);
        return false;
    }
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    unsigned char mark[2] = {};
    const ssize_t markLength = ::pread(fd.get(), mark, sizeof mark, 0);
    TextFileEncoding encoding = EncodingOfMark(mark, markLength > 0 ? size_t(markLength) : 0);
    Utf16Damage damage = Utf16Damage::NotDamaged;

    // The whole file goes into one block of the buffer's own, and its lines are cut from it in
    // place: no copy per line. The bytes of each read are cut into lines at once, while they are
    // still in the processor's cache. The block grows when the file turns out longer than it was.
    LineBlocks blocks;
    GapArray<LineRecord> lines;
    char* data = nullptr;
    size_t got = 0;
    bool readFailed = false;
    int readErrno = 0;
    const char* eol = nullptr;
    size_t eolLen = 0;
    size_t cutTo = 0;      // the bytes before it are looked at for line ends
    size_t lineStart = 0;  // where the line not yet ended starts
    // The line-end style is taken from the first kBlock bytes (or the whole of a shorter text).
    const auto takeStyle = [&] {
        if (lineEndStyle == -1) {
            lineEndStyle = LINE_END_CRLF;
            const size_t probe = std::min(got, kBlock);
            for (size_t i = 0; i < probe; ++i) {
                if (data[i] == '\n') {
                    lineEndStyle = LINE_END_LF;
                    break;
                }
                if (data[i] == '\r') {
                    lineEndStyle = (i + 1 < probe && data[i + 1] == '\n') ? LINE_END_CRLF : LINE_END_CR;
                    break;
                }
            }
        }
        eol = lineEndStyle == LINE_END_LF ? "\n" : lineEndStyle == LINE_END_CR ? "\r" : "\r\n";
        eolLen = std::strlen(eol);
        try {
            lines.reserve(EstimateLineCount(data, got, std::max(got, size_t(st.st_size)), eol[eolLen - 1]));
        } catch (const std::exception&) {
        }
    };
    const auto cut = [&] {
        lineStart = size_t(CutLines(data, data + cutTo, data + got, data + lineStart, eol, eolLen,
                                    [&lines](char* line, size_t length) { AddLineInPlace(lines, line, length); }) -
                           data);
        cutTo = got;
    };
    try {
        if (encoding != TextFileEncoding::Bytes) {
            // The whole file first: its text is decoded before its lines are cut.
            std::string raw;
            if (!ReadRest(fd.get(), size_t(st.st_size), raw)) {
                m_lastFileError = ErrnoText(path.c_str(), errno);
                return false;
            }
            std::string text;
            damage = DecodeUtf16(std::string_view(raw).substr(2), encoding == TextFileEncoding::Utf16Be, text);
            if (damage != Utf16Damage::NotDamaged) {
                encoding = TextFileEncoding::Bytes;
                text = std::move(raw);
            }
            data = blocks.TakeOwnBlock(text.size() + 1);
            std::memcpy(data, text.data(), text.size());
            got = text.size();
        } else {
            data = blocks.TakeOwnBlock(size_t(st.st_size) + 1);
            for (;;) {
                // At least one byte stays free past the text: the read that returns 0 has room, and
                // an empty last line points at a byte of the block.
                if (got + 1 >= blocks.OwnBlockSize()) {
                    char* const old = data;
                    data = blocks.GrowOwnBlock(blocks.OwnBlockSize() / 2 * 3 + kReadBlock);
                    if (data != old) {
                        // The block moved: the lines cut so far follow it.
                        for (size_t i = 0; i < lines.size(); ++i) {
                            LineRecord& rec = lines[i];
                            rec.text.reset(data + (rec.text.release() - old));
                        }
                    }
                }
                const size_t room = std::min(blocks.OwnBlockSize() - got - 1, kReadBlock);
                ssize_t n = ::read(fd.get(), data + got, room);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    readFailed = true;
                    readErrno = errno;
                    break;
                }
                if (n == 0) break;
                got += size_t(n);
                if (!eol) {
                    if (got < kBlock && lineEndStyle == -1) continue;
                    takeStyle();
                }
                cut();
            }
        }
        if (readFailed && got == 0) {
            // Nothing read: the buffer stays as it was.
            m_lastFileError = ErrnoText(path.c_str(), readErrno);
            return false;
        }
        if (!eol) takeStyle();
        cut();
        // After a failed read the unfinished last line is left out.
        if (!readFailed) AddLineInPlace(lines, data + lineStart, got - lineStart);
    } catch (const std::exception&) {
        m_lastFileError = path + ": out of memory";
        return false;
    }
    m_lineEndStyle = lineEndStyle;
    m_fileEncoding = encoding;
    m_utf16Damage = damage;
    // A UTF-16 text is held in UTF-8 whatever the code page.
    if (encoding != TextFileEncoding::Bytes) m_codePage = -1;

    // Code pages swap bytes of 0x80 and above only, never a line end: the whole text at once.
    if (m_codePage >= 0) ConvertCodePage(data, got, m_codePage, CODE_PAGE_CP1250);

    m_lines.swap(lines);
    m_lineBlocks.swap(blocks);
    lines.clear();
    // The history stays after a failed read, and the runs of lines it holds may sit in the old
    // blocks: they are kept with the buffer's until the history goes.
    if (readFailed)
        m_lineBlocks.Adopt(std::move(blocks));
    else
        blocks.Clear();
    if (readFailed) {
        // The lines read so far stay; the history is not reset and no notice goes out.
        m_lastFileError = ErrnoText(path.c_str(), readErrno);
        return false;
    }

    if (!m_readOnlyDefault) m_readOnly = ::access(path.c_str(), W_OK) != 0;
    if (damage != Utf16Damage::NotDamaged) m_readOnly = true;
    ResetHistory();
    ApplySourceTypeToViews(path);
    NotifyViews(nullptr, nullptr, CHANGE_ALL, -1);
    return true;
}

bool CCrystalTextBuffer::ReplaceFromTextFile(const std::string& path, int lineEndStyle) {
    CCrystalTextBuffer fresh(m_sourceTypes, m_readOnlyDefault);
    fresh.m_codePage = m_codePage;
    fresh.m_readOnly = m_readOnly;
    if (!fresh.ReadTextFile(path, lineEndStyle)) {
        m_lastFileError = fresh.m_lastFileError;
        return false;
    }
    m_lastFileError.clear();
    m_lines.swap(fresh.m_lines);
    m_lineBlocks.swap(fresh.m_lineBlocks);
    if (fresh.m_lines.size() >= kLinesFreedAside) {
        // Millions of old lines take a while to free: a thread of its own does it, so that the
        // new text shows without waiting for them.
        try {
            std::thread([old = std::move(fresh.m_lines), blocks = std::move(fresh.m_lineBlocks)]() mutable {
                old.clear();
                blocks.Clear();
            }).detach();
        } catch (const std::exception&) {
        }
    }
    m_lineEndStyle = fresh.m_lineEndStyle;
    m_codePage = fresh.m_codePage;
    m_fileEncoding = fresh.m_fileEncoding;
    m_utf16Damage = fresh.m_utf16Damage;
    m_readOnly = fresh.m_readOnly;
    ResetHistory();
    m_lastChange = {-1, -1};
    NotifyViews(nullptr, nullptr, CHANGE_ALL, -1);
    return true;
}

bool CCrystalTextBuffer::WriteTextFile(const std::string& path, int lineEndStyle, bool clearModified) {
    m_lastFileError.clear();
    m_keptTempFile.clear();

    // A fresh name with the "CRE" prefix beside the real file; a new file gets 0666 less the umask.
    plat::AtomicOutputOptions options;
    options.newMode = 0666;
    options.tempPrefix = "CRE";
    options.tempSuffix = ".tmp";
    options.keepTempOnFailedRename = true;
    plat::AtomicOutputFile file;
    if (!file.Open(path, options)) {
        std::string folder = file.ResolvedTarget().parent_path().string();
        m_lastFileError = ErrnoText(folder.empty() ? "." : folder.c_str(), file.ErrorNumber());
        return false;
    }
    const std::string temp = file.TempPath().string();

    int style = lineEndStyle == -1 ? m_lineEndStyle : lineEndStyle;
    const char* eol = style == LINE_END_LF ? "\n" : style == LINE_END_CR ? "\r" : "\r\n";
    const size_t eolLen = std::strlen(eol);

    OutFile out(file.Fd());
    std::string converted;
    const int lineCount = QueryLineCount();
    if (m_fileEncoding != TextFileEncoding::Bytes) {
        // UTF-16 behind its mark, line ends included, a MiB or so at a time.
        const bool bigEndian = m_fileEncoding == TextFileEncoding::Utf16Be;
        AppendUnit(converted, 0xFEFF, bigEndian);
        std::string eolUnits;
        AppendUtf16(eol, bigEndian, eolUnits);
        for (int l = 0; l < lineCount; ++l) {
            if (!AppendUtf16(QueryLine(l), bigEndian, converted)) {
                m_lastFileError = path + ": line " + std::to_string(l + 1) +
                                  " holds bytes that are not characters, which UTF-16 cannot hold";
                return false;
            }
            if (l + 1 < lineCount) converted += eolUnits;
            if (converted.size() >= (size_t(1) << 20) || l + 1 == lineCount) {
                if (!out.Write(converted.data(), converted.size())) break;
                converted.clear();
            }
        }
    } else if (m_codePage >= 0) {
        for (int l = 0; l < lineCount; ++l) {
            const LineRecord& rec = m_lines[l];
            if (rec.length > 0) {
                if (!ConvertCodePageCopy(rec.text.get(), size_t(rec.length), converted, CODE_PAGE_CP1250, m_codePage)) {
                    m_lastFileError = temp + ": out of memory";
                    return false;
                }
                if (!out.Write(converted.data(), converted.size())) break;
            }
            if (l + 1 < lineCount && !out.Write(eol, eolLen)) break;
        }
    } else {
        // Lines that follow one another in memory with the line end between them (the untouched
        // lines of a loaded file) go out in one write, straight from where they are.
        for (int l = 0; l < lineCount;) {
            const char* runStart = m_lines[l].text.get();
            const char* runEnd = runStart + m_lines[l].length;
            int next = l + 1;
            for (; next < lineCount; ++next) {
                const LineRecord& rec = m_lines[next];
                if (rec.text.get() != runEnd + eolLen || std::memcmp(runEnd, eol, eolLen) != 0) break;
                runEnd = rec.text.get() + rec.length;
            }
            if (runEnd > runStart && !out.Write(runStart, size_t(runEnd - runStart))) break;
            if (next < lineCount && !out.Write(eol, eolLen)) break;
            l = next;
        }
    }
    if (!out.Flush()) {
        m_lastFileError = ErrnoText(temp.c_str(), out.Error());
        return false;
    }
    // Mode and owner of the old file, flush, rename, and the folder flushed.
    if (!file.Commit()) {
        if (!file.TempPath().empty()) {
            // The whole text is in the temporary file: keep it for the user.
            m_keptTempFile = file.TempPath().string();
            m_lastFileError = ErrnoText(file.ResolvedTarget().c_str(), file.ErrorNumber()) + " (the text was kept in " +
                              m_keptTempFile + ")";
        } else {
            m_lastFileError = ErrnoText(temp.c_str(), file.ErrorNumber());
        }
        return false;
    }

    if (clearModified) MarkSavedState();
    return true;
}

}  // namespace orv
