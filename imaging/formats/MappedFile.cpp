/*
 * Maps a whole file and checks its type on the opened descriptor, so the file tested is the file
 * mapped.
 */
#include "imaging/formats/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace img {

bool MappedFile::Open(const std::filesystem::path& path) {
    // O_NONBLOCK lets a FIFO without a writer open at once, so that fstat can refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // mmap refuses a length of zero.
    if (ok && st.st_size > 0) {
        void* m = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (m == MAP_FAILED) {
            ok = false;
        } else {
            map_ = m;
            data_ = static_cast<const uint8_t*>(m);
            size_ = size_t(st.st_size);
        }
    }
    ::close(fd);
    return ok;
}

MappedFile::~MappedFile() {
    if (map_) ::munmap(map_, size_);
}

}  // namespace img
