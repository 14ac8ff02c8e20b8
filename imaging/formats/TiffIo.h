// libtiff handles over memory with per-handle diagnostics, shared by the TIFF reader and writer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

typedef struct tiff TIFF;

namespace img::tiffio {

// What libtiff reported on one handle.
struct TiffDiagnostics {
    int errors = 0;
    int warnings = 0;
    // Warnings of a codec whose data ended early (libjpeg only warns, and fills in the rest).
    int prematureEnds = 0;
    // Colour maps libtiff could not read (the file ends inside one): it drops the tag and reads
    // the page as greys.
    int lostColourMaps = 0;
    std::string firstError;
};

// The bytes a handle reads (in, or a regular file's descriptor) or writes (out, grown as
// written). Files are read where libtiff asks, never mapped whole: a load keeps only the
// picture resident, not the file.
struct MemoryStream {
    std::span<const uint8_t> in;
    int fd = -1;
    uint64_t fdSize = 0;
    std::vector<uint8_t>* out = nullptr;
    uint64_t pos = 0;
    const uint8_t* Data() const;
    uint64_t Size() const;
    // Up to `count` bytes from `offset` (fewer at the end); the count read.
    size_t ReadAt(uint64_t offset, uint8_t* buffer, size_t count) const;
};

struct TiffHandle {
    TIFF* tif = nullptr;
    TiffDiagnostics diagnostics;
    MemoryStream stream;

    TiffHandle() = default;
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;
    ~TiffHandle();
    // Opens over `stream` with error and warning handlers that count into `diagnostics` and a
    // ceiling on any one allocation of the library.
    bool Open(const char* name, const char* mode, uint64_t maxSingleAlloc);
    void Close();
};

}  // namespace img::tiffio
