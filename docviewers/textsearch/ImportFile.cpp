/*
 * Moves a document's bytes between disk and the caller while turning progress into status texts.
 * The base class works directly on a descriptor; the import class converts the whole document
 * during a read-mode open and then serves reads from memory, falling back to the base class for
 * writing. Both feed the same percentage routine, which depends on a total being set before
 * reading starts. Read errors look like the end of the data, whereas failed writes and refused
 * seeks throw.
 */
#include "docviewers/textsearch/ImportFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/ResourceText.h"
#include "docviewers/textsearch/DocumentText.h"

namespace orv::doc {

namespace {

constexpr unsigned kTextComplete = 119;
constexpr unsigned kTextFormatting = 109;
constexpr unsigned kTextSaving = 121;

// A single write may accept fewer bytes than asked, so the loop resumes at the first unwritten
// byte and retries when a signal interrupts. A return of 0 sets no errno and is reported as a full
// disk, which also keeps the loop from spinning.
void WriteAll(int fd, const void* buffer, size_t count) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw FileWriteError(std::string("cannot write: ") + std::strerror(n < 0 ? errno : ENOSPC));
        done += size_t(n);
    }
}

// Percent of `part` in `total` without overflow for any 64-bit sizes.
int PercentOf(uint64_t part, uint64_t total) {
    if (total == 0) return 0;
    if (part >= total) return 100;
    // Rounds down, so 100 is reached only through the test above: 199 of 200 gives 99.
    return int((unsigned __int128)part * 100 / total);
}

}  // namespace

CProgressFile::CProgressFile(StatusCallback status)
    : status_(std::move(status)),
      complete_(LoadResourceText(kTextComplete)),
      formatting_(LoadResourceText(kTextFormatting)),
      saving_(LoadResourceText(kTextSaving)) {}

CProgressFile::~CProgressFile() {
    // Has no effect if 100 was the last percentage shown.
    SetPercent(100);
    ShowStatusText({});  // back to the idle message
}

void CProgressFile::ShowStatusText(const std::string& text) {
    if (status_) status_(text);
}

void CProgressFile::SetPercent(int percent) {
    // Reads in small blocks often land on the same percentage; comparing with the last one avoids
    // repeating the callback.
    if (!status_ || percent == lastPercent_) return;
    lastPercent_ = percent;
    const std::string& format = percent == 100 ? formatting_ : complete_;
    char text[65];
    std::snprintf(text, sizeof text, format.c_str(), percent);
    ShowStatusText(text);
}

bool CProgressFile::Open(const std::filesystem::path& path, FileMode mode) {
    // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer before the
    // regular-file check below could reject it.
    const int flags = mode == FileMode::Read ? O_RDONLY | O_NONBLOCK : O_WRONLY | O_CREAT | O_TRUNC;
    fd_.reset(::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd_) return false;
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        fd_.reset();
        return false;
    }
    if (mode == FileMode::Read) ::fcntl(fd_.get(), F_SETFL, 0);  // blocking reads from here on
    return true;
}

size_t CProgressFile::Read(void* buffer, size_t count) {
    if (!fd_ || count == 0) return 0;
    ssize_t n;
    do n = ::read(fd_.get(), buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0) return 0;
    // The position is taken after the read, so it includes these bytes: at 50 of 200 it shows 25.
    if (total_) SetPercent(PercentOf(GetPosition(), total_));
    return size_t(n);
}

void CProgressFile::Write(const void* buffer, size_t count) {
    if (!fd_) throw FileWriteError("the file is not open");
    WriteAll(fd_.get(), buffer, count);
    ShowStatusText(saving_);
}

uint64_t CProgressFile::GetLength() const {
    struct stat st {};
    return fd_ && ::fstat(fd_.get(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

uint64_t CProgressFile::GetPosition() const {
    if (!fd_) return 0;
    const off_t at = ::lseek(fd_.get(), 0, SEEK_CUR);
    return at < 0 ? 0 : uint64_t(at);
}

uint64_t CProgressFile::Seek(int64_t offset, SeekFrom from) {
    const int whence = from == SeekFrom::Begin ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
    // A closed file takes the same path as a failed lseek.
    const off_t at = fd_ ? ::lseek(fd_.get(), off_t(offset), whence) : -1;
    if (at < 0) throw NotSupportedError();
    return uint64_t(at);
}

void CProgressFile::Close() { fd_.reset(); }

CImportFile::CImportFile(StatusCallback status) : CProgressFile(std::move(status)) {}

CImportFile::~CImportFile() = default;

bool CImportFile::Open(const std::filesystem::path& path, FileMode mode) {
    if (mode == FileMode::Write) return CProgressFile::Open(path, mode);
    text_.clear();
    next_ = 0;
    total_ = 0;
    if (ImportDocumentText(path, text_, &code_) != TextResult::Ok) {
        text_.clear();
        return false;
    }
    // Counts converted UTF-8 bytes, not the size of the file on disk, so percentages match what
    // Read hands out.
    total_ = text_.size();
    return true;
}

size_t CImportFile::Read(void* buffer, size_t count) {
    if (count == 0) return 0;
    // next_ never passes the text size, so the subtraction cannot wrap: with 10 bytes, next_ at 8
    // and count 4, n is 2.
    const size_t n = std::min(count, text_.size() - next_);
    std::memcpy(buffer, text_.data() + next_, n);
    next_ += n;
    if (total_) SetPercent(PercentOf(next_, total_));
    return n;
}

void CImportFile::Write(const void* buffer, size_t count) { CProgressFile::Write(buffer, count); }

uint64_t CImportFile::Seek(int64_t offset, SeekFrom from) {
    if (from == SeekFrom::Current || (from == SeekFrom::Begin && offset == 0)) return 0;
    throw NotSupportedError();
}

int EditStreamReadFile(plat::UniqueFd* cookie, uint8_t* buffer, long count, long* read) {
    *read = 0;
    // Rejecting a negative count here matters because the cast to size_t below would make it huge.
    if (!cookie || !cookie->valid() || count <= 0) return 0;
    ssize_t n;
    do n = ::read(cookie->get(), buffer, size_t(count));
    while (n < 0 && errno == EINTR);
    *read = n < 1 ? 0 : long(n);
    return 0;
}

}  // namespace orv::doc
