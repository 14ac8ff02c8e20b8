#include "imaging/FitAspectRect.h"

#include <cstdint>

namespace img {

Rect FitAspectRectInRect(const Rect& r, int w, int h) {
    if (w <= 0 || h <= 0 || r.IsEmpty()) return {r.left, r.top, r.left, r.top};
    const double rw = r.Width(), rh = r.Height();
    // The comparison of the two aspects is made on exact products: doubles of two quotients can
    // differ in the last bit for equal proportions.
    const int64_t picture = int64_t(w) * r.Height(), frame = int64_t(r.Width()) * h;
    if (picture > frame) {  // wider than the frame: full width
        const int32_t nh = int32_t(rw / w * h);
        const int32_t dy = (r.Height() - nh) / 2;
        return {r.left, r.top + dy, r.left + int32_t(rw), r.top + nh + dy};
    }
    if (picture < frame) {  // taller: full height
        const int32_t nw = int32_t(rh / h * w);
        const int32_t dx = (r.Width() - nw) / 2;
        return {r.left + dx, r.top, r.left + nw + dx, r.top + int32_t(rh)};
    }
    return r;
}

}  // namespace img
