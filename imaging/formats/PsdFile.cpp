#include "imaging/formats/PsdFile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "common/ByteReader.h"
#include "imaging/PixelMemory.h"
#include "imaging/formats/MappedFile.h"
#include "imaging/formats/PsdRows.h"

namespace img {

using orv::LoadU16BE;
using orv::LoadU32BE;
using orv::StoreU32LE;

namespace {

constexpr size_t kPsdPaletteSize = 768;
constexpr int32_t kDefaultPelsPerMeter = 3780;

// The channels a mode draws from (channels beyond them are ignored); 0 for modes not drawn.
int ChannelsUsed(uint16_t mode, uint16_t channels) {
    switch (mode) {
    case kPsdGray:
    case kPsdDuotone:
    case kPsdIndexed: return 1;
    case kPsdRgb:
    case kPsdLab: return 3;
    case kPsdCmyk: return 4;
    // One or two channels are drawn as grey from the first; three as cyan, magenta and yellow;
    // four or more as CMYK.
    case kPsdMultichannel: return channels >= 3 ? std::min<int>(channels, 4) : 1;
    default: return 0;
    }
}

// The channels a mode must have.
int ChannelsNeeded(uint16_t mode) {
    switch (mode) {
    case kPsdRgb:
    case kPsdLab: return 3;
    case kPsdCmyk: return 4;
    default: return 1;
    }
}

uint8_t Clamp255(double v) {
    if (!(v > 0)) return 0;  // NaN too
    return v >= 255 ? 255 : uint8_t(v);
}

// sRGB from CIE L*a*b* (D65 white), each component scaled by 256 and truncated, then clamped.
void LabToRgb(int L, int a, int b, uint8_t rgb[3]) {
    const double fy = (L + 16) / 116.0;
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    auto inverse = [](double f) {
        const double f3 = f * f * f;
        return f3 > 0.008856 ? f3 : (f - 16.0 / 116.0) / 7.787;
    };
    const double x = 0.95047 * inverse(fx), y = inverse(fy), z = 1.08883 * inverse(fz);
    const double lin[3] = {3.2406 * x - 1.5372 * y - 0.4986 * z, -0.9689 * x + 1.8758 * y + 0.0415 * z,
                           0.0557 * x - 0.2040 * y + 1.0570 * z};
    for (int i = 0; i < 3; ++i) {
        const double v = lin[i];
        const double g = v > 0.0031308 ? 1.055 * std::pow(v, 1 / 2.4) - 0.055 : 12.92 * v;
        rgb[i] = Clamp255(std::trunc(g * 256));
    }
}

// One PackBits channel plane: control bytes n < 128 copy n + 1 bytes, n > 128 repeat the next
// byte 257 - n times, 128 does nothing. Runs cross row ends; a run that passes the plane's end
// is cut there. Truncated when the data ends before the plane is full.
bool UnpackBitsPlane(orv::ByteReader& r, uint8_t* out, size_t size) {
    // Walked over the reader's bytes directly: a call per control byte costs more than the runs.
    if (!r.Ok()) return false;
    const uint8_t* in = r.Data() + r.Pos();
    const size_t avail = r.Remaining();
    size_t pos = 0, at = 0;
    bool whole = true;
    while (at < size) {
        if (pos >= avail) {
            whole = false;
            break;
        }
        const uint8_t n = in[pos++];
        if (n < 128) {
            const size_t count = size_t(n) + 1;
            if (count > avail - pos) {
                whole = false;
                break;
            }
            const size_t kept = std::min(count, size - at);
            std::memcpy(out + at, in + pos, kept);
            pos += count;
            at += kept;
        } else if (n > 128) {
            if (pos >= avail) {
                whole = false;
                break;
            }
            const uint8_t v = in[pos++];
            const size_t kept = std::min<size_t>(257 - n, size - at);
            std::memset(out + at, v, kept);
            at += kept;
        }
    }
    r.Skip(pos);
    return whole;
}

// One channel's PackBits data decoded a row at a time: a run left over at a row's end carries
// into the next row, and every control byte's data is taken from the input whole when the
// control byte is read, as UnpackBitsPlane takes it, so both end a plane at the same byte.
class PackBitsRows {
public:
    // Rows are written with up to kSlack bytes past their end: short runs are copied as a whole
    // block of that size.
    static constexpr size_t kSlack = kPsdRowSlack;

    PackBitsRows(std::span<const uint8_t> data, size_t start) : in_(data.data()), avail_(data.size()), pos_(start) {}
    // False when the data ends before the row is full.
    bool Row(uint8_t* out, size_t size) {
        size_t at = 0;
        while (at < size) {
            if (literal_ > 0) {  // carried over from the row before
                const size_t k = std::min(literal_, size - at);
                std::memcpy(out + at, from_, k);
                from_ += k, literal_ -= k, at += k;
                continue;
            }
            if (repeat_ > 0) {
                const size_t k = std::min(repeat_, size - at);
                std::memset(out + at, value_, k);
                repeat_ -= k, at += k;
                continue;
            }
            if (pos_ >= avail_) return false;
            const uint8_t n = in_[pos_++];
            if (n < 128) {
                const size_t count = size_t(n) + 1;
                if (count > avail_ - pos_) return false;
                const uint8_t* from = in_ + pos_;
                const bool wholeBlock = count <= kSlack && avail_ - pos_ >= kSlack;
                pos_ += count;
                if (count > size - at) {
                    from_ = from, literal_ = count;
                } else {
                    if (wholeBlock)
                        std::memcpy(out + at, from, kSlack);
                    else
                        std::memcpy(out + at, from, count);
                    at += count;
                }
            } else if (n > 128) {
                if (pos_ >= avail_) return false;
                const uint8_t value = in_[pos_++];
                const size_t count = 257 - size_t(n);
                if (count > size - at) {
                    value_ = value, repeat_ = count;
                } else {
                    if (count <= kSlack)
                        std::memset(out + at, value, kSlack);
                    else
                        std::memset(out + at, value, count);
                    at += count;
                }
            }
        }
        return true;
    }
    // Where the channel's data ended (a run cut at the plane's end counts as read).
    size_t End() const { return pos_; }

private:
    const uint8_t* in_;
    size_t avail_, pos_;
    const uint8_t* from_ = nullptr;
    size_t literal_ = 0, repeat_ = 0;
    uint8_t value_ = 0;
};

// The PackBits composite (row counts, then each channel's rows) decoded row by row: `convert`
// gets the row number and a row of each of the first `used` channels. Each channel's data is
// taken to start where the row counts say the channel before ended; the rows are right only when
// every channel's data indeed ends there, so false (nothing known to be right) when it does not,
// or when the data is cut short, and the caller decodes plane after plane instead.
template <class Convert>
bool DecodeRowsDirect(std::span<const uint8_t> composite, uint32_t rows, size_t rowBytes, uint16_t channels, int used,
                      Convert&& convert) {
    std::vector<size_t> starts(static_cast<size_t>(used));
    size_t at = size_t(rows) * channels * 2;
    for (int c = 0; c < used; ++c) {
        starts[size_t(c)] = at;
        for (uint32_t y = 0; y < rows; ++y) at += LoadU16BE(composite.data() + (size_t(c) * rows + y) * 2);
        if (at > composite.size()) return false;
    }
    std::vector<PackBitsRows> streams;
    streams.reserve(size_t(used));
    for (int c = 0; c < used; ++c) streams.emplace_back(composite, starts[size_t(c)]);
    const size_t stride = rowBytes + kPsdRowSlack;
    std::vector<uint8_t> buffer(stride * size_t(used));
    const uint8_t* row[4] = {};
    for (int c = 0; c < used; ++c) row[c] = buffer.data() + stride * size_t(c);
    for (uint32_t y = 0; y < rows; ++y) {
        for (int c = 0; c < used; ++c)
            if (!streams[size_t(c)].Row(buffer.data() + stride * size_t(c), rowBytes)) return false;
        convert(y, row);
    }
    for (int c = 0; c + 1 < used; ++c)
        if (streams[size_t(c)].End() != starts[size_t(c) + 1]) return false;
    return true;
}

// The PackBits composite decoded with every row of every channel used taken from where the row
// counts put it, on several threads: `convert` gets the row number and a row of each channel.
// False when a row does not decode from exactly its own bytes (runs crossing rows, counts that do
// not match the data, data cut short): the rows then come from the channel streams instead.
template <class Convert>
bool DecodeRowsParallel(std::span<const uint8_t> composite, uint32_t rows, size_t rowBytes, uint16_t channels, int used,
                        size_t work, Convert&& convert) {
    // Where each row of each channel used starts, and its length.
    std::vector<size_t> starts(size_t(rows) * size_t(used) + 1);
    size_t at = size_t(rows) * channels * 2;
    for (size_t i = 0; i < size_t(rows) * size_t(used); ++i) {
        starts[i] = at;
        at += LoadU16BE(composite.data() + i * 2);
    }
    starts.back() = at;
    if (at > composite.size()) return false;
    std::atomic<bool> broken{false};
    const size_t stride = rowBytes + kPsdRowSlack;
    ForRowBlocks(rows, rowBytes * size_t(used), RowThreads(work), [&](uint32_t first, uint32_t last) {
        if (broken.load(std::memory_order_relaxed)) return;
        // The rows of this block, a channel after another.
        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[stride * size_t(used)]);
        if (!buffer) return broken.store(true);
        const uint8_t* row[4] = {};
        for (int c = 0; c < used; ++c) row[c] = buffer.get() + stride * size_t(c);
        for (uint32_t y = first; y < last; ++y) {
            for (int c = 0; c < used; ++c) {
                const size_t i = size_t(c) * rows + y;
                if (!UnpackRowExact(composite, starts[i], starts[i + 1] - starts[i], buffer.get() + stride * size_t(c),
                                    rowBytes))
                    return broken.store(true);
            }
            convert(y, row);
        }
    });
    return !broken.load();
}

}  // namespace

bool IsPsdSignature(std::span<const uint8_t> first) {
    if (first.size() < 12 || std::memcmp(first.data(), "8BPS", 4) != 0) return false;
    if (LoadU16BE(first.data() + 4) != 1) return false;
    return std::all_of(first.begin() + 6, first.begin() + 12, [](uint8_t b) { return b == 0; });
}

DecodeResult PsdReader::ReadResources(std::span<const uint8_t> section) {
    // Blocks are read by their layout whatever their signature; a block that does not fit the
    // section ends the scan without failing the file.
    orv::ByteReader r(section);
    while (r.Has(12)) {
        r.Skip(4);  // signature
        const uint16_t id = r.U16BE();
        const uint8_t nameLength = r.U8();
        r.Skip(nameLength + ((nameLength & 1) ? 0 : 1));  // the name field is even in size
        const uint32_t size = r.U32BE();
        if (!r.Ok()) break;
        const uint64_t padded = uint64_t(size) + (size & 1);
        if (padded > r.Remaining()) break;
        orv::ByteReader data(r.Bytes(size_t(size)));
        r.Skip(size_t(padded - size));
        if (id == 1005 && size >= 10) {
            hRes_ = data.U16BE();
            data.Skip(6);
            vRes_ = data.U16BE();
            hasResolution_ = true;
        } else if (id == 1046 && size >= 2) {
            indexedColors_ = data.U16BE();
        }
    }
    return DecodeResult::Ok;
}

DecodeResult PsdReader::Open(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
    *this = PsdReader();
    bytes_ = bytes;
    if (bytes.size() < kPsdHeaderSize) return Fail(kPsdBadHeader, DecodeResult::Truncated);
    if (!IsPsdSignature(bytes)) return Fail(kPsdBadHeader, DecodeResult::Unsupported);
    orv::ByteReader r(bytes);
    r.Skip(12);
    channels_ = r.U16BE();
    rows_ = r.U32BE();
    columns_ = r.U32BE();
    depth_ = r.U16BE();
    mode_ = r.U16BE();

    // Colour-mode data: the table of indexed files, the curves of duotone files.
    const uint32_t colorLength = r.U32BE();
    if (!r.Ok()) return Fail(kPsdBadColorModeData, DecodeResult::Truncated);
    if (colorLength > r.Remaining()) return Fail(kPsdBadColorModeData, DecodeResult::Truncated);
    colorData_ = r.Bytes(colorLength);

    const uint32_t resourceLength = r.U32BE();
    if (!r.Ok() || resourceLength > r.Remaining()) return Fail(kPsdBadResources, DecodeResult::Truncated);
    ReadResources(r.Bytes(resourceLength));

    const uint32_t layerLength = r.U32BE();
    if (!r.Ok() || layerLength > r.Remaining()) return Fail(kPsdBadLayerSection, DecodeResult::Truncated);
    r.Skip(layerLength);

    if (!r.Has(2)) return Fail(kPsdBadImageData, DecodeResult::Truncated);
    compression_ = r.U16BE();
    if (compression_ == 2) return Fail(kPsdZip, DecodeResult::Unsupported);
    if (compression_ == 3) return Fail(kPsdZipPredicted, DecodeResult::Unsupported);
    if (compression_ > 1) return Fail(kPsdBadCompression, DecodeResult::Unsupported);
    composite_ = bytes.subspan(r.Pos());

    if (depth_ != 8 && depth_ != 16) return Fail(kPsdNoBitmap, DecodeResult::Unsupported);
    if (ChannelsUsed(mode_, channels_) == 0) return Fail(kPsdNoBitmap, DecodeResult::Unsupported);
    if (rows_ == 0 || columns_ == 0) return Fail(kPsdNoBitmap, DecodeResult::Damaged);
    if (channels_ < ChannelsNeeded(mode_)) return Fail(kPsdNoBitmap, DecodeResult::Damaged);
    // Indexed pixels need the 256-entry table; resource 1046 only bounds the count used.
    if (mode_ == kPsdIndexed && colorData_.size() != kPsdPaletteSize) return Fail(kPsdNoBitmap, DecodeResult::Damaged);
    if (!limits.Allows(columns_, rows_, channels_, depth_)) return Fail(kPsdNoBitmap, DecodeResult::TooLarge);

    // The composite must be there before anything is allocated for it: every plane in full for
    // raw data; for PackBits the row counts, and two bytes for every 128 bytes of the planes.
    const uint64_t plane = uint64_t(rows_) * columns_ * (depth_ / 8);
    const uint64_t total = plane * channels_;
    if (compression_ == 0 && total > composite_.size()) return Fail(kPsdBadImageData, DecodeResult::Truncated);
    if (compression_ == 1) {
        const uint64_t counts = uint64_t(rows_) * channels_ * 2;
        const uint64_t used = plane * ChannelsUsed(mode_, channels_);
        if (counts > composite_.size() || (used + 127) / 128 * 2 > composite_.size() - counts)
            return Fail(kPsdBadImageData, DecodeResult::Truncated);
    }
    opened_ = true;
    code_ = kPsdDone;
    return result_ = DecodeResult::Ok;
}

DecodeResult PsdReader::UnpackPlanes(int count, std::unique_ptr<uint8_t[]>& planes) const {
    const size_t plane = size_t(rows_) * columns_ * (depth_ / 8);
    try {
        planes.reset(new uint8_t[plane * size_t(count)]);  // every byte is written, or the read fails
    } catch (const std::bad_alloc&) {
        return DecodeResult::TooLarge;
    }
    AdviseHugePages(planes.get(), plane * size_t(count));
    orv::ByteReader r(composite_);
    r.Skip(size_t(rows_) * channels_ * 2);  // the compressed size of every row: not needed
    for (int c = 0; c < count; ++c)
        if (!UnpackBitsPlane(r, planes.get() + plane * size_t(c), plane)) return DecodeResult::Truncated;
    return DecodeResult::Ok;
}

DecodeResult PsdReader::Decode(PackedDib& out) {
    out = {};
    if (!opened_) return result_;
    const int used = ChannelsUsed(mode_, channels_);
    const size_t s = depth_ / 8;
    const size_t plane = size_t(rows_) * columns_ * s;
    PackedDib dib = CreateEmptyDib(int(columns_), int(rows_), 24, false);
    if (dib.IsNull()) return Fail(kPsdNoBitmap, DecodeResult::TooLarge);
    // Resolution 1005 in pixels per inch, as pixels per metre (72 gives 2834).
    const int32_t xppm = hasResolution_ ? int32_t(int64_t(hRes_) * 10000 / 254) : kDefaultPelsPerMeter;
    const int32_t yppm = hasResolution_ ? int32_t(int64_t(vRes_) * 10000 / 254) : kDefaultPelsPerMeter;
    StoreU32LE(dib.Data() + 24, uint32_t(xppm));
    StoreU32LE(dib.Data() + 28, uint32_t(yppm));

    // Samples are big-endian; 8-bit modes read their first byte, the others the whole value.
    const uint32_t maxValue = depth_ == 16 ? 65535 : 255;
    const bool grey = mode_ == kPsdGray || mode_ == kPsdDuotone || (mode_ == kPsdMultichannel && used == 1);
    const int paletteCount = indexedColors_ >= 1 ? std::min(indexedColors_, 256) : 256;
    const uint64_t inkScale = uint64_t(maxValue) * maxValue;
    // Rows are stored bottom-up; each is padded to four bytes, and the padding is cleared here as
    // the rows are written (the block comes uncleared, maybe from an earlier picture).
    uint8_t* const pixels = FindDibPixels(dib.Data());
    const size_t dibStride = size_t(DibStride(columns_, 24));
    const size_t padding = dibStride - size_t(columns_) * 3;
    // A picture larger than the processor's caches is written past them: the stores then need
    // not read each line first, and the rows would be pushed out of the cache anyway.
    const bool stream = dibStride * rows_ >= (size_t(16) << 20);
    // One row of the picture from one row of each channel used; rows may be done on any thread.
    const auto convert = [&](uint32_t y, const uint8_t* const* ch) {
        uint8_t* dst = pixels + dibStride * (rows_ - 1 - y);
        if (padding) std::memset(dst + size_t(columns_) * 3, 0, padding);
        auto sample = [&](int c, size_t x) -> uint32_t {
            const uint8_t* p = ch[c] + x * s;
            return s == 2 ? LoadU16BE(p) : *p;
        };
        // Grey and RGB take the first byte of each sample (the high byte of 16-bit ones).
        if (grey) {
            InterleaveBgr(ch[0], ch[0], ch[0], s, dst, columns_, stream);
        } else if (mode_ == kPsdRgb) {
            InterleaveBgr(ch[0], ch[1], ch[2], s, dst, columns_, stream);
        } else if (mode_ == kPsdIndexed) {
            for (uint32_t x = 0; x < columns_; ++x, dst += 3) {
                // Indices past the colour count read the first entry.
                int index = ch[0][x * s];
                if (index >= paletteCount) index = 0;
                dst[2] = colorData_[size_t(index)];
                dst[1] = colorData_[256 + size_t(index)];
                dst[0] = colorData_[512 + size_t(index)];
            }
        } else if (mode_ == kPsdCmyk || mode_ == kPsdMultichannel) {
            // Inks are stored inverted (full value is no ink): each component is the paper
            // left by its ink and by black, (C / max) x (K / max) x 255 rounded.
            for (uint32_t x = 0; x < columns_; ++x, dst += 3) {
                const uint64_t k = used >= 4 ? sample(3, x) : maxValue;
                for (int c = 0; c < 3; ++c)
                    dst[2 - c] = uint8_t((uint64_t(sample(c, x)) * k * 255 + inkScale / 2) / inkScale);
            }
        } else {  // Lab
            for (uint32_t x = 0; x < columns_; ++x, dst += 3) {
                const int L = int(sample(0, x) * 100 / maxValue);
                const double step = (maxValue + 1) / 256.0;
                const int a = int(std::trunc(sample(1, x) / step - 128));
                const int b = int(std::trunc(sample(2, x) / step - 128));
                uint8_t rgb[3];
                LabToRgb(L, a, b, rgb);
                dst[0] = rgb[2], dst[1] = rgb[1], dst[2] = rgb[0];
            }
        }
    };

    const size_t rowBytes = size_t(columns_) * s;
    // The picture and the channels read for it, in bytes: what the threads share out.
    const size_t work = dibStride * rows_ + plane * size_t(used);
    const auto convertPlanes = [&](const uint8_t* planes) {
        ForRowBlocks(rows_, rowBytes * size_t(used), RowThreads(work), [&](uint32_t first, uint32_t last) {
            const uint8_t* ch[4] = {};
            for (uint32_t y = first; y < last; ++y) {
                for (int c = 0; c < used; ++c) ch[c] = planes + plane * size_t(c) + rowBytes * y;
                convert(y, ch);
            }
        });
    };
    if (compression_ == 0) {
        convertPlanes(composite_.data());
    } else if (!DecodeRowsParallel(composite_, rows_, rowBytes, channels_, used, work, convert) &&
               !DecodeRowsDirect(composite_, rows_, rowBytes, channels_, used, convert)) {
        std::unique_ptr<uint8_t[]> unpacked;
        if (DecodeResult res = UnpackPlanes(used, unpacked); res != DecodeResult::Ok)
            return Fail(kPsdBadImageData, res);
        convertPlanes(unpacked.get());
    }
    out = std::move(dib);
    code_ = kPsdDone;
    return result_ = DecodeResult::Ok;
}

int PsdReader::Load(const std::filesystem::path& path, const DecodeLimits& limits) {
    bitmap_ = {};
    MappedFile file;
    if (!file.Open(path)) {
        *this = PsdReader();
        return code_;
    }
    if (Open(file.Bytes(), limits) == DecodeResult::Ok) Decode(bitmap_);
    opened_ = false;  // the bytes go with the file
    bytes_ = colorData_ = composite_ = {};
    return code_;
}

bool GetPsdImageSize(std::span<const uint8_t> bytes, int* width, int* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (bytes.size() < 22 || !IsPsdSignature(bytes)) return false;
    if (width) *width = int(std::min<uint32_t>(LoadU32BE(bytes.data() + 18), INT32_MAX));
    if (height) *height = int(std::min<uint32_t>(LoadU32BE(bytes.data() + 14), INT32_MAX));
    return true;
}

bool GetPsdImageSize(const std::filesystem::path& path, int* width, int* height) {
    // Mapped, not opened for reading: a pipe under a picture's name must not hold the caller.
    MappedFile file;
    if (!file.Open(path)) return GetPsdImageSize(std::span<const uint8_t>(), width, height);
    return GetPsdImageSize(file.Bytes(), width, height);
}

}  // namespace img
