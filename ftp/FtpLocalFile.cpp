/*
 * Checks and moves the bytes of one file between the local disk and a transfer. A download goes
 * through DownloadTarget: open a temporary or kept partial file, write the blocks, then commit by
 * rename, abandon or discard. An upload goes through UploadSource, whose caller alternates Peek
 * and Consume until Peek yields zero bytes. Both open files through one helper that accepts
 * regular files only, and failures come back as false with a reason for the caller to report.
 */
#include "ftp/FtpLocalFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "common/SafeJoin.h"

namespace orv::ftp {

namespace fs = std::filesystem;

namespace {

// Opens `path` with `flags` (mode 0644 when it is made) and makes sure it is a regular file.
// Non-blocking only for the open itself: a FIFO in the file's place must not hang the engine.
plat::UniqueFd OpenRegularFile(const fs::path& path, int flags, struct stat* info, std::string* why) {
    plat::UniqueFd fd(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!fd) {
        if (why) *why = std::string("cannot open ") + path.string() + ": " + std::strerror(errno);
        return {};
    }
    // The check runs on the open descriptor, not on the path, so the file examined is the very one
    // that will be read or written, even if the name is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (why) *why = path.string() + " is not a regular file";
        return {};
    }
    const int fl = ::fcntl(fd.get(), F_GETFL);
    if (fl >= 0) ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
    if (info) *info = st;
    return fd;
}

}  // namespace

std::optional<fs::path> LocalTargetFor(const fs::path& folder, const std::string& name, std::string* why) {
    // A listed name is one step: "/" inside it would reach into (or out of) other folders.
    if (name.find('/') != std::string::npos || name.find_first_of("\r\n") != std::string::npos) {
        if (why) *why = "the name is not a single file name";
        return std::nullopt;
    }
    if (name == "." || name == "..") {
        if (why) *why = "the name is not a file name";
        return std::nullopt;
    }
    SafeJoinOptions options;
    options.backslashIsSeparator = false;  // FTP names on this side are POSIX names
    return SafeJoin(folder, name, why, options);
}

// The order of the tests matters: an empty partial counts as None even when the remote size is
// unknown. Against a remote size of 1000, a partial of 400 gives Resume, 1000 gives Complete, and
// 1200 gives Restart because it cannot be a prefix of that file.
PartialState ClassifyPartial(std::optional<uint64_t> partialSize, uint64_t remoteSize) {
    if (!partialSize || *partialSize == 0) return PartialState::None;
    if (remoteSize == 0) return PartialState::Restart;  // nothing to compare with
    if (*partialSize < remoteSize) return PartialState::Resume;
    if (*partialSize == remoteSize) return PartialState::Complete;
    return PartialState::Restart;
}

bool DownloadTarget::Open(const fs::path& finalPath, uint64_t offset, std::string* why) {
    struct stat st {};
    const bool exists = ::lstat(finalPath.c_str(), &st) == 0;
    // Refused before any byte arrives, since the rename in Commit could not put a file over a
    // folder. As lstat does not follow links, a link to a folder passes here, and the rename
    // replaces the link itself.
    if (exists && S_ISDIR(st.st_mode)) {
        if (why) *why = "a folder of that name exists";
        return false;
    }
    fs::path path = finalPath;
    // Appends to the name without a separator: "a.txt" becomes "a.txt.orvidex" in the same folder,
    // which keeps the later rename within one directory.
    path += kTempExtension;
    return OpenPartial(finalPath, path, offset, why);
}

bool DownloadTarget::OpenPartial(const fs::path& finalPath, const fs::path& writePath, uint64_t offset,
                                 std::string* why) {
    finalPath_ = finalPath;
    writePath_ = writePath;
    written_ = 0;
    return OpenAt(writePath, offset, why);
}

bool DownloadTarget::OpenAt(const fs::path& path, uint64_t offset, std::string* why) {
    // Never through a symlink; only a regular file is written.
    plat::UniqueFd fd = OpenRegularFile(path, O_WRONLY | O_CREAT | O_NOFOLLOW, nullptr, why);
    if (!fd) return false;
    // A resume keeps the bytes before the offset; anything after it is written anew.
    if (::ftruncate(fd.get(), static_cast<off_t>(offset)) != 0 ||
        ::lseek(fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
        if (why) *why = std::string("cannot prepare ") + path.string() + ": " + std::strerror(errno);
        return false;
    }
    // The member takes the descriptor only once truncating and seeking have both worked; on the
    // earlier returns the local one closes itself.
    fd_ = std::move(fd);
    return true;
}

// Loops because write may take fewer bytes than asked. On failure, written_ still counts what
// reached the file before it. A result of zero sets no errno, so it is reported as a full disk.
bool DownloadTarget::Write(const char* data, size_t length, std::string* why) {
    while (length > 0) {
        const ssize_t n = ::write(fd_.get(), data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (why) *why = std::string("write failed: ") + std::strerror(n < 0 ? errno : ENOSPC);
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
        written_ += static_cast<uint64_t>(n);
    }
    return true;
}

bool DownloadTarget::Commit(int64_t modified, std::string* why) {
    if (!fd_) {
        if (why) *why = "no file open";
        return false;
    }
    // Set through the descriptor, so it must come before the close, and after the last write,
    // which would otherwise move the modification time again.
    if (modified != 0) {
        const struct timespec times[2] = {{modified, 0}, {modified, 0}};
        ::futimens(fd_.get(), times);
    }
    // A delayed write error may surface only at close, so a failure here stops the rename and the
    // old target stays in place.
    if (fd_.close() != 0) {
        if (why) *why = std::string("closing failed: ") + std::strerror(errno);
        return false;
    }
    if (writePath_ != finalPath_ && ::rename(writePath_.c_str(), finalPath_.c_str()) != 0) {
        if (why) *why = std::string("cannot rename to ") + finalPath_.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void DownloadTarget::Abandon() { fd_.reset(); }

void DownloadTarget::Discard() {
    fd_.reset();
    // The path is empty if nothing was ever opened, and equals the final name when OpenPartial was
    // given the same path twice; neither may be unlinked.
    if (!writePath_.empty() && writePath_ != finalPath_) ::unlink(writePath_.c_str());
}

void AsciiUploadConverter::Convert(const char* data, size_t length, std::string& out) {
    out.reserve(out.size() + length + length / 16);
    for (size_t i = 0; i < length; ++i) {
        const char c = data[i];
        // For the chunks "a CR" and "LF b LF", the first LF passes unchanged because the flag
        // survived from the first call, while the second gains a CR. A lone CR is left as it is.
        if (c == '\n' && !lastWasCr_) out += '\r';
        out += c;
        lastWasCr_ = c == '\r';
    }
}

bool UploadSource::Open(const fs::path& path, uint64_t offset, bool ascii, std::string* why) {
    fd_.reset();
    ascii_ = ascii;
    eof_ = false;
    sent_ = 0;
    buffer_.clear();
    bufferPos_ = 0;
    converter_ = AsciiUploadConverter();
    struct stat st {};
    plat::UniqueFd fd = OpenRegularFile(path, O_RDONLY, &st, why);
    if (!fd) return false;
    fileSize_ = static_cast<uint64_t>(st.st_size);
    // An offset counts file bytes, while an ASCII transfer sends converted ones, so the two cannot
    // be matched.
    if (ascii) offset = 0;
    // An offset equal to the file size is valid: the first Peek then reports the end at once.
    if (offset > fileSize_ || ::lseek(fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
        if (why) *why = "cannot seek in " + path.string();
        return false;
    }
    position_ = offset;
    fd_ = std::move(fd);
    return true;
}

// Reads a new block only when the previous one is used up, so repeated calls without Consume
// return the same bytes. The pointer holds until a later call refills the buffer or the source is
// reopened.
bool UploadSource::Peek(const char** data, size_t* length, std::string* why) {
    if (bufferPos_ >= buffer_.size() && !eof_) {
        buffer_.clear();
        bufferPos_ = 0;
        // ASCII data is read into raw_ and converted into buffer_, which can grow beyond
        // kBlockSize; binary data is read straight into buffer_.
        std::string& target = ascii_ ? raw_ : buffer_;
        target.resize(kBlockSize);
        ssize_t n;
        do {
            n = ::read(fd_.get(), target.data(), target.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            if (why) *why = std::string("read failed: ") + std::strerror(errno);
            target.clear();
            return false;
        }
        target.resize(static_cast<size_t>(n));
        // Counts unconverted bytes as soon as they are read, so it runs ahead of sent_ while a
        // block is still being handed over.
        position_ += static_cast<uint64_t>(n);
        if (n == 0) eof_ = true;
        if (ascii_) converter_.Convert(raw_.data(), raw_.size(), buffer_);
    }
    *data = buffer_.data() + bufferPos_;
    *length = buffer_.size() - bufferPos_;
    return true;
}

void UploadSource::Consume(size_t length) {
    // Clamped so that bufferPos_ cannot pass the end of the buffer, which would make the length
    // computed in Peek wrap around.
    bufferPos_ += std::min(length, buffer_.size() - bufferPos_);
    sent_ += length;
}

}  // namespace orv::ftp
