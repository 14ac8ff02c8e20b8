// Netpbm files. A file is one or more images back to back, each "P" and a type digit, a header
// of whitespace-separated decimal numbers (comments from "#" to the line end may stand between
// them) and the samples: decimal text for P1-P3, bytes for P4-P6 (two bytes, most significant
// first, when the maximum value is above 255). "P7" is two formats: the arbitrary map (PAM),
// whose header is keyword lines up to ENDHDR, and the 3-3-2 colour thumbnails some viewers
// keep ("P7 332" then width, height and 255, one byte a pixel). They are told apart by what
// follows the magic.
//
// Every number is checked before use: sizes against the DecodeLimits, the maximum value 1 to
// 65,535, the data a picture needs against the bytes left (before the page is allocated), and
// samples above the maximum are clamped, so no table is read outside. A comment keeps at most
// kMaxCommentBytes.
#include "imaging/formats/PnmFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/DibImage.h"
#include "imaging/formats/BinaryReader.h"
#include "imaging/formats/ImageChain.h"
#include "imaging/formats/MappedFile.h"

namespace img {

namespace {

constexpr size_t kMaxCommentBytes = 4096;  // longer comments are cut (the rest is skipped)
constexpr size_t kMaxCommentTags = 1024;   // comments beyond these make no more tags
constexpr uint32_t kMaxSampleValue = 65535;
// A picture whose data ends early is made only when the data holds at least this part of the
// fewest bytes its samples take (1/16): what it costs stays within a multiple of the file's size.
constexpr uint64_t kLeastPartOfCutData = 16;

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Collects a comment from after its "#" to the line feed (kept) or the end of the data.
void ReadComment(BinaryReader& r, ImageDocValues* doc) {
    std::string text;
    for (int c; (c = ReaderGetByte(r)) >= 0;) {
        if (text.size() < kMaxCommentBytes) text += char(c);
        if (c == '\n') break;
    }
    if (!doc) return;
    if (text == "END_OF_COMMENTS\n") text.clear();
    if (doc->tags.Tags().size() < kMaxCommentTags) doc->AddTag(CreateCommentTag(text));
}

enum class Kind { Bitmap, Greymap, Pixmap, Thumbnail, Pam };

// One image's header.
struct PnmHeader {
    int type = 0;  // 1-7
    bool plain = false;
    Kind kind = Kind::Greymap;
    uint32_t width = 0, height = 0, maxval = 1;
    uint32_t depth = 1;  // samples a pixel
    bool alpha = false;  // PAM: the last sample is opacity
};

// A PAM header line by line after "P7": keywords WIDTH, HEIGHT, DEPTH, MAXVAL, TUPLTYPE and
// ENDHDR, comment lines between.
DecodeResult ReadPamHeader(BinaryReader& r, ImageDocValues* doc, PnmHeader& h) {
    std::string tuple;
    bool seen[4] = {};
    char line[kReaderLineMax + 1];
    for (int lines = 0;; ++lines) {
        if (lines > 4096 || !ReaderGetLine(r, line)) return DecodeResult::Truncated;
        const char* p = line;
        while (IsSpace(*p)) ++p;
        if (*p == '\0') continue;
        if (*p == '#') {
            if (doc && doc->tags.Tags().size() < kMaxCommentTags)
                doc->AddTag(CreateCommentTag(std::string(p + 1) + "\n"));
            continue;
        }
        const char* end = p;
        while (*end && !IsSpace(*end)) ++end;
        const std::string key(p, end);
        while (IsSpace(*end)) ++end;
        if (key == "ENDHDR") break;
        if (key == "TUPLTYPE") {
            if (!tuple.empty()) tuple += ' ';
            tuple += end;
            while (!tuple.empty() && IsSpace(tuple.back())) tuple.pop_back();
            continue;
        }
        static const char* const kNumbers[] = {"WIDTH", "HEIGHT", "DEPTH", "MAXVAL"};
        int which = -1;
        for (int i = 0; i < 4; ++i)
            if (key == kNumbers[i]) which = i;
        if (which < 0) return DecodeResult::Damaged;
        uint64_t v = 0;
        const char* d = end;
        if (*d < '0' || *d > '9') return DecodeResult::Damaged;
        for (; *d >= '0' && *d <= '9'; ++d)
            if ((v = v * 10 + uint64_t(*d - '0')) > UINT32_MAX) return DecodeResult::Damaged;
        uint32_t* fields[] = {&h.width, &h.height, &h.depth, &h.maxval};
        *fields[which] = uint32_t(v);
        seen[which] = true;
    }
    if (!seen[0] || !seen[1] || !seen[2] || !seen[3] || h.depth == 0) return DecodeResult::Damaged;
    if (tuple.empty()) {
        // Netpbm writes no tuple type for some files: the depth says what they hold.
        static const char* const kByDepth[] = {"", "GRAYSCALE", "GRAYSCALE_ALPHA", "RGB", "RGB_ALPHA"};
        if (h.depth > 4) return DecodeResult::Unsupported;
        tuple = kByDepth[h.depth];
    }
    struct Tuple {
        const char* name;
        uint32_t depth;
        bool colour, alpha, bilevel;
    };
    static const Tuple kTuples[] = {
        {"BLACKANDWHITE", 1, false, false, true}, {"BLACKANDWHITE_ALPHA", 2, false, true, true},
        {"GRAYSCALE", 1, false, false, false},    {"GRAYSCALE_ALPHA", 2, false, true, false},
        {"RGB", 3, true, false, false},           {"RGB_ALPHA", 4, true, true, false},
    };
    const Tuple* t = nullptr;
    for (const Tuple& c : kTuples)
        if (tuple == c.name) t = &c;
    if (!t) return DecodeResult::Unsupported;
    if (t->depth != h.depth || (t->bilevel && h.maxval != 1)) return DecodeResult::Damaged;
    h.kind = Kind::Pam;
    h.alpha = t->alpha;
    h.type = t->colour ? 6 : 5;  // sample layout of the raw greymap or pixmap
    return DecodeResult::Ok;
}

// A header number that did not read: the data ended, or the number overflowed.
DecodeResult NumberFailure(const BinaryReader& r) {
    return ReaderAtEnd(r) ? DecodeResult::Truncated : DecodeResult::Damaged;
}

DecodeResult ReadHeader(BinaryReader& r, ImageDocValues* doc, PnmHeader& h, bool sizeOnly) {
    const int digit = ReaderGetByte(r);
    if (digit < 0) return DecodeResult::Truncated;
    if (digit < '1' || digit > '7') return DecodeResult::Unsupported;
    h = PnmHeader{};
    h.type = digit - '0';
    h.plain = h.type <= 3;
    h.kind = (h.type == 1 || h.type == 4) ? Kind::Bitmap : (h.type == 3 || h.type == 6) ? Kind::Pixmap : Kind::Greymap;
    if (h.type == 7) {
        // PAM has its keywords on the lines after the magic; a thumbnail has "332" on it.
        int c = ReaderGetByte(r);
        while (c == ' ' || c == '\t') c = ReaderGetByte(r);
        if (c < 0) return DecodeResult::Truncated;
        if (c == '\n' || c == '\r') {
            const int64_t at = ReaderTell(r);
            int next = ReaderGetByte(r);
            ReaderSeek(r, at, 0);
            if (next != '#' && !(next >= '0' && next <= '9')) {
                const DecodeResult pam = ReadPamHeader(r, doc, h);
                if (pam != DecodeResult::Ok) return pam;
                return h.width == 0 || h.height == 0 ? DecodeResult::Damaged : DecodeResult::Ok;
            }
        }
        ReaderSeek(r, -1, 1);
        uint32_t kind = 0;
        if (!ReadPnmNumber(r, 10, doc, kind)) return NumberFailure(r);
        if (kind != 332) return DecodeResult::Unsupported;
        h.kind = Kind::Thumbnail;
    }
    if (!ReadPnmNumber(r, 10, doc, h.width) || !ReadPnmNumber(r, 10, doc, h.height)) return NumberFailure(r);
    if (sizeOnly) return DecodeResult::Ok;
    if (h.kind != Kind::Bitmap && !ReadPnmNumber(r, 10, doc, h.maxval)) return NumberFailure(r);
    if (h.width == 0 || h.height == 0) return DecodeResult::Damaged;
    return DecodeResult::Ok;
}

// Sample values to 0-255: entry i = i x 255 / maxval (truncated).
std::vector<uint8_t> ScaleTable(uint32_t maxval) {
    std::vector<uint8_t> t(size_t(maxval) + 1);
    for (uint32_t i = 0; i <= maxval; ++i) t[i] = uint8_t(uint64_t(i) * 255 / maxval);
    return t;
}

// The 3-3-2 colours of the thumbnails: index 32r + 4g + b.
std::vector<PaletteEntry> ThumbnailPalette() {
    std::vector<PaletteEntry> p(256);
    for (int i = 0; i < 256; ++i)
        p[size_t(i)] =
            PaletteEntry{uint8_t((i >> 5) * 255 / 7), uint8_t(((i >> 2) & 7) * 255 / 7), uint8_t((i & 3) * 255 / 3), 0};
    return p;
}

class PnmPageDecoder {
public:
    PnmPageDecoder(BinaryReader& r, ImageDocValues* doc, const PnmHeader& h) : r_(r), doc_(doc), h_(h) {}

    // Rows the data reaches are read; a picture whose data ends early comes with Truncated (the
    // rest of it 0), or with nothing when its data does not reach its first row.
    DecodeResult Read(CDibImage& page) {
        const bool colour = h_.kind == Kind::Pixmap || (h_.kind == Kind::Pam && h_.type == 6);
        const uint32_t samples = colour ? 3 : 1;
        const uint32_t total = h_.kind == Kind::Pam ? h_.depth : samples;
        sampleBytes_ = h_.maxval > 255 ? 2 : 1;
        if (!h_.plain)
            rowBytes_ = size_t(h_.kind == Kind::Bitmap ? (uint64_t(h_.width) + 7) / 8
                                                       : uint64_t(h_.width) * total * sampleBytes_);
        // The fewest bytes the samples can take: raw rows exactly, a digit a pixel for plain
        // bitmaps, a digit and a separator a sample for other plain images. A picture cut short
        // is made only when its data holds a fair part of that, so that a few bytes claiming a
        // huge picture cost no more than a refusal.
        const uint64_t sampleCount = uint64_t(h_.width) * h_.height * (h_.kind == Kind::Bitmap ? 1 : total);
        const uint64_t needed = !h_.plain                 ? uint64_t(rowBytes_) * h_.height
                                : h_.kind == Kind::Bitmap ? sampleCount
                                                          : 2 * sampleCount - 1;
        const uint64_t left = r_.bytes.Remaining();
        if (left < needed && (left < (h_.plain ? 1 : rowBytes_) || left < needed / kLeastPartOfCutData))
            return DecodeResult::Truncated;
        // Colour, deep greys and alpha go through a table to 0-255; other greys keep their value
        // as the index of a ramp of maxval + 1 greys.
        if (colour || h_.maxval > 255 || h_.alpha) table_ = ScaleTable(h_.maxval);
        std::vector<PaletteEntry> palette;
        if (!colour) {
            if (h_.kind == Kind::Thumbnail)
                palette = ThumbnailPalette();
            else if (h_.kind == Kind::Bitmap)
                palette = MakeGreyPalette(2);
            else
                palette = MakeGreyPalette(table_.empty() ? int(h_.maxval) + 1 : 256);
        }
        const Palette pal(palette);
        if (!page.Create(int(h_.width), int(h_.height), colour ? 24 : 8, colour ? nullptr : &pal))
            return DecodeResult::TooLarge;
        if (h_.alpha) page.CreateMask(255);
        std::vector<uint8_t> raw(rowBytes_);
        std::vector<uint32_t> values(size_t(h_.width) * total);
        for (uint32_t y = 0; y < h_.height; ++y) {
            uint8_t* row = page.GetBits() + size_t(h_.height - 1 - y) * size_t(page.stride);
            if (h_.kind == Kind::Bitmap) {
                // The rows before a cut stay; the rest would be made up.
                if (!ReadBitmapRow(row, raw)) return Cut(y);
                if (cut_) return Cut(y + 1);
                continue;
            }
            if (!h_.plain) {
                std::fill(raw.begin(), raw.end(), 0);
                const size_t got = ReaderRead(r_, raw.size(), raw.data());
                if (got == 0) return Cut(y);
                cut_ = got < raw.size();
                for (size_t i = 0; i < values.size(); ++i)
                    values[i] = sampleBytes_ == 2 ? orv::LoadU16BE(&raw[2 * i]) : raw[i];
            } else {
                // Like raw rows: a row cut short reads as zeros, a row with no data at all ends
                // the picture.
                bool any = false;
                for (uint32_t& v : values) {
                    if (ReadPnmNumber(r_, 10, doc_, v)) {
                        any = true;
                    } else {
                        if (!any) return Cut(y);
                        cut_ = true;
                        v = 0;
                    }
                }
            }
            for (uint32_t x = 0; x < h_.width; ++x) {
                const uint32_t* px = &values[size_t(x) * total];
                if (colour) {
                    row[3 * x + 0] = Level(px[2]);
                    row[3 * x + 1] = Level(px[1]);
                    row[3 * x + 2] = Level(px[0]);
                } else if (!table_.empty()) {
                    row[x] = Level(px[0]);
                } else {
                    row[x] = uint8_t(std::min(px[0], h_.maxval));
                }
                if (h_.alpha) page.SetMaskValue(int(x), int(y), Level(px[total - 1]));
            }
            if (cut_) return Cut(y + 1);
        }
        return DecodeResult::Ok;
    }

    // Rows read before the data ended (0: none, and the page is no picture).
    uint32_t RowsRead() const { return rowsRead_; }

private:
    uint8_t Level(uint32_t v) const { return table_[std::min(v, h_.maxval)]; }

    DecodeResult Cut(uint32_t rows) {
        rowsRead_ = rows;
        return DecodeResult::Truncated;
    }

    // P1 digits or P4 bits; 1 is black, which is index 0 of the two-entry ramp.
    // False when the data ends before the row starts; a row cut short reads as zeros.
    bool ReadBitmapRow(uint8_t* row, std::vector<uint8_t>& raw) {
        if (h_.plain) {
            for (uint32_t x = 0; x < h_.width; ++x) {
                uint32_t d = 0;
                if (!ReadPnmNumber(r_, 2, doc_, d)) {
                    if (x == 0) return false;
                    cut_ = true;
                    d = 0;
                }
                row[x] = d == 0 ? 1 : 0;
            }
            return true;
        }
        std::fill(raw.begin(), raw.end(), 0);
        const size_t got = ReaderRead(r_, raw.size(), raw.data());
        if (got == 0) return false;
        cut_ = got < raw.size();
        for (uint32_t x = 0; x < h_.width; ++x) row[x] = ((raw[x / 8] >> (7 - x % 8)) & 1) ? 0 : 1;
        return true;
    }

    BinaryReader& r_;
    ImageDocValues* doc_;
    const PnmHeader& h_;
    std::vector<uint8_t> table_;
    size_t rowBytes_ = 0;
    uint32_t sampleBytes_ = 1;
    bool cut_ = false;  // the data ended inside the row just read
    uint32_t rowsRead_ = 0;
};

}  // namespace

bool IsPnmSignature(std::span<const uint8_t> first) {
    return first.size() >= 3 && first[0] == 'P' && first[1] >= '1' && first[1] <= '7' &&
           (IsSpace(first[2]) || first[2] == '#');
}

bool ReadPnmNumber(BinaryReader& reader, int mode, ImageDocValues* doc, uint32_t& value) {
    value = 0;
    int c;
    for (;;) {
        c = ReaderGetByte(reader);
        if (c < 0) return false;
        if (c == '#') {
            ReadComment(reader, doc);
            continue;
        }
        if (c >= '0' && c <= '9') break;
    }
    if (mode == 2) {
        value = uint32_t(c - '0');
        return true;
    }
    uint64_t v = uint64_t(c - '0');
    while ((c = ReaderGetByte(reader)) >= '0' && c <= '9') {
        v = v * 10 + uint64_t(c - '0');
        if (v > UINT32_MAX) return false;
    }
    // A number is ended by the byte behind it. One the data ends inside may have lost digits
    // ("157" cut to "15"): like Netpbm's own readers, it is not taken.
    if (c < 0) return false;
    value = uint32_t(v);
    return true;
}

std::unique_ptr<CDibImage> ReadPnmMemory(std::span<const uint8_t> bytes, ImageDocValues* doc,
                                         const PnmReadOptions& options, DecodeResult* result) {
    DecodeResult local = DecodeResult::Ok;
    DecodeResult& r = result ? *result : local;
    r = DecodeResult::Ok;
    BinaryReader reader;
    ReaderAttachMemory(reader, bytes);
    if (ReaderGetByte(reader) != 'P') {
        r = DecodeResult::Unsupported;
        return nullptr;
    }
    std::vector<std::unique_ptr<CDibImage>> pages;
    uint64_t totalPixels = 0;
    bool stoppedEarly = false;
    for (;;) {
        if (!pages.empty() && options.firstPageOnly) {
            stoppedEarly = true;
            break;
        }
        PnmHeader h;
        DecodeResult hr = ReadHeader(reader, doc, h, false);
        if (hr == DecodeResult::Ok && (h.maxval == 0 || h.maxval > kMaxSampleValue)) hr = DecodeResult::Damaged;
        if (hr == DecodeResult::Ok && !options.limits.Allows(h.width, h.height)) hr = DecodeResult::TooLarge;
        if (hr == DecodeResult::Ok && totalPixels + uint64_t(h.width) * h.height > options.limits.maxPixels * 4)
            hr = DecodeResult::TooLarge;  // the pages together: four times what one page may hold
        if (hr != DecodeResult::Ok) {
            // A later image that is cut short or damaged ends the pages, shown as part of the
            // file; one beyond the limits, or bytes that are no image, end them quietly.
            if (pages.empty() || hr == DecodeResult::Truncated || hr == DecodeResult::Damaged) r = hr;
            break;
        }
        if (options.keepGoing && !options.keepGoing->load()) {
            r = DecodeResult::Damaged;
            return nullptr;
        }
        auto page = std::make_unique<CDibImage>(options.settings);
        PnmPageDecoder decoder(reader, doc, h);
        const DecodeResult pr = decoder.Read(*page);
        if (pr != DecodeResult::Ok && (pr != DecodeResult::Truncated || decoder.RowsRead() == 0)) {
            if (pages.empty() || pr == DecodeResult::Truncated) r = pr;
            break;
        }
        page->saveBitCount = page->bitCount;
        totalPixels += uint64_t(h.width) * h.height;
        pages.push_back(std::move(page));
        if (pr != DecodeResult::Ok) {
            r = pr;  // the rows read, the rest of the page 0
            break;
        }
        if (h.plain) {
            for (int c; (c = ReaderGetByte(reader)) >= 0 && c != '\n';) {
            }
        }
        int c = ReaderGetByte(reader);
        while (c >= 0 && IsSpace(c)) c = ReaderGetByte(reader);
        if (c != 'P') break;
    }
    if (pages.empty()) return nullptr;
    if (doc && !stoppedEarly) doc->pageCount = int32_t(pages.size());
    return ChainImagePages(std::move(pages));
}

std::unique_ptr<CDibImage> ReadPnmFile(const std::filesystem::path& path, ImageDocValues* doc,
                                       const PnmReadOptions& options, DecodeResult* result) {
    return ReadPagesFromFile(ReadPnmMemory, path, doc, options, result);
}

bool GetPnmImageSize(std::span<const uint8_t> bytes, int* width, int* height) {
    BinaryReader reader;
    ReaderAttachMemory(reader, bytes);
    if (ReaderGetByte(reader) != 'P') return false;
    PnmHeader h;
    if (ReadHeader(reader, nullptr, h, false) != DecodeResult::Ok || h.width > INT32_MAX || h.height > INT32_MAX)
        return false;
    if (width) *width = int(h.width);
    if (height) *height = int(h.height);
    return true;
}

}  // namespace img
