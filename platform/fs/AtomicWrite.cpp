/*
 * Writing runs one AtomicOutputFile through open, write and commit, and reading gathers a regular
 * file in 64 KiB pieces under a size cap.
 */
#include "platform/fs/AtomicWrite.h"

#include "platform/fs/AtomicOutputFile.h"
#include "platform/fs/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fs = std::filesystem;

namespace plat {

bool WriteFileAtomically(const fs::path& target, std::string_view bytes, std::string* error, unsigned newMode) {
    AtomicOutputOptions options;
    options.newMode = newMode;
    AtomicOutputFile out;
    if (out.Open(target, options) && out.Write(bytes) && out.Commit()) return true;
    if (error) *error = out.Error();
    return false;
}

bool ReadWholeFile(const fs::path& file, std::string& out, size_t maxBytes) {
    out.clear();
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the fstat check below
    // then turns away whatever is not a regular file.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        // Tested before the append, so out never grows past maxBytes; a file of exactly maxBytes
        // still passes.
        if (out.size() + static_cast<size_t>(n) > maxBytes) return false;
        out.append(buf, static_cast<size_t>(n));
    }
    return true;
}

}  // namespace plat
