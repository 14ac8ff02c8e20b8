// orv-picture-loader: decodes one picture through the desktop's picture loaders (gdk-pixbuf) in
// a process of its own. Some of those loaders hand their data to a second loader of their own
// or decode the whole picture before they tell its size, so no check of ours in between can stop
// them from making a picture of gigabytes; here the address space is capped and the program
// starting us ends us past its time limit, and a loader that asks for too much fails alone.
//
// Started with the file open on descriptor 3 and the arguments
//   <loader name> <"picture" | "size"> <largest pixel count> <largest side> <address space in MB>
// it writes to standard output the answer (PictureLoaderAnswer.h): the head, then for a picture
// its rows top-down, three bytes a pixel in blue, green, red order.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/loader/PictureLoaderAnswer.h"

// Every allocation of the loaders passes here: a loader that fails because an allocation did
// (within the capped address space) often says only that the file could not be decoded, where
// the truth is that its picture needs more memory than a picture may have.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}
namespace {
bool allocationFailed = false;
void* Noted(void* block, size_t size) {
    if (!block && size > 0) allocationFailed = true;
    return block;
}
}  // namespace
extern "C" {
void* malloc(size_t size) { return Noted(__libc_malloc(size), size); }
void* calloc(size_t count, size_t size) { return Noted(__libc_calloc(count, size), count * size); }
void* realloc(void* block, size_t size) { return Noted(__libc_realloc(block, size), size); }
void* memalign(size_t alignment, size_t size) { return Noted(__libc_memalign(alignment, size), size); }
void* aligned_alloc(size_t alignment, size_t size) { return Noted(__libc_memalign(alignment, size), size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
    void* block = Noted(__libc_memalign(alignment, size), size);
    if (!block && size > 0) return ENOMEM;
    *out = block;
    return 0;
}
}

namespace {

using img::LoaderAnswerHead;
using img::LoaderStatus;

struct Loading {
    uint64_t maxPixels = 0;
    uint64_t maxSide = 0;
    bool sizeOnly = false;
    bool refused = false;  // beyond the limits
    bool sized = false;    // the size is known
    int width = 0, height = 0;
    // A mark a row as the loader delivers it: 1 while it is given data, 2 when it is closed.
    std::vector<uint8_t> rowSeen;
    uint8_t mark = 1;
};

bool Allows(const Loading& l, int64_t w, int64_t h) {
    return w > 0 && h > 0 && uint64_t(w) <= l.maxSide && uint64_t(h) <= l.maxSide &&
           uint64_t(w) * uint64_t(h) <= l.maxPixels;
}

// The size is announced before a pixel is made: beyond the limits, or when only the size was
// asked, 0 x 0 tells the loader to make nothing.
void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
    auto* l = static_cast<Loading*>(data);
    l->sized = true;
    l->width = width, l->height = height;
    if (!Allows(*l, width, height)) l->refused = true;
    if (l->refused || l->sizeOnly) gdk_pixbuf_loader_set_size(loader, 0, 0);
}

void OnAreaUpdated(GdkPixbufLoader* loader, gint x, gint y, gint width, gint height, gpointer data) {
    auto* l = static_cast<Loading*>(data);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (!pixbuf || width <= 0 || height <= 0) return;
    const int rows = gdk_pixbuf_get_height(pixbuf);
    if (l->rowSeen.size() != size_t(rows)) l->rowSeen.assign(size_t(std::max(rows, 0)), 0);
    for (int r = std::max(y, 0); r < std::min(y + height, rows); ++r)
        if (!l->rowSeen[size_t(r)]) l->rowSeen[size_t(r)] = l->mark;
}

bool WriteAll(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(1, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n, size -= size_t(n);
    }
    return true;
}

[[noreturn]] void Answer(LoaderStatus status, int width = 0, int height = 0, int rows = 0) {
    LoaderAnswerHead head{};
    std::memcpy(head.magic, img::kLoaderAnswerMagic, sizeof head.magic);
    head.status = uint32_t(status);
    head.width = width, head.height = height, head.rowsRead = rows;
    ::_exit(WriteAll(&head, sizeof head) ? 0 : 4);
}

// GLib ends the process on an allocation it cannot make (g_malloc): that is a picture that needs
// more than the address space given, told as such rather than as a crash.
GLogWriterOutput Writer(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    if (level & G_LOG_LEVEL_ERROR)
        for (gsize i = 0; i < count; ++i)
            if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0 &&
                std::strstr(static_cast<const char*>(fields[i].value), "failed to allocate"))
                Answer(LoaderStatus::TooLarge);
    return G_LOG_WRITER_HANDLED;  // the loaders' warnings go nowhere
}

void CapAddressSpace(uint64_t megabytes) {
    long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    const rlim_t want = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(megabytes) * 1024 * 1024;
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0) return;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > want) limit.rlim_cur = want;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_AS, &limit);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    Loading l;
    l.sizeOnly = std::strcmp(argv[2], "size") == 0;
    l.maxPixels = std::strtoull(argv[3], nullptr, 10);
    l.maxSide = std::strtoull(argv[4], nullptr, 10);
    CapAddressSpace(std::strtoull(argv[5], nullptr, 10));
    g_log_set_writer_func(Writer, nullptr, nullptr);

    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(argv[1], &error);
    if (!loader) Answer(LoaderStatus::Unsupported);  // no loader of this kind on this system
    g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &l);
    g_signal_connect(loader, "area-updated", G_CALLBACK(OnAreaUpdated), &l);

    // The file in pieces, the first small enough to hold little more than the header: a loader
    // that went on after a refusal gets nothing more to decode.
    bool writeFailed = false, outOfMemory = false;
    std::vector<uint8_t> piece(64 * 1024);
    for (size_t want = 512; !writeFailed && !l.refused && !(l.sizeOnly && l.sized); want = piece.size()) {
        const ssize_t n = ::read(3, piece.data(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (!gdk_pixbuf_loader_write(loader, piece.data(), size_t(n), &error)) writeFailed = true;
        if (error) {
            outOfMemory = error->domain == GDK_PIXBUF_ERROR && error->code == GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
            g_clear_error(&error);
        }
    }
    l.mark = 2;
    const bool closed = gdk_pixbuf_loader_close(loader, &error);
    if (error) {
        outOfMemory =
            outOfMemory || (error->domain == GDK_PIXBUF_ERROR && error->code == GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY);
        g_clear_error(&error);
    }
    if (l.refused || outOfMemory) Answer(LoaderStatus::TooLarge, l.width, l.height);
    if (l.sizeOnly) {
        if (!l.sized) Answer(allocationFailed ? LoaderStatus::TooLarge : LoaderStatus::Damaged);
        Answer(LoaderStatus::Whole, l.width, l.height);
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (allocationFailed && (writeFailed || !closed || !pixbuf)) Answer(LoaderStatus::TooLarge);
    if (!pixbuf) Answer(LoaderStatus::Damaged);
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        channels < 3)
        Answer(LoaderStatus::Unsupported);
    if (!Allows(l, w, h)) Answer(LoaderStatus::TooLarge, w, h);

    // The rows the loader delivered. A loader that decodes rows as the data comes and makes the
    // rest up when it is closed early (a cut JPEG's grey) delivered only the rows it had by then;
    // a loader that decodes everything when it is closed delivers it all then. A GIF's frame may
    // leave parts of its screen untouched, so there the loader's own word counts alone.
    int rows = h;
    if (std::strcmp(argv[1], "gif") != 0) {
        if (l.rowSeen.size() != size_t(h)) l.rowSeen.assign(size_t(h), 0);
        const bool streamed = std::find(l.rowSeen.begin(), l.rowSeen.end(), 1) != l.rowSeen.end();
        rows = 0;
        for (uint8_t& seen : l.rowSeen) {
            seen = seen == 1 || (seen == 2 && !streamed);
            rows += seen;
        }
    }
    LoaderStatus status = LoaderStatus::Whole;
    if (writeFailed)
        status = LoaderStatus::PartDamaged;
    else if (!closed || rows < h)
        status = LoaderStatus::PartTruncated;
    if (rows == 0) Answer(status == LoaderStatus::PartDamaged ? LoaderStatus::Damaged : LoaderStatus::Truncated);

    LoaderAnswerHead head{};
    std::memcpy(head.magic, img::kLoaderAnswerMagic, sizeof head.magic);
    head.status = uint32_t(status);
    head.width = w, head.height = h, head.rowsRead = rows;
    if (!WriteAll(&head, sizeof head)) ::_exit(4);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    const bool everyRow = l.rowSeen.size() != size_t(h);
    std::vector<uint8_t> out(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        // A row the loader never delivered holds whatever its memory held: it is sent black.
        if (everyRow || l.rowSeen[size_t(y)]) {
            const guchar* src = pixels + size_t(y) * size_t(rowstride);
            for (int x = 0; x < w; ++x) {
                out[3 * size_t(x)] = src[channels * x + 2];
                out[3 * size_t(x) + 1] = src[channels * x + 1];
                out[3 * size_t(x) + 2] = src[channels * x];
            }
        } else {
            std::fill(out.begin(), out.end(), 0);
        }
        if (!WriteAll(out.data(), out.size())) ::_exit(4);
    }
    ::_exit(0);
}
