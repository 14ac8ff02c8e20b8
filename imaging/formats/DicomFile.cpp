// DICOM files. A file is an optional 128-byte preamble and "DICM", then a data set: elements of
// a group and element number, a value representation (VR, two letters; written in the file
// ("explicit") or known from the data dictionary ("implicit")), a length and a value. Group 0002
// (the file meta information) is always explicit VR little endian; the rest of the data set is
// written as its Transfer Syntax UID (0002,0010) says. What makes the format awkward:
//
// - Whether a VR is explicit is not visible in an element; guessing per element misreads known
//   elements written as "UN". The transfer syntax decides here, and a file without meta
//   information is probed once at its first element.
// - Sequences (SQ, or any element of undefined length) hold nested data sets whose elements look
//   like top-level ones: an icon's Rows, Columns and Pixel Data inside an Icon Image Sequence
//   would override the image's. Sequences are skipped whole to their delimiters, nesting bounded
//   by kMaxSequenceDepth; only top-level elements count.
// - Pixel data is native (samples of 8, 12 packed or 16 bits, interleaved or planar, frame after
//   frame) or encapsulated (items of compressed fragments, one or more per frame). Only the
//   transfer syntaxes listed in TransferSyntaxKind are read; the others (big endian, deflated,
//   RLE, JPEG-LS, JPEG 2000, 12-bit JPEG) are refused, never drawn as samples.
//
// Every count from the file is bounded before use: sizes by the DecodeLimits, frames by the bytes
// present, tables by 65,536 entries, and every index into a table is clamped.
#include "imaging/formats/DicomFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/DibImage.h"
#include "imaging/formats/BinaryReader.h"
#include "imaging/formats/DicomDictionary.h"
#include "imaging/formats/ImageChain.h"
#include "imaging/formats/JpegFile.h"
#include "imaging/formats/LosslessJpeg.h"
#include "imaging/formats/MappedFile.h"

namespace img {

namespace {

constexpr uint32_t kUndefinedLength = 0xFFFFFFFFu;
constexpr int kMaxSequenceDepth = 64;
constexpr size_t kMaxTableEntries = 65536;
constexpr size_t kMaxElements = 1u << 20;  // elements of one data set, nested ones included

constexpr uint32_t Tag(uint16_t group, uint16_t element) { return (uint32_t(group) << 16) | element; }
constexpr uint32_t kTagTransferSyntax = Tag(0x0002, 0x0010);
constexpr uint32_t kTagSamplesPerPixel = Tag(0x0028, 0x0002);
constexpr uint32_t kTagPhotometric = Tag(0x0028, 0x0004);
constexpr uint32_t kTagPlanar = Tag(0x0028, 0x0006);
constexpr uint32_t kTagFrames = Tag(0x0028, 0x0008);
constexpr uint32_t kTagRows = Tag(0x0028, 0x0010);
constexpr uint32_t kTagColumns = Tag(0x0028, 0x0011);
constexpr uint32_t kTagBitsAllocated = Tag(0x0028, 0x0100);
constexpr uint32_t kTagBitsStored = Tag(0x0028, 0x0101);
constexpr uint32_t kTagPixelRepresentation = Tag(0x0028, 0x0103);
constexpr uint32_t kTagRedDescriptor = Tag(0x0028, 0x1101);
constexpr uint32_t kTagGreyLut = Tag(0x0028, 0x1200);
constexpr uint32_t kTagRedLut = Tag(0x0028, 0x1201);
constexpr uint32_t kTagGreenLut = Tag(0x0028, 0x1202);
constexpr uint32_t kTagBlueLut = Tag(0x0028, 0x1203);
constexpr uint32_t kTagLutData = Tag(0x0028, 0x3006);
constexpr uint32_t kTagPixelData = Tag(0x7FE0, 0x0010);
constexpr uint32_t kTagItem = Tag(0xFFFE, 0xE000);
constexpr uint32_t kTagItemEnd = Tag(0xFFFE, 0xE00D);
constexpr uint32_t kTagSequenceEnd = Tag(0xFFFE, 0xE0DD);

enum class Syntax { ImplicitLittle, ExplicitLittle, Jpeg, JpegLossless, Refused };

// The transfer syntaxes read; every other one is refused.
Syntax TransferSyntaxKind(const std::string& uid) {
    if (uid.empty() || uid == "1.2.840.10008.1.2") return Syntax::ImplicitLittle;
    if (uid == "1.2.840.10008.1.2.1") return Syntax::ExplicitLittle;
    // Baseline and extended (8-bit) sequential: libjpeg refuses 12-bit frames itself.
    if (uid == "1.2.840.10008.1.2.4.50" || uid == "1.2.840.10008.1.2.4.51") return Syntax::Jpeg;
    if (uid == "1.2.840.10008.1.2.4.57" || uid == "1.2.840.10008.1.2.4.70") return Syntax::JpegLossless;
    return Syntax::Refused;
}

// VRs whose length field is 32 bits (after two reserved bytes) in explicit VR.
bool HasLongLength(const char vr[2]) {
    static const char* const kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
    for (const char* l : kLong)
        if (vr[0] == l[0] && vr[1] == l[1]) return true;
    return false;
}

bool IsUpper(int c) { return c >= 'A' && c <= 'Z'; }

struct Element {
    uint32_t tag = 0;
    char vr[3] = {};
    uint32_t length = 0;
    size_t valueAt = 0;
};

// What the data set says about its picture.
struct DicomImageInfo {
    std::string transferSyntax;
    std::string photometric = "MONOCHROME2";
    uint32_t samples = 1;
    bool planar = false;
    uint32_t frames = 1;
    uint32_t rows = 0, columns = 0;
    uint32_t bitsAllocated = 8;
    uint32_t bitsStored = 0;  // 0: as allocated
    bool signedSamples = false;
    std::vector<uint16_t> greyLut;
    std::vector<uint16_t> lut[3];  // red, green, blue palette tables
    int32_t lutFirst = 0;          // the pixel value the tables' first entries stand for
    bool havePixelData = false;
    size_t pixelAt = 0;
    uint32_t pixelLength = 0;  // kUndefinedLength: encapsulated
};

class DataSetReader {
public:
    DataSetReader(std::span<const uint8_t> bytes) { ReaderAttachMemory(reader_, bytes); }

    DecodeResult Read(DicomImageInfo& info) {
        orv::ByteReader& r = reader_.bytes;
        if (r.Size() >= 132) {
            const uint8_t* m = r.Data() + 128;
            if (std::toupper(m[0]) == 'D' && std::toupper(m[1]) == 'I' && std::toupper(m[2]) == 'C' &&
                std::toupper(m[3]) == 'M')
                r.Seek(132);
        }
        dataSetExplicit_ = ProbeExplicit();
        size_t count = 0;
        for (;;) {
            if (r.Remaining() == 0) return DecodeResult::Truncated;
            if (++count > kMaxElements) return DecodeResult::Damaged;
            const size_t start = r.Pos();
            Element e;
            if (!ReadHeader(e)) return DecodeResult::Truncated;
            if (e.tag >> 16 != 0x0002 && !metaDone_) {
                // The first element past the meta information: the transfer syntax now rules.
                metaDone_ = true;
                const Syntax s = TransferSyntaxKind(info.transferSyntax);
                if (s == Syntax::Refused) return DecodeResult::Unsupported;
                r.Seek(start);
                dataSetExplicit_ = info.transferSyntax.empty() ? ProbeExplicit() : s != Syntax::ImplicitLittle;
                if (!ReadHeader(e)) return DecodeResult::Truncated;
            }
            if (e.tag == kTagPixelData) {
                info.havePixelData = true;
                info.pixelAt = e.valueAt;
                info.pixelLength = e.length;
                return DecodeResult::Ok;
            }
            if (e.length == kUndefinedLength || (e.vr[0] == 'S' && e.vr[1] == 'Q')) {
                const DecodeResult s = SkipSequence(e);
                if (s != DecodeResult::Ok) return s;
                continue;
            }
            if (!r.Has(e.length)) return DecodeResult::Truncated;
            const std::span<const uint8_t> value = r.Bytes(e.length);
            Use(e, value, info);
        }
    }

private:
    // Explicit VR when the first element's bytes 4-5 are two capital letters.
    bool ProbeExplicit() const {
        const orv::ByteReader& r = reader_.bytes;
        if (r.Remaining() < 6) return false;
        const uint8_t* p = r.Data() + r.Pos();
        return IsUpper(p[4]) && IsUpper(p[5]);
    }

    bool ReadHeader(Element& e) {
        orv::ByteReader& r = reader_.bytes;
        if (!r.Has(8)) return false;
        const uint16_t group = r.U16LE(), element = r.U16LE();
        e.tag = Tag(group, element);
        const bool isExplicit = group == 0x0002 ? true : dataSetExplicit_;
        if (group == 0xFFFE) {
            e.vr[0] = e.vr[1] = 0;
            e.length = r.U32LE();
        } else if (isExplicit) {
            e.vr[0] = char(r.U8());
            e.vr[1] = char(r.U8());
            if (HasLongLength(e.vr)) {
                r.Skip(2);
                e.length = r.U32LE();
            } else {
                e.length = r.U16LE();
            }
        } else {
            const char* vr = DicomDictionaryVr(group, element);
            e.vr[0] = vr[0];
            e.vr[1] = vr[1];
            e.length = r.U32LE();
        }
        e.valueAt = r.Pos();
        return r.Ok();
    }

    // Past a sequence (or an element of undefined length) and everything nested in it.
    DecodeResult SkipSequence(const Element& first) {
        orv::ByteReader& r = reader_.bytes;
        if (first.length != kUndefinedLength) return r.Skip(first.length) ? DecodeResult::Ok : DecodeResult::Truncated;
        int depth = 1;
        size_t count = 0;
        while (depth > 0) {
            if (++count > kMaxElements) return DecodeResult::Damaged;
            Element e;
            if (!ReadHeader(e)) return DecodeResult::Truncated;
            if (e.tag == kTagItemEnd || e.tag == kTagSequenceEnd) {
                --depth;
                continue;
            }
            if (e.length == kUndefinedLength) {
                if (++depth > kMaxSequenceDepth) return DecodeResult::Damaged;
                continue;
            }
            if (!r.Skip(e.length)) return DecodeResult::Truncated;
        }
        return DecodeResult::Ok;
    }

    static std::string Text(std::span<const uint8_t> v) {
        std::string s(v.begin(), v.end());
        while (!s.empty() && (s.back() == '\0' || s.back() == ' ')) s.pop_back();
        size_t i = 0;
        while (i < s.size() && s[i] == ' ') ++i;
        return s.substr(i);
    }
    static uint32_t U16(std::span<const uint8_t> v) { return v.size() >= 2 ? orv::LoadU16LE(v.data()) : 0; }
    static std::vector<uint16_t> Table(std::span<const uint8_t> v, bool bytes) {
        std::vector<uint16_t> t;
        const size_t n = std::min(bytes ? v.size() : v.size() / 2, kMaxTableEntries);
        t.reserve(n);
        for (size_t i = 0; i < n; ++i) t.push_back(bytes ? v[i] : orv::LoadU16LE(&v[2 * i]));
        return t;
    }

    // The values of the known elements, read by what the element holds whatever VR the file gives.
    void Use(const Element& e, std::span<const uint8_t> v, DicomImageInfo& info) {
        switch (e.tag) {
        case kTagTransferSyntax: info.transferSyntax = Text(v); break;
        case kTagSamplesPerPixel: info.samples = U16(v); break;
        case kTagPhotometric: info.photometric = Text(v); break;
        case kTagPlanar: info.planar = U16(v) == 1; break;
        case kTagFrames: {
            const std::string t = Text(v);
            uint64_t n = 0;
            for (char c : t) {
                if (c < '0' || c > '9') break;
                n = std::min<uint64_t>(n * 10 + uint64_t(c - '0'), UINT32_MAX);
            }
            info.frames = uint32_t(n);
            break;
        }
        case kTagRows: info.rows = U16(v); break;
        case kTagColumns: info.columns = U16(v); break;
        case kTagBitsAllocated: info.bitsAllocated = U16(v); break;
        case kTagBitsStored: info.bitsStored = U16(v); break;
        case kTagPixelRepresentation: info.signedSamples = U16(v) == 1; break;
        case kTagRedDescriptor:
            // Entries, first mapped value (US or SS by the pixel representation), bits.
            if (v.size() >= 4) info.lutFirst = int32_t(orv::LoadU16LE(v.data() + 2));
            break;
        case kTagGreyLut:
        case kTagLutData: info.greyLut = Table(v, info.bitsAllocated <= 8); break;
        case kTagRedLut: info.lut[0] = Table(v, false); break;
        case kTagGreenLut: info.lut[1] = Table(v, false); break;
        case kTagBlueLut: info.lut[2] = Table(v, false); break;
        default: break;
        }
    }

    BinaryReader reader_;
    bool dataSetExplicit_ = true;
    bool metaDone_ = false;

public:
    const orv::ByteReader& Bytes() const { return reader_.bytes; }
};

// The samples of one frame of native pixel data (or of a decoded lossless JPEG frame).
struct FrameSamples {
    const uint8_t* bytes = nullptr;   // native
    const uint16_t* words = nullptr;  // decoded
    uint32_t bitsAllocated = 8;

    uint32_t operator[](size_t i) const {
        if (words) return words[i];
        switch (bitsAllocated) {
        case 8: return bytes[i];
        case 16: return orv::LoadU16LE(bytes + 2 * i);
        default: {
            // 12 bits packed: two samples in three bytes, low bits first.
            const uint8_t* p = bytes + (i / 2) * 3;
            return (i & 1) ? (uint32_t(p[1]) >> 4) | (uint32_t(p[2]) << 4)
                           : uint32_t(p[0]) | ((uint32_t(p[1]) & 15) << 8);
        }
        }
    }
};

class FrameConverter {
public:
    explicit FrameConverter(const DicomImageInfo& info) : info_(info) {
        bits_ = info.bitsStored == 0 || info.bitsStored > info.bitsAllocated ? info.bitsAllocated : info.bitsStored;
        mask_ = bits_ >= 32 ? 0xFFFFFFFFu : (1u << bits_) - 1;
        palette_ = info.photometric == "PALETTE COLOR";
        inverted_ = info.photometric == "MONOCHROME1";
    }

    bool Colour() const { return palette_ || info_.samples >= 3; }

    // Fills a page made at 24 bits (colour) or 8 bits with a grey ramp.
    void Convert(const FrameSamples& s, CDibImage& page) const {
        const size_t width = info_.columns, height = info_.rows, pixels = width * height;
        const uint32_t spp = info_.samples;
        std::vector<uint32_t> grey;
        uint32_t lo = UINT32_MAX, hi = 0;
        if (!Colour()) {
            grey.resize(pixels);
            for (size_t i = 0; i < pixels; ++i) {
                uint32_t v = s[i] & mask_;
                if (info_.signedSamples) v ^= 1u << (bits_ - 1);  // two's complement into unsigned order
                if (!info_.greyLut.empty()) v = info_.greyLut[std::min<size_t>(v, info_.greyLut.size() - 1)];
                grey[i] = v;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        const bool stretch = !Colour() && (info_.bitsAllocated > 8 || !info_.greyLut.empty());
        for (size_t y = 0; y < height; ++y) {
            uint8_t* row = page.GetBits() + (height - 1 - y) * size_t(page.stride);
            for (size_t x = 0; x < width; ++x) {
                const size_t p = y * width + x;
                if (!Colour()) {
                    uint32_t v = grey[p];
                    uint8_t g;
                    if (stretch)
                        // Deep samples are drawn from the frame's darkest to its lightest.
                        g = hi > lo ? uint8_t(uint64_t(v - lo) * 255 / (hi - lo)) : 0;
                    else
                        g = mask_ >= 255 ? uint8_t(std::min<uint32_t>(v, 255)) : uint8_t(v * 255 / mask_);
                    row[x] = inverted_ ? uint8_t(255 - g) : g;
                    continue;
                }
                uint8_t rgb[3];
                if (palette_) {
                    uint32_t index = s[p] & mask_;
                    const int64_t at = int64_t(index) - info_.lutFirst;
                    for (int c = 0; c < 3; ++c) {
                        const auto& t = info_.lut[c];
                        rgb[c] =
                            t.empty() ? 0 : uint8_t(t[size_t(std::clamp<int64_t>(at, 0, int64_t(t.size()) - 1))] / 257);
                    }
                } else {
                    for (uint32_t c = 0; c < 3; ++c) rgb[c] = Level(s[info_.planar ? c * pixels + p : p * spp + c]);
                    if (spp == 4) {
                        const uint8_t a = Level(s[info_.planar ? 3 * pixels + p : p * spp + 3]);
                        page.SetMaskValue(int(x), int(y), uint8_t(255 - a));
                    }
                }
                row[3 * x] = rgb[2];
                row[3 * x + 1] = rgb[1];
                row[3 * x + 2] = rgb[0];
            }
        }
    }

private:
    uint8_t Level(uint32_t v) const {
        v &= mask_;
        return mask_ == 255 ? uint8_t(v) : uint8_t(uint64_t(v) * 255 / mask_);
    }

    const DicomImageInfo& info_;
    uint32_t bits_ = 8;
    uint32_t mask_ = 255;
    bool palette_ = false;
    bool inverted_ = false;
};

std::vector<PaletteEntry> GreyRamp() { return MakeGreyPalette(256); }

// The fragments of encapsulated pixel data grouped into frames: a fragment that starts a JPEG
// stream (FF D8) starts a frame, unless there are exactly as many fragments as frames.
DecodeResult CollectFrames(std::span<const uint8_t> bytes, size_t at, uint32_t frames,
                           std::vector<std::vector<uint8_t>>& out) {
    orv::ByteReader r(bytes);
    r.Seek(at);
    std::vector<std::span<const uint8_t>> fragments;
    bool first = true;
    while (r.Has(8)) {
        const uint16_t group = r.U16LE(), element = r.U16LE();
        const uint32_t tag = Tag(group, element), length = r.U32LE();
        if (tag == kTagSequenceEnd) break;
        if (tag != kTagItem || length == kUndefinedLength) return DecodeResult::Damaged;
        if (!r.Has(length)) return DecodeResult::Truncated;
        const auto data = r.Bytes(length);
        if (!first) fragments.push_back(data);
        first = false;  // the basic offset table
    }
    if (fragments.empty()) return DecodeResult::Truncated;
    const bool oneEach = fragments.size() == frames;
    for (const auto& f : fragments) {
        const bool starts = f.size() >= 2 && f[0] == 0xFF && f[1] == 0xD8;
        if (out.empty() || oneEach || (starts && frames > 1)) {
            if (out.size() >= frames && !out.empty()) break;
            out.emplace_back();
        }
        out.back().insert(out.back().end(), f.begin(), f.end());
    }
    return DecodeResult::Ok;
}

}  // namespace

bool IsDicomSignature(std::span<const uint8_t> first) {
    if (first.size() < 132) return false;
    const uint8_t* m = first.data() + 128;
    return std::toupper(m[0]) == 'D' && std::toupper(m[1]) == 'I' && std::toupper(m[2]) == 'C' &&
           std::toupper(m[3]) == 'M';
}

std::unique_ptr<CDibImage> ReadDicomMemory(std::span<const uint8_t> bytes, ImageDocValues* doc,
                                           const DicomReadOptions& options, DecodeResult* result) {
    DecodeResult local = DecodeResult::Ok;
    DecodeResult& r = result ? *result : local;
    DicomImageInfo info;
    r = DataSetReader(bytes).Read(info);
    if (r != DecodeResult::Ok) return nullptr;
    if (info.rows == 0 || info.columns == 0 || info.frames == 0) {
        r = DecodeResult::Damaged;
        return nullptr;
    }
    if (!options.limits.Allows(info.columns, info.rows)) {
        r = DecodeResult::TooLarge;
        return nullptr;
    }
    const Syntax syntax = TransferSyntaxKind(info.transferSyntax);
    const bool encapsulated = info.pixelLength == kUndefinedLength;
    if (syntax == Syntax::Refused || encapsulated != (syntax == Syntax::Jpeg || syntax == Syntax::JpegLossless)) {
        r = syntax == Syntax::Refused ? DecodeResult::Unsupported : DecodeResult::Damaged;
        return nullptr;
    }
    const bool knownLayout = (info.samples == 1 || info.samples == 3 || info.samples == 4) &&
                             (info.bitsAllocated == 8 || info.bitsAllocated == 12 || info.bitsAllocated == 16);
    if (!knownLayout) {
        r = info.samples == 0 || info.bitsAllocated == 0 ? DecodeResult::Damaged : DecodeResult::Unsupported;
        return nullptr;
    }
    const uint64_t pixels = uint64_t(info.rows) * info.columns;
    // Every page together: four times what one page may hold.
    const uint64_t maxFrames = std::max<uint64_t>(1, options.limits.maxPixels * 4 / pixels);
    uint32_t frames = uint32_t(std::min<uint64_t>(info.frames, maxFrames));
    if (options.firstPageOnly) frames = 1;

    std::vector<std::unique_ptr<CDibImage>> pages;
    const auto keepGoing = [&] { return !options.keepGoing || options.keepGoing->load(); };
    if (encapsulated) {
        std::vector<std::vector<uint8_t>> streams;
        r = CollectFrames(bytes, info.pixelAt, frames, streams);
        if (r != DecodeResult::Ok) return nullptr;
        for (const auto& stream : streams) {
            if (!keepGoing()) {
                r = DecodeResult::Damaged;
                return nullptr;
            }
            auto page = std::make_unique<CDibImage>(options.settings);
            if (syntax == Syntax::Jpeg) {
                JpegReader jpeg;
                PackedDib dib;
                r = jpeg.Open(stream, options.limits);
                if (r == DecodeResult::Ok) r = jpeg.Decode(dib);
                if (r == DecodeResult::Ok && !page->Attach(std::move(dib))) r = DecodeResult::Damaged;
                if (r == DecodeResult::Ok && (jpeg.Width() != int(info.columns) || jpeg.Height() != int(info.rows)))
                    r = DecodeResult::Damaged;
                if (r == DecodeResult::Ok && info.samples == 1 && info.photometric == "MONOCHROME1") {
                    // Stored inverted: 0 is white.
                    uint8_t* bits = page->GetBits();
                    for (size_t i = 0, n = size_t(page->stride) * size_t(page->height); i < n; ++i)
                        bits[i] = uint8_t(255 - bits[i]);
                }
            } else {
                LosslessJpegImage decoded;
                r = DecodeLosslessJpeg(stream, options.limits, decoded);
                if (r == DecodeResult::Ok && (decoded.width != info.columns || decoded.height != info.rows ||
                                              decoded.components != info.samples))
                    r = DecodeResult::Damaged;
                if (r == DecodeResult::Ok) {
                    DicomImageInfo as = info;
                    as.planar = false;
                    as.bitsAllocated = decoded.precision > 8 ? 16 : 8;
                    if (as.bitsStored == 0 || as.bitsStored > decoded.precision) as.bitsStored = decoded.precision;
                    FrameConverter convert(as);
                    const auto ramp = GreyRamp();
                    const Palette grey(ramp);
                    if (!page->Create(int(info.columns), int(info.rows), convert.Colour() ? 24 : 8,
                                      convert.Colour() ? nullptr : &grey))
                        r = DecodeResult::TooLarge;
                    else {
                        if (info.samples == 4) page->CreateMask(255);
                        FrameSamples s;
                        s.words = decoded.samples.data();
                        convert.Convert(s, *page);
                    }
                }
            }
            if (r != DecodeResult::Ok) {
                if (!pages.empty()) break;  // a later frame that does not decode ends the chain
                return nullptr;
            }
            page->saveBitCount = page->bitCount;
            pages.push_back(std::move(page));
        }
    } else {
        const uint64_t sampleCount = pixels * info.samples;
        const uint64_t frameBytes =
            info.bitsAllocated == 12 ? (sampleCount * 3 + 1) / 2 : sampleCount * (info.bitsAllocated / 8);
        const uint64_t available = std::min<uint64_t>(info.pixelLength, bytes.size() - info.pixelAt);
        frames = uint32_t(std::min<uint64_t>(frames, available / frameBytes));
        if (frames == 0) {
            r = DecodeResult::Truncated;
            return nullptr;
        }
        FrameConverter convert(info);
        const auto ramp = GreyRamp();
        const Palette grey(ramp);
        for (uint32_t f = 0; f < frames; ++f) {
            if (!keepGoing()) {
                r = DecodeResult::Damaged;
                return nullptr;
            }
            auto page = std::make_unique<CDibImage>(options.settings);
            if (!page->Create(int(info.columns), int(info.rows), convert.Colour() ? 24 : 8,
                              convert.Colour() ? nullptr : &grey)) {
                r = DecodeResult::TooLarge;
                return nullptr;
            }
            if (info.samples == 4) page->CreateMask(255);
            FrameSamples s;
            s.bytes = bytes.data() + info.pixelAt + size_t(f * frameBytes);
            s.bitsAllocated = info.bitsAllocated;
            convert.Convert(s, *page);
            page->saveBitCount = page->bitCount;
            pages.push_back(std::move(page));
        }
    }
    if (doc && !options.firstPageOnly) doc->pageCount = int32_t(pages.size());
    return ChainImagePages(std::move(pages));
}

std::unique_ptr<CDibImage> ReadDicomFile(const std::filesystem::path& path, ImageDocValues* doc,
                                         const DicomReadOptions& options, DecodeResult* result) {
    return ReadPagesFromFile(ReadDicomMemory, path, doc, options, result);
}

bool GetDicomImageSize(std::span<const uint8_t> bytes, int* width, int* height) {
    DicomImageInfo info;
    if (DataSetReader(bytes).Read(info) != DecodeResult::Ok || info.rows == 0 || info.columns == 0) return false;
    if (width) *width = int(info.columns);
    if (height) *height = int(info.rows);
    return true;
}

const char* DicomDictionaryVr(uint16_t group, uint16_t element) {
    const DicomDictionaryEntry* end = kDicomDictionary + kDicomDictionarySize;
    const uint32_t key = Tag(group, element);
    const DicomDictionaryEntry* e =
        std::lower_bound(kDicomDictionary, end, key,
                         [](const DicomDictionaryEntry& a, uint32_t k) { return Tag(a.group, a.element) < k; });
    if (e != end && e->group == group && e->element == element) return e->vr;
    for (size_t i = 0; i < kDicomDictionaryRangeCount; ++i) {
        const DicomDictionaryRange& g = kDicomDictionaryRanges[i];
        if (group >= g.groupFirst && group <= g.groupLast && element >= g.elementFirst && element <= g.elementLast)
            return g.vr;
    }
    // Group lengths (gggg,0000) are UL in every group.
    return element == 0 ? "UL" : "UN";
}

}  // namespace img
