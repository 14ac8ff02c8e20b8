// An extracted file is written to a new temporary file beside its target (created exclusively,
// never through a symlink) and renamed over the target only when it is complete, so a failed
// or cancelled extraction leaves what was there before.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace orv::archives {

// The process's umask, read without changing it (from /proc/self/status; 022 when unknown).
mode_t ProcessUmask();

class AtomicOutputFile {
public:
    AtomicOutputFile() = default;
    ~AtomicOutputFile();  // removes the temporary file unless committed
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    // Creates the temporary file with permission bits `mode` (setuid, setgid and sticky are
    // dropped; the umask applies).
    bool Open(const std::filesystem::path& target, mode_t mode = 0644, std::string* error = nullptr);
    bool Write(const void* data, size_t size);
    // Sets the times when given (access, modification) and renames over the target.
    bool Commit(std::optional<std::time_t> atime = std::nullopt, std::optional<std::time_t> mtime = std::nullopt,
                std::string* error = nullptr);
    void Abort();
    const std::filesystem::path& Target() const { return target_; }
    // The temporary file's descriptor (for seeking past holes); -1 when not open.
    int Fd() const { return fd_; }
    uint64_t BytesWritten() const { return written_; }

private:
    int fd_ = -1;
    std::filesystem::path target_;
    std::filesystem::path temp_;
    uint64_t written_ = 0;
};

}  // namespace orv::archives
