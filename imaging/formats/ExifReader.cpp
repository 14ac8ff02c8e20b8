/*
 * Walks the sections of a JPEG, from a stdio file or from memory, up to the start of the scan
 * data, and fills an ExifInfo record from its frame header, comment and Exif block. The Exif block
 * is a TIFF structure: ParseExifBlock fixes the byte order and the base for offsets,
 * ParseDirectory walks the linked directories, and ApplyTag stores single values in the record.
 * ParseExifBlock has to run before the other two, since they rely on the byte order, base and
 * length it sets. The rest turns a record into a text report, taking the record from the Exif data
 * or, failing that, from a photo identifier.
 */
#include "imaging/formats/StdioFile.h"
#include "imaging/formats/ExifReader.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "common/ByteReader.h"
#include "common/FileTypeCodes.h"
#include "common/ResourceText.h"
#include "imaging/formats/RawDecoder.h"

namespace img {

namespace {

// Bytes per component, indexed by the TIFF format code 0 to 12. Code 0 has size 0, so such an
// entry carries no bytes and reads as 0. ParseDirectory rejects codes above 12 before it indexes
// this table.
constexpr int kFormatSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
// Depth starts at 0 and the test is "greater than", so directories at depths 0 to 8 are read.
// Subdirectories and next-directory links both add one.
constexpr int kMaxDirectoryDepth = 8;

// Copies at most `limit` characters of a text value, stopping at its first NUL.
template <size_t N>
void CopyText(char (&target)[N], const uint8_t* value, uint32_t byteCount, size_t limit) {
    // The N - 1 term keeps room for the closing NUL whatever limit is passed, and byteCount stops
    // the read at the end of a value that has no NUL of its own.
    size_t n = std::min<size_t>({limit, byteCount, N - 1});
    size_t i = 0;
    for (; i < n && value[i] != 0; ++i) target[i] = static_cast<char>(value[i]);
    target[i] = 0;
}

// The unit table: inches per unit, or nothing for unknown values.
bool UnitToInches(int unit, float& out) {
    // An unknown code leaves the output untouched, so the field keeps the value it had. Code 1
    // counts as inches like code 2; code 3 is the centimetre, 1 / 2.54 = 0.3937 inches.
    switch (unit) {
    case 1:
    case 2: out = 1.0f; return true;
    case 3: out = 0.3937008f; return true;
    case 4: out = 0.03937008f; return true;
    case 5: out = 0.00003937008f; return true;
    default: return false;
    }
}

// Conversions of the numbers read from a block. Damaged blocks give any double (infinities,
// NaN, 1e300), and a plain cast of a value outside the target's range is undefined; such a
// value is treated as absent (0).
int32_t ToInt(double v) {
    // The negated form matters: every comparison with NaN is false, so NaN fails the inner test
    // and gives 0. Writing it as v < min || v > max would let NaN through to the cast.
    if (!(v >= double(INT32_MIN) && v <= double(INT32_MAX))) return 0;
    return static_cast<int32_t>(v);
}
uint32_t ToU32(double v) {
    // Negative values give 0 here instead of wrapping to a large offset or length.
    if (!(v >= 0 && v <= double(UINT32_MAX))) return 0;
    return static_cast<uint32_t>(v);
}
float ToFloat(double v) {
    if (!(v >= -double(FLT_MAX) && v <= double(FLT_MAX))) return 0;
    return static_cast<float>(v);
}

// Rounds a report figure to the nearest integer; false when it has no integer to show.
bool RoundForReport(double v, int& out) {
    // Halves round upward: 2.5 gives 3 and -2.5 gives -2. Infinities and NaN pass through floor
    // unchanged and then fail the range test, leaving out unset.
    v = std::floor(v + 0.5);
    if (!(v >= double(INT_MIN) && v <= double(INT_MAX))) return false;
    out = static_cast<int>(v);
    return true;
}

// The two inputs of the section scan: a stdio file and a byte span.
class FileSource {
public:
    explicit FileSource(std::FILE* f) : f_(f) {}
    int Byte() { return std::fgetc(f_); }
    bool Read(uint8_t* to, size_t n) { return std::fread(to, 1, n, f_) == n; }
    // ftell reports failure as -1, which becomes 0 here rather than a huge unsigned position.
    uint64_t Position() const {
        long here = std::ftell(f_);
        return here > 0 ? uint64_t(here) : 0;
    }

private:
    std::FILE* f_;
};

// Offers the same three operations as FileSource, which is what lets ScanSections be one template
// for both inputs. Another kind of input would need Byte, Read and Position too.
class SpanSource {
public:
    explicit SpanSource(std::span<const uint8_t> bytes) : r_(bytes) {}
    int Byte() {
        // The reader's state has to be tested after the read: past the end, the failed read is
        // turned into EOF, the same end signal that fgetc gives.
        const uint8_t b = r_.U8();
        return r_.Ok() ? b : EOF;
    }
    bool Read(uint8_t* to, size_t n) { return r_.CopyTo(to, n); }
    uint64_t Position() const { return r_.Pos(); }

private:
    orv::ByteReader r_;
};

}  // namespace

// A caller's record is filled in place and has to outlive the reader's use of it. With a null
// pointer the reader owns a record of its own, so record_ is not null afterwards and the other
// methods use it unchecked.
ExifReader::ExifReader(ExifInfo* record) : record_(record) {
    if (!record_) {
        owned_ = std::make_unique<ExifInfo>();
        record_ = owned_.get();
    }
}

ExifReader::~ExifReader() = default;

// byteOrder_ is 0 for "II" (little-endian) and 1 for "MM" (big-endian), as set by ParseExifBlock.
// These reads do no bounds check; callers check the range first.
uint16_t ExifReader::ReadU16(const uint8_t* p) const { return byteOrder_ ? orv::LoadU16BE(p) : orv::LoadU16LE(p); }

uint32_t ExifReader::ReadU32(const uint8_t* p) const { return byteOrder_ ? orv::LoadU32BE(p) : orv::LoadU32LE(p); }

bool ExifReader::ScanJpegSections(std::FILE* file) {
    FileSource source(file);
    return ScanSections(source);
}

bool ExifReader::ScanJpegSections(std::span<const uint8_t> bytes) {
    SpanSource source(bytes);
    return ScanSections(source);
}

// Returns true when it reaches the start-of-scan section (0xDA), and false for a bad start,
// damage, an early end or too many sections. What was stored in the record before a failure stays
// there, so a false result does not mean that there is no Exif data.
template <class Source>
bool ExifReader::ScanSections(Source& file) {
    if (file.Byte() != 0xFF || file.Byte() != 0xD8) return false;
    bool commentTaken = false;
    for (;;) {
        // Checked before each section is read. Dropped sections are not stored and so do not count
        // towards the limit.
        if (sections_.size() >= kMaxSections) {
            lastError_ = "Too many sections in jpg file";
            return false;
        }
        int marker = 0;
        int reads = 0;
        // Skips the 0xFF bytes before a marker code: FF FF E1 gives 0xE1 on the third read. The
        // code must come by the seventh read. EOF is not 0xFF, so it also ends this loop and is
        // caught just below.
        for (;;) {
            marker = file.Byte();
            ++reads;
            if (marker != 0xFF) break;
            if (reads == 7) return false;  // too many padding bytes
        }
        if (marker == EOF) {
            lastError_ = "Premature end of file?";
            return false;
        }
        const int hi = file.Byte(), lo = file.Byte();
        if (hi == EOF || lo == EOF) {
            lastError_ = "Premature end of file?";
            return false;
        }
        const uint32_t length = uint32_t(hi << 8 | lo);
        // The length counts its own two bytes, so 2 is the smallest valid value. Without this test
        // the writes to data[0] and data[1] could go past the buffer and length - 2 would wrap.
        if (length < 2) {
            lastError_ = "invalid marker";
            return false;
        }
        JpegSection section;
        section.marker = marker;
        section.length = length;
        // Both length bytes have been read by now, so stepping back 2 gives the file position of
        // the length field. For a section right after the start marker (FF D8 FF E1) that is 4,
        // and its payload starts at 6.
        const uint64_t here = file.Position();
        section.filePosition = here >= 2 ? here - 2 : 0;
        section.data.resize(length);
        section.data[0] = static_cast<uint8_t>(hi);
        section.data[1] = static_cast<uint8_t>(lo);
        if (!file.Read(section.data.data() + 2, length - 2)) {
            lastError_ = "Premature end of file?";
            return false;
        }
        // In this switch, break keeps the section in sections_ and continue drops it. The codes
        // missing from the run 0xC0 to 0xCF (C4, C8 and CC) are not frame headers in JPEG and go
        // to the default case.
        switch (marker) {
        case 0xC0:
        case 0xC1:
        case 0xC2:
        case 0xC3:
        case 0xC5:
        case 0xC6:
        case 0xC7:
        case 0xC9:
        case 0xCA:
        case 0xCB:
        case 0xCD:
        case 0xCE:
        case 0xCF: TakeFrameHeader(section, marker); break;
        case 0xD9: return false;  // no image
        case 0xDA: sections_.push_back(std::move(section)); return true;
        case 0xE0: continue;  // dropped
        case 0xE1:
            if (length >= 6 && std::memcmp(section.data.data() + 2, "Exif", 4) == 0) {
                // The length passed on still includes the two length bytes, though the pointer is
                // already past them; ParseExifBlock allows for that. A block that fails sets
                // hasExif to 0 but does not stop the scan, and with several Exif sections the last
                // one decides.
                record_->hasExif = ParseExifBlock(section.data.data() + 2, length, section.filePosition + 2) ? 1 : 0;
                break;
            }
            continue;  // other APP1 sections are dropped
        case 0xFE:
            // The first comment section is used and later ones are dropped. ParseExifBlock clears
            // the comment field, so a comment section ahead of the Exif block is lost, while one
            // behind it replaces the text found in the block.
            if (commentTaken) continue;
            commentTaken = true;
            TakeComment(section);
            break;
        default: break;
        }
        sections_.push_back(std::move(section));
    }
}

void ExifReader::TakeFrameHeader(const JpegSection& section, int marker) {
    // Precision (1), height (2), width (2), components (1) behind the length bytes.
    if (section.data.size() >= 8) {
        record_->height = orv::LoadU16BE(section.data.data() + 3);
        record_->width = orv::LoadU16BE(section.data.data() + 5);
        record_->isColor = section.data[7] >= 3 ? 1 : 0;
    }
    // Set even when the section is too short to give a size; ProcessText later turns this marker
    // into the name of the encoding.
    record_->process = marker;
}

void ExifReader::TakeComment(const JpegSection& section) {
    // The limit of 1000 counts from the start of the section, so with the two length bytes skipped
    // at most 998 characters are looked at.
    const size_t end = std::min<size_t>({section.length, section.data.size(), 1000});
    size_t out = 0;
    char* comment = record_->comments;
    for (size_t i = 2; i < end && out < sizeof record_->comments - 1; ++i) {
        const uint8_t c = section.data[i];
        // CR LF becomes a single LF. A CR without an LF behind it is a control character like the
        // others and becomes '?'. Bytes of 128 and up are kept, because c is unsigned.
        if (c == '\r' && i + 1 < end && section.data[i + 1] == '\n') continue;
        comment[out++] = (c >= 32 || c == '\n' || c == '\t') ? static_cast<char>(c) : '?';
    }
    comment[out] = 0;
}

// Checks the Exif and TIFF headers, then walks the directories. Fields stored before a failure
// remain in the record, so callers go by the result. The flash field is set to 0 here, so a block
// without a flash tag is reported as "No".
bool ExifReader::ParseExifBlock(const uint8_t* data, uint32_t length, uint64_t payloadFilePosition) {
    record_->flashUsed = 0;
    record_->comments[0] = 0;
    largestDimension_ = 0;
    // The 14 bytes are the 6-byte Exif code and the 8-byte TIFF header; the 2 stands for the
    // length bytes that length includes.
    if (length < 2 + 14 || std::memcmp(data, "Exif\0\0", 6) != 0) {
        lastError_ = "Incorrect Exif header";
        return false;
    }
    if (data[6] == 'I' && data[7] == 'I') {
        byteOrder_ = 0;
    } else if (data[6] == 'M' && data[7] == 'M') {
        byteOrder_ = 1;
    } else {
        lastError_ = "Invalid Exif alignment marker.";
        return false;
    }
    // Offsets in the block count from the TIFF header, so base_ points there, into the caller's
    // buffer and not at a copy. The block's size is length less 2 length bytes and 6 code bytes: a
    // length of 100 leaves 92.
    base_ = data + 6;
    blockLength_ = length - 8;
    baseFilePosition_ = payloadFilePosition + 6;
    if (ReadU16(base_ + 2) != 42) {
        lastError_ = "Invalid Exif start (1)";
        return false;
    }
    const uint32_t first = ReadU32(base_ + 4);
    if (first < 8 || first > 16) {
        lastError_ = "Suspicious offset of first IFD value";
        return false;
    }
    // Offsets are relative to base_, so those noted for an earlier block mean nothing in this one
    // and could hide its directories.
    walked_.clear();
    // The first directory is read right behind the 8-byte TIFF header, whatever the offset says.
    if (!ParseDirectory(8, 0, false)) return false;
    // Done after the walk, because the image size, resolution and unit can come from different
    // directories in any order. The result is in millimetres: 6000 pixels at 2500 per centimetre
    // (unit 0.3937) give 6000 * 25.4 * 0.3937 / 2500, about 24.0.
    if (record_->focalPlaneXRes != 0)
        record_->ccdWidth = ToFloat(largestDimension_ * 25.4 * record_->focalPlaneUnits / record_->focalPlaneXRes);
    return true;
}

// Reads the first component of a value as a double; text and undefined formats give 0. The caller
// makes sure that one whole component is there.
double ExifReader::ReadNumber(const uint8_t* value, int format) const {
    switch (format) {
    case 1: return value[0];
    case 3: return ReadU16(value);
    case 4: return ReadU32(value);
    case 5:
    case 10: {
        // Both rational formats are read as signed, and a zero denominator gives 0. A numerator of
        // 0xFFFFFFFF over 1 therefore becomes -1, which the report shows as an infinite focus
        // distance when it comes from the distance tag.
        int32_t num = ReadS32(value), den = ReadS32(value + 4);
        return den == 0 ? 0.0 : double(num) / double(den);
    }
    case 6: return static_cast<int8_t>(value[0]);
    case 8: return static_cast<int16_t>(ReadU16(value));
    case 9: return ReadS32(value);
    case 11: {
        uint32_t bits = ReadU32(value);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    case 12: {
        uint64_t hi = ReadU32(value), lo = ReadU32(value + 4);
        // ReadU32 has put each half in order, but which half comes first still depends on the byte
        // order. For 1.0 the big-endian words are 3FF00000, 0 and the little-endian ones 0,
        // 3FF00000; both give the same bits.
        uint64_t bits = byteOrder_ ? (hi << 32 | lo) : (lo << 32 | hi);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    default: return 0;
    }
}

// Stores one directory value in the record; unknown tags are ignored. value must have byteCount
// readable bytes. The thumbnail's offset and length go back through the references, because they
// can be checked only as a pair once the directory has been read.
void ExifReader::ApplyTag(int tag, int format, const uint8_t* value, uint32_t byteCount, uint32_t& thumbOffset,
                          uint32_t& thumbLength) {
    ExifInfo& r = *record_;
    // Numbers need one whole component.
    const bool number = format >= 1 && format <= 12 && byteCount >= uint32_t(kFormatSizes[format]);
    // A value that is too short or has format 0 counts as 0, so ReadNumber does not read past the
    // value.
    auto num = [&] { return number ? ReadNumber(value, format) : 0.0; };
    switch (tag) {
    case 271: CopyText(r.cameraMake, value, byteCount, 31); break;
    case 272: CopyText(r.cameraModel, value, byteCount, 39); break;
    case 274: {
        int o = ToInt(num());
        // An undefined orientation sets the error text but does not fail the block; 0 makes the
        // report leave the line out.
        if (o < 1 || o > 8) {
            lastError_ = "Undefined rotation value";
            o = 0;
        }
        r.orientation = o;
        break;
    }
    case 282: r.xResolution = ToFloat(num()); break;
    case 283: r.yResolution = ToFloat(num()); break;
    case 296: UnitToInches(ToInt(num()), r.resolutionUnit); break;
    case 513: thumbOffset = ToU32(num()); break;
    case 514: thumbLength = ToU32(num()); break;
    case 33434: r.exposureTime = ToFloat(num()); break;
    case 33437: r.aperture = ToFloat(num()); break;
    case 34850: r.exposureProgram = ToInt(num()); break;
    case 34855: {
        // Some cameras store small numbers meaning 200ths; a negative one is damage.
        const int32_t iso = ToInt(num());
        // Values of 1 to 49 are scaled, so 2 becomes 400, while 100 stays 100.
        r.isoEquivalent = iso <= 0 ? 0 : (iso < 50 ? iso * 200 : iso);
        break;
    }
    case 36864: CopyText(r.version, value, byteCount, 4); break;
    case 36867: CopyText(r.dateTime, value, byteCount, 19); break;
    case 37122: r.compressionLevel = ToInt(num()); break;
    case 37377:
        // The tag holds a base-2 logarithm: 7 gives 1/128 s. It serves as a fallback and does not
        // replace a time already stored, whereas tag 33434 overwrites whatever is there, so the
        // order of the two does not matter when that tag has a nonzero value.
        if (r.exposureTime == 0) r.exposureTime = ToFloat(1.0 / std::exp2(num()));
        break;
    case 37378:
    case 37381:
        // Also a logarithmic value, in half powers of two: 4 gives 2^2, or f/4. As with the
        // exposure time, an aperture already stored wins.
        if (r.aperture == 0) r.aperture = ToFloat(std::exp2(num() / 2));
        break;
    case 37379: r.brightness = ToFloat(num()); break;
    case 37380: r.exposureBias = ToFloat(num()); break;
    case 37382: r.distance = ToFloat(num()); break;
    case 37383: r.meteringMode = ToInt(num()); break;
    case 37384: r.whiteBalance = ToInt(num()); break;
    // Any of the low three bits counts as flash used: 0x19 gives 1, while 0x18 and 0x10 give 0.
    case 37385: r.flashUsed = (ToInt(num()) & 7) ? 1 : 0; break;
    case 37386: r.focalLength = ToFloat(num()); break;
    case 37510: {
        // Trailing spaces do not count; an "ASCII" code starts the text at the first of bytes
        // 5 to 9 that is neither NUL nor space.
        std::string text(reinterpret_cast<const char*>(value), byteCount);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        std::string comment;
        if (text.compare(0, 5, "ASCII") == 0) {
            for (size_t i = 5; i < 10 && i < text.size(); ++i)
                if (text[i] != 0 && text[i] != ' ') {
                    comment = text.substr(i);
                    break;
                }
        } else {
            comment = text;
        }
        // Cuts the text at its first NUL and at 199 characters; with the closing NUL the copy
        // takes up to 200 bytes of the comment field. "ASCII", three NULs and "Hello" start at
        // index 8 and give "Hello".
        comment.resize(std::min<size_t>(std::strlen(comment.c_str()), 199));
        std::memcpy(r.comments, comment.c_str(), comment.size() + 1);
        break;
    }
    case 40962:
    // Keeps the larger of the two sides, so the sensor width comes out the same for upright and
    // wide pictures.
    case 40963: largestDimension_ = std::max(largestDimension_, ToInt(num())); break;
    case 41486: r.focalPlaneXRes = ToFloat(num()); break;
    case 41487: r.focalPlaneYRes = ToFloat(num()); break;
    case 41488: UnitToInches(ToInt(num()), r.focalPlaneUnits); break;
    default: break;
    }
}

// Reads one directory: a 2-byte count, 12-byte entries, then an optional 4-byte link to the next
// directory. It recurses into subdirectories and the link. A directory that is too deep or already
// walked counts as success, so a cycle ends quietly without failing the block.
bool ExifReader::ParseDirectory(uint32_t offset, int depth, bool followsLink) {
    // Every offset is checked against the TIFF block; directories already walked are not walked
    // again (links may form cycles), and nesting is bounded.
    if (depth > kMaxDirectoryDepth) return true;
    if (std::find(walked_.begin(), walked_.end(), offset) != walked_.end()) return true;
    walked_.push_back(offset);
    // The sums are done in 64 bits; in 32 bits an offset near 0xFFFFFFFF would wrap round and pass
    // the test.
    if (uint64_t(offset) + 2 > blockLength_) {
        lastError_ = "Illegally sized directory";
        return false;
    }
    const uint8_t* dir = base_ + offset;
    const uint32_t count = ReadU16(dir);
    if (uint64_t(offset) + 2 + 12ull * count > blockLength_) {
        lastError_ = "Illegally sized directory";
        return false;
    }
    uint32_t thumbOffset = 0, thumbLength = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = dir + 2 + 12 * i;
        const int tag = ReadU16(entry);
        const int format = ReadU16(entry + 2);
        const uint32_t components = ReadU32(entry + 4);
        if (format > 12) {
            lastError_ = "Illegal format code in EXIF dir";
            return false;
        }
        // Up to 4 bytes sit in the entry itself; longer values are stored elsewhere and the entry
        // holds their offset. Three 2-byte numbers take 6 bytes and need an offset, two take 4 and
        // do not. The product needs 64 bits, since the component count can be any 32-bit number.
        const uint64_t byteCount = uint64_t(components) * uint64_t(kFormatSizes[format]);
        const uint8_t* value;
        if (byteCount > 4) {
            const uint32_t valueOffset = ReadU32(entry + 8);
            if (uint64_t(valueOffset) + byteCount > blockLength_) {
                lastError_ = "Illegal pointer offset value in EXIF.";
                return false;
            }
            value = base_ + valueOffset;
        } else {
            value = entry + 8;
        }
        // A directory reached through a next-directory link describes the thumbnail: only its
        // location is taken, so the thumbnail's resolution does not replace the picture's.
        if (!followsLink || tag == 513 || tag == 514)
            ApplyTag(tag, format, value, static_cast<uint32_t>(byteCount), thumbOffset, thumbLength);
        if (tag == 34665 || tag == 40965) {
            // The entry's value is the offset of a nested directory. An offset outside the block
            // fails this directory, unlike damage found inside the nested one.
            const uint32_t sub = ReadU32(entry + 8);
            if (uint64_t(sub) + 2 > blockLength_) {
                lastError_ = "Illegal subdirectory link";
                return false;
            }
            ParseDirectory(sub, depth + 1, followsLink);  // its result does not matter here
        }
    }
    const uint64_t end = uint64_t(offset) + 2 + 12ull * count;
    // The link may be cut off at the end of the block; the directory then simply has no successor.
    if (end + 4 <= blockLength_) {
        const uint32_t next = ReadU32(base_ + end);
        if (next != 0) {
            if (uint64_t(next) + 2 > blockLength_) {
                lastError_ = "Illegal subdirectory link";
                return false;
            }
            ParseDirectory(next, depth + 1, true);
        }
    }
    // Both tags must be present and the thumbnail must lie inside the block. The stored offset is
    // a position in the file: a TIFF header at 12 and an offset of 500 give 512. This runs after
    // the recursion, so a valid pair in this directory replaces one found in a linked directory.
    if (thumbOffset != 0 && thumbLength != 0 && uint64_t(thumbOffset) + thumbLength <= blockLength_ &&
        baseFilePosition_ + thumbOffset <= UINT32_MAX) {
        record_->thumbnailOffset = static_cast<uint32_t>(baseFilePosition_ + thumbOffset);
        record_->thumbnailSize = thumbLength;
    }
    return true;
}

std::unique_ptr<ExifInfo> ReadExifInfo(const std::filesystem::path& path) {
    detail::FilePtr file = detail::OpenFile(path, "rb");
    if (!file) return nullptr;
    auto record = std::make_unique<ExifInfo>();
    {
        ExifReader reader(record.get());
        // The scan's result is ignored on purpose: a file cut off behind its Exif block still
        // gives its data, and hasExif tells whether the block was read.
        reader.ScanJpegSections(file.get());
    }
    if (!record->hasExif) return nullptr;
    return record;
}

namespace {

// The attribute lets the compiler check arguments against the format. It needs this separate
// declaration because GCC does not accept it behind the declarator of a definition.
void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...) {
    char buffer[1200];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, which can exceed the buffer, so
    // the count is capped at the 1199 characters really written. A negative result adds nothing.
    if (n > 0) out.append(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
}

// Maps a file type code to the id of the resource text that names it, for LoadResourceText. Codes
// not listed share 64423.
unsigned TypeNameText(int code) {
    switch (code) {
    case 200: return 48364;
    case 201: return 48357;
    case 202: return 64425;
    case 203:
    case 211: return 64437;
    case 204: return 48363;
    case 205: return 65000;
    case 207: return 65013;
    case 208: return 65001;
    case 209: return 48365;
    case 210: return 48361;
    case 215: return 48362;
    case 219: return 48356;
    default: return 64423;
    }
}

const char* ProcessText(int process) {
    switch (process) {
    case 0xC0: return "Baseline\n";
    case 0xC1: return "Extended sequential\n";
    case 0xC2: return "Progressive\n";
    case 0xC3: return "Lossless\n";
    case 0xC5: return "Differential sequential\n";
    case 0xC6: return "Differential progressive\n";
    case 0xC7: return "Differential lossless\n";
    case 0xC9: return "Extended sequential, arithmetic coding\n";
    case 0xCA: return "Progressive, arithmetic coding\n";
    case 0xCB: return "Lossless, arithmetic coding\n";
    case 0xCD: return "Differential sequential, arithmetic coding\n";
    case 0xCE: return "Differential progressive, arithmetic coding\n";
    case 0xCF: return "Differential lossless, arithmetic coding\n";
    default: return "Unknown\n";
    }
}

}  // namespace

// Builds the report line by line. For most fields zero or an empty text means "not known" and the
// line is left out; size and encoding are always written.
std::string FormatPhotoInfo(const ExifInfo& r, int fileTypeCode) {
    std::string out;
    // The model and the black and white line depend on the make: without a make they are left out
    // even if they are known.
    if (r.cameraMake[0]) {
        Append(out, "Camera make  : %s\n", r.cameraMake);
        Append(out, "Camera model : %s\n", r.cameraModel);
        if (r.isColor == 0) out += "Color/bw     : Black and white\n";
    }
    if (r.description[0]) Append(out, "Image desc  : %s\n", r.description);
    if (r.owner[0]) Append(out, "Owner        : %s\n", r.owner);
    if (r.dateTime[0]) Append(out, "Date/Time    : %s\n", r.dateTime);
    if (r.version[0]) Append(out, "Exif version : %s\n", r.version);
    Append(out, "Width x Height   : %d x %d\n", r.width, r.height);
    if (r.resolutionUnit != 0 && r.xResolution != 0) {
        // The unit is in inches, so the division gives dots per inch: 28.35 per centimetre /
        // 0.3937 is about 72.
        Append(out, "X resolution (dpi) : %5.1f\n", double(r.xResolution / r.resolutionUnit));
        Append(out, "Y resolution (dpi) : %5.1f\n", double(r.yResolution / r.resolutionUnit));
    }
    static const char* const kOrientation[9] = {nullptr,      nullptr,         "flip horizontal",
                                                "rotate 180", "flip vertical", "transpose",
                                                "rotate 90",  "transverse",    "rotate 270"};
    // The range test also keeps the null entries at 0 and 1 away from %s.
    if (r.orientation >= 2 && r.orientation <= 8) Append(out, "Orientation  : %s\n", kOrientation[r.orientation]);
    if (r.flashUsed >= 0) Append(out, "Flash used   : %s\n", r.flashUsed ? "Yes" : "No");
    if (r.focalLength != 0) {
        Append(out, "Focal length : %4.1fmm", double(r.focalLength));
        int equivalent = 0;
        // Scales to a frame 36 mm wide: 50 mm on a 24 mm sensor gives 50 / 24 * 36 = 75. A tiny
        // sensor width can push the figure out of int range, and the addition is then left out.
        if (r.ccdWidth != 0 && RoundForReport(double(r.focalLength) / r.ccdWidth * 36, equivalent))
            Append(out, "  (35mm equivalent: %dmm)", equivalent);
        out += "\n";
    }
    if (r.ccdWidth != 0) Append(out, "CCD width    : %4.2fmm\n", double(r.ccdWidth));
    if (r.exposureTime != 0) {
        Append(out, "Exposure time:%6.3f s ", double(r.exposureTime));
        int reciprocal = 0;
        // Times up to half a second also get a fraction: 0.008 s is followed by (1/125).
        if (r.exposureTime <= 0.5 && RoundForReport(1 / double(r.exposureTime), reciprocal))
            Append(out, " (1/%d)", reciprocal);
        out += "\n";
    }
    if (r.brightness != 0) Append(out, "Brightness : %6.3f\n", double(r.brightness));
    if (r.aperture != 0) Append(out, "Aperture     : f/%3.1f\n", double(r.aperture));
    if (r.distance != 0) {
        if (r.distance < 0)
            out += "Focus dist.  : Infinite\n";
        else
            Append(out, "Focus dist.  : %4.2fm\n", double(r.distance));
    }
    if (r.isoEquivalent != 0) Append(out, "ISO equiv.   : %2d\n", r.isoEquivalent);
    if (r.exposureBias != 0) Append(out, "Exposure bias:%4.2f\n", double(r.exposureBias));
    if (r.whiteBalance != 0) {
        switch (r.whiteBalance) {
        case 1: out += "Whitebalance : sunny\n"; break;
        case 2: out += "Whitebalance : fluorescent\n"; break;
        case 3: out += "Whitebalance : incandescent\n"; break;
        default: out += "Whitebalance : cloudy\n"; break;
        }
    }
    switch (r.meteringMode) {
    case 2: out += "Metering Mode: center weight\n"; break;
    case 3: out += "Metering Mode: spot\n"; break;
    case 5: out += "Metering Mode: matrix\n"; break;
    default: break;
    }
    switch (r.exposureProgram) {
    case 2: out += "Exposure     : program (auto)\n"; break;
    case 3: out += "Exposure     : aperture priority (semi-auto)\n"; break;
    case 4: out += "Exposure     : shutter priority (semi-auto)\n"; break;
    default: break;
    }
    switch (r.compressionLevel) {
    case 1: out += "Jpeg Quality : basic\n"; break;
    case 2: out += "Jpeg Quality : normal\n"; break;
    case 4: out += "Jpeg Quality : fine\n"; break;
    default: break;
    }
    out += "Encoding      : ";
    out += ProcessText(r.process);
    if (r.comments[0]) {
        out += "Comment      : ";
        // strnlen stays inside the field even if no NUL is found there. Each line of the comment
        // gets its own label, except that a newline at the very end does not start an empty
        // labelled line.
        const size_t n = strnlen(r.comments, sizeof r.comments);
        for (size_t i = 0; i < n; ++i) {
            if (r.comments[i] == '\n') {
                out += i + 1 < n ? "\nComment      : " : "\n";
            } else {
                out += r.comments[i];
            }
        }
    }
    std::string typeLine = LoadResourceText(48355);
    std::string typeName = LoadResourceText(TypeNameText(fileTypeCode));
    // The name is put in by plain replacement, so the resource text is not used as a printf
    // format. Without a "%s" the line is kept as it is.
    size_t at = typeLine.find("%s");
    if (at != std::string::npos) typeLine.replace(at, 2, typeName);
    out += typeLine;
    out += "\n";
    return out;
}

std::string GetPhotoInfoText(const std::filesystem::path& path, const PhotoIdentifier& given) {
    // Files without EXIF are identified by the camera raw decoder unless a caller supplies another.
    const PhotoIdentifier identify = given ? given : [](const std::filesystem::path& p, ExifInfo& record) {
        return RawDecoder().Identify(p, &record);
    };
    const int code = orv::FileTypeOf(path);
    // Code 203 tries the Exif data first and falls through to the identifier when there is none;
    // codes 219 and 208 go straight to the identifier.
    if (code == 203) {
        if (auto record = ReadExifInfo(path)) return FormatPhotoInfo(*record, code);
    }
    if ((code == 219 || code == 208 || code == 203) && identify) {
        // A fresh record, so nothing from a failed Exif attempt gets into this report.
        ExifInfo record;
        if (identify(path, record)) return FormatPhotoInfo(record, code);
    }
    return "No photo shooting information available";
}

}  // namespace img
