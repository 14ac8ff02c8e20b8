// Unique owners of an open file: a POSIX descriptor (UniqueFd) and a C stream (StdioFile).
// Both close what they hold when destroyed; both move, neither copies.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <utility>

namespace plat {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return valid(); }
    // Gives up ownership; the caller closes the descriptor.
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes the held descriptor (if any) and takes `fd`.
    void reset(int fd = -1) noexcept {
        int old = std::exchange(fd_, fd);
        if (old >= 0) ::close(old);
    }
    // Closes now and reports close()'s result (0, or -1 with errno set): a write-back error on
    // close matters to a writer. Closing an empty owner is success.
    int close() noexcept {
        int old = std::exchange(fd_, -1);
        return old >= 0 ? ::close(old) : 0;
    }

private:
    int fd_ = -1;
};

class StdioFile {
public:
    StdioFile() = default;
    explicit StdioFile(std::FILE* f) noexcept : f_(f) {}
    ~StdioFile() { reset(); }
    StdioFile(StdioFile&& other) noexcept : f_(other.release()) {}
    StdioFile& operator=(StdioFile&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    StdioFile(const StdioFile&) = delete;
    StdioFile& operator=(const StdioFile&) = delete;

    std::FILE* get() const noexcept { return f_; }
    explicit operator bool() const noexcept { return f_ != nullptr; }
    std::FILE* release() noexcept { return std::exchange(f_, nullptr); }
    void reset(std::FILE* f = nullptr) noexcept {
        std::FILE* old = std::exchange(f_, f);
        if (old) std::fclose(old);
    }
    // Flushes and closes now; 0 on success, EOF when the flush or close failed.
    int close() noexcept {
        std::FILE* old = std::exchange(f_, nullptr);
        return old ? std::fclose(old) : 0;
    }

private:
    std::FILE* f_ = nullptr;
};

}  // namespace plat
