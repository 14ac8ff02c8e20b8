// Loading and saving the lines of a CCrystalTextBuffer.
//
// The line-end style is taken from the first 0x8000 bytes (the first CR or LF decides) and only that style ends lines:
// the other line-end bytes stay inside the lines, so a file saves back byte for byte. Lines keep NUL bytes.
//
// Saving writes a new file beside the target (name prefix "CRE") through AtomicOutputFile: it is
// flushed to disk, gets the target's mode and owner and is renamed over the target (a symlink is
// followed, so the link stays a link). The old file is never deleted first: a failure before the rename leaves it
// untouched; a failed rename keeps the complete temporary file and names it.
#include "texteditor/CodePage.h"
#include "texteditor/SourceTypes.h"
#include "texteditor/TextBuffer.h"
#include "platform/fs/AtomicOutputFile.h"
#include "platform/fs/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orv {

namespace {

// The line-end style is taken from the file's first kBlock bytes; reads go in larger blocks.
constexpr size_t kBlock = 0x8000;
constexpr size_t kReadBlock = size_t(1) << 20;
// A reload frees the old text's lines on another thread from this many lines on.
constexpr size_t kLinesFreedAside = 100000;

ssize_t ReadBlock(int fd, char* buf, size_t size) {
    // Fill the block unless the file ends, so that "a short block is the last one" holds.
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, buf + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        got += size_t(n);
    }
    return static_cast<ssize_t>(got);
}

std::string ErrnoText(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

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
    bool WriteAll(const char* p, size_t n) {
        while (n > 0) {
            ssize_t w = ::write(m_fd, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0 || size_t(w) != n) {
                // A short write is the disk running full: an error, as a failed write.
                m_error = true;
                m_errno = w < 0 ? errno : ENOSPC;
                return false;
            }
            p += w;
            n -= size_t(w);
        }
        return true;
    }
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

    std::unique_ptr<char[]> block(new char[kReadBlock]);
    ssize_t got = ReadBlock(fd.get(), block.get(), kReadBlock);
    if (got < 0) {
        m_lastFileError = ErrnoText(path.c_str(), errno);
        return false;
    }

    if (lineEndStyle == -1) {
        lineEndStyle = LINE_END_CRLF;
        const ssize_t probe = std::min<ssize_t>(got, ssize_t(kBlock));
        for (ssize_t i = 0; i < probe; ++i) {
            if (block[i] == '\n') {
                lineEndStyle = LINE_END_LF;
                break;
            }
            if (block[i] == '\r') {
                lineEndStyle = (i + 1 < probe && block[i + 1] == '\n') ? LINE_END_CRLF : LINE_END_CR;
                break;
            }
        }
    }
    m_lineEndStyle = lineEndStyle;
    const char* eol = lineEndStyle == LINE_END_LF ? "\n" : lineEndStyle == LINE_END_CR ? "\r" : "\r\n";
    const size_t eolLen = std::strlen(eol);

    m_lines.clear();
    m_lineBlocks.Clear();
    // The lines' bytes, their rounding and a little more: one block for most files.
    m_lineBlocks.ExpectBytes(size_t(st.st_size) + size_t(st.st_size) / 6 + 4096);
    // A guess at the line count (about 64 bytes a line), capped; the array grows past it.
    try {
        m_lines.reserve(std::clamp<size_t>(size_t(st.st_size) / 64, 4096, size_t(1) << 22));
    } catch (const std::exception&) {
    }
    std::string line;        // the start of a line that runs on into the next block
    bool pendingCr = false;  // CR LF: the block ended on a CR
    const bool convert = m_codePage >= 0;

    auto addLine = [&](const char* p, size_t n) {
        if (n > size_t(INT32_MAX - 64)) throw std::length_error("line too long");
        if (convert) {
            std::string copy(p, n);
            ConvertCodePage(copy.data(), copy.size(), m_codePage, CODE_PAGE_CP1250);
            AddLoadedLine(copy.data(), static_cast<int>(n));
        } else {
            AddLoadedLine(p, static_cast<int>(n));
        }
    };
    // A line ends at `hit`: lines inside one block go straight from the block into their record.
    auto endLine = [&](const char* start, const char* hit) {
        if (line.empty()) {
            addLine(start, size_t(hit - start));
        } else {
            line.append(start, size_t(hit - start));
            addLine(line.data(), line.size());
            line.clear();
        }
    };

    try {
        for (;;) {
            const char* start = block.get();
            const char* end = start + got;
            if (pendingCr && start < end) {
                pendingCr = false;
                if (*start == eol[1]) {
                    line.pop_back();
                    addLine(line.data(), line.size());
                    line.clear();
                } else {
                    line.push_back(*start);  // not tested against the CR again
                }
                ++start;
            }
            const char* q = start;
            while (q < end) {
                const char* hit = static_cast<const char*>(std::memchr(q, eol[0], size_t(end - q)));
                if (!hit) break;
                if (eolLen == 2) {
                    if (hit + 1 == end) {
                        line.append(start, size_t(end - start));
                        start = end;
                        pendingCr = true;
                        break;
                    }
                    if (hit[1] != eol[1]) {
                        q = hit + 2;  // a lone CR: it and the byte after it stay in the line
                        continue;
                    }
                }
                endLine(start, hit);
                start = q = hit + eolLen;
            }
            if (start < end) line.append(start, size_t(end - start));
            if (size_t(got) < kReadBlock) break;
            got = ReadBlock(fd.get(), block.get(), kReadBlock);
            if (got < 0) {
                // The lines read so far stay; the history is not reset and no notice goes out.
                m_lastFileError = ErrnoText(path.c_str(), errno);
                return false;
            }
            if (got == 0) break;
        }
        addLine(line.data(), line.size());
    } catch (const std::exception&) {
        m_lastFileError = path + ": out of memory";
        return false;
    }

    if (!m_readOnlyDefault) m_readOnly = ::access(path.c_str(), W_OK) != 0;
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
    for (int l = 0; l < lineCount; ++l) {
        const LineRecord& rec = m_lines[l];
        if (rec.length > 0) {
            if (m_codePage >= 0) {
                if (!ConvertCodePageCopy(rec.text.get(), size_t(rec.length), converted, CODE_PAGE_CP1250, m_codePage)) {
                    m_lastFileError = temp + ": out of memory";
                    return false;
                }
                if (!out.Write(converted.data(), converted.size())) break;
            } else if (!out.Write(rec.text.get(), size_t(rec.length))) {
                break;
            }
        }
        if (l + 1 < lineCount && !out.Write(eol, eolLen)) break;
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
