/*
 * Output goes to a temporary file beside the target and takes the target's name only through the
 * rename in Commit(). Open() starts a file, Write() may follow any number of times, and Commit()
 * or Abort() ends it. fd_ and temp_ record what is still pending: Abort(), which the destructor
 * and Open() also run, closes and unlinks by them and does nothing once both are cleared.
 */
#include "archives/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace orv::archives {

mode_t ProcessUmask() {
    FILE* f = std::fopen("/proc/self/status", "re");
    if (!f) return 022;
    char line[256];
    mode_t mask = 022;
    while (std::fgets(line, sizeof line, f)) {
        unsigned value;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = mode_t(value);
            break;
        }
    }
    std::fclose(f);
    return mask;
}

AtomicOutputFile::~AtomicOutputFile() { Abort(); }

bool AtomicOutputFile::Open(const std::filesystem::path& target, mode_t mode, std::string* error) {
    Abort();
    target_ = target;
    std::random_device rd;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".orvpart-%08x", unsigned(rd()));
        std::filesystem::path temp = target;
        temp += suffix;
        // O_EXCL makes a name that is already taken, even by a symlink, fail with EEXIST, the one
        // error that leads to another random suffix.
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
        if (fd >= 0) {
            fd_ = fd;
            temp_ = temp;
            written_ = 0;
            return true;
        }
        if (errno != EEXIST) {
            if (error) *error = std::strerror(errno);
            return false;
        }
    }
    if (error) *error = "cannot create a temporary file";
    return false;
}

bool AtomicOutputFile::Write(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    // write() may take fewer bytes than asked: if 60 of 100 are taken, the next call gets the last
    // 40.
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= size_t(n);
        written_ += uint64_t(n);
    }
    return true;
}

bool AtomicOutputFile::Commit(std::optional<std::time_t> atime, std::optional<std::time_t> mtime,
                              std::string* error) {
    if (fd_ < 0) return false;
    if (atime || mtime) {
        struct timespec ts[2];
        ts[0].tv_sec = atime ? *atime : 0;
        // UTIME_OMIT leaves a time that was not given as it is; the 0 in tv_sec is then ignored.
        ts[0].tv_nsec = atime ? 0 : UTIME_OMIT;
        ts[1].tv_sec = mtime ? *mtime : 0;
        ts[1].tv_nsec = mtime ? 0 : UTIME_OMIT;
        ::futimens(fd_, ts);
    }
    int fd = fd_;
    // Cleared before close(), so that a later Abort() cannot close the same descriptor number
    // again.
    fd_ = -1;
    if (::close(fd) != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) {
        if (error) *error = std::strerror(errno);
        ::unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    temp_.clear();
    return true;
}

void AtomicOutputFile::Abort() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

}  // namespace orv::archives
