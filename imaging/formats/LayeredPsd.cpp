/*
 * Reads the layers of a PSD byte stream into a LayeredImage and flattens them to one picture over
 * the editor's background colour. LayeredReader parses the layer records first, then ties each
 * channel to its bytes, and only then decodes and adds the layers. A read that ends Ok without an
 * image sends the loader to Composite, which decodes the merged picture from the same bytes; a
 * failed read does not. Records and channels hold views into the caller's bytes, so those must
 * stay alive until the call returns.
 */
#include "imaging/formats/LayeredPsd.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/ByteReader.h"
#include "imaging/Compositor.h"
#include "imaging/DibImage.h"
#include "imaging/LayerMasks.h"
#include "imaging/PixelRegion.h"
#include "imaging/RegionOps.h"
#include "imaging/formats/MappedFile.h"
#include "imaging/formats/PsdFile.h"
#include "imaging/formats/PsdRows.h"

namespace img {

namespace {

constexpr int16_t kTransparencyChannel = -1;
constexpr int16_t kLayerMaskChannel = -2;

// Sides are 64-bit because the difference of two 32-bit coordinates can need 33 bits: from
// -2147483648 to 2147483647 is 4294967295.
struct Rect64 {
    int64_t left = 0, top = 0, width = 0, height = 0;
};

// The id and length come from the layer's record; the data span is set later by Read, once the end
// of the last record is known.
struct ChannelInfo {
    int16_t id = 0;
    uint32_t length = 0;
    std::span<const uint8_t> data;  // compression field and the channel's bytes
};

// A mask rectangle of width 0 means the layer has no usable mask.
struct LayerRecord {
    Rect64 rect;
    Rect64 mask;
    std::vector<ChannelInfo> channels;
    char key[4] = {'n', 'o', 'r', 'm'};
    uint8_t opacity = 255;
    uint8_t flags = 0;
    std::string name;
    // Channels are found by id, so their order in the record does not matter. With duplicate ids
    // the first one wins. The pointer stays valid only while the vector is unchanged.
    const ChannelInfo* Find(int16_t id) const {
        for (const ChannelInfo& c : channels)
            if (c.id == id) return &c;
        return nullptr;
    }
};

// A rectangle from top, left, bottom, right: Damaged when turned inside out, TooLarge beyond the
// limits; an empty one is fine (group markers).
DecodeResult ReadRect(orv::ByteReader& r, Rect64& rect, const DecodeLimits& limits) {
    // Initialisers in one declaration run from left to right, so the four reads follow the order
    // of the file.
    const int64_t top = r.I32BE(), left = r.I32BE(), bottom = r.I32BE(), right = r.I32BE();
    if (!r.Ok()) return DecodeResult::Truncated;
    if (right < left || bottom < top) return DecodeResult::Damaged;
    rect = {left, top, right - left, bottom - top};
    // One empty side clears both, so later code needs to test the width alone: 0 x 20 becomes 0 x
    // 0.
    if (rect.width == 0 || rect.height == 0) rect.width = rect.height = 0;
    if (rect.width > 0 && !limits.Allows(rect.width, rect.height)) return DecodeResult::TooLarge;
    return DecodeResult::Ok;
}

// Reads one layer record and leaves the reader at the next one. The channels get only their ids
// and lengths here.
DecodeResult ReadRecord(orv::ByteReader& r, LayerRecord& rec, const DecodeLimits& limits) {
    if (DecodeResult res = ReadRect(r, rec.rect, limits); res != DecodeResult::Ok) return res;
    const uint16_t count = r.U16BE();
    if (!r.Ok()) return DecodeResult::Truncated;
    // Checked before the resize, so the file's count cannot ask for more than kPsdMaxLayerChannels
    // entries.
    if (count > kPsdMaxLayerChannels) return DecodeResult::TooLarge;
    rec.channels.resize(count);
    for (ChannelInfo& c : rec.channels) {
        c.id = r.I16BE();
        c.length = r.U32BE();
    }
    r.Skip(4);  // the blend signature
    const std::span<const uint8_t> key = r.Bytes(4);
    rec.opacity = r.U8();
    r.Skip(1);  // clipping
    rec.flags = r.U8();
    r.Skip(1);
    const uint32_t extraLength = r.U32BE();
    if (!r.Ok() || extraLength > r.Remaining()) return DecodeResult::Truncated;
    // The key is copied only after the check above has shown that the fixed part of the record was
    // read whole.
    std::memcpy(rec.key, key.data(), 4);
    // The extra data gets its own reader. The outer one has already moved past all of it, so
    // whatever follows the name is skipped without being parsed.
    orv::ByteReader extra(r.Bytes(extraLength));
    const uint32_t maskLength = extra.U32BE();
    if (!extra.Ok() || maskLength > extra.Remaining()) return DecodeResult::Truncated;
    orv::ByteReader maskData(extra.Bytes(maskLength));
    // A mask block shorter than a rectangle's 16 bytes leaves the mask empty, and bytes behind the
    // rectangle are ignored.
    if (maskLength >= 16)
        if (DecodeResult res = ReadRect(maskData, rec.mask, limits); res != DecodeResult::Ok) return res;
    const uint32_t rangesLength = extra.U32BE();
    if (!extra.Ok() || !extra.Skip(rangesLength)) return DecodeResult::Truncated;
    const uint8_t nameLength = extra.U8();
    // A name that runs past the extra data stays empty and does not fail the record.
    if (extra.Has(nameLength)) {
        const std::span<const uint8_t> name = extra.Bytes(nameLength);
        rec.name.assign(name.begin(), name.end());
    }
    return DecodeResult::Ok;
}

// One channel of width x height bytes, raw or PackBits.
DecodeResult DecodeChannel(const ChannelInfo& channel, int64_t width, int64_t height, std::vector<uint8_t>& out) {
    orv::ByteReader r(channel.data);
    const uint16_t compression = r.U16BE();
    if (!r.Ok()) return DecodeResult::Truncated;
    const size_t w = size_t(width), h = size_t(height);
    // The slack behind the last row exists only while rows are unpacked; the resize at the end
    // cuts it off, so callers get exactly w * h bytes.
    out.assign(w * h + kPsdRowSlack, 0);
    if (compression == 0) {
        if (!r.CopyTo(out.data(), w * h)) return DecodeResult::Truncated;
    } else if (compression == 1) {
        if (!r.Has(2 * h)) return DecodeResult::Truncated;
        const std::span<const uint8_t> data = channel.data;
        // A table of one 16-bit packed length per row comes first. With 3 rows it fills bytes 2 to
        // 7, and the first packed row starts at 8.
        size_t at = r.Pos() + 2 * h;
        for (size_t y = 0; y < h; ++y) {
            // The reader is not moved after the compression field, so its position still marks the
            // start of the length table.
            const size_t count = orv::LoadU16BE(data.data() + r.Pos() + 2 * y);
            // The offset never exceeds the data size, so the subtraction cannot wrap: the table
            // check ensures it at the start, and this test keeps it so for each row.
            if (count > data.size() - at) return DecodeResult::Truncated;
            if (!UnpackRowExact(data, at, count, out.data() + y * w, w)) return DecodeResult::Damaged;
            at += count;
        }
    } else {
        return DecodeResult::Unsupported;  // zip, with or without prediction, and unknown kinds
    }
    out.resize(w * h);
    return DecodeResult::Ok;
}

// Serves a single read. It keeps references to the settings and limits, and the header fields that
// Read fills are what AddLayer relies on.
class LayeredReader {
public:
    LayeredReader(std::span<const uint8_t> bytes, const ImagingSettings& settings, const DecodeLimits& limits)
        : bytes_(bytes), settings_(settings), limits_(limits) {}

    // Ok with a null image means that the composite is the picture. The image is handed over only
    // after the last layer was added, so a failure leaves it null.
    DecodeResult Read(std::unique_ptr<LayeredImage>& image) {
        image.reset();
        if (bytes_.size() < kPsdHeaderSize) return DecodeResult::Truncated;
        if (!IsPsdSignature(bytes_)) return DecodeResult::Unsupported;
        orv::ByteReader r(bytes_);
        // The signature takes 4 bytes, the version 2 and the reserved field 6.
        r.Skip(12);
        r.U16BE();  // the composite's channels
        rows_ = r.U32BE();
        columns_ = r.U32BE();
        depth_ = r.U16BE();
        mode_ = r.U16BE();
        for (int section = 0; section < 2; ++section) {  // colour data, image resources
            const uint32_t length = r.U32BE();
            if (!r.Ok() || !r.Skip(length)) return DecodeResult::Truncated;
        }
        const uint32_t layerLength = r.U32BE();
        if (!r.Ok() || layerLength > r.Remaining()) return DecodeResult::Truncated;
        if (layerLength == 0) return DecodeResult::Ok;
        orv::ByteReader section(r.Bytes(layerLength));
        const uint32_t infoLength = section.U32BE();
        if (!section.Ok() || infoLength > section.Remaining()) return DecodeResult::Truncated;
        if (infoLength == 0) return DecodeResult::Ok;
        // The file offset of the layer info, taken before the next line moves the section reader.
        // If the section starts at 40 and is 1000 bytes long, r stands at 1040 and section at 4,
        // which gives 44.
        const size_t infoStart = r.Pos() - layerLength + section.Pos();
        orv::ByteReader info(section.Bytes(infoLength));
        const int16_t signedCount = info.I16BE();
        if (!info.Ok()) return DecodeResult::Truncated;
        // A negative count says the first alpha channel is the composite's transparency.
        const int count = signedCount < 0 ? -int(signedCount) : signedCount;
        if (count == 0) return DecodeResult::Ok;
        if (count > kPsdMaxLayers) return DecodeResult::TooLarge;
        // Indexed, CMYK, Lab and the other modes: the composite is the picture.
        if (mode_ != kPsdRgb && mode_ != kPsdGray) return DecodeResult::Ok;
        // Tested after the mode, so a 16-bit CMYK file still gives its composite while a 16-bit
        // RGB file with layers is refused.
        if (depth_ != 8) return DecodeResult::Unsupported;
        // Also keeps the sizes in bounds before they are cast to int for the new image.
        if (!limits_.Allows(columns_, rows_, 4, 8)) return DecodeResult::TooLarge;

        std::vector<LayerRecord> records(static_cast<size_t>(count));
        for (LayerRecord& rec : records)
            if (DecodeResult res = ReadRecord(info, rec, limits_); res != DecodeResult::Ok) return res;
        // The channel data of every layer follows the records, in record order; what is decoded
        // is bounded as a whole, a layer's channels and its picture together.
        uint64_t decoded = 0;
        const uint64_t budget = limits_.maxSampleBits / 8;
        for (LayerRecord& rec : records)
            for (ChannelInfo& c : rec.channels) {
                // Must come before subspan, which does not check its range.
                if (c.length > info.Remaining()) return DecodeResult::Truncated;
                c.data = bytes_.subspan(infoStart + info.Pos(), c.length);
                info.Skip(c.length);
                const Rect64& area = c.id == kLayerMaskChannel ? rec.mask : rec.rect;
                // Counted twice, once for the decoded channel and once for its share of the packed
                // pixels. A 1000 x 800 layer with four channels adds 6,400,000 bytes. A mask
                // counts with its own rectangle.
                decoded += 2 * uint64_t(area.width) * uint64_t(area.height);
                if (decoded > budget) return DecodeResult::TooLarge;
            }

        auto layered =
            CreateLayeredImage(int(columns_), int(rows_), mode_ == kPsdGray ? kBaseGray : kBaseRgb, settings_, limits_);
        if (!layered) return DecodeResult::TooLarge;
        for (const LayerRecord& rec : records)
            if (DecodeResult res = AddLayer(*layered, rec); res != DecodeResult::Ok) return res;
        image = std::move(layered);
        return DecodeResult::Ok;
    }

private:
    // Decodes one record's channels and adds the layer to the image. On failure the image may hold
    // only some of the layers, and Read then drops it.
    DecodeResult AddLayer(LayeredImage& image, const LayerRecord& rec) {
        if (rec.rect.width == 0) return DecodeResult::Ok;  // a group marker: nothing to draw
        const bool grey = mode_ == kPsdGray;
        const int colours = grey ? 1 : 3;
        const ChannelInfo* colour[3] = {};
        for (int c = 0; c < colours; ++c)
            if (!(colour[c] = rec.Find(int16_t(c)))) return DecodeResult::Damaged;
        const ChannelInfo* alpha = rec.Find(kTransparencyChannel);
        const ChannelInfo* mask = rec.mask.width > 0 ? rec.Find(kLayerMaskChannel) : nullptr;
        // A layer with a mask gets an alpha (opaque without a transparency channel), which the
        // mask scales.
        const bool withAlpha = alpha || mask;
        const int type =
            grey ? (withAlpha ? kLayerGrayAlphaType : kLayerGrayType) : (withAlpha ? kLayerRgbAlpha : kLayerRgb);
        const int64_t w = rec.rect.width, h = rec.rect.height;
        // The key has no terminating zero, so its length is passed along.
        auto made = CreateImageLayer(image, int(w), int(h), type, rec.opacity * 100.0 / 255.0,
                                     PsdBlendKeyMode(std::string_view(rec.key, 4)), rec.name);
        if (!made) return DecodeResult::TooLarge;
        // The byte from the file is set directly, so 128 stays 128 and does not depend on the
        // rounding of 50.2 percent.
        made->opacity = rec.opacity;

        // The layer's pixels packed as its region takes them: colour bytes in DIB order, alpha.
        const int packed = colours + (withAlpha ? 1 : 0);
        // Filling with 255 matters when a layer has a mask but no transparency channel: nothing
        // writes its alpha slot, which must read as opaque.
        std::vector<uint8_t> pixels(size_t(w) * size_t(h) * size_t(packed), 255);
        std::vector<uint8_t> plane;
        // Copies the plane into one byte of every packed pixel. The plane must hold w * h bytes at
        // that point.
        const auto spread = [&](int slot) {
            for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i)
                pixels[i * size_t(packed) + size_t(slot)] = plane[i];
        };
        for (int c = 0; c < colours; ++c) {
            if (DecodeResult res = DecodeChannel(*colour[c], w, h, plane); res != DecodeResult::Ok) return res;
            // Channels come as red, green, blue and go to slots 2, 1, 0; grey has slot 0 alone.
            spread(grey ? 0 : 2 - c);
        }
        if (alpha) {
            if (DecodeResult res = DecodeChannel(*alpha, w, h, plane); res != DecodeResult::Ok) return res;
            spread(colours);
        }
        std::vector<uint8_t> maskBytes;
        if (mask) {
            const int64_t mw = rec.mask.width, mh = rec.mask.height;
            if (DecodeResult res = DecodeChannel(*mask, mw, mh, plane); res != DecodeResult::Ok) return res;
            // The mask over the layer's rectangle: 255 where the mask's rectangle does not reach.
            maskBytes.assign(size_t(w) * size_t(h), 255);
            // The mask's place relative to the layer. With the layer at left 10 and the mask at 4,
            // dx is -6 and layer column 0 reads mask column 6; with the mask at 15, columns 0 to 4
            // keep 255.
            const int64_t dx = rec.mask.left - rec.rect.left, dy = rec.mask.top - rec.rect.top;
            for (int64_t y = std::max<int64_t>(0, dy); y < std::min(h, dy + mh); ++y)
                for (int64_t x = std::max<int64_t>(0, dx); x < std::min(w, dx + mw); ++x)
                    maskBytes[size_t(y * w + x)] = plane[size_t((y - dy) * mw + (x - dx))];
        }

        // The image owns the layer from here on, and the raw pointer is used for the remaining
        // steps.
        ImageLayer* layer = image.AddLayer(std::move(made));
        if (!layer) return DecodeResult::TooLarge;
        if (mask) {
            LayerMask* attached = AddLayerMask(*layer, CreateMaskForLayer(*layer, kMaskFillWhite));
            if (!attached) return DecodeResult::TooLarge;
            PixelRegion region;
            InitPixelRegion(region, attached->pixels.get(), 0, 0, int(w), int(h), true);
            if (!SetPixelRegionRect(region, 0, 0, int(w), int(h), maskBytes)) return DecodeResult::Damaged;
        }
        // Offsets may lie anywhere, the canvas' limits bound only the sizes.
        TranslateImageLayer(layer, int(std::clamp<int64_t>(rec.rect.left, INT32_MIN / 2, INT32_MAX / 2)),
                            int(std::clamp<int64_t>(rec.rect.top, INT32_MIN / 2, INT32_MAX / 2)));
        // Bit 1 set means hidden: flags of 2 hide the layer, flags of 1 leave it visible.
        layer->visible = (rec.flags & 2) == 0;
        PixelRegion region;
        InitPixelRegion(region, layer->pixels.get(), 0, 0, int(w), int(h), true);
        if (!SetPixelRegionRect(region, 0, 0, int(w), int(h), pixels)) return DecodeResult::Damaged;
        return DecodeResult::Ok;
    }

    std::span<const uint8_t> bytes_;
    const ImagingSettings& settings_;
    const DecodeLimits& limits_;
    uint32_t rows_ = 0, columns_ = 0;
    uint16_t depth_ = 0, mode_ = 0;
};

// Decodes the merged picture from the start of the bytes, independently of what the layer read
// parsed. Null is returned with the reason in the result.
std::unique_ptr<CDibImage> Composite(std::span<const uint8_t> bytes, DecodeResult& result,
                                     const ImagingSettings& settings, const DecodeLimits& limits) {
    PsdReader reader;
    PackedDib dib;
    result = reader.Open(bytes, limits);
    if (result == DecodeResult::Ok) result = reader.Decode(dib);
    if (result != DecodeResult::Ok) return nullptr;
    auto out = std::make_unique<CDibImage>(settings);
    if (!out->Attach(std::move(dib))) {
        result = DecodeResult::TooLarge;
        return nullptr;
    }
    return out;
}

}  // namespace

// The comparison is exact, so case and trailing spaces count: "mul " is found, "mul" is not.
// Several keys may share one mode, as "over", "hLit" and "sLit" do.
int PsdBlendKeyMode(std::string_view key) {
    struct Key {
        const char* key;
        int mode;
    };
    static constexpr Key kKeys[] = {
        {"norm", kModeNormal},  {"diss", kModeDissolve}, {"mul ", kModeMultiply}, {"scrn", kModeScreen},
        {"over", kModeOverlay}, {"hLit", kModeOverlay},  {"sLit", kModeOverlay},  {"diff", kModeDifference},
        {"dark", kModeDarken},  {"lite", kModeLighten},  {"hue ", kModeHue},      {"sat ", kModeSaturation},
        {"colr", kModeColor},   {"lum ", kModeValue},
    };
    for (const Key& k : kKeys)
        if (key == k.key) return k.mode;
    return kModeNormal;
}

DecodeResult ReadPsdLayers(std::span<const uint8_t> bytes, std::unique_ptr<LayeredImage>& image,
                           const ImagingSettings& settings, const DecodeLimits& limits) {
    return LayeredReader(bytes, settings, limits).Read(image);
}

// The composite is used only when the layer read succeeds without an image. Damaged or unsupported
// layers give null, even if a composite could be read.
std::unique_ptr<CDibImage> LoadLayeredPsd(std::span<const uint8_t> bytes, DecodeResult& result,
                                          const ImagingSettings& settings, const DecodeLimits& limits) {
    std::unique_ptr<LayeredImage> layered;
    result = ReadPsdLayers(bytes, layered, settings, limits);
    if (result != DecodeResult::Ok) return nullptr;
    if (!layered) return Composite(bytes, result, settings, limits);

    const uint32_t bg = settings.editorBackgroundColor;
    // The setting holds red in its lowest byte, so 0xFF8040 becomes blue 255, green 128, red 64.
    const uint8_t bgr[3] = {uint8_t(bg >> 16), uint8_t(bg >> 8), uint8_t(bg)};
    ImageLayer* flat = FlattenVisibleLayers(*layered);
    std::unique_ptr<CDibImage> out;
    if (!flat || !flat->pixels) {
        // Nothing visible: the background alone.
        out = std::make_unique<CDibImage>(settings);
        const bool grey = layered->baseType == kBaseGray;
        if (!(grey ? out->CreateGray(layered->width, layered->height)
                   : out->Create(layered->width, layered->height, 24))) {
            result = DecodeResult::TooLarge;
            return nullptr;
        }
        PixelRegion region;
        InitPixelRegion(region, out.get(), 0, 0, layered->width, layered->height, true);
        uint8_t colour[4] = {bgr[0], bgr[1], bgr[2], 255};
        // A grey pixel's alpha sits right behind its value, at index 1. The added 0.001 keeps a
        // sum that lands just below a whole number from being cut to the one beneath it, so a grey
        // background of 128 stays 128.
        if (grey) colour[0] = uint8_t(0.3 * bgr[2] + 0.59 * bgr[1] + 0.11 * bgr[0] + 0.001), colour[1] = 255;
        FillPixelRegion(region, colour);
        return out;
    }
    uint8_t colour[3] = {};
    // Called while the flattened layer still has its pixels, since the next line moves them out.
    GetBackgroundInLayerFormat(*layered, *flat, colour);
    // Taking the pixels out of the layer lets them outlive the layered image, which is destroyed
    // on return.
    out = std::move(flat->pixels);
    if (out->HasMask()) {
        // What the layers leave uncovered shows the background.
        PixelRegion region;
        InitPixelRegion(region, out.get(), 0, 0, out->width, out->height, true);
        // Source and destination are the same region, so the blend happens in place. The alpha is
        // freed only afterwards because the blend needs it.
        FlattenPixelRegion(region, region, colour);
        out->FreeMask();
    }
    out->saveBitCount = out->bitCount;
    return out;
}

std::unique_ptr<CDibImage> LoadLayeredPsd(const std::filesystem::path& path, DecodeResult& result,
                                          const ImagingSettings& settings, const DecodeLimits& limits) {
    // The mapping must last until decoding is done, as the reader works on views of it.
    MappedFile file;
    if (!file.Open(path)) {
        // A file that cannot be opened gives the same reason as one that ends early.
        result = DecodeResult::Truncated;
        return nullptr;
    }
    return LoadLayeredPsd(file.Bytes(), result, settings, limits);
}

}  // namespace img
