#include "imaging/formats/PspFile.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/ByteReader.h"
#include "imaging/Compositor.h"
#include "imaging/DibImage.h"
#include "imaging/LayeredImage.h"
#include "imaging/PixelRegion.h"
#include "imaging/formats/ImageTags.h"
#include "imaging/formats/JpegFile.h"
#include "imaging/formats/MappedFile.h"

namespace img {

namespace {

using orv::ByteReader;

constexpr char kSignature[] = "Paint Shop Pro Image File\n\x1a";  // then five zero bytes

enum BlockId : uint16_t {
    kImageBlock = 0,
    kCreatorBlock = 1,
    kColorBlock = 2,
    kLayerStartBlock = 3,
    kLayerBlock = 4,
    kChannelBlock = 5,
    kCompositeImageBlock = 9,
    kTubeBlock = 11,
    kCompositeBankBlock = 16,
    kCompositeAttributesBlock = 17,
    kJpegBlock = 18,
};

// A block: its id, and its data (the bytes after the header, up to its total length, cut at
// the end of whatever holds it). For version 3 the initial-data length is kept.
struct Block {
    uint16_t id = 0;
    uint32_t initialLength = 0;
    uint32_t totalLength = 0;
    size_t start = 0;  // where the data begins, in the reader that held the block
    std::span<const uint8_t> data;
};

// Reads a block header at the reader's position and moves past the whole block. False when the
// marker or a field cannot be read.
bool NextBlock(ByteReader& r, int major, Block& b) {
    if (!r.Has(4) || std::memcmp(r.Bytes(4).data(), "~BK\0", 4) != 0) return false;
    b.id = r.U16LE();
    b.initialLength = major == 3 ? r.U32LE() : 0;
    b.totalLength = r.U32LE();
    if (!r.Ok()) return false;
    b.start = r.Pos();
    const size_t size = std::min<size_t>(b.totalLength, r.Remaining());
    b.data = r.Bytes(size);
    return true;
}

// What a read stopped on.
struct Failure {
    DecodeResult reason;
};

[[noreturn]] void Fail(DecodeResult reason) { throw Failure{reason}; }
void Need(const ByteReader& r, DecodeResult reason = DecodeResult::Truncated) {
    if (!r.Ok()) Fail(reason);
}

// Version 4 and later: a chunk that begins with its own size; the reader over the chunk's
// bytes after the size field, and `r` moves past the chunk.
ByteReader Chunk(ByteReader& r) {
    const uint32_t size = r.U32LE();
    Need(r);
    if (size < 4 || size - 4 > r.Remaining()) Fail(DecodeResult::Truncated);
    return r.Sub(size - 4);
}

PspAttributes ReadAttributes(const Block& block, int major) {
    if (block.data.size() < 38 || (major == 3 && block.initialLength < 38)) Fail(DecodeResult::Truncated);
    ByteReader outer(block.data);
    ByteReader r = major == 3 ? outer.Sub(std::min<size_t>(block.initialLength, outer.Remaining())) : Chunk(outer);
    PspAttributes a;
    a.width = r.I32LE();
    a.height = r.I32LE();
    const uint64_t bits = r.U64LE();
    std::memcpy(&a.resolution, &bits, sizeof bits);
    a.resolutionUnit = r.U8();
    a.compression = r.U16LE();
    a.bitDepth = r.U16LE();
    r.Skip(2 + 4);  // planes, colours
    a.greyscale = r.U8() != 0;
    r.Skip(4 + 4);  // total size, active layer
    a.layerCount = r.U16LE();
    Need(r);
    if (a.compression > 2 || (a.bitDepth != 8 && a.bitDepth != 24)) Fail(DecodeResult::Unsupported);
    if (a.width <= 0 || a.height <= 0) Fail(DecodeResult::Damaged);
    return a;
}

// File blend modes to layer modes; -1 for modes without a counterpart.
int LayerModeOf(uint8_t fileMode) {
    static constexpr int kModes[] = {
        kModeNormal, kModeDarken,    kModeLighten, kModeHue,      kModeSaturation, kModeColor,
        kModeValue,  kModeMultiply,  kModeScreen,  kModeDissolve, kModeOverlay,    -1,
        -1,          kModeDifference};
    return fileMode < std::size(kModes) ? kModes[fileMode] : -1;
}

// One channel's bytes decoded into `plane` (width x height bytes, rows from the top); the
// bytes the data does not reach are 0.
void ReadChannel(std::span<const uint8_t> in, uint16_t compression, int width, int height, uint8_t* plane) {
    const size_t size = size_t(width) * size_t(height);
    uint8_t* out = plane;
    size_t filled = 0;  // bytes written from the plane's start
    if (compression == 0) {
        // Rows of width bytes, each padded to a multiple of 4.
        const size_t stride = (size_t(width) + 3) & ~size_t(3);
        for (int y = 0; y < height; ++y) {
            const size_t at = size_t(y) * stride;
            if (at >= in.size()) break;
            const size_t n = std::min<size_t>(size_t(width), in.size() - at);
            std::memcpy(out + filled, in.data() + at, n);
            filled += n;
        }
    } else if (compression == 1) {
        // Packets of a count c: above 128 the next byte c - 128 times, else c bytes as they
        // are. A packet that runs past the plane is cut; the data's end ends the channel.
        size_t at = 0;
        while (filled < size && at < in.size()) {
            const uint8_t c = in[at++];
            if (c > 128) {
                if (at >= in.size()) break;
                const size_t n = std::min<size_t>(c - 128, size - filled);
                std::memset(out + filled, in[at++], n);
                filled += n;
            } else {
                const size_t n = std::min({size_t(c), size - filled, in.size() - at});
                std::memcpy(out + filled, in.data() + at, n);
                filled += n;
                at += c;
            }
        }
    } else {
        // zlib data that must end within the plane.
        z_stream z{};
        if (inflateInit(&z) != Z_OK) Fail(DecodeResult::TooLarge);
        z.next_in = const_cast<Bytef*>(in.data());
        z.avail_in = uInt(std::min<size_t>(in.size(), UINT32_MAX));
        z.next_out = out;
        z.avail_out = uInt(size);
        const int rc = inflate(&z, Z_FINISH);
        filled = size - z.avail_out;
        inflateEnd(&z);
        if (rc != Z_STREAM_END) Fail(DecodeResult::Damaged);
    }
    std::memset(out + filled, 0, size - filled);
}

// Where a layer's channels go: rows of pixels of bpp bytes, row y at first + y x rowStep.
struct ChannelTarget {
    uint8_t* first = nullptr;
    ptrdiff_t rowStep = 0;
    int bpp = 1;
};

// The plane into byte `byte` of every pixel of the target.
void ScatterPlane(const uint8_t* plane, int width, int height, const ChannelTarget& to, int byte) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = plane + size_t(y) * size_t(width);
        uint8_t* dst = to.first + ptrdiff_t(y) * to.rowStep + byte;
        if (to.bpp == 1) {
            std::memcpy(dst, src, size_t(width));
            continue;
        }
        for (int x = 0; x < width; ++x, dst += to.bpp) *dst = src[x];
    }
}

class PspFileReader {
public:
    PspFileReader(std::span<const uint8_t> bytes, ImageDocValues* doc, const ImagingSettings& settings,
                  const DecodeLimits& limits)
        : bytes_(bytes), doc_(doc), settings_(settings), limits_(limits) {}

    std::unique_ptr<CDibImage> Read();
    // What the document gets once the read succeeded.
    void GiveDocument(ImageDocValues& doc) {
        if (dpi_ > 0) doc.xDpi = doc.yDpi = dpi_;
        for (auto& tag : tags_) doc.AddTag(std::move(tag));
    }

private:
    void ReadCreator(const Block& block);
    void ReadPalette(const Block& block);
    void ReadLayerBank(const Block& block);
    void ReadLayer(const Block& block);
    void ReadTube(const Block& block);
    void ReadCompositeBank(const Block& block);

    std::span<const uint8_t> bytes_;
    ImageDocValues* doc_;
    ImagingSettings settings_;
    DecodeLimits limits_;
    int major_ = 0;
    PspAttributes attributes_;
    std::unique_ptr<LayeredImage> image_;
    std::unique_ptr<CDibImage> composite_;  // the JPEG composite
    int layersMade_ = 0;
    int32_t dpi_ = 0;
    std::vector<std::unique_ptr<ImageTag>> tags_;
};

std::unique_ptr<CDibImage> PspFileReader::Read() {
    if (bytes_.size() < kPspSignatureSize + 4) Fail(DecodeResult::Truncated);
    if (!IsPspSignature(bytes_)) Fail(DecodeResult::Unsupported);
    ByteReader r(bytes_);
    r.Skip(kPspSignatureSize);
    major_ = r.U16LE();
    r.Skip(2);
    bool first = true;
    while (!r.AtEnd()) {
        Block b;
        if (!NextBlock(r, major_, b)) Fail(DecodeResult::Damaged);
        if (first != (b.id == kImageBlock)) Fail(DecodeResult::Damaged);  // block 0 first and once
        first = false;
        switch (b.id) {
        case kImageBlock: {
            attributes_ = ReadAttributes(b, major_);
            const int base = attributes_.greyscale ? kBaseGray : attributes_.bitDepth == 8 ? kBaseIndexed : kBaseRgb;
            image_ = CreateLayeredImage(attributes_.width, attributes_.height, base, settings_, limits_);
            if (!image_) Fail(DecodeResult::TooLarge);
            double res = attributes_.resolution;
            if (attributes_.resolutionUnit == 2) res *= 2.54;
            // A resolution that is not a number or out of range leaves the defaults alone.
            if (std::isfinite(res) && res >= 1 && res <= 65536) {
                SetLayeredImageResolution(*image_, res, res);
                dpi_ = int32_t(res);
            }
            break;
        }
        case kCreatorBlock: ReadCreator(b); break;
        case kColorBlock: ReadPalette(b); break;
        case kLayerStartBlock:
            if (!composite_) ReadLayerBank(b);
            break;
        case kTubeBlock: ReadTube(b); break;
        case kCompositeBankBlock: ReadCompositeBank(b); break;
        default: break;  // skipped by its length
        }
    }
    if (!image_) Fail(DecodeResult::Truncated);
    if (layersMade_ == 0) {
        if (composite_) return std::move(composite_);
        Fail(DecodeResult::Damaged);
    }
    ImageLayer* flat = FlattenVisibleLayers(*image_);
    if (!flat || !flat->pixels) Fail(DecodeResult::Damaged);
    std::unique_ptr<CDibImage> out = std::move(flat->pixels);
    if (attributes_.bitDepth == 8 && !attributes_.greyscale && out->IsIndexed()) {
        // The file's palette becomes the picture's colour table (blue, green, red, 0).
        uint8_t* p = out->dib.Data();
        uint8_t* table = p + GetDibHeaderSize(p);
        const int count =
            std::min({image_->colorCount, int(image_->palette.size() / 3), int(GetDibColorTableSize(p) / 4)});
        for (int i = 0; i < count; ++i) {
            table[4 * i] = image_->palette[3 * size_t(i) + 2];
            table[4 * i + 1] = image_->palette[3 * size_t(i) + 1];
            table[4 * i + 2] = image_->palette[3 * size_t(i)];
            table[4 * i + 3] = 0;
        }
        out->RebuildPalette();
    }
    out->saveBitCount = out->bitCount;
    return out;
}

void PspFileReader::ReadCreator(const Block& block) {
    if (!doc_) return;
    ByteReader r(block.data);
    std::string title, artist, copyright, description;
    while (r.Remaining() >= 10) {
        if (std::memcmp(r.Bytes(4).data(), "~FL\0", 4) != 0) Fail(DecodeResult::Damaged);
        const uint16_t keyword = r.U16LE();
        const uint32_t length = r.U32LE();
        if (!r.Has(length)) Fail(DecodeResult::Truncated);
        const std::span<const uint8_t> data = r.Bytes(length);
        const std::string text(data.begin(), std::find(data.begin(), data.end(), uint8_t(0)));
        switch (keyword) {
        case 0: title = text; break;
        case 3: artist = text; break;
        case 4: copyright = text; break;
        case 5: description = text; break;
        default: break;  // dates, the creating program and the like
        }
    }
    std::string comment;
    if (!title.empty()) comment += title + "\n";
    if (!artist.empty()) comment += artist + "\n";
    if (!copyright.empty()) comment += "Copyright " + copyright + "\n";
    if (!description.empty()) comment += description + "\n";
    if (!comment.empty()) tags_.push_back(CreateCommentTag(comment));
}

void PspFileReader::ReadPalette(const Block& block) {
    ByteReader outer(block.data);
    uint32_t count = 0;
    ByteReader r;
    if (major_ >= 4) {
        ByteReader chunk = Chunk(outer);
        count = chunk.U32LE();
        Need(chunk);
        r = outer;
    } else {
        count = outer.U32LE();
        Need(outer);
        r = outer;
    }
    if (count > 256) Fail(DecodeResult::Damaged);
    if (!r.Has(size_t(count) * 4)) Fail(DecodeResult::Truncated);
    std::vector<uint8_t> rgb;
    for (uint32_t i = 0; i < count; ++i) {
        const std::span<const uint8_t> e = r.Bytes(4);
        // Entries are stored blue, green, red, reserved.
        rgb.insert(rgb.end(), {e[2], e[1], e[0]});
    }
    if (!image_) Fail(DecodeResult::Damaged);
    SetLayeredImagePalette(*image_, rgb);
    image_->colorCount = int(count);
}

void PspFileReader::ReadLayerBank(const Block& block) {
    if (!image_) Fail(DecodeResult::Damaged);
    ByteReader r(block.data);
    while (!r.AtEnd()) {
        Block layer;
        if (!NextBlock(r, major_, layer)) Fail(DecodeResult::Damaged);
        if (layer.id != kLayerBlock) Fail(DecodeResult::Damaged);
        ReadLayer(layer);
    }
    if (layersMade_ == 0) Fail(DecodeResult::Damaged);
}

void PspFileReader::ReadLayer(const Block& block) {
    ByteReader r(block.data);
    ByteReader info;
    if (major_ == 3) {
        info = ByteReader(block.data.first(std::min<size_t>(block.initialLength, block.data.size())));
        r.Skip(info.Size());
        info.Skip(256);  // the name
    } else {
        info = Chunk(r);
        const uint16_t nameLength = info.U16LE();
        info.Skip(nameLength);
    }
    const uint8_t type = info.U8();
    info.Skip(16);  // image rectangle
    const int32_t left = info.I32LE(), top = info.I32LE(), right = info.I32LE(), bottom = info.I32LE();
    const uint8_t opacity = info.U8(), fileMode = info.U8(), visible = info.U8();
    Need(info);
    if (major_ == 3 ? type == 1 : type != 1) return;  // not a raster layer
    uint16_t bitmapCount = 0, channelCount = 0;
    if (major_ == 3) {
        info.Skip(2 + 32 + 2 + 43);
        bitmapCount = info.U16LE();
        channelCount = info.U16LE();
        Need(info);
    } else {
        ByteReader bitmaps = Chunk(r);
        bitmapCount = bitmaps.U16LE();
        channelCount = bitmaps.U16LE();
        Need(bitmaps);
    }
    // The saved rectangle: right below left is refused; an empty one makes a 1 x 1 layer.
    if (right < left || bottom < top) Fail(DecodeResult::Damaged);
    const int64_t w64 = int64_t(right) - left, h64 = int64_t(bottom) - top;
    const bool empty = w64 == 0 || h64 == 0;
    const int width = empty ? 1 : int(std::min<int64_t>(w64, INT32_MAX));
    const int height = empty ? 1 : int(std::min<int64_t>(h64, INT32_MAX));
    if (!limits_.Allows(width, height) || uint64_t(std::llabs(left)) > limits_.maxSide ||
        uint64_t(std::llabs(top)) > limits_.maxSide)
        Fail(DecodeResult::TooLarge);
    const bool alpha = bitmapCount != 1 || empty;
    int layerType;
    if (attributes_.greyscale)
        layerType = alpha ? kLayerGrayAlphaType : kLayerGrayType;
    else if (attributes_.bitDepth == 24)
        layerType = alpha ? kLayerRgbAlpha : kLayerRgb;
    else
        layerType = alpha ? kLayerIndexedAlphaType : kLayerIndexedType;
    const int mode = LayerModeOf(fileMode);
    auto made = CreateImageLayer(*image_, width, height, layerType, opacity * 100.0 / 255.0, std::max(mode, 0), "");
    if (!made) Fail(DecodeResult::TooLarge);
    ImageLayer* layer = image_->AddLayer(std::move(made));
    if (!layer) Fail(DecodeResult::TooLarge);
    ++layersMade_;
    // Grey layers with alpha want a grey picture too.
    if (layerType == kLayerGrayAlphaType) {
        if (!layer->pixels->CreateGray(width, height)) Fail(DecodeResult::TooLarge);
        layer->pixels->CreateMask(255);
    }
    if (left != 0 || top != 0) TranslateImageLayer(layer, left, top);
    if (!visible || mode < 0) layer->visible = false;

    // Channels go straight into the layer's picture (rows from the bottom, as the layer types
    // without alpha keep their pixels); layers with alpha, whose alpha byte lives in the
    // picture's mask, are put together in a buffer first.
    const int bpp = layer->bytesPerPixel;
    CDibImage& pic = *layer->pixels;
    const bool direct = !layer->hasAlpha && pic.GetWidth() == width && pic.GetHeight() == height &&
                        pic.GetBitsPerPixel() == bpp * 8 && pic.GetBits();
    std::vector<uint8_t> buffer;
    std::unique_ptr<uint8_t[]> plane;  // every byte written by each channel's decoding
    ChannelTarget target;
    target.bpp = bpp;
    try {
        plane.reset(new uint8_t[size_t(width) * size_t(height)]);
        if (direct) {
            target.first = pic.GetBits() + size_t(height - 1) * size_t(pic.stride);
            target.rowStep = -ptrdiff_t(pic.stride);
        } else {
            buffer.assign(size_t(width) * size_t(height) * size_t(bpp), 0);
            target.first = buffer.data();
            target.rowStep = ptrdiff_t(width) * bpp;
        }
    } catch (const std::bad_alloc&) {
        Fail(DecodeResult::TooLarge);
    }
    const bool colour = layerType == kLayerRgb || layerType == kLayerRgbAlpha;
    for (uint16_t c = 0; c < channelCount; ++c) {
        Block channel;
        if (!NextBlock(r, major_, channel)) Fail(r.AtEnd() ? DecodeResult::Truncated : DecodeResult::Damaged);
        if (channel.id != kChannelBlock) Fail(DecodeResult::Damaged);
        ByteReader cr(channel.data);
        ByteReader fields = major_ == 3 ? cr.Sub(std::min<size_t>(channel.initialLength, cr.Remaining())) : Chunk(cr);
        const uint32_t compressedLength = fields.U32LE();
        fields.Skip(4);  // uncompressed length
        const uint16_t bitmapType = fields.U16LE(), channelType = fields.U16LE();
        Need(fields);
        if (bitmapType > 2 || channelType > 3) Fail(DecodeResult::Damaged);
        if (empty) continue;
        // The pixel byte a channel fills (pixels are blue, green, red, then alpha); a channel
        // whose byte lies outside the pixel, and user masks, are read past.
        int byte = -1;
        if (bitmapType == 0) {
            if (colour && channelType >= 1)
                byte = 3 - channelType;
            else if (!colour && channelType == 0)
                byte = 0;
        } else if (bitmapType == 1 && layer->hasAlpha) {
            byte = bpp - 1;
        }
        if (byte < 0) continue;
        const std::span<const uint8_t> data = cr.Bytes(std::min<size_t>(compressedLength, cr.Remaining()));
        ReadChannel(data, attributes_.compression, width, height, plane.get());
        ScatterPlane(plane.get(), width, height, target, byte);
    }
    if (direct) return;
    PixelRegion region;
    InitPixelRegion(region, layer->pixels.get(), 0, 0, width, height, false);
    if (!SetPixelRegionRect(region, 0, 0, width, height, buffer)) Fail(DecodeResult::Damaged);
}

void PspFileReader::ReadTube(const Block& block) {
    if (!doc_) return;
    ByteReader r(block.data);
    r.Skip(2 + 513);  // version, name
    const int32_t step = r.I32LE(), columns = r.I32LE(), rows = r.I32LE(), cells = r.I32LE();
    const uint32_t placement = r.U32LE(), selection = r.U32LE();
    Need(r);
    // A tube without columns or rows has no cell size: no parameters.
    if (columns <= 0 || rows <= 0) return;
    static const char* const kSelections[] = {"random", "incremental", "angular", "pressure", "velocity"};
    const char* place = placement == 0 ? "random" : placement == 1 ? "constant" : "default";
    const char* select = selection < std::size(kSelections) ? kSelections[selection] : "default";
    const std::string text =
        "ncells:" + std::to_string(cells) + " cellwidth:" + std::to_string(attributes_.width / columns) +
        " cellheight:" + std::to_string(attributes_.height / rows) + " step:" + std::to_string(step) +
        " dim:1 cols:" + std::to_string(columns) + " rows:" + std::to_string(rows) + " placement:" + place +
        " rank0:" + std::to_string(cells) + " sel0:" + select;
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    tags_.push_back(CreateImageTag("brush-pipe-parameters", 1, bytes));
}

void PspFileReader::ReadCompositeBank(const Block& block) {
    ByteReader r(block.data);
    ByteReader head = Chunk(r);
    const uint32_t count = head.U32LE();
    Need(head);
    // The attribute blocks first, then as many composite blocks.
    std::vector<Block> attributes;
    for (uint32_t i = 0; i < count; ++i) {
        Block b;
        if (!NextBlock(r, major_, b)) Fail(DecodeResult::Truncated);
        if (b.id != kCompositeAttributesBlock) Fail(DecodeResult::Damaged);
        attributes.push_back(b);
    }
    for (const Block& a : attributes) {
        ByteReader ar(a.data);
        ByteReader fields = Chunk(ar);
        fields.Skip(4 + 4 + 2 + 2 + 2 + 4);  // width, height, depth, compression, planes, colours
        const uint16_t compositeType = fields.U16LE();
        Need(fields);
        Block c;
        if (!NextBlock(r, major_, c)) Fail(DecodeResult::Truncated);
        if (c.id != kJpegBlock && c.id != kCompositeImageBlock) Fail(DecodeResult::Damaged);
        if (c.id != kJpegBlock || compositeType != 0 || composite_) continue;  // thumbnails, plain composites
        ByteReader cr(c.data);
        ByteReader jf = Chunk(cr);
        const uint32_t compressed = jf.U32LE();
        Need(jf);
        if (!cr.Has(compressed)) Fail(DecodeResult::Truncated);
        const std::span<const uint8_t> jpeg = cr.Bytes(compressed);
        JpegReader reader;
        PackedDib dib;
        DecodeResult res = reader.Open(jpeg, limits_);
        if (res == DecodeResult::Ok) res = reader.Decode(dib);
        if (res != DecodeResult::Ok || dib.IsNull()) Fail(res == DecodeResult::Ok ? DecodeResult::Damaged : res);
        composite_ = std::make_unique<CDibImage>(settings_);
        if (!composite_->Attach(std::move(dib))) Fail(DecodeResult::Damaged);
        composite_->saveBitCount = composite_->bitCount;
    }
}

}  // namespace

bool IsPspSignature(std::span<const uint8_t> first) {
    if (first.size() < kPspSignatureSize + 2) return false;
    if (std::memcmp(first.data(), kSignature, 27) != 0) return false;
    for (size_t i = 27; i < kPspSignatureSize; ++i)
        if (first[i] != 0) return false;
    return orv::LoadU16LE(first.data() + kPspSignatureSize) > 2;
}

std::unique_ptr<CDibImage> ReadPspMemory(std::span<const uint8_t> bytes, ImageDocValues* doc,
                                         const ImagingSettings& settings, const DecodeLimits& limits,
                                         DecodeResult* result) {
    try {
        // The document gets nothing from a file that does not read.
        PspFileReader reader(bytes, doc, settings, limits);
        auto image = reader.Read();
        if (result) *result = DecodeResult::Ok;
        if (doc) reader.GiveDocument(*doc);
        return image;
    } catch (const Failure& f) {
        if (result) *result = f.reason;
    } catch (const std::bad_alloc&) {
        if (result) *result = DecodeResult::TooLarge;
    }
    return nullptr;
}

std::unique_ptr<CDibImage> ReadPspFile(const std::filesystem::path& path, ImageDocValues* doc,
                                       const ImagingSettings& settings, const DecodeLimits& limits,
                                       DecodeResult* result) {
    MappedFile file;
    if (!file.Open(path)) {
        if (result) *result = DecodeResult::Damaged;
        return nullptr;
    }
    return ReadPspMemory(file.Bytes(), doc, settings, limits, result);
}

bool GetPspImageSize(std::span<const uint8_t> bytes, int* width, int* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (!IsPspSignature(bytes)) return false;
    try {
        ByteReader r(bytes);
        r.Skip(kPspSignatureSize);
        const int major = r.U16LE();
        r.Skip(2);
        Block b;
        if (!NextBlock(r, major, b) || b.id != kImageBlock) return false;
        const PspAttributes a = ReadAttributes(b, major);
        if (width) *width = a.width;
        if (height) *height = a.height;
        return true;
    } catch (const Failure&) {
        return false;
    }
}

bool GetPspImageSize(const std::filesystem::path& path, int* width, int* height) {
    MappedFile file;
    if (!file.Open(path)) {
        if (width) *width = 0;
        if (height) *height = 0;
        return false;
    }
    return GetPspImageSize(file.Bytes(), width, height);
}

}  // namespace img
