// orv-plugin-wmf: runs one viewer plug-in's GetWMF in a process of its own, so that a plug-in
// that crashes or hangs takes nothing of the program with it. Started by the preview with the
// library open on descriptor 3 (opened and checked by the program) and the file's path as its
// one argument; it writes the answer's size as 8 bytes, then the bytes, to standard output.
// Exit status: 0 answered, 2 no GetWMF, 3 no answer, 4 the answer could not be written.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace {

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n, size -= size_t(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    void* library = ::dlopen("/proc/self/fd/3", RTLD_NOW | RTLD_LOCAL);
    ::close(3);
    using GetWmfFn = unsigned char* (*)(const char*, size_t*);
    using FreeWmfFn = void (*)(unsigned char*);
    auto get = library ? reinterpret_cast<GetWmfFn>(::dlsym(library, "GetWMF")) : nullptr;
    auto release = library ? reinterpret_cast<FreeWmfFn>(::dlsym(library, "FreeWMF")) : nullptr;
    if (!get) return 2;
    size_t size = 0;
    unsigned char* bytes = get(argv[1], &size);
    if (!bytes || size == 0) return 3;
    const uint64_t size64 = size;
    const bool written = WriteAll(1, &size64, sizeof size64) && WriteAll(1, bytes, size);
    if (release) release(bytes);
    // Ended at once: a plug-in's own clean-up at exit has nothing left to do for us.
    ::_exit(written ? 0 : 4);
}
