// Save requests, the save preparation and the writer dispatch.
#include "imaging/SaveRequest.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <vector>

#include "imaging/DepthConvert.h"
#include "imaging/DibImage.h"
#include "imaging/DibPalette.h"
#include "imaging/ImageOwner.h"
#include "imaging/formats/BmpFile.h"
#include "imaging/formats/PngFile.h"
#include "imaging/formats/JpegMarkers.h"
#include "imaging/formats/JpegFile.h"
#include "imaging/formats/GifFile.h"
#include "imaging/formats/PcxFile.h"
#include "imaging/formats/TgaFile.h"
#include "imaging/formats/TiffFile.h"

namespace img {

namespace {

// Serves the BMP, DIB and RLE codes alike. The format code is not passed on, so any change of
// depth or compression has to be in r.dib already.
bool WriteBmpEntry(const ImageSaveRequest& r) { return WriteBmpFile(r.dib, r.path, r.Doc(), r.screenPpi); }

bool WritePngEntry(const ImageSaveRequest& r) {
    // After ExecuteSaveRequest the mask is non-null only when keepAlpha is set and the target has
    // 24 bits or more; otherwise it was flattened into the dib.
    return WritePngFile(r.path, r.dib, r.mask, r.interlaced != 0, r.keepAlpha != 0, r.backgroundColor, r.Doc());
}

// A missing comment tag gives an empty string, which the GIF and JPEG entries turn into a null
// pointer so that no comment is passed.
std::string CommentText(const ImageSaveRequest& r) {
    return r.comment ? std::string(r.comment->Text()) : std::string();
}

bool WriteGifEntry(const ImageSaveRequest& r) {
    CDibImage image;
    // The request is const and the image needs a dib of its own, hence the clone.
    if (!image.Attach(r.dib.Clone())) return false;
    // The size must match exactly, because the copy below fills a mask of width x height bytes; a
    // mask of another size is not copied.
    if (r.mask && r.maskSize == size_t(image.width) * size_t(image.height)) {
        image.CreateMask(255);
        std::copy(r.mask, r.mask + r.maskSize, image.mask.get());
    }
    std::string comment = CommentText(r);
    // A negative colour means white here, as it does for the request's own default of -1.
    uint32_t background = r.backgroundColor < 0 ? 0xFFFFFFu : uint32_t(r.backgroundColor);
    // The save preparation flattens the mask of an indexed picture on the background colour and
    // drops it: the transparency flag then says that colour's entry is the transparent one.
    const bool transparent = r.mask != nullptr || r.keepAlpha != 0;
    return WriteGifFile(r.path, image, r.interlaced != 0, transparent, background,
                        comment.empty() ? nullptr : comment.c_str());
}

bool WriteJpegEntry(const ImageSaveRequest& r) {
    // With a document its resolution and metadata markers go along; without one, a plain file.
    if (const ImageDocValues* doc = r.Doc())
        return WriteJpegWithMarkers(r.path, r.dib, r.jpegQuality, r.interlaced != 0, doc, doc->keepApp2Markers != 0);
    // The string has to stay a named local: the writer receives a pointer into it.
    std::string comment = CommentText(r);
    return WriteJpegFile(r.dib, r.path, r.jpegQuality, r.interlaced != 0, comment.empty() ? nullptr : comment.c_str(),
                         0, 0);
}

bool WritePcxEntry(const ImageSaveRequest& r) { return WritePcxFile(r.dib, r.path); }

// The TGA writer answers 0 on success.
bool WriteTgaEntry(const ImageSaveRequest& r) { return WriteTgaFile(r.path, r.dib) == 0; }
// Every page of a multi-page picture goes into the file.
bool WriteTiffEntry(const ImageSaveRequest& r) { return WriteTiffFile(r.path, r.dib, r.mask, r.Doc(), r.nextPages); }

// Entries not assigned here stay empty functions, which WriteImageFile recognises and answers with
// false.
ImageWriterTable MakeDefaultWriters() {
    ImageWriterTable t;
    t[kSaveBmp] = WriteBmpEntry;
    t[kSaveDib] = WriteBmpEntry;
    t[kSaveRle] = WriteBmpEntry;
    t[kSaveGif] = WriteGifEntry;
    t[kSaveJpeg] = WriteJpegEntry;
    t[kSavePcx] = WritePcxEntry;
    t[kSaveTga] = WriteTgaEntry;
    t[kSaveTiff] = WriteTiffEntry;
    // kSaveWmf, kSaveEmf: never written.
    t[kSavePng] = WritePngEntry;
    return t;
}

// Rounds a depth up to 1, 4, 8 or 24 bits: 2 gives 4 and 5 gives 8. Everything outside 1 to 8 ends
// at 24, so 16 goes up and 32 comes down.
int StandardDepth(int bits) {
    if (bits == 1) return 1;
    if (bits >= 2 && bits <= 4) return 4;
    if (bits >= 5 && bits <= 8) return 8;
    return 24;
}

}  // namespace

// Null both without an owner and when the owner has no values, so callers need only this one test.
const ImageDocValues* ImageSaveRequest::Doc() const { return ownerDocument ? ownerDocument->DocValues() : nullptr; }

const ImageWriterTable& DefaultImageWriters() {
    // Built on the first call and kept until the program ends, so the returned reference can be
    // held.
    static const ImageWriterTable table = MakeDefaultWriters();
    return table;
}

// The answer 0 covers a null, invalid or compressed dib as well as a picture with too many
// colours; ExecuteSaveRequest then falls back to the standard depth.
int FindSmallestDepth(const PackedDib& dib) {
    if (dib.IsNull() || !ValidateDib(dib.Data(), dib.Size())) return 0;
    const uint8_t* p = dib.Data();
    if (GetDibCompression(p) != BI_RGB) return 0;
    int w = GetDibWidth(p), h = GetDibHeight(p), bits = GetDibBitCount(p);
    const uint8_t* rows = LocateDibPixels(p);
    int64_t stride = DibStride(w, bits);
    if (bits == 24 || bits == 32) {
        std::vector<uint32_t> seen;
        size_t bpp = size_t(bits / 8);
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = rows + y * stride;
            for (int x = 0; x < w; ++x) {
                const uint8_t* q = row + bpp * size_t(x);
                // Only the three colour bytes count; the fourth byte of a 32-bit pixel is ignored.
                uint32_t c = q[0] | (uint32_t(q[1]) << 8) | (uint32_t(q[2]) << 16);
                if (std::find(seen.begin(), seen.end(), c) == seen.end()) {
                    seen.push_back(c);
                    // Stopping at the 257th colour also bounds the linear search above to 256
                    // entries for each pixel.
                    if (seen.size() > 256) return 0;
                }
            }
        }
        // For example 2 colours fit 1 bit, 3 to 16 need 4 bits, and 17 to 256 need 8.
        return seen.size() <= 2 ? 1 : seen.size() <= 16 ? 4 : 8;
    }
    // For indexed pictures the used indices are counted, not the colours behind them, so two
    // palette entries of the same colour count twice.
    if (bits == 8 || bits == 4) {
        std::bitset<256> used;
        size_t count = 0;
        // The limit is what the next lower depth can hold; one index more and no reduction is
        // possible.
        size_t limit = bits == 8 ? 16 : 2;
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = rows + y * stride;
            for (int x = 0; x < w; ++x) {
                uint32_t v = 0;
                GetRowPixelValue(x, v, row, bits);
                if (!used[v]) {
                    used[v] = true;
                    if (++count > limit) return 0;
                }
            }
        }
        return bits == 8 ? (count <= 2 ? 1 : 4) : 1;
    }
    // Other depths, such as 1 and 16 bits, are not examined.
    return 0;
}

// The order matters: the target is settled first, then the dib is converted, then the mask is
// flattened on the converted dib, and only then is the file written. The request itself is changed
// on the way, so r.dib holds the prepared picture afterwards.
bool ExecuteSaveRequest(ImageSaveRequest& r) {
    if (r.dib.IsNull() || !ValidateDib(r.dib.Data(), r.dib.Size())) return false;
    BitmapInfoHeader h;
    GetDibInfoHeader(r.dib, h);
    r.currentCompression = h.biCompression;
    r.currentBitCount = h.biBitCount;
    // Bit 0 wins when both bits are set. With neither, the target chosen by the caller stands.
    if (r.reductionFlags & 1) {
        r.targetBitCount = uint16_t(StandardDepth(r.currentBitCount));
    } else if (r.reductionFlags & 0x10) {
        int smallest = FindSmallestDepth(r.dib);
        if (smallest) {
            r.targetBitCount = uint16_t(smallest);
            // FindSmallestDepth counted colours for an uncompressed picture, so a compressed
            // target is given up together with the old depth.
            r.targetCompression = BI_RGB;
        } else {
            r.targetBitCount = uint16_t(StandardDepth(r.currentBitCount));
        }
    }
    // A picture already in the target form skips the conversion and keeps its pixels and palette
    // untouched.
    if (r.targetBitCount != r.currentBitCount || r.targetCompression != r.currentCompression) {
        PackedDib converted = ConvertDibFormat(r.dib, r.targetCompression, r.targetBitCount, r.dither != 0,
                                               r.paletteMethod, r.reserveKind, r.sharedPalette);
        if (converted.IsNull()) return false;
        r.dib = std::move(converted);
    }
    // A mask survives only with keepAlpha and a target of 24 bits or more. With keepAlpha set and
    // an 8-bit target it is still flattened, while keepAlpha stays set for the writer to see.
    if (r.mask && (!r.keepAlpha || r.targetBitCount < 24)) {
        FlattenDibOnColor(r.dib, r.backgroundColor, r.mask, r.maskSize);
        r.mask = nullptr;  // flattened: the writer gets no mask
    }
    // Convert-only requests end here, before the red and blue swap that is meant for the TIFF
    // writer alone.
    if (!r.writeFile) return true;
    // Up to 8 bits the pixels are palette indices, so only deeper pictures have red and blue to
    // swap.
    if (r.formatCode == kSaveTiff && r.targetBitCount > 8) {
        PackedDib swapped = SwapDibRedBlue(r.dib);
        if (!swapped.IsNull()) r.dib = std::move(swapped);
    }
    return WriteImageFile(r);
}

bool WriteImageFile(const ImageSaveRequest& r) {
    // The array index below is unchecked, so the code has to be in range first.
    if (r.formatCode < 0 || r.formatCode >= kSaveFormatCount) return false;
    // A table in the request replaces the default one entirely; its empty entries do not fall back
    // to the defaults.
    const ImageWriterTable& table = r.writers ? *r.writers : DefaultImageWriters();
    const ImageWriter& writer = table[size_t(r.formatCode)];
    // Calling an empty std::function would throw, so an unsupported format is answered here.
    if (!writer) return false;  // no writer for this format (yet)
    return writer(r);
}

// ---- The builders on CDibImage ----

namespace {

// Sets what the three save methods share. They choose depth, compression and quality afterwards,
// and with reductionFlags 0 the preparation uses their depth as given.
void FillCommon(const CDibImage& image, ImageSaveRequest& r, const std::filesystem::path& path, int formatCode,
                const SharedSaveOptions* shared) {
    r.path = path;
    // The request holds its own dib because the preparation converts and flattens it.
    r.dib = DuplicateDibHandle(image.GetDibHandle());
    r.formatCode = formatCode;
    r.ownerDocument = image.owner;
    r.nextPages = image.NextPage();
    r.reductionFlags = 0;
    r.noMarkers = 0;
    if (shared) {
        r.sharedPalette = shared->palette;
        r.screenPpi = shared->screenPpi;
        r.writers = shared->writers;
    }
    if (image.owner) {
        if (image.HasMask()) {
            // Borrowed from the image, which must keep its mask until the save is over. Images
            // without an owner pass no mask.
            r.mask = image.mask.get();
            r.maskSize = size_t(image.maskSize);
        }
        if (const ImageDocValues* doc = image.owner->DocValues()) r.comment = doc->FindTag("comment");
    }
}

}  // namespace

// Saves with the picture's source compression and its saveBitCount, at JPEG quality 100. Without
// an owner the request defaults remain: white background, no interlace, no alpha.
bool CDibImage::SaveAs(const std::filesystem::path& path, int formatCode, const SharedSaveOptions* shared) {
    ImageSaveRequest r;
    FillCommon(*this, r, path, formatCode, shared);
    r.dither = 0;
    r.paletteMethod = kPaletteOptimized;
    r.writeFile = 1;
    r.reserveKind = 0;
    r.targetCompression = sourceCompression;
    int target = saveBitCount;
    // The depth is fitted to the format: a 1-bit or 4-bit picture goes to PNG with 8 bits, and a
    // 24-bit picture goes to GIF with 8.
    if (formatCode == kSavePng && target < 8) target = 8;
    if (formatCode == kSaveGif && target > 8) target = 8;
    r.targetBitCount = uint16_t(target);
    r.jpegQuality = 100;
    r.keepApp2Markers = 1;
    if (owner) {
        if (const ImageDocValues* doc = owner->DocValues()) {
            r.backgroundColor = doc->backgroundColor;
            r.interlaced = doc->interlaced;
        }
        // For a GIF the mask is flattened at 8 bits, and this flag is then what makes
        // WriteGifEntry ask for transparency.
        r.keepAlpha = HasMask() ? 1 : 0;
    }
    return ExecuteSaveRequest(r);
}

// Keeps the picture's present depth but always targets BI_RGB, so a compressed dib is converted.
// Quality, background and interlace come from the document when there is one.
bool CDibImage::SaveForDocument(const std::filesystem::path& path, int formatCode, const SharedSaveOptions* shared) {
    ImageSaveRequest r;
    FillCommon(*this, r, path, formatCode, shared);
    r.paletteMethod = kPaletteOptimized;
    r.writeFile = 1;
    r.targetCompression = BI_RGB;
    r.targetBitCount = uint16_t(bitCount);
    r.keepApp2Markers = 1;
    if (owner) {
        if (const ImageDocValues* doc = owner->DocValues()) {
            r.jpegQuality = doc->jpegQuality;
            r.backgroundColor = doc->backgroundColor;
            r.interlaced = doc->interlaced;
            r.keepApp2Markers = doc->keepApp2Markers;
        }
        r.keepAlpha = HasMask() ? 1 : 0;
    }
    return ExecuteSaveRequest(r);
}

// Takes its settings from the shared options instead of the document, and can convert without
// writing when writeFile is 0.
bool CDibImage::SaveWithOptions(const std::filesystem::path& path, int formatCode, int dither, int paletteMethod,
                                int writeFile, int reserveKind, const SharedSaveOptions& shared, PackedDib* converted) {
    ImageSaveRequest r;
    FillCommon(*this, r, path, formatCode, &shared);
    r.dither = dither;
    r.paletteMethod = paletteMethod;
    r.writeFile = writeFile;
    r.reserveKind = reserveKind;
    r.targetCompression = BI_RGB;
    int target = shared.saveBitDepth;
    if (formatCode == kSavePng && target < 8) target = 8;
    r.targetBitCount = uint16_t(target);
    r.keepApp2Markers = 0;
    // Images without an owner take the shared options too: every value has a sound default.
    if (formatCode == kSaveJpeg) r.jpegQuality = shared.jpegQuality;
    r.backgroundColor = shared.backgroundColor;
    r.interlaced = shared.interlaced;
    r.keepAlpha = shared.keepAlpha;
    bool ok = ExecuteSaveRequest(r);
    // The caller's dib is emptied on any failure, including one in the writer after a successful
    // conversion.
    if (converted) *converted = ok ? std::move(r.dib) : PackedDib{};
    return ok;
}

}  // namespace img
