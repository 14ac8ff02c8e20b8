#include "tests/imaging/fuzz/FuzzTargets.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "imaging/DepthConvert.h"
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
#include "imaging/formats/OpeningFilters.h"
#include "imaging/formats/PhotoCdFile.h"
#include "imaging/formats/PictureHeader.h"
#include "imaging/formats/PngFile.h"
#include "imaging/formats/WbmpFile.h"
#include "platform/profile/Profile.h"

namespace orv::imaging::fuzz {

namespace {

// The readers that open a path get the bytes as an in-memory file under /proc/self/fd.
class MemoryFile {
public:
    MemoryFile(const uint8_t* data, size_t size) {
        fd_ = ::memfd_create("fuzz-input", MFD_CLOEXEC);
        if (fd_ < 0) return;
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd_, data + done, size - done);
            if (n <= 0) return;
            done += size_t(n);
        }
        ok_ = true;
    }
    ~MemoryFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    bool Ok() const { return ok_; }
    std::filesystem::path Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_ = -1;
    bool ok_ = false;
};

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

}  // namespace

int FuzzBmp(const uint8_t* data, size_t size) {
    // As a packed DIB (the clipboard's form) ...
    img::PackedDib packed = img::PackedDib::CopyOf(data, size);
    if (!packed.IsNull() && img::ValidateDib(packed.Data(), packed.Size(), true)) {
        img::PackedDib flipped = img::FlipTopDownDib(packed);
        Use(flipped);
        if (img::ValidateDib(packed.Data(), packed.Size())) Use(packed);
    }
    // ... and as a file.
    MemoryFile file(data, size);
    if (file.Ok()) Use(img::ReadBmpFile(file.Path()));
    return 0;
}

int FuzzGif(const uint8_t* data, size_t size) {
    MemoryFile file(data, size);
    if (!file.Ok()) return 0;
    img::GifImageInfo info;
    Use(img::ReadGifFile(file.Path(), &info));
    int w = 0, h = 0;
    img::GetGifImageSize(file.Path(), &w, &h);
    img::IsAnimatedGif(file.Path());
    return 0;
}

int FuzzJpeg(const uint8_t* data, size_t size) {
    Use(img::ReadJpegMemory(data, size));
    img::ExifInfo info;
    img::ExifReader reader(&info);
    reader.ScanJpegSections(std::span(data, size));
    (void)img::FormatPhotoInfo(info, 203);
    MemoryFile file(data, size);
    if (file.Ok()) {
        img::ImageMetadata doc;
        img::ReadJpegMetadata(file.Path(), doc);
    }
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

int FuzzNative(const uint8_t* data, size_t size) {
    MemoryFile file(data, size);
    if (!file.Ok()) return 0;
    img::CDibImage image;
    img::ImageDocValues values;
    if (img::ReadNativeImageFile(file.Path(), image, values)) Use(image.GetDibHandle());
    int w = 0, h = 0;
    img::GetNativeImageSize(file.Path(), &w, &h);
    return 0;
}

int FuzzWbmp(const uint8_t* data, size_t size) {
    MemoryFile file(data, size);
    if (file.Ok()) Use(img::ReadWbmpFile(file.Path()));
    return 0;
}

int FuzzPhotoCd(const uint8_t* data, size_t size) {
    MemoryFile file(data, size);
    if (!file.Ok()) return 0;
    for (int index : {0, 1, 3}) Use(img::LoadPhotoCdImage(file.Path(), index));
    return 0;
}

int FuzzJpeg2000(const uint8_t* data, size_t size) {
    MemoryFile file(data, size);
    if (file.Ok()) Use(img::ReadJpeg2000File(file.Path()));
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
