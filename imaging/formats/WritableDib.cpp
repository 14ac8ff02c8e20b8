/*
 * Borrows the caller's block or owns a converted one, so a reader of data handles a single layout;
 * a borrowed block must outlive this object.
 */
#include "imaging/formats/WritableDib.h"

#include "imaging/DepthConvert.h"

namespace img {

WritableDib::WritableDib(const PackedDib& dib) {
    if (dib.IsNull() || !ValidateDib(dib.Data(), dib.Size())) return;
    const uint8_t* p = dib.Data();
    const int bits = GetDibBitCount(p);
    const bool plain = GetDibCompression(p) == BI_RGB && GetDibHeaderSize(p) == kInfoHeaderSize;
    if (plain && (bits == 1 || bits == 4 || bits == 8 || bits == 24)) {
        data = p;
        return;
    }
    const PackedDib info = GetDibHeaderSize(p) == 12 ? ConvertCoreDibHeader(dib) : PackedDib();
    // Depths up to 8 bits keep their bit count, while 16 and 32 become 24.
    converted = ConvertDibFormat(info.IsNull() ? dib : info, BI_RGB, bits <= 8 ? bits : 24, false, 0, 0, nullptr);
    if (!converted.IsNull() && GetDibHeaderSize(converted.Data()) == kInfoHeaderSize) data = converted.Data();
}

}  // namespace img
