#include "tests/imaging/fuzz/FuzzTargets.h"

#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "common/TempFolder.h"
#include "imaging/DepthConvert.h"
#include "imaging/GdiCanvas.h"
#include "imaging/LoadDispatch.h"
#include "imaging/DibImage.h"
#include "imaging/ImageOwner.h"
#include "imaging/NativeImageFile.h"
#include "imaging/PackedDib.h"
#include "imaging/formats/BmpFile.h"
#include "imaging/formats/ExifReader.h"
#include "imaging/formats/GifFile.h"
#include "imaging/formats/IconFile.h"
#include "imaging/formats/Jpeg2000File.h"
#include "imaging/formats/JpegFile.h"
#include "imaging/formats/JpegMarkers.h"
#include "imaging/formats/MappedFile.h"
#include "imaging/formats/OpeningFilters.h"
#include "imaging/formats/PcxFile.h"
#include "imaging/formats/PhotoCdFile.h"
#include "imaging/formats/PictureHeader.h"
#include "imaging/formats/CgmFile.h"
#include "imaging/formats/ClpFile.h"
#include "imaging/formats/DrawingFile.h"
#include "imaging/formats/EmfFile.h"
#include "imaging/formats/DcxFile.h"
#include "imaging/formats/DicomFile.h"
#include "imaging/formats/LosslessJpeg.h"
#include "imaging/formats/PngFile.h"
#include "imaging/formats/LayeredPsd.h"
#include "imaging/formats/PsdFile.h"
#include "imaging/formats/PspFile.h"
#include "imaging/formats/MetaFile.h"
#include "imaging/formats/PnmFile.h"
#include "imaging/formats/TgaFile.h"
#include "imaging/formats/TiffFile.h"
#include "imaging/formats/WbmpFile.h"
#include "imaging/formats/WpgFile.h"
#include "platform/profile/Profile.h"

namespace orv::imaging::fuzz {

namespace {

// A decoded picture is used the way the viewer uses it: validated and converted to 24 bits.
// Pictures over 256 K pixels are only validated: a few bytes of RLE or LZW may rightly describe
// a picture at the pixel limit, and converting it pixel by pixel under the sanitizers tells
// nothing more about the parser.
void Use(const img::PackedDib& dib) {
    if (dib.IsNull() || !img::ValidateDib(dib.Data(), dib.Size())) return;
    const uint8_t* p = dib.Data();
    if (int64_t(img::GetDibWidth(p)) * std::abs(int64_t(img::GetDibHeight(p))) > (int64_t(1) << 18)) return;
    img::PackedDib converted = img::ConvertDibFormat(dib, img::BI_RGB, 24, false, 2, 0, nullptr);
    (void)converted;
}

// Limits below the viewer's for readers whose few bytes may rightly claim a picture at the
// viewer's pixel limit (run-length or cut-short data filled out): clearing and filling such a
// picture alone outlasts a run's time-out under the sanitizers, and tells nothing of the parser.
img::DecodeLimits FuzzLimits() {
    img::DecodeLimits limits;
    limits.maxPixels = uint64_t(1) << 22;
    limits.maxSampleBits = limits.maxPixels * 64;
    return limits;
}

}  // namespace

int FuzzBmp(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    // As a packed DIB (the clipboard's form) ...
    img::PackedDib packed = img::PackedDib::CopyOf(data, size);
    if (!packed.IsNull() && img::ValidateDib(packed.Data(), packed.Size(), true)) {
        img::PackedDib flipped = img::FlipTopDownDib(packed);
        Use(flipped);
        if (img::ValidateDib(packed.Data(), packed.Size())) Use(packed);
    }
    // ... and through the reader, which takes a file or a bare DIB.
    img::BmpReader reader;
    img::PackedDib dib;
    if (reader.Open(bytes) == img::DecodeResult::Ok && reader.Decode(dib) == img::DecodeResult::Ok) Use(dib);
    return 0;
}

int FuzzGif(const uint8_t* data, size_t size) {
    img::GifReader reader;
    img::PackedDib dib;
    img::GifImageInfo info;
    if (reader.Open(std::span(data, size)) == img::DecodeResult::Ok &&
        reader.Decode(dib, &info) == img::DecodeResult::Ok)
        Use(dib);
    return 0;
}

int FuzzJpeg(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    img::JpegReader reader;
    img::PackedDib dib;
    // A picture cut short is shown as far as it goes: it is used as a whole one is.
    if (reader.Open(bytes, FuzzLimits()) == img::DecodeResult::Ok) {
        reader.Decode(dib);
        Use(dib);
    }
    img::ExifInfo info;
    img::ExifReader exif(&info);
    exif.ScanJpegSections(bytes);
    (void)img::FormatPhotoInfo(info, 203);
    img::ImageMetadata doc;
    img::ReadJpegMetadata(bytes, doc);
    return 0;
}

int FuzzExif(const uint8_t* data, size_t size) {
    if (size > 0xFFFF) return 0;  // one marker section at most
    img::ExifInfo info;
    img::ExifReader reader(&info);
    reader.ParseExifBlock(data, uint32_t(size) + 2);
    (void)img::FormatPhotoInfo(info, 203);
    return 0;
}

int FuzzPng(const uint8_t* data, size_t size) {
    int32_t interlaced = 0, transparent = -1, depth = 24;
    auto image = img::ReadPngMemory(std::span(data, size), &interlaced, &transparent, &depth, nullptr);
    if (image) Use(image->GetDibHandle());
    return 0;
}

int FuzzTiff(const uint8_t* data, size_t size) {
    img::TiffReadOptions options;
    options.limits.maxPixels = uint64_t(1) << 22;
    options.limits.maxSampleBits = options.limits.maxPixels * 64;
    options.maxPages = 8;
    img::ImageDocValues doc;
    auto image = img::ReadTiffMemory(std::span(data, size), &doc, options);
    for (img::CDibImage* page = image.get(); page; page = page->NextPage()) Use(page->GetDibHandle());
    return 0;
}

int FuzzNative(const uint8_t* data, size_t size) {
    img::NativeImageReader reader;
    img::CDibImage image;
    img::ImageDocValues values;
    if (reader.Open(std::span(data, size)) == img::DecodeResult::Ok &&
        reader.Decode(image, values) == img::DecodeResult::Ok)
        Use(image.GetDibHandle());
    return 0;
}

int FuzzWbmp(const uint8_t* data, size_t size) {
    img::WbmpReader reader;
    img::PackedDib dib;
    if (reader.Open(std::span(data, size)) == img::DecodeResult::Ok && reader.Decode(dib) == img::DecodeResult::Ok)
        Use(dib);
    return 0;
}

int FuzzPcx(const uint8_t* data, size_t size) {
    img::PcxReader reader;
    img::PackedDib dib;
    if (reader.Open(std::span(data, size)) == img::DecodeResult::Ok && reader.Decode(dib) == img::DecodeResult::Ok)
        Use(dib);
    (void)img::IsPcxSignature(std::span(data, size));
    return 0;
}

// Every page of a multi-page picture is used.
void UsePages(img::CDibImage* first) {
    for (img::CDibImage* p = first; p; p = p->NextPage()) Use(p->GetDibHandle());
}

int FuzzPnm(const uint8_t* data, size_t size) {
    img::ImageDocValues doc;
    auto image = img::ReadPnmMemory(std::span(data, size), &doc, {});
    UsePages(image.get());
    (void)img::GetPnmImageSize(std::span(data, size), nullptr, nullptr);
    return 0;
}

int FuzzDicom(const uint8_t* data, size_t size) {
    img::ImageDocValues doc;
    img::DicomReadOptions options;
    options.limits = FuzzLimits();
    auto image = img::ReadDicomMemory(std::span(data, size), &doc, options);
    UsePages(image.get());
    (void)img::GetDicomImageSize(std::span(data, size), nullptr, nullptr);
    return 0;
}

int FuzzDcx(const uint8_t* data, size_t size) {
    img::ImageDocValues doc;
    auto image = img::ReadDcxMemory(std::span(data, size), &doc, {});
    UsePages(image.get());
    (void)img::GetDcxImageSize(std::span(data, size), nullptr, nullptr);
    return 0;
}

int FuzzLosslessJpeg(const uint8_t* data, size_t size) {
    img::LosslessJpegImage image;
    (void)img::DecodeLosslessJpeg(std::span(data, size), FuzzLimits(), image);
    return 0;
}

int FuzzTga(const uint8_t* data, size_t size) {
    img::TgaReader reader;
    img::PackedDib dib;
    if (reader.Open(std::span(data, size), FuzzLimits()) == img::DecodeResult::Ok &&
        reader.Decode(dib) == img::DecodeResult::Ok)
        Use(dib);
    return 0;
}

int FuzzPsd(const uint8_t* data, size_t size) {
    img::PsdReader reader;
    img::PackedDib dib;
    if (reader.Open(std::span(data, size)) == img::DecodeResult::Ok && reader.Decode(dib) == img::DecodeResult::Ok)
        Use(dib);
    (void)img::GetPsdImageSize(std::span(data, size), nullptr, nullptr);
    return 0;
}

int FuzzLayeredPsd(const uint8_t* data, size_t size) {
    img::DecodeResult result = img::DecodeResult::Ok;
    auto image = img::LoadLayeredPsd(std::span(data, size), result, {}, FuzzLimits());
    if (image) Use(image->GetDibHandle());
    return 0;
}

int FuzzPsp(const uint8_t* data, size_t size) {
    img::ImageDocValues doc;
    auto image = img::ReadPspMemory(std::span(data, size), &doc, {}, FuzzLimits());
    if (image) Use(image->GetDibHandle());
    (void)img::GetPspImageSize(std::span(data, size), nullptr, nullptr);
    return 0;
}

namespace {

// The drawing targets take the program's own routes with the viewer's limits: the file by its
// path, drawn by the preview into a window-sized surface, and opened as a picture by the picture
// viewer. Small drawings that claim huge pictures cost their time and memory there.
constexpr int kWindowW = 1280, kWindowH = 1024;

// The input as a file of the process's own under the program's private folder, rewritten for
// every input.
std::filesystem::path AsFile(const uint8_t* data, size_t size, const char* extension) {
    static std::map<std::string, std::filesystem::path> files;
    std::filesystem::path& path = files[extension];
    if (path.empty()) path = orv::MakeTempFile("fuzz", extension);
    if (path.empty()) return path;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    return written ? path : std::filesystem::path();
}

// Draws on a white window-sized surface, as a paint of the preview does.
void OnWindow(const std::function<void(cairo_t*)>& draw) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWindowW, kWindowH);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void ShowDrawing(const std::optional<img::DrawingFile>& drawing) {
    if (drawing) OnWindow([&](cairo_t* cr) { drawing->Draw(cr, {0, 0, kWindowW, kWindowH}); });
}

// A metafile as the preview shows it and as the picture viewer opens it.
void Metafile(const uint8_t* data, size_t size, bool enhanced) {
    const std::filesystem::path path = AsFile(data, size, enhanced ? ".emf" : ".wmf");
    if (path.empty()) return;
    ShowDrawing(img::LoadMetafileDrawing(path, enhanced));
    img::CDibImage picture;
    if (picture.LoadFile(path, enhanced ? img::kTypeEmf : img::kTypeWmf, true)) Use(picture.GetDibHandle());
}

}  // namespace

int FuzzWmf(const uint8_t* data, size_t size) {
    Metafile(data, size, false);
    return 0;
}

int FuzzEmf(const uint8_t* data, size_t size) {
    Metafile(data, size, true);
    return 0;
}

int FuzzCgm(const uint8_t* data, size_t size) {
    const std::filesystem::path path = AsFile(data, size, ".cgm");
    if (!path.empty()) ShowDrawing(img::DrawingFile::Load(path, img::DrawingKind::Cgm));
    return 0;
}

int FuzzWpg(const uint8_t* data, size_t size) {
    const std::filesystem::path path = AsFile(data, size, ".wpg");
    if (!path.empty()) ShowDrawing(img::DrawingFile::Load(path, img::DrawingKind::Wpg));
    return 0;
}

// A clipboard file as the preview shows it: its metafile drawn, its picture fitted into the
// window.
int FuzzClp(const uint8_t* data, size_t size) {
    const std::filesystem::path path = AsFile(data, size, ".clp");
    img::MappedFile file;
    img::ClpContent clp;
    if (path.empty() || !file.Open(path) || img::ReadClpFile(file.Bytes(), clp) != img::DecodeResult::Ok) return 0;
    if (clp.kind == img::ClpContentKind::Picture) {
        OnWindow([&](cairo_t* cr) {
            img::CairoGdiCanvas canvas(cr);
            img::DrawPictureFitted(canvas, clp.picture, {0, 0, kWindowW, kWindowH});
        });
    } else {
        ShowDrawing(img::DrawingFromClp(clp));
    }
    return 0;
}

int FuzzPhotoCd(const uint8_t* data, size_t size) {
    img::PhotoCdReader reader;
    if (reader.Open(std::span(data, size)) != img::DecodeResult::Ok) return 0;
    for (int index : {0, 1, 3}) {
        img::PackedDib dib;
        if (reader.Decode(dib, index) == img::DecodeResult::Ok) Use(dib);
    }
    return 0;
}

int FuzzJpeg2000(const uint8_t* data, size_t size) {
    img::Jpeg2000Reader reader;
    img::PackedDib dib;
    // A codestream of a few hundred bytes rightly describes a flat picture of millions of pixels.
    if (reader.Open(std::span(data, size), FuzzLimits()) == img::DecodeResult::Ok &&
        reader.Decode(dib) == img::DecodeResult::Ok)
        Use(dib);
    return 0;
}

int FuzzIcon(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    img::IconPicture picture;
    if (img::ReadIconBytes(bytes, picture) == img::DecodeResult::Ok) {
        if (picture.image) Use(picture.image->GetDibHandle());
        Use(picture.dib);
    }
    img::PictureHeader header;
    img::ReadPictureHeader(bytes, true, header);
    return 0;
}

int FuzzOpeningFilters(const uint8_t* data, size_t size) {
    OpeningFilterGroups groups;
    if (ParseOpeningFilters(std::span(data, size), groups)) {
        OpeningPatternTable table = BuildOpeningPatternTable(groups);
        (void)FileTypeOf("picture.jpg", table);
        // What was read writes back to the same records.
        OpeningFilterGroups again;
        if (!ParseOpeningFilters(SerializeOpeningFilters(groups), again) || again != groups) __builtin_trap();
    }
    return 0;
}

int FuzzProfile(const uint8_t* data, size_t size) {
    plat::Profile profile;
    profile.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    // What was read is written and read again, as every save and the next start do.
    plat::Profile again;
    again.Parse(profile.Serialize());
    (void)again.SubSections("");
    return 0;
}

}  // namespace orv::imaging::fuzz
