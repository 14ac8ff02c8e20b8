// Loading and saving the lines of a CCrystalTextBuffer.
//
// Reading goes in 0x8000-byte blocks. The line-end style is taken from the first block (the
// first CR or LF decides) and only that style ends lines: the other line-end bytes stay inside
// the lines, so a file saves back byte for byte. Lines keep NUL bytes.
//
// Saving writes a new file beside the target (name prefix "CRE"), flushes it to disk, gives it
// the target's mode and owner and renames it over the target (a symlink is followed, so the link
// stays a link). The old file is never deleted first: a failure before the rename leaves it
// untouched; a failed rename keeps the complete temporary file and names it.
#include "texteditor/CodePage.h"
#include "texteditor/SourceTypes.h"
#include "texteditor/TextBuffer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

constexpr size_t kBlock = 0x8000;

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    int Close() {
        int rc = 0;
        if (m_fd >= 0) rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }

private:
    int m_fd;
};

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

// The file a save replaces: a symlink chain is followed to the real file, so the link survives.
std::string ResolveSaveTarget(const std::string& path) {
    std::string target = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        std::string link(PATH_MAX, '\0');
        ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n <= 0) return target;
        link.resize(size_t(n));
        if (link[0] == '/') {
            target = link;
        } else {
            size_t slash = target.rfind('/');
            target = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
        }
    }
    return target;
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
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        m_lastFileError = ErrnoText(path.c_str(), errno);
        return false;
    }
    ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    std::unique_ptr<char[]> block(new char[kBlock]);
    ssize_t got = ReadBlock(fd.Get(), block.get(), kBlock);
    if (got < 0) {
        m_lastFileError = ErrnoText(path.c_str(), errno);
        return false;
    }

    if (lineEndStyle == -1) {
        lineEndStyle = LINE_END_CRLF;
        for (ssize_t i = 0; i < got; ++i) {
            if (block[i] == '\n') {
                lineEndStyle = LINE_END_LF;
                break;
            }
            if (block[i] == '\r') {
                lineEndStyle = (i + 1 < got && block[i + 1] == '\n') ? LINE_END_CRLF : LINE_END_CR;
                break;
            }
        }
    }
    m_lineEndStyle = lineEndStyle;
    const char* eol = lineEndStyle == LINE_END_LF ? "\n" : lineEndStyle == LINE_END_CR ? "\r" : "\r\n";
    const size_t eolLen = std::strlen(eol);

    m_lines.clear();
    // A guess at the line count (about 64 bytes a line), capped; the array grows past it.
    try {
        m_lines.reserve(std::clamp<size_t>(size_t(st.st_size) / 64, 4096, size_t(1) << 22));
    } catch (const std::exception&) {
    }
    std::string line;
    size_t matched = 0;  // bytes of the line end matched so far
    const bool convert = m_codePage >= 0;

    auto addLine = [&](const char* p, size_t n) {
        if (n > size_t(INT32_MAX - 64)) throw std::length_error("line too long");
        if (convert) {
            std::string copy(p, n);
            ConvertCodePage(copy.data(), copy.size(), m_codePage, CODE_PAGE_CP1250);
            AddLineRecord(copy.data(), static_cast<int>(n));
        } else {
            AddLineRecord(p, static_cast<int>(n));
        }
    };

    try {
        for (;;) {
            const char* p = block.get();
            const char* end = p + got;
            while (p < end) {
                if (matched == 0) {
                    // Find the next byte that starts the line end.
                    const char* hit = static_cast<const char*>(std::memchr(p, eol[0], size_t(end - p)));
                    if (!hit) {
                        line.append(p, size_t(end - p));
                        p = end;
                        break;
                    }
                    if (eolLen == 1) {
                        if (line.empty())
                            addLine(p, size_t(hit - p));
                        else {
                            line.append(p, size_t(hit - p));
                            addLine(line.data(), line.size());
                            line.clear();
                        }
                        p = hit + 1;
                        continue;
                    }
                    line.append(p, size_t(hit - p + 1));
                    p = hit + 1;
                    matched = 1;
                } else {
                    // CR LF: the byte after a CR either completes the line end or is not
                    // tested against the CR again.
                    char b = *p++;
                    line.push_back(b);
                    matched = 0;
                    if (b == eol[1]) {
                        line.resize(line.size() - 2);
                        addLine(line.data(), line.size());
                        line.clear();
                    }
                }
            }
            if (size_t(got) < kBlock) break;
            got = ReadBlock(fd.Get(), block.get(), kBlock);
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

bool CCrystalTextBuffer::WriteTextFile(const std::string& path, int lineEndStyle, bool clearModified) {
    m_lastFileError.clear();
    m_keptTempFile.clear();

    const std::string target = ResolveSaveTarget(path);
    size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);

    struct stat old {};
    bool haveOld = ::stat(target.c_str(), &old) == 0;

    // A fresh name with the "CRE" prefix, created exclusively (the umask applies to a new file).
    std::string temp;
    int rawFd = -1;
    std::random_device rd;
    for (int attempt = 0; attempt < 100 && rawFd < 0; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "CRE%08x.tmp", static_cast<unsigned>(rd()));
        temp = (slash == std::string::npos ? std::string() : folder) + name;
        rawFd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (rawFd < 0 && errno != EEXIST) break;
    }
    if (rawFd < 0) {
        m_lastFileError = ErrnoText(folder.c_str(), errno);
        return false;
    }
    Fd fd(rawFd);
    bool keepTemp = false;
    struct RemoveTemp {
        const std::string& name;
        const bool& keep;
        bool armed = true;
        ~RemoveTemp() {
            if (armed && !keep) ::unlink(name.c_str());
        }
    } removeTemp{temp, keepTemp};

    int style = lineEndStyle == -1 ? m_lineEndStyle : lineEndStyle;
    const char* eol = style == LINE_END_LF ? "\n" : style == LINE_END_CR ? "\r" : "\r\n";
    const size_t eolLen = std::strlen(eol);

    OutFile out(fd.Get());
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
    if (haveOld) {
        ::fchmod(fd.Get(), old.st_mode & 07777);
        // Keep the owner where we may (root, or a group we belong to); otherwise the file
        // becomes ours, as any editor's save does.
        if (::fchown(fd.Get(), old.st_uid, old.st_gid) != 0) (void)::fchown(fd.Get(), (uid_t)-1, old.st_gid);
        ::fchmod(fd.Get(), old.st_mode & 07777);
    }
    if (::fsync(fd.Get()) != 0) {
        m_lastFileError = ErrnoText(temp.c_str(), errno);
        return false;
    }
    if (fd.Close() != 0) {
        m_lastFileError = ErrnoText(temp.c_str(), errno);
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int err = errno;
        // The whole text is in the temporary file: keep it for the user.
        keepTemp = true;
        m_keptTempFile = temp;
        m_lastFileError = ErrnoText(target.c_str(), err) + " (the text was kept in " + temp + ")";
        return false;
    }
    removeTemp.armed = false;
    // Make the rename itself durable.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0) ::fsync(dir.Get());

    if (clearModified) MarkSavedState();
    return true;
}

}  // namespace orv
