// The native image file. Every size in it is checked before use: the DIB must fit the file and
// pass ValidateDib, the palette block is 0 or 1032 bytes, the mask exactly width x height, the
// strings no longer than the data. A record that fails a check is refused as a whole, so pixel
// code never sees a short-read block.
#include "imaging/NativeImageFile.h"

#include <cstring>

#include "common/ByteReader.h"
#include "common/ByteWriter.h"
#include "imaging/DibImage.h"
#include "platform/fs/AtomicWrite.h"

namespace img {

namespace {

constexpr uint32_t kPaletteBlockSize = 1032;
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr size_t kMaxNativeFile = size_t(1) << 31;

}  // namespace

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

bool CDibImage::Serialize(orv::ByteReader& in) {
    uint32_t dibSize = in.U32LE();
    if (!in.Ok()) return false;
    if (dibSize == 0) return true;  // no picture: the record ends here
    if (!in.Has(dibSize)) return false;
    PackedDib block = PackedDib::CopyOf(in.Bytes(dibSize).data(), dibSize);
    if (block.IsNull()) return false;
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
    bool withMask = mask && maskSize > 0;
    out.U32LE(withMask ? uint32_t(maskSize) : 0);
    if (withMask) out.Bytes(mask.get(), size_t(maskSize));
    for (int32_t x : {extra4, state, int32_t(sourceCompression), int32_t(sourceBitCount), allSelected, extra2, extra3,
                      maskLimitsEffects})
        out.I32LE(x);
}

bool ReadNativeImageFile(const std::filesystem::path& path, CDibImage& image, ImageDocValues& values) {
    std::string bytes;
    if (!plat::ReadWholeFile(path, bytes, kMaxNativeFile)) return false;
    orv::ByteReader in(bytes);
    if (in.U32LE() != kNativeImageSignature || !in.Ok()) return false;
    uint32_t flag = in.U32LE();
    if (!in.Ok()) return false;
    std::unique_ptr<CDibImage> read;
    if (flag) {
        uint16_t tag = in.U16LE();
        uint16_t schema = in.U16LE();
        uint16_t nameLength = in.U16LE();
        if (!in.Ok() || tag != kNewClassTag || schema != CDibImage::kSchema || !in.Has(nameLength)) return false;
        std::string name = in.FixedString(nameLength);
        read = CDibImage::CreateObject(name, image.Settings());
        if (!read || !read->Serialize(in)) return false;
    }
    ImageDocValues v = values;
    v.fileTypeCode = uint16_t(in.U32LE());
    v.documentValue = in.I32LE();
    v.transparent = in.I32LE();
    v.transparentColor = in.I32LE();
    v.interlaced = in.I32LE();
    for (std::string& t : v.texts)
        if (!ReadArchiveString(in, t)) return false;
    v.xDpi = in.I32LE();
    v.yDpi = in.I32LE();
    v.secondValue = in.I32LE();
    if (!in.Ok()) return false;
    if (read && !read->GetDibHandle().IsNull()) {
        IImageOwner* keep = image.owner;
        image.CopyFrom(*read);
        image.owner = keep;
    }
    values = std::move(v);
    return true;
}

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

bool GetNativeImageSize(const std::filesystem::path& path, int* width, int* height) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t head[27 + 40];
    size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (n < sizeof head || LoadU32LE(head) != kNativeImageSignature || LoadU32LE(head + 4) == 0) return false;
    const uint8_t* info = head + 27;
    if (LoadU32LE(info) != 40 && LoadU32LE(info) != 108) return false;
    if (width) *width = int32_t(LoadU32LE(info + 4));
    if (height) *height = int32_t(LoadU32LE(info + 8));
    return true;
}

}  // namespace img
