#include "archives/ZipEntryUpdate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "archives/ZipEngine.h"
#include "archives/ZipEntryNames.h"
#include "common/SafeJoin.h"

namespace fs = std::filesystem;

namespace orv::archives {

namespace {

ZipUpdateResult UpdateFailed(ZipUpdateResult r, std::string* why, const std::string& text) {
    if (why) *why = text;
    return r;
}

std::string UpdateArchiveError(zip_t* za) {
    const char* text = zip_strerror(za);
    return text ? text : "unknown error";
}

void OnZipProgress(zip_t*, double done, void* user) {
    auto* progress = static_cast<ProgressSink*>(user);
    progress->SetPos(std::clamp<int64_t>(int64_t(done * 100.0), 0, 100));
}

int OnZipCancel(zip_t*, void* user) { return static_cast<ProgressSink*>(user)->IsCancelled() ? 1 : 0; }

// The archive as libzip reads and rewrites it, with large reads and writes: libzip moves every
// entry it keeps in small pieces, and a file read and written a few kilobytes at a time makes a
// large archive slow to update. The new archive is written to a temporary file beside the old
// one and renamed over it only when libzip commits it; a rollback removes it.
class ArchiveFileSource {
public:
    ArchiveFileSource(fs::path path, const struct stat& st, ProgressSink* progress)
        : path_(std::move(path)), stat_(st), progress_(progress) {}
    ~ArchiveFileSource() {
        if (readFd_ >= 0) ::close(readFd_);
        DropTemp();
    }

    static zip_int64_t Callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<ArchiveFileSource*>(user)->Command(data, len, cmd);
    }

private:
    static constexpr size_t kBuffer = size_t(1) << 20;
    static constexpr zip_uint64_t kStartWriting = zip_uint64_t(64) << 20;

    zip_int64_t Fail(int zipError) {
        zip_error_set(&error_, zipError, errno);
        return -1;
    }

    zip_int64_t Command(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            if (readFd_ < 0) readFd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            if (readFd_ < 0) return Fail(ZIP_ER_OPEN);
            readAt_ = 0;
            readBuffer_.clear();
            return 0;
        case ZIP_SOURCE_READ: return Read(static_cast<uint8_t*>(data), len);
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            if (len < sizeof(zip_stat_t)) return Fail(ZIP_ER_INVAL);
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = zip_uint64_t(stat_.st_size);
            st->mtime = stat_.st_mtime;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, len);
        case ZIP_SOURCE_FREE: delete this; return 0;
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t at =
                zip_source_seek_compute_offset(readAt_, zip_uint64_t(stat_.st_size), data, len, &error_);
            if (at < 0) return -1;
            readAt_ = zip_uint64_t(at);
            return 0;
        }
        case ZIP_SOURCE_TELL: return zip_int64_t(readAt_);
        case ZIP_SOURCE_BEGIN_WRITE: return BeginWrite(0);
        // The entries before the first changed one stay where they are: copied by the kernel (a
        // file system that shares blocks shares them), and libzip writes from there on.
        case ZIP_SOURCE_BEGIN_WRITE_CLONING: return BeginWrite(len);
        case ZIP_SOURCE_WRITE:
            if (writeFd_ < 0) return Fail(ZIP_ER_INTERNAL);
            if (!Write(static_cast<const uint8_t*>(data), len)) return Fail(ZIP_ER_WRITE);
            return zip_int64_t(len);
        case ZIP_SOURCE_SEEK_WRITE: {
            if (writeFd_ < 0 || !Flush()) return Fail(ZIP_ER_WRITE);
            const zip_int64_t at = zip_source_seek_compute_offset(writeAt_, writeEnd_, data, len, &error_);
            if (at < 0) return -1;
            writeAt_ = zip_uint64_t(at);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: return zip_int64_t(writeAt_ + writeBuffer_.size());
        case ZIP_SOURCE_COMMIT_WRITE: {
            if (writeFd_ < 0 || !Flush()) return Fail(ZIP_ER_WRITE);
            const int fd = writeFd_;
            writeFd_ = -1;
            if (::close(fd) != 0) return Fail(ZIP_ER_WRITE);
            if (::rename(temp_.c_str(), path_.c_str()) != 0) return Fail(ZIP_ER_RENAME);
            temp_.clear();
            return 0;
        }
        case ZIP_SOURCE_ROLLBACK_WRITE: DropTemp(); return 0;
        case ZIP_SOURCE_REMOVE:
            if (::unlink(path_.c_str()) != 0) return Fail(ZIP_ER_REMOVE);
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_BEGIN_WRITE_CLONING,
                ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_REMOVE, ZIP_SOURCE_SUPPORTS, -1);
        default: return Fail(ZIP_ER_OPNOTSUPP);
        }
    }

    zip_int64_t Read(uint8_t* out, zip_uint64_t len) {
        if (readFd_ < 0) return Fail(ZIP_ER_INTERNAL);
        zip_uint64_t done = 0;
        while (done < len) {
            // From what was read ahead, else the next megabyte from the file.
            if (readAt_ >= bufferAt_ && readAt_ < bufferAt_ + readBuffer_.size()) {
                const size_t from = size_t(readAt_ - bufferAt_);
                const size_t n = size_t(std::min<zip_uint64_t>(len - done, readBuffer_.size() - from));
                std::memcpy(out + done, readBuffer_.data() + from, n);
                done += n;
                readAt_ += n;
                continue;
            }
            readBuffer_.resize(kBuffer);
            ssize_t n;
            do {
                n = ::pread(readFd_, readBuffer_.data(), kBuffer, off_t(readAt_));
            } while (n < 0 && errno == EINTR);
            if (n < 0) {
                readBuffer_.clear();
                return Fail(ZIP_ER_READ);
            }
            readBuffer_.resize(size_t(n));
            bufferAt_ = readAt_;
            if (n == 0) break;  // the end of the file
        }
        return zip_int64_t(done);
    }

    zip_int64_t BeginWrite(zip_uint64_t keep) {
        DropTemp();
        if (keep > zip_uint64_t(stat_.st_size)) return Fail(ZIP_ER_INVAL);
        std::string name = path_.string() + ".XXXXXX";
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return Fail(ZIP_ER_TMPOPEN);
        ::fchmod(fd, stat_.st_mode & 07777);
        writeFd_ = fd;
        temp_ = name;
        writeAt_ = writeEnd_ = startedTo_ = 0;
        writeBuffer_.clear();
        writeBuffer_.reserve(kBuffer);
        if (keep > 0 && !CopyStart(keep)) {
            DropTemp();
            return Fail(progress_ && progress_->IsCancelled() ? ZIP_ER_CANCELLED : ZIP_ER_WRITE);
        }
        return 0;
    }

    // The first `keep` bytes of the archive into the new file.
    bool CopyStart(zip_uint64_t keep) {
        const int in = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) return false;
        loff_t from = 0, to = 0;
        // In pieces, so that Cancel is heard while a large archive is copied.
        constexpr zip_uint64_t kPiece = zip_uint64_t(64) << 20;
        while (zip_uint64_t(from) < keep && !(progress_ && progress_->IsCancelled())) {
            const loff_t at = to;
            const ssize_t n =
                ::copy_file_range(in, &from, writeFd_, &to, size_t(std::min(kPiece, keep - zip_uint64_t(from))), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // not offered here: read and written below
            // The disk starts on each piece at once: otherwise the whole copy is sent to it
            // when the new archive is renamed over the old one, and the rename waits for that.
            (void)::sync_file_range(writeFd_, at, n, SYNC_FILE_RANGE_WRITE);
        }
        std::vector<uint8_t> chunk;
        while (zip_uint64_t(from) < keep && !(progress_ && progress_->IsCancelled())) {
            chunk.resize(size_t(std::min<zip_uint64_t>(kBuffer, keep - zip_uint64_t(from))));
            const ssize_t n = ::pread(in, chunk.data(), chunk.size(), from);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            writeAt_ = zip_uint64_t(from);
            if (!WriteOut(chunk.data(), size_t(n))) break;
            from += n;
        }
        ::close(in);
        writeAt_ = writeEnd_ = startedTo_ = zip_uint64_t(from);
        return zip_uint64_t(from) == keep;
    }

    bool Write(const uint8_t* data, zip_uint64_t len) {
        if (writeBuffer_.size() + len > kBuffer && !Flush()) return false;
        if (len >= kBuffer) return WriteOut(data, size_t(len));
        writeBuffer_.insert(writeBuffer_.end(), data, data + len);
        return true;
    }

    bool WriteOut(const uint8_t* data, size_t len) {
        size_t done = 0;
        while (done < len) {
            const ssize_t n = ::pwrite(writeFd_, data + done, len - done, off_t(writeAt_ + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += size_t(n);
        }
        writeAt_ += len;
        writeEnd_ = std::max(writeEnd_, writeAt_);
        // The disk starts on the entries libzip copies, too, every few dozen megabytes.
        if (writeAt_ > startedTo_ + kStartWriting) {
            (void)::sync_file_range(writeFd_, off_t(startedTo_), off_t(writeAt_ - startedTo_), SYNC_FILE_RANGE_WRITE);
            startedTo_ = writeAt_;
        }
        return true;
    }

    bool Flush() {
        if (writeBuffer_.empty()) return true;
        const bool ok = WriteOut(writeBuffer_.data(), writeBuffer_.size());
        writeBuffer_.clear();
        return ok;
    }

    void DropTemp() {
        if (writeFd_ >= 0) ::close(writeFd_);
        writeFd_ = -1;
        if (!temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
        writeBuffer_.clear();
    }

    fs::path path_;
    struct stat stat_;
    ProgressSink* progress_;
    zip_error_t error_{};
    int readFd_ = -1;
    zip_uint64_t readAt_ = 0, bufferAt_ = 0;
    std::vector<uint8_t> readBuffer_;
    int writeFd_ = -1;
    std::string temp_;
    zip_uint64_t writeAt_ = 0, writeEnd_ = 0;
    zip_uint64_t startedTo_ = 0;  // the disk was asked to write the bytes before this
    std::vector<uint8_t> writeBuffer_;
};

}  // namespace

ZipUpdateResult UpdateZipEntry(const fs::path& file, const std::string& entry, const fs::path& archive,
                               std::string* why, ProgressSink* progress) {
    std::string name = entry;
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty() || name.back() == '/')
        return UpdateFailed(ZipUpdateResult::MissingEntryName, why, "no entry name");
    // The name must be one that an extraction would put inside its folder: a reader that trusts
    // "../x" or "/x" would write outside it. The base is never created or looked at.
    std::string unsafe;
    if (!SafeJoin("/nonexistent/entry-check", name, &unsafe))
        return UpdateFailed(ZipUpdateResult::UnsafeEntryName, why, unsafe);
    if (archive.empty()) return UpdateFailed(ZipUpdateResult::MissingArchive, why, "no archive");

    // A link stays a link: the file it points to is the one rewritten.
    std::error_code ec;
    fs::path target = fs::canonical(archive, ec);
    if (ec) return UpdateFailed(ZipUpdateResult::Failed, why, ec.message());
    if (!IsZipFile(target)) return UpdateFailed(ZipUpdateResult::NotZip, why, "not a ZIP archive");
    struct stat before {};
    if (::stat(target.c_str(), &before) != 0)
        return UpdateFailed(ZipUpdateResult::Failed, why, "cannot read the archive");

    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat fileStat {};
    const bool readable = fd >= 0 && ::fstat(fd, &fileStat) == 0 && S_ISREG(fileStat.st_mode);
    if (fd >= 0) ::close(fd);
    if (!readable) return UpdateFailed(ZipUpdateResult::CannotReadFile, why, "cannot read " + file.string());

    zip_error_t openError;
    zip_error_init(&openError);
    auto* archiveFile = new ArchiveFileSource(target, before, progress);
    zip_source_t* archiveSource = zip_source_function_create(&ArchiveFileSource::Callback, archiveFile, &openError);
    if (!archiveSource) delete archiveFile;
    zip_t* za = archiveSource ? zip_open_from_source(archiveSource, 0, &openError) : nullptr;
    if (!za) {
        if (archiveSource) zip_source_free(archiveSource);  // frees the file source too
        std::string text = zip_error_strerror(&openError);
        zip_error_fini(&openError);
        return UpdateFailed(ZipUpdateResult::Failed, why, text);
    }
    zip_error_fini(&openError);
    zip_source_t* source = zip_source_file(za, file.c_str(), 0, -1);
    if (!source) {
        std::string text = UpdateArchiveError(za);
        zip_discard(za);
        return UpdateFailed(ZipUpdateResult::Failed, why, text);
    }
    // The entry keeps its place in the archive when it is there; otherwise it is added.
    const zip_int64_t index = zip_name_locate(za, name.c_str(), ZipLocateNameFlags(name));
    zip_int64_t written = index;
    if (index >= 0) {
        // An encrypted entry would go back in the clear: refused (the archive stays as it was).
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
            (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            zip_source_free(source);
            zip_discard(za);
            return UpdateFailed(ZipUpdateResult::Failed, why,
                                "the entry is encrypted, and it would be written back without its password");
        }
        if (zip_file_replace(za, static_cast<zip_uint64_t>(index), source, 0) != 0) written = -1;
    } else {
        written = zip_file_add(za, name.c_str(), source, ZipAddNameFlags(name));
    }
    if (written < 0) {
        std::string text = UpdateArchiveError(za);
        zip_source_free(source);
        zip_discard(za);
        return UpdateFailed(ZipUpdateResult::Failed, why, text);
    }
    // Deflated at level 6, zip's own default: libzip's default is level 9, far slower
    // on text for a few per cent of size.
    zip_set_file_compression(za, static_cast<zip_uint64_t>(written), ZIP_CM_DEFLATE, 6);
    if (progress) {
        progress->SetRange(0, 100);
        progress->SetPos(0);
        zip_register_progress_callback_with_state(za, 0.01, OnZipProgress, nullptr, progress);
        zip_register_cancel_callback_with_state(za, OnZipCancel, nullptr, progress);
    }
    // libzip writes the whole new archive beside the old one and renames it over it only when
    // everything was written: a failure leaves the old archive as it was.
    if (zip_close(za) != 0) {
        const bool cancelled = zip_error_code_zip(zip_get_error(za)) == ZIP_ER_CANCELLED;
        std::string text = UpdateArchiveError(za);
        zip_discard(za);
        return UpdateFailed(cancelled ? ZipUpdateResult::Cancelled : ZipUpdateResult::Failed, why, text);
    }
    struct stat after {};
    if (::stat(target.c_str(), &after) == 0 && (after.st_mode & 07777) != (before.st_mode & 07777))
        ::chmod(target.c_str(), before.st_mode & 07777);
    return ZipUpdateResult::Updated;
}

std::string EntryNameForCopy(const std::string& entry, const fs::path& copy) {
    std::string name = entry;
    std::replace(name.begin(), name.end(), '\\', '/');
    const size_t slash = name.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = name.rfind('.');
    // A leading dot starts a name, not an extension.
    if (dot != std::string::npos && dot > base) name.erase(dot);
    return name + copy.extension().string();
}

bool ZipHasEntry(const fs::path& archive, const std::string& entry) {
    std::string name = entry;
    std::replace(name.begin(), name.end(), '\\', '/');
    int error = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (!za) return false;
    const bool has = zip_name_locate(za, name.c_str(), ZipLocateNameFlags(name)) >= 0;
    zip_discard(za);
    return has;
}

}  // namespace orv::archives
