// The one gate for pixels: the header's size against the budget first, then the load dispatcher
// (the library's own readers, the picture helper for the kinds the desktop's loaders read).
#include "imaging/PictureGate.h"

#include <algorithm>

#include "common/ByteReader.h"
#include "common/FileTypeCodes.h"
#include "imaging/DibImage.h"
#include "imaging/ImageOwner.h"
#include "imaging/LoadDispatch.h"
#include "imaging/formats/BmpFile.h"
#include "imaging/formats/GifFile.h"
#include "imaging/formats/GenericPicture.h"
#include "imaging/formats/JpegFile.h"
#include "imaging/formats/MappedFile.h"
#include "imaging/formats/PictureHeader.h"
#include "imaging/formats/PngFile.h"

namespace img {

namespace {

// The length test comes first, so bytes shorter than the eight-byte signature are turned down
// before the signature is looked at.
bool IsPngBytes(std::span<const uint8_t> b) { return b.size() >= 8 && IsPngSignature(b); }
// Two bytes open the stream and the third is the 0xFF that starts the next marker.
bool IsJpegBytes(std::span<const uint8_t> b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }
// 26 bytes are the 14-byte file header, the 4-byte header size and 8 bytes of width and height, so
// ReadHeaderSize can read its BMP fields without a length test of its own.
bool IsBmpBytes(std::span<const uint8_t> b) { return b.size() >= 26 && b[0] == 'B' && b[1] == 'M'; }

// The frame header's size: the markers walked to the first start-of-frame.
bool JpegFrameSize(std::span<const uint8_t> b, int& width, int& height) {
    orv::ByteReader in(b);
    // Past the two opening bytes that IsJpegBytes matched.
    in.Skip(2);
    // Four bytes are the least a segment needs: 0xFF, the marker and a two-byte length.
    while (in.Ok() && in.Remaining() >= 4) {
        if (in.U8() != 0xFF) return false;
        // A marker may be preceded by any number of 0xFF fill bytes, which the loop below passes
        // over.
        uint8_t marker = in.U8();
        while (marker == 0xFF && in.Ok()) marker = in.U8();
        // These markers stand alone with no length behind them; reading one would take the next
        // marker's bytes for a length.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
        // The end of the picture or the start of scan data: no frame header came before it.
        if (marker == 0xD9 || marker == 0xDA) return false;
        const uint16_t length = in.U16BE();
        // The length counts its own two bytes, so a smaller value would wrap round in the
        // subtraction at the Skip.
        if (length < 2) return false;
        // 0xC4, 0xC8 and 0xCC lie within the range of the frame markers but do not start a frame.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            in.U8();  // precision
            height = in.U16BE();
            width = in.U16BE();
            return in.Ok() && height > 0;  // a height told later (DNL) is the reader's
        }
        // The two length bytes are already read: a segment of length 16 has 14 bytes left to pass.
        in.Skip(length - 2u);
    }
    return false;
}

// The owner of a picture loaded for a caller that keeps only the document's values.
class ValuesOwner : public IImageOwner {
public:
    // The pointer is borrowed from the request and must outlive the load; the undo calls do
    // nothing, since there is no document to take a step back in.
    explicit ValuesOwner(ImageDocValues* values) : values_(values) {}
    ImageDocValues* DocValues() override { return values_; }
    void AddUndoStep(UndoStep) override {}
    bool Undo() override { return false; }
    void UpdateAfterUndo() override {}

private:
    ImageDocValues* values_;
};

}  // namespace

// The special members are defined here because the header only declares CDibImage, and a
// unique_ptr needs the complete type to destroy it.
PictureLoad::PictureLoad() = default;
PictureLoad::PictureLoad(PictureLoad&&) noexcept = default;
PictureLoad& PictureLoad::operator=(PictureLoad&&) noexcept = default;
PictureLoad::~PictureLoad() = default;

std::string PictureLoad::Notice() const {
    // Past this test the image decides the wording: with one the load was partial, without one it
    // failed.
    if (result == DecodeResult::Ok) return {};
    return image ? PartialLoadText(result) : LoadFailureText(result);
}

bool IsPictureBytes(std::span<const uint8_t> first) {
    // The cheap signatures are tried first; the sniffer then decides for the remaining kinds.
    if (IsPngBytes(first) || IsJpegBytes(first) || IsGifSignature(first) || IsBmpBytes(first)) return true;
    return SniffPictureKind(first, false) != PictureKind::Unknown;
}

bool IsPictureFile(const std::filesystem::path& path) {
    if (!SniffImageSignatures(path).empty()) return true;
    MappedFile file;
    // The first 4096 bytes at most are looked at; the minimum keeps a 300-byte file from being
    // asked for more than it has. A file that cannot be opened is no picture.
    return file.Open(path) && IsPictureBytes(file.Bytes().first(std::min<size_t>(file.Bytes().size(), 4096)));
}

DecodeResult ReadHeaderSize(std::span<const uint8_t> b, int& width, int& height, const DecodeLimits& limits) {
    width = height = 0;
    // 64 bits hold an unsigned 32-bit PNG size without turning it negative.
    int64_t w = 0, h = 0;
    if (IsPngBytes(b)) {
        // The width lies at byte 16 and the height at 20, behind the signature and the first
        // chunk's length and type; both end at byte 24.
        if (b.size() < 24) return DecodeResult::Truncated;
        orv::ByteReader in(b.subspan(16, 8));
        w = in.U32BE(), h = in.U32BE();
    } else if (IsJpegBytes(b)) {
        int jw = 0, jh = 0;
        if (!JpegFrameSize(b, jw, jh)) return DecodeResult::Unsupported;
        w = jw, h = jh;
    } else if (IsGifSignature(b)) {
        // Six signature bytes, then two little-endian 16-bit sizes.
        if (b.size() < 10) return DecodeResult::Truncated;
        orv::ByteReader in(b.subspan(6, 4));
        w = in.U16LE(), h = in.U16LE();
    } else if (IsBmpBytes(b)) {
        orv::ByteReader in(b.subspan(14));
        const uint32_t size = in.U32LE();
        // The 12-byte core header stores 16-bit sizes; the longer headers store signed 32-bit
        // ones.
        if (size == 12) {
            w = in.U16LE(), h = in.U16LE();
        } else {
            w = in.I32LE(), h = in.I32LE();
            // A negative height marks rows stored from the top. In 64 bits even -2147483648 can be
            // negated.
            if (h < 0) h = -h;
        }
    } else {
        PictureHeader header;
        const DecodeResult r = ReadPictureHeader(b, false, header, limits);
        if (r == DecodeResult::TooLarge) return r;
        // Failures other than TooLarge become Unsupported, which leaves the verdict to the reader.
        if (r != DecodeResult::Ok || header.width <= 0 || header.height <= 0) return DecodeResult::Unsupported;
        w = header.width, h = header.height;
    }
    if (w <= 0 || h <= 0) return DecodeResult::Damaged;
    // The outputs are set only after this test, so a refused picture leaves width and height at 0.
    if (!limits.Allows(w, h)) return DecodeResult::TooLarge;
    width = int(w), height = int(h);
    return DecodeResult::Ok;
}

PictureLoad LoadPicture(const std::filesystem::path& path, const PictureRequest& request) {
    PictureLoad out;
    uint16_t code = request.code;
    {
        // The block closes the mapping before the dispatcher opens the same path.
        MappedFile file;
        if (file.Open(path)) {
            const DecodeResult sized = ReadHeaderSize(file.Bytes(), out.width, out.height, request.limits);
            // Only TooLarge ends the load here. A truncated or unknown header goes on to the
            // reader, which may still get part of the picture.
            if (sized == DecodeResult::TooLarge) {
                out.result = sized;
                return out;
            }
        }
    }
    // A picture is read as what its bytes are, whatever its name says: a picture named as a
    // video never reaches the media framework's decoders.
    const std::vector<uint16_t> sniffed = SniffImageSignatures(path);
    const bool pictureCode = code >= 1 && code <= 299 && code != kTypeVideo;
    // Code 0, kTypeVideo and codes above 299 give way to the first sniffed type; another code from
    // 1 to 299 stays as the caller gave it.
    if (!sniffed.empty() && (!pictureCode || code == kTypeVideo)) code = sniffed.front();
    if (code == 0) code = orv::FileTypeOf(path);
    // (Nothing known: the generic loaders, behind their header checks, as every code without a
    // reader of its own.)
    if (code == 0) code = kTypeVideo;

    ImageLoadContext context = request.context ? *request.context : ImageLoadContext{};
    // The request's limits replace those of the copied context; the caller's context is not
    // changed.
    context.limits = request.limits;
    auto image = std::make_unique<CDibImage>();
    ValuesOwner owner(request.doc);
    if (request.doc) image->owner = &owner;
    const bool read = image->LoadFile(path, code, request.firstPageOnly, &context);
    // The owner lives on this stack while the image goes back to the caller, so the link must be
    // cut before returning.
    image->owner = nullptr;
    // Taken before the image is moved away below. With a picture it may still name a partial load.
    out.result = image->lastLoadResult;
    if (read && !image->GetDibHandle().IsNull())
        out.image = std::move(image);
    else if (out.result == DecodeResult::Ok)
        out.result = DecodeResult::Damaged;
    return out;
}

PictureLoad LoadPictureBytes(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
    PictureLoad out;
    out.result = ReadHeaderSize(bytes, out.width, out.height, limits);
    // Truncated and Unsupported go on: a JPEG whose frame header gives height 0 is Unsupported
    // here, yet its reader may decode it.
    if (out.result == DecodeResult::TooLarge || out.result == DecodeResult::Damaged) return out;
    // The answer for bytes that none of the branches below takes, even when their header gave a
    // valid size.
    out.result = DecodeResult::Unsupported;
    if (IsPngBytes(bytes)) {
        int32_t interlaced = 0, transparent = -1, depth = 24;
        DecodeResult result = DecodeResult::Ok;
        out.image = ReadPngMemory(bytes, &interlaced, &transparent, &depth, nullptr, {}, &result);
        out.result = result;
    } else if (IsJpegBytes(bytes) || IsGifSignature(bytes) || IsBmpBytes(bytes)) {
        PackedDib dib;
        if (IsJpegBytes(bytes)) {
            JpegReader reader;
            if ((out.result = reader.Open(bytes, limits)) == DecodeResult::Ok) out.result = reader.Decode(dib);
        } else if (IsGifSignature(bytes)) {
            GifReader reader;
            if ((out.result = reader.Open(bytes, limits)) == DecodeResult::Ok) out.result = reader.Decode(dib);
        } else {
            BmpReader reader;
            if ((out.result = reader.Open(bytes, limits)) == DecodeResult::Ok) out.result = reader.Decode(dib);
        }
        // The pixels are tested, not the result: a decode that stopped early but left pixels is
        // kept along with its reason.
        if (!dib.IsNull()) {
            out.image = std::make_unique<CDibImage>();
            if (!out.image->Attach(std::move(dib))) out.image.reset();
        }
    }
    if (out.image && out.image->GetDibHandle().IsNull()) out.image.reset();
    // Ok is never returned without an image, which Notice relies on to tell success from failure.
    if (!out.image && out.result == DecodeResult::Ok) out.result = DecodeResult::Damaged;
    return out;
}

}  // namespace img
