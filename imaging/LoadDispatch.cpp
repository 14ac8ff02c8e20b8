// The load dispatcher.
#include "imaging/LoadDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "imaging/DepthConvert.h"
#include "imaging/DibImage.h"
#include "imaging/ImageOwner.h"
#include "imaging/KernelFilters.h"
#include "imaging/NativeImageFile.h"
#include "imaging/PictureGate.h"
#include "imaging/formats/BmpFile.h"
#include "imaging/formats/DcxFile.h"
#include "imaging/formats/DicomFile.h"
#include "imaging/formats/DrawingFile.h"
#include "imaging/formats/EmfFile.h"
#include "imaging/formats/MetaFile.h"
#include "imaging/formats/GenericPicture.h"
#include "imaging/formats/GifFile.h"
#include "imaging/formats/IconFile.h"
#include "imaging/formats/Jpeg2000File.h"
#include "imaging/formats/JpegFile.h"
#include "imaging/formats/JpegMarkers.h"
#include "imaging/formats/MappedFile.h"
#include "imaging/formats/PcxFile.h"
#include "imaging/formats/PhotoCdFile.h"
#include "imaging/formats/PictureHeader.h"
#include "imaging/formats/RawDecoder.h"
#include "imaging/formats/PngFile.h"
#include "imaging/formats/PsdFile.h"
#include "imaging/formats/PspFile.h"
#include "imaging/formats/PnmFile.h"
#include "imaging/formats/TgaFile.h"
#include "imaging/formats/TiffFile.h"
#include "imaging/formats/WbmpFile.h"
#include "common/ByteReader.h"
#include "common/ResourceText.h"

namespace img {

namespace {

void ReadNativeEntry(ImageLoadJob& job) {
    if (!job.doc) {
        // Without a document the file goes the way of every other picture.
        const ImageReaderTable& t = job.context && job.context->readers ? *job.context->readers : DefaultImageReaders();
        if (t.fallback) t.fallback(job);
        return;
    }
    auto image = std::make_unique<CDibImage>(job.target->Settings());
    ImageDocValues values = *job.doc;
    MappedFile file;
    NativeImageReader reader;
    if (!file.Open(job.path))
        job.result = DecodeResult::Damaged;
    else if ((job.result = reader.Open(file.Bytes(), job.limits)) == DecodeResult::Ok)
        job.result = reader.Decode(*image, values);
    if (job.result != DecodeResult::Ok) {
        job.abandoned = true;  // an archive that cannot be read changes nothing of the document
        return;
    }
    *job.doc = std::move(values);
    if (!image->GetDibHandle().IsNull()) job.image = std::move(image);
}

void ReadBmpEntry(ImageLoadJob& job) {
    MappedFile file;
    if (!file.Open(job.path)) return;
    BmpReader reader;
    if ((job.result = reader.Open(file.Bytes(), job.limits)) == DecodeResult::Ok) job.result = reader.Decode(job.dib);
    if (job.dib.IsNull()) return;
    const uint32_t compression = reader.Compression(), bits = reader.BitCount();
    // The save compression is kept for RLE files (a save writes them back as RLE); bit-field
    // files load as 24 bits and save uncompressed.
    job.target->sourceCompression = (compression == BI_RLE8 || compression == BI_RLE4) ? compression : BI_RGB;
    job.target->sourceBitCount = bits;
    BitmapInfoHeader h;
    GetDibInfoHeader(job.dib, h);
    if (h.biXPelsPerMeter != 0 && job.doc) {
        // Rounded to nearest: a file written at 72 dpi (2834 per metre) reads back as 72.
        job.doc->xDpi = int32_t(std::lround(h.biXPelsPerMeter * 2.54 / 100.0));
        job.doc->yDpi = int32_t(std::lround(h.biYPelsPerMeter * 2.54 / 100.0));
    }
}

void ReadPngEntry(ImageLoadJob& job) {
    int32_t interlaced = 0, transparentColor = -1, saved = 24;
    MappedFile file;
    if (!file.Open(job.path)) return;
    job.image = ReadPngMemory(file.Bytes(), &interlaced, &transparentColor, &saved, job.doc, job.target->Settings(),
                              &job.result);
    if (job.image && job.doc) {
        job.doc->transparent = job.image->HasMask() ? 1 : 0;
        job.doc->transparentColor = transparentColor;
        job.doc->interlaced = interlaced;
    }
}

void ReadPhotoCdEntry(ImageLoadJob& job) {
    int size = 3;
    if (job.context && job.context->choosePhotoCdSize) {
        size = job.context->choosePhotoCdSize();
        if (size < 0) {
            job.abandoned = true;
            return;
        }
    }
    MappedFile file;
    if (!file.Open(job.path)) return;
    PhotoCdReader reader;
    if ((job.result = reader.Open(file.Bytes(), job.limits)) == DecodeResult::Ok)
        job.result = reader.Decode(job.dib, size);
}

void ReadGenericEntry(ImageLoadJob& job);

// Icons and cursors: the largest entry, PNG entries through the PNG reader. Icons of another
// kind (Apple icon files) go to the desktop's loaders.
void ReadIconEntry(ImageLoadJob& job) {
    {
        uint8_t first[6] = {};
        std::FILE* f = std::fopen(job.path.c_str(), "rb");
        const size_t n = f ? std::fread(first, 1, sizeof first, f) : 0;
        if (f) std::fclose(f);
        if (n >= 4 && std::memcmp(first, "icns", 4) == 0) {
            ReadGenericEntry(job);
            return;
        }
    }
    IconPicture picture;
    job.result = ReadIconFile(job.path, picture, job.limits, job.target->Settings());
    if (job.result != DecodeResult::Ok) return;
    if (picture.image) {
        job.image = std::move(picture.image);
        job.image->saveBitCount = 24;
    } else {
        job.dib = std::move(picture.dib);
    }
}

void ReadTiffEntry(ImageLoadJob& job);

// Every code without a reader of its own (and a native file without a document): the picture
// through the desktop's loaders, after its header passed our checks; an icon or cursor under
// another name through the icon reader, TIFF content through the TIFF reader. Nothing read
// gives FALSE at once, the document's code unchanged.
void ReadGenericEntry(ImageLoadJob& job) {
    uint8_t first[8] = {};
    if (std::FILE* f = std::fopen(job.path.c_str(), "rb")) {
        const size_t n = std::fread(first, 1, sizeof first, f);
        std::fclose(f);
        const bool tiff = n >= 4 && ((first[0] == 'I' && first[1] == 'I' && (first[2] == 42 || first[2] == 43)) ||
                                     (first[0] == 'M' && first[1] == 'M' && (first[3] == 42 || first[3] == 43)));
        if (n >= 6 && (IsIconSignature(first) || tiff)) {
            if (tiff)
                ReadTiffEntry(job);
            else
                ReadIconEntry(job);
            // (A TIFF read only in part still has its picture.)
            if (job.result != DecodeResult::Ok && !job.image && job.dib.IsNull()) job.abandoned = true;
            return;
        }
    }
    job.result = LoadPictureAsBitmap(job.path, job.dib, job.limits, job.code == kTypeTga || HasTargaName(job.path),
                                     job.context ? job.context->keepGoing : nullptr);
    if (job.dib.IsNull()) job.abandoned = true;
}

void ReadJpegEntry(ImageLoadJob& job) {
    MappedFile file;
    if (!file.Open(job.path)) return;
    JpegReader reader;
    if ((job.result = reader.Open(file.Bytes(), job.limits)) == DecodeResult::Ok) job.result = reader.Decode(job.dib);
    if (job.dib.IsNull() || !job.doc) return;
    job.doc->interlaced = reader.Progressive() ? 1 : 0;
    ReadJpegMetadata(file.Bytes(), *job.doc);
}

void ReadGifEntry(ImageLoadJob& job) {
    MappedFile file;
    if (!file.Open(job.path)) return;
    GifReader reader;
    GifImageInfo info;
    PackedDib dib;
    if ((job.result = reader.Open(file.Bytes(), job.limits)) == DecodeResult::Ok)
        job.result = reader.Decode(dib, &info);
    GifReadExtras x;
    x.comment = info.comment;
    x.transparentIndex = info.transparentIndex;
    x.transparent = (info.transparencyFlag & 1) != 0;
    x.interlaced = info.interlaced != 0;
    x.transparentColor = info.transparentIndex >= 0 ? int32_t(info.transparentColor) : -1;
    FinishGifLoad(job, std::move(dib), x);
}

// An opacity component becomes the picture's mask.
void ReadJpeg2000Entry(ImageLoadJob& job) {
    MappedFile file;
    if (!file.Open(job.path)) return;
    Jpeg2000Reader reader;
    std::vector<uint8_t> opacity;
    if ((job.result = reader.Open(file.Bytes(), job.limits)) == DecodeResult::Ok)
        job.result = reader.Decode(job.dib, &opacity);
    if (job.dib.IsNull() || opacity.empty()) return;
    auto image = std::make_unique<CDibImage>(job.target->Settings());
    if (!image->Attach(std::move(job.dib))) return;
    image->CreateMask(255);
    if (!image->HasMask()) {
        job.result = DecodeResult::TooLarge;
        return;
    }
    const int w = image->GetWidth(), h = image->GetHeight();
    for (int y = 0; y < h; ++y) std::memcpy(image->GetMaskPtr(0, y), opacity.data() + size_t(y) * size_t(w), size_t(w));
    image->saveBitCount = 24;
    job.image = std::move(image);
}

void ReadWbmpEntry(ImageLoadJob& job) {
    MappedFile file;
    if (!file.Open(job.path)) return;
    WbmpReader reader;
    if ((job.result = reader.Open(file.Bytes(), job.limits)) == DecodeResult::Ok) job.result = reader.Decode(job.dib);
}

void ReadPcxEntry(ImageLoadJob& job) {
    MappedFile file;
    if (!file.Open(job.path)) return;
    PcxReader reader;
    if ((job.result = reader.Open(file.Bytes(), job.limits)) == DecodeResult::Ok) job.result = reader.Decode(job.dib);
}

void ReadTgaEntry(ImageLoadJob& job) {
    MappedFile file;
    if (!file.Open(job.path)) return;
    TgaReader reader;
    if ((job.result = reader.Open(file.Bytes(), job.limits)) == DecodeResult::Ok) job.result = reader.Decode(job.dib);
}

// Layered picture files: the merged composite, drawn into a 24-bit DIB.
void ReadPsdEntry(ImageLoadJob& job) {
    MappedFile file;
    if (!file.Open(job.path)) return;
    PsdReader reader;
    if ((job.result = reader.Open(file.Bytes(), job.limits)) == DecodeResult::Ok) job.result = reader.Decode(job.dib);
}

// Block-structured paint program files: the flattened layers or the JPEG composite.
void ReadPspEntry(ImageLoadJob& job) {
    job.image = ReadPspFile(job.path, job.doc, job.target->Settings(), job.limits, &job.result);
}

// Multi-page files read by pages (DICOM frames, DCX pages, Netpbm images): every page unless
// the first is asked for.
template <PageReader reader>
void ReadPagesEntry(ImageLoadJob& job) {
    PageReadOptions options;
    options.firstPageOnly = job.firstPageOnly;
    options.limits = job.limits;
    options.settings = job.target->Settings();
    job.image = ReadPagesFromFile(reader, job.path, job.doc, options, &job.result);
}

// Netpbm files: a first image whose data cannot hold its first row is cut short before its
// picture is made (a few bytes may claim hundreds of megabytes).
void ReadPnmEntry(ImageLoadJob& job) {
    {
        MappedFile file;
        PictureHeader header;
        if (file.Open(job.path) && ReadPictureHeader(file.Bytes(), false, header, job.limits) == DecodeResult::Ok &&
            !HoldsFirstRow(file.Bytes(), header)) {
            job.result = DecodeResult::Truncated;
            return;
        }
    }
    ReadPagesEntry<ReadPnmMemory>(job);
}

// Camera raw files: the demosaiced picture.
void ReadCameraRawEntry(ImageLoadJob& job) {
    RawDecoder decoder(job.target->Settings(), job.limits);
    job.image = decoder.DecodeImage(job.path, &job.result);
}

// TIFF: every page unless the first is asked for; pixels always, the document's values when
// there is a document. Many camera raw files are TIFF inside: a file LibRaw reads as raw sensor
// data (a colour filter array or a DNG) goes to the raw decoder, every other TIFF (an RGB TIFF
// is never demosaiced) to the TIFF reader.
void ReadTiffOnlyEntry(ImageLoadJob& job);
void ReadTiffEntry(ImageLoadJob& job) {
    {
        MappedFile file;
        if (file.Open(job.path) && RawDecoder(job.target->Settings(), job.limits).HoldsRawData(file.Bytes())) {
            ReadCameraRawEntry(job);
            return;
        }
    }
    ReadTiffOnlyEntry(job);
}

void ReadTiffOnlyEntry(ImageLoadJob& job) {
    TiffReadOptions options;
    options.limits = job.limits;
    options.firstPageOnly = job.firstPageOnly;
    options.settings = job.target->Settings();
    job.image = ReadTiffFile(job.path, job.doc, options, &job.result);
}

// Windows and enhanced metafiles: drawn on white at their own size, or smaller to fit the screen
// (a few bytes may claim a page of the pixel limit). A file of the other kind than its name says
// is drawn as what it is; a header that is neither reads as nothing.
void ReadMetafileEntry(ImageLoadJob& job) {
    std::optional<DrawingFile> drawing = LoadMetafileDrawing(job.path, job.code == kTypeEmf);
    if (!drawing) {
        // A file that begins as a metafile does (a placeable, plain or enhanced header) but does
        // not read is a damaged one, a cut one most often; anything else is another kind.
        MappedFile file;
        const std::span<const uint8_t> b = file.Open(job.path) ? file.Bytes() : std::span<const uint8_t>();
        const bool plain = b.size() >= 6 && (orv::LoadU16LE(b.data()) == 1 || orv::LoadU16LE(b.data()) == 2) &&
                           orv::LoadU16LE(b.data() + 2) == 9 &&
                           (orv::LoadU16LE(b.data() + 4) == 0x100 || orv::LoadU16LE(b.data() + 4) == 0x300);
        const bool placeable = b.size() >= 4 && orv::LoadU32LE(b.data()) == kPlaceableMagic;
        job.result = plain || placeable || IsEmfBytes(b) ? DecodeResult::Damaged : DecodeResult::Unsupported;
        return;
    }
    DecodeLimits limits = job.limits;
    const int boxW = job.context && job.context->drawingWidth > 0 ? job.context->drawingWidth : kDrawingOpenBox[0];
    const int boxH = job.context && job.context->drawingHeight > 0 ? job.context->drawingHeight : kDrawingOpenBox[1];
    limits.maxPixels = std::min<uint64_t>(limits.maxPixels, uint64_t(boxW) * uint64_t(boxH));
    int width = 0, height = 0;
    if (!drawing->NaturalSize(width, height, limits)) {
        job.result = DecodeResult::Damaged;
        return;
    }
    // Fitted into the box, not only into its area.
    const double fit = std::min({1.0, double(boxW) / width, double(boxH) / height});
    width = std::max(1, int(width * fit)), height = std::max(1, int(height * fit));
    job.dib = drawing->Bitmap(width, height);
    if (job.dib.IsNull()) job.result = DecodeResult::TooLarge;
}

ImageReaderTable MakeDefaultReaders() {
    ImageReaderTable t;
    t.entries = {
        {kTypeIcon, ReadIconEntry},       {kTypeCursor, ReadIconEntry}, {kTypeNative, ReadNativeEntry},
        {kTypeBmp, ReadBmpEntry},         {kTypeGif, ReadGifEntry},     {kTypeJpeg, ReadJpegEntry},
        {kTypePhotoCd, ReadPhotoCdEntry}, {kTypePng, ReadPngEntry},     {kTypeJpeg2000, ReadJpeg2000Entry},
        {kTypeWbmp, ReadWbmpEntry},
    };
    t.entries.push_back({kTypePcx, ReadPcxEntry});
    t.entries.push_back({kTypeTga, ReadTgaEntry});
    t.entries.push_back({kTypePsd, ReadPsdEntry});
    t.entries.push_back({kTypePsp, ReadPspEntry});
    t.entries.push_back({kTypeTiff, ReadTiffEntry});
    t.entries.push_back({kTypePnm, ReadPnmEntry});
    t.entries.push_back({kTypeDicom, ReadPagesEntry<ReadDicomMemory>});
    t.entries.push_back({kTypeDcx, ReadPagesEntry<ReadDcxMemory>});
    t.entries.push_back({kTypeCameraRaw, ReadCameraRawEntry});
    t.entries.push_back({kTypeWmf, ReadMetafileEntry});
    t.entries.push_back({kTypeEmf, ReadMetafileEntry});
    // Video and every other code go to the generic loaders.
    t.fallback = ReadGenericEntry;
    return t;
}

bool Usable(const ImageLoadJob& job) {
    if (job.done) return true;
    if (!job.dib.IsNull()) return ValidateDib(job.dib.Data(), job.dib.Size());
    return job.image && !job.image->GetDibHandle().IsNull();
}

void Run(const ImageReaderTable& table, ImageLoadJob& job, uint16_t code) {
    job.code = code;
    job.dib = {};
    job.image.reset();
    job.done = false;
    job.abandoned = false;
    job.result = DecodeResult::Ok;
    const ImageReader* reader = table.Find(code);
    if (reader && *reader)
        (*reader)(job);
    else
        job.result = DecodeResult::Unsupported;
    if (!Usable(job) && job.result == DecodeResult::Ok) job.result = DecodeResult::Damaged;
}

// String-table texts of the load failures (resources/shared/imaging.tsv).
constexpr unsigned kTextLoadTruncated = 10855;
constexpr unsigned kTextLoadTooLarge = 10856;
constexpr unsigned kTextLoadUnsupported = 10857;
constexpr unsigned kTextLoadDamaged = 10858;
constexpr unsigned kTextPartShown = 10859;
constexpr unsigned kTextHelperTimedOut = 10884;
constexpr unsigned kTextHelperMissing = 10885;
constexpr unsigned kTextHelperNotRunnable = 10886;
constexpr unsigned kTextHelperKilled = 10887;
constexpr unsigned kTextHelperGarbled = 10888;

// The signatures of the readers, most specific first: a file that carries a long signature is
// not taken for one whose few first bytes happen to match a shorter one.
struct SignatureTest {
    uint16_t code;
    bool (*test)(std::span<const uint8_t>);
};

bool IsTiffOrBigTiff(std::span<const uint8_t> b) {
    if (IsTiffFile(b)) return true;
    return b.size() >= 8 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 43 && b[3] == 0) ||
                             (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 43));
}
bool IsIconOnly(std::span<const uint8_t> b) { return IsIconSignature(b) && b[2] == 1; }
bool IsCursorOnly(std::span<const uint8_t> b) { return IsIconSignature(b) && b[2] == 2; }
bool IsPlaceableMetafile(std::span<const uint8_t> b) {
    return b.size() >= 4 && orv::LoadU32LE(b.data()) == kPlaceableMagic;
}

constexpr SignatureTest kSignatures[] = {
    {kTypePng, IsPngSignature},
    {kTypePsp, IsPspSignature},
    {kTypeJpeg2000, IsJpeg2000Signature},
    {kTypePhotoCd, IsPhotoCdSignature},
    {kTypeDicom, IsDicomSignature},
    {kTypePsd, IsPsdSignature},
    {kTypeGif, IsGifSignature},
    {kTypeTiff, IsTiffOrBigTiff},
    {kTypeNative, IsNativeImageSignature},
    {kTypeDcx, IsDcxSignature},
    {kTypeJpeg, IsJpegSignature},
    {kTypeBmp, IsBmpSignature},
    {kTypeIcon, IsIconOnly},
    {kTypeCursor, IsCursorOnly},
    {kTypePcx, IsPcxSignature},
    {kTypePnm, IsPnmSignature},
    {kTypeEmf, IsEmfBytes},
    {kTypeWmf, IsPlaceableMetafile},
};

// Enough bytes for every signature above (the Photo CD one sits at 2048).
constexpr size_t kSniffBytes = 4096;

}  // namespace

std::vector<uint16_t> SniffImageSignatures(const std::filesystem::path& path) {
    std::vector<uint16_t> codes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return codes;
    std::vector<uint8_t> head(kSniffBytes);
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
    for (const SignatureTest& s : kSignatures)
        if (s.test(head)) codes.push_back(s.code);
    return codes;
}

bool SniffImageSignature(const std::filesystem::path& path, uint16_t& code) {
    const std::vector<uint16_t> codes = SniffImageSignatures(path);
    if (codes.empty()) return false;
    code = codes.front();
    return true;
}

std::string PartialLoadText(DecodeResult result) {
    return LoadFailureText(result == DecodeResult::Ok ? DecodeResult::Damaged : result) + "\n" +
           LoadResourceText(kTextPartShown);
}

std::string LoadFailureText(DecodeResult result, int helperSeconds) {
    switch (result) {
    case DecodeResult::HelperTimedOut: {
        std::string text = LoadResourceText(kTextHelperTimedOut);
        if (const size_t at = text.find("%d"); at != std::string::npos)
            text.replace(at, 2,
                         std::to_string(helperSeconds > 0 ? helperSeconds : DecodeLimits{}.helperMilliseconds / 1000));
        return text;
    }
    case DecodeResult::HelperMissing: return LoadResourceText(kTextHelperMissing);
    case DecodeResult::Stopped: return {};  // the user's own doing: nothing to say
    case DecodeResult::HelperNotRunnable: return LoadResourceText(kTextHelperNotRunnable);
    case DecodeResult::HelperKilled: return LoadResourceText(kTextHelperKilled);
    case DecodeResult::HelperGarbled: return LoadResourceText(kTextHelperGarbled);
    case DecodeResult::Ok: return {};
    case DecodeResult::Truncated: return LoadResourceText(kTextLoadTruncated);
    case DecodeResult::TooLarge: return LoadResourceText(kTextLoadTooLarge);
    case DecodeResult::Unsupported: return LoadResourceText(kTextLoadUnsupported);
    case DecodeResult::Damaged: break;
    }
    return LoadResourceText(kTextLoadDamaged);
}

const ImageReader* ImageReaderTable::Find(uint16_t code) const {
    for (const ImageReaderEntry& e : entries)
        if (e.code == code) return &e.read;
    return &fallback;
}

const ImageReaderTable& DefaultImageReaders() {
    static const ImageReaderTable table = MakeDefaultReaders();
    return table;
}

void FinishGifLoad(ImageLoadJob& job, PackedDib dib, const GifReadExtras& x) {
    if (dib.IsNull()) return;
    if (!x.comment.empty() && job.doc) job.doc->AddTag(CreateCommentTag(x.comment));
    if (x.transparent && x.transparentIndex >= 0) {
        CDibImage& t = *job.target;
        if (t.Attach(std::move(dib))) {
            if (!t.HasMask()) t.CreateMask(255);
            t.SetMaskWhereIndex(0, uint32_t(x.transparentIndex));
            if (job.doc) {
                job.doc->transparentColor = x.transparentColor;
                job.doc->transparent = 1;
            }
            t.saveBitCount = t.bitCount;
            job.done = true;
        }
        return;
    }
    if (job.doc) {
        job.doc->transparentColor = -1;
        job.doc->transparent = x.transparent ? 1 : 0;
        job.doc->interlaced = x.interlaced ? 1 : 0;
    }
    job.dib = std::move(dib);
}

bool CDibImage::LoadFile(const std::filesystem::path& path, uint16_t fileTypeCode, bool firstPageOnly,
                         const ImageLoadContext* context) {
    const ImageReaderTable& table = context && context->readers ? *context->readers : DefaultImageReaders();
    // The gate for pixels: a picture whose header claims more than the limits is refused here,
    // before any reader (or the picture helper) is given the file.
    {
        MappedFile file;
        int width = 0, height = 0;
        if (file.Open(path) && ReadHeaderSize(file.Bytes(), width, height,
                                              context ? context->limits : DecodeLimits{}) == DecodeResult::TooLarge) {
            lastLoadResult = DecodeResult::TooLarge;
            return false;
        }
    }
    ImageLoadJob job;
    job.path = path;
    job.firstPageOnly = firstPageOnly;
    job.target = this;
    job.doc = owner ? owner->DocValues() : nullptr;
    job.context = context;
    if (context) job.limits = context->limits;
    Run(table, job, fileTypeCode);
    if (!Usable(job)) {
        // Again by the file's signatures: a picture under another type's name still opens. Each
        // reader whose signature the file carries is tried in turn; the first picture counts.
        // Failing that, under a name we have no reader of its own for, a reader that knew the
        // file for its kind says why: a cut metafile under such a name is damaged.
        const bool namedKindUnknown = table.Find(fileTypeCode) == &table.fallback;
        for (const uint16_t sniffed : SniffImageSignatures(path)) {
            if (sniffed == fileTypeCode) continue;
            ImageLoadJob again;
            again.path = path;
            again.firstPageOnly = firstPageOnly;
            again.target = this;
            again.doc = job.doc;
            again.context = context;
            again.limits = job.limits;
            Run(table, again, sniffed);
            if (Usable(again)) {
                job = std::move(again);
                break;
            }
            if (namedKindUnknown && job.result == DecodeResult::Unsupported && !again.abandoned &&
                again.result != DecodeResult::Ok && again.result != DecodeResult::Unsupported)
                job.result = again.result;
        }
        // An empty file holds no picture of any kind: it is not one of a kind we cannot read.
        std::error_code ec;
        if (job.result == DecodeResult::Unsupported && std::filesystem::file_size(path, ec) == 0 && !ec)
            job.result = DecodeResult::Damaged;
    }
    if (job.abandoned || !Usable(job)) {
        if (!job.abandoned && job.doc) job.doc->fileTypeCode = job.code;
        lastLoadResult = job.result == DecodeResult::Ok ? DecodeResult::Damaged : job.result;
        return false;
    }
    // A picture with a reason was read only in part: the reason stays for the notice.
    lastLoadResult = job.result;
    if (job.doc) job.doc->fileTypeCode = job.code;
    if (job.done) return true;
    if (!job.dib.IsNull()) {
        const uint8_t* p = job.dib.Data();
        int bits = img::GetDibBitCount(p);
        if (img::GetDibCompression(p) != BI_RGB || (bits != 1 && bits != 4 && bits != 8 && bits != 24) ||
            GetDibHeaderSize(p) == kCoreHeaderSize) {
            int target = bits > 8 ? 24 : bits;
            PackedDib converted = GetDibHeaderSize(p) == kCoreHeaderSize
                                      ? ConvertDibFormatByGdi(job.dib, target, BI_RGB, 2)
                                      : ConvertDibFormat(job.dib, BI_RGB, target, false, 2, 0, nullptr);
            if (converted.IsNull()) return false;  // never hand pixel code an encoded block
            job.dib = std::move(converted);
        }
        if (!Attach(std::move(job.dib))) return false;
        saveBitCount = bitCount;
        return true;
    }
    CDibImage& read = *job.image;
    saveBitCount = read.saveBitCount;
    if (!Attach(read.Detach())) return false;
    FreeMask();
    TakeMaskFrom(read);
    if (read.NextPage()) SetNextPages(read.TakeNextPages());
    return true;
}

}  // namespace img
