// The error manager every libjpeg call of the library uses: a fatal error jumps back to the
// recovery point of the running operation instead of ending the process, warnings are counted,
// and nothing is printed. Each operation owns its own manager: libjpeg-turbo keeps no shared
// state, so decoders and encoders run on many threads at once.
//
// Rule for the functions that call setjmp: between setjmp and the libjpeg calls that may jump
// back, no object with a destructor is created, so the jump skips no clean-up; whatever must
// be freed lives in the caller's frame.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace img::detail {

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int warnings = 0;
    bool truncated = false;  // the data ended before the picture did (JWRN_JPEG_EOF)
    // The entropy-coded data did not decode as the picture needs (bytes lost or changed inside
    // a scan): libjpeg warns, fills the blocks it could not decode and goes on.
    bool corrupt = false;
};

// Installs the manager on a libjpeg object's err field (before jpeg_create_*).
jpeg_error_mgr* InitJpegErrors(JpegErrorManager& manager);

}  // namespace img::detail
