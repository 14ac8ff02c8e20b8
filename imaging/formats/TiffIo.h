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
    std::string firstError;
};

// The bytes a handle reads (in) or writes (out, grown as written).
struct MemoryStream {
    std::span<const uint8_t> in;
    std::vector<uint8_t>* out = nullptr;
    uint64_t pos = 0;
    const uint8_t* Data() const;
    uint64_t Size() const;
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
