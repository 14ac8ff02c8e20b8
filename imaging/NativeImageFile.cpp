// The native image file. Every size in it is checked before use: the DIB must fit the file and
// pass ValidateDib, the palette block is 0 or 1032 bytes, the mask exactly width x height, the
// strings no longer than the data. A record that fails a check is refused as a whole, so pixel
// code never sees a short-read block.
#include "imaging/NativeImageFile.h"

#include <cstring>

#include "common/ByteReader.h"
#include "common/ByteWriter.h"
#include "imaging/DibImage.h"
#include "imaging/formats/MappedFile.h"
#include "platform/fs/AtomicWrite.h"

namespace img {

namespace {

constexpr uint32_t kPaletteBlockSize = 1032;
// Marks an object record that spells out its own schema and class name; Open refuses a stored
// image under any other tag.
constexpr uint16_t kNewClassTag = 0xFFFF;

}  // namespace

// The length widens in steps: 0xFF in the byte means a 16-bit length follows, and 0xFFFF there
// means a 32-bit one. The bytes FF 2C 01 thus announce 300 characters. The length is checked
// against maxLength and the remaining data before the characters are taken, so `out` keeps its old
// text when the length is refused.
bool ReadArchiveString(orv::ByteReader& in, std::string& out, size_t maxLength) {
    size_t n = in.U8();
    if (n == 0xFF) {
        n = in.U16LE();
        if (n == 0xFFFF) n = in.U32LE();
    }
    if (!in.Ok() || n > maxLength || !in.Has(n)) return false;
    out = in.FixedString(n);
    return in.Ok();
}

// A length equal to an escape value must move to the next wider form, or the reader would take it
// for the escape. So 254 is written as one byte, 255 as FF FF 00, and 65535 already uses the
// 32-bit form.
void WriteArchiveString(orv::ByteWriter& out, const std::string& text) {
    size_t n = text.size();
    if (n < 0xFF) {
        out.U8(uint8_t(n));
    } else if (n < 0xFFFF) {
        out.U8(0xFF);
        out.U16LE(uint16_t(n));
    } else {
        out.U8(0xFF);
        out.U16LE(0xFFFF);
        out.U32LE(uint32_t(n));
    }
    out.Text(text);
}

// Everything is read into locals first and attached only after the last field has arrived, so a
// record refused while it is being read leaves the current picture, mask and values as they were.
// The field order must match the writing overload exactly, because the record carries no field
// names.
bool CDibImage::Serialize(orv::ByteReader& in) {
    uint32_t dibSize = in.U32LE();
    if (!in.Ok()) return false;
    if (dibSize == 0) return true;  // no picture: the record ends here
    if (!in.Has(dibSize)) return false;
    PackedDib block = PackedDib::CopyOf(in.Bytes(dibSize).data(), dibSize);
    if (block.IsNull()) return false;
    // This has to come before the mask check below, which reads width and height from this header.
    if (!ValidateDib(block.Data(), block.Size())) return false;
    uint32_t paletteSize = in.U32LE();
    if (!in.Ok() || (paletteSize != 0 && paletteSize != kPaletteBlockSize) || !in.Has(paletteSize)) return false;
    PaletteHandle pal;
    if (paletteSize) {
        orv::GlobalBlock raw = orv::GlobalBlock::CopyOf(in.Bytes(paletteSize).data(), paletteSize);
        LogPalette log;
        if (raw.IsNull() || !ReadLogPaletteBlock(raw, log)) return false;
        pal = Palette::FromLog(log);
    }
    int32_t save = in.I32LE();
    uint32_t maskBytes = in.U32LE();
    if (!in.Ok()) return false;
    // The mask holds one byte per pixel, so a 100 x 50 picture needs exactly 5000 bytes or none.
    // The product is taken in 64 bits so that large sides cannot wrap to a matching number.
    uint64_t expected = uint64_t(GetDibWidth(block.Data())) * uint64_t(GetDibHeight(block.Data()));
    if (maskBytes != 0 && (maskBytes != expected || !in.Has(maskBytes))) return false;
    std::unique_ptr<uint8_t[]> maskBlock;
    if (maskBytes) {
        maskBlock.reset(new (std::nothrow) uint8_t[maskBytes]);
        if (!maskBlock || !in.CopyTo(maskBlock.get(), maskBytes)) return false;
    }
    int32_t v[8];
    for (int32_t& x : v) x = in.I32LE();
    if (!in.Ok()) return false;
    if (!Attach(std::move(block), std::move(pal))) return false;
    saveBitCount = save;
    // The old mask belongs to the previous picture and must go even when the record brings none.
    FreeMask();
    if (maskBlock) SetMask(std::move(maskBlock), int32_t(maskBytes));
    extra4 = v[0];
    state = v[1];
    sourceCompression = uint32_t(v[2]);
    sourceBitCount = uint32_t(v[3]);
    allSelected = v[4];
    extra2 = v[5];
    extra3 = v[6];
    maskLimitsEffects = v[7];
    return true;
}

// Writes the fields in the order the reading overload expects. An image without a DIB writes
// nothing at all; WriteNativeImageFile keeps that case out by storing image flag 0 instead of
// calling this.
void CDibImage::Serialize(orv::ByteWriter& out) const {
    if (dib.IsNull()) return;
    out.U32LE(uint32_t(dib.Size()));
    out.Bytes(dib.Data(), dib.Size());
    if (palette) {
        LogPalette log;
        CopyPaletteEntries(&*palette, &log, 256);
        orv::GlobalBlock raw;
        WriteLogPaletteBlock(log, raw);
        out.U32LE(uint32_t(raw.Size()));
        out.Bytes(raw.Data(), raw.Size());
    } else {
        out.U32LE(0);
    }
    out.I32LE(saveBitCount);
    // A zero length stands for "no mask" to the reader, so pointer and size must both be present
    // before bytes are written.
    bool withMask = mask && maskSize > 0;
    out.U32LE(withMask ? uint32_t(maskSize) : 0);
    if (withMask) out.Bytes(mask.get(), size_t(maskSize));
    for (int32_t x : {extra4, state, int32_t(sourceCompression), int32_t(sourceBitCount), allSelected, extra2, extra3,
                      maskLimitsEffects})
        out.I32LE(x);
}

bool IsNativeImageSignature(std::span<const uint8_t> first) {
    return first.size() >= 4 && LoadU32LE(first.data()) == kNativeImageSignature;
}

// Walks only as far as the height field of the stored info header and copies no pixels. The class
// name is skipped, not compared; Decode finds out whether it can be created. Every return other
// than Ok leaves opened_ false, which makes Decode refuse.
DecodeResult NativeImageReader::Open(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
    opened_ = false;
    bytes_ = bytes;
    width_ = height_ = 0;
    if (bytes.size() < 4) return DecodeResult::Truncated;
    if (!IsNativeImageSignature(bytes)) return DecodeResult::Unsupported;
    orv::ByteReader in(bytes);
    in.Skip(4);
    const uint32_t flag = in.U32LE();
    if (flag) {
        const uint16_t tag = in.U16LE();
        const uint16_t schema = in.U16LE();
        const uint16_t nameLength = in.U16LE();
        in.Skip(nameLength);
        const uint32_t dibSize = in.U32LE();
        if (in.Ok() && dibSize > in.Remaining()) return DecodeResult::Truncated;
        const uint32_t headerSize = in.U32LE();
        const int32_t width = in.I32LE();
        const int32_t height = in.I32LE();
        if (!in.Ok()) return DecodeResult::Truncated;
        if (tag != kNewClassTag || schema != CDibImage::kSchema) return DecodeResult::Unsupported;
        // Width and height were read as 32-bit fields, which holds for these two header sizes but
        // not for the 12-byte core header with its 16-bit fields.
        if (dibSize < kInfoHeaderSize || (headerSize != kInfoHeaderSize && headerSize != kV4HeaderSize))
            return DecodeResult::Damaged;
        // Stored before the limit test, so GetNativeImageSize can still report the size of a
        // picture that is too large to load.
        width_ = width;
        height_ = height;
        // The height is widened before it is negated, because the lowest 32-bit value has no
        // positive 32-bit counterpart.
        if (!limits.Allows(width, height < 0 ? -int64_t(height) : height)) return DecodeResult::TooLarge;
    } else if (!in.Ok()) {
        return DecodeResult::Truncated;
    }
    opened_ = true;
    return DecodeResult::Ok;
}

// Needs an Open that returned Ok, with its bytes still alive. It parses again from the start into
// a separate image and a copy of the values; the caller's objects change only once the last field
// has been read.
DecodeResult NativeImageReader::Decode(CDibImage& image, ImageDocValues& values) {
    if (!opened_) return DecodeResult::Damaged;
    orv::ByteReader in(bytes_);
    in.Skip(4);
    const uint32_t flag = in.U32LE();
    std::unique_ptr<CDibImage> read;
    if (flag) {
        in.Skip(4);  // the class tag and schema Open checked
        const uint16_t nameLength = in.U16LE();
        const std::string name = in.FixedString(nameLength);
        if (!in.Ok()) return DecodeResult::Truncated;
        read = CDibImage::CreateObject(name, image.Settings());
        if (!read) return DecodeResult::Unsupported;
        // The reader's own state tells the two failures apart: if it ran out of data the file is
        // cut, otherwise the content was refused.
        if (!read->Serialize(in)) return in.Ok() ? DecodeResult::Damaged : DecodeResult::Truncated;
    }
    // Starting from the caller's values keeps whatever members the file does not store.
    ImageDocValues v = values;
    v.fileTypeCode = uint16_t(in.U32LE());
    v.documentValue = in.I32LE();
    v.transparent = in.I32LE();
    v.transparentColor = in.I32LE();
    v.interlaced = in.I32LE();
    for (std::string& t : v.texts)
        if (!ReadArchiveString(in, t)) return in.Ok() ? DecodeResult::Damaged : DecodeResult::Truncated;
    v.xDpi = in.I32LE();
    v.yDpi = in.I32LE();
    v.secondValue = in.I32LE();
    if (!in.Ok()) return DecodeResult::Truncated;
    if (read && !read->GetDibHandle().IsNull()) {
        // The owner is put back after the copy, so the image stays with the document it belonged
        // to rather than with that of the temporary object.
        IImageOwner* keep = image.owner;
        image.CopyFrom(*read);
        image.owner = keep;
    }
    values = std::move(v);
    return DecodeResult::Ok;
}

bool ReadNativeImageFile(const std::filesystem::path& path, CDibImage& image, ImageDocValues& values) {
    MappedFile file;
    if (!file.Open(path)) return false;
    NativeImageReader reader;
    return reader.Open(file.Bytes()) == DecodeResult::Ok && reader.Decode(image, values) == DecodeResult::Ok;
}

// The whole file is built in memory first and handed over in one piece. Field order and widths
// must stay in step with Decode; the type code, for example, takes 32 bits here although only 16
// are kept on reading.
bool WriteNativeImageFile(const std::filesystem::path& path, const CDibImage& image, const ImageDocValues& values) {
    orv::ByteWriter out;
    out.U32LE(kNativeImageSignature);
    bool withImage = !image.GetDibHandle().IsNull();
    out.U32LE(withImage ? 1 : 0);
    if (withImage) {
        out.U16LE(kNewClassTag);
        out.U16LE(uint16_t(CDibImage::kSchema));
        std::string name = CDibImage::kClassName;
        out.U16LE(uint16_t(name.size()));
        out.Text(name);
        image.Serialize(out);
    }
    out.U32LE(values.fileTypeCode);
    out.I32LE(values.documentValue);
    out.I32LE(values.transparent);
    out.I32LE(values.transparentColor);
    out.I32LE(values.interlaced);
    for (const std::string& t : values.texts) WriteArchiveString(out, t);
    out.I32LE(values.xDpi);
    out.I32LE(values.yDpi);
    out.I32LE(values.secondValue);
    const auto& buf = out.Data();
    return plat::WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(buf.data()), buf.size()));
}

// TooLarge counts as success, since only the size is wanted. A size of 0 x 0 means the file holds
// no image and gives false. The height keeps its stored sign.
bool GetNativeImageSize(const std::filesystem::path& path, int* width, int* height) {
    MappedFile file;
    if (!file.Open(path)) return false;
    NativeImageReader reader;
    const DecodeResult r = reader.Open(file.Bytes());
    if ((r != DecodeResult::Ok && r != DecodeResult::TooLarge) || (reader.Width() == 0 && reader.Height() == 0))
        return false;
    if (width) *width = reader.Width();
    if (height) *height = reader.Height();
    return true;
}

}  // namespace img
