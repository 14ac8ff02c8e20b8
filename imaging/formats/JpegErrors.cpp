#include "imaging/formats/JpegErrors.h"

#include <jerror.h>

namespace img::detail {

namespace {
// The most bytes in front of the end marker that still count as a writer's leftovers.
constexpr int kHarmlessBytesBeforeEnd = 4;

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    std::longjmp(manager->jump, 1);
}
void JpegEmitMessage(j_common_ptr cinfo, int level) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    if (level < 0) {
        ++manager->warnings;
        ++manager->pub.num_warnings;
        switch (manager->pub.msg_code) {
        case JWRN_JPEG_EOF: manager->truncated = true; break;
        // The "Corrupt JPEG data" warnings and a progression that skips coefficients: the
        // blocks after the fault are made up (grey, or left at the coarser scans' values).
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_BOGUS_PROGRESSION: manager->corrupt = true; break;
        // Bytes the scan's decoding left over: lost or changed data, but for the few a writer
        // leaves in front of the end marker of a sound file (some cameras do).
        case JWRN_EXTRANEOUS_DATA:
            if (manager->pub.msg_parm.i[1] != 0xD9 || manager->pub.msg_parm.i[0] > kHarmlessBytesBeforeEnd)
                manager->corrupt = true;
            break;
        default: break;
        }
    }
}
void JpegOutputMessage(j_common_ptr) {}
}  // namespace

jpeg_error_mgr* InitJpegErrors(JpegErrorManager& manager) {
    jpeg_std_error(&manager.pub);
    manager.pub.error_exit = JpegErrorExit;
    manager.pub.emit_message = JpegEmitMessage;
    manager.pub.output_message = JpegOutputMessage;
    manager.warnings = 0;
    manager.truncated = false;
    manager.corrupt = false;
    return &manager.pub;
}

}  // namespace img::detail
