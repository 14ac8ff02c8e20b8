// Icons, cursors and animated cursors: the ICO/CUR container, its images (DIBs with an AND mask,
// or PNG streams), group icons of program files, and the ANI container (RIFF "ACON").
//
// Every count, offset and size comes from the file and is checked before use: a directory entry
// pointing past the end, a header size of 0 or 4 GiB, a bit count the format does not have, or
// a mask shorter than its rows makes that image fail, never a read outside the bytes. Images
// decode to RGBA in our own code (PNG entries through libpng via the image library), so any
// size of cursor works, not only the 32 x 32 ones a system cursor allows.
// Tests: tests/preview/IconResourceTest.cpp (files made by icotool and ImageMagick at test time).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace plat::pe {
class PeResources;
struct ResId;
}  // namespace plat::pe

namespace orv::preview {

// A decoded picture: width x height pixels of R, G, B, A, rows from the top.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// One image of an icon, as an ICO file or an icon resource stores it.
struct IconImage {
    int width = 0;      // pixels (the DIB header's width, or the PNG's)
    int height = 0;     // pixels (half the DIB header's height, or the PNG's)
    int colorBits = 0;  // planes x bit count
    uint16_t planes = 1;
    uint16_t bitCount = 0;
    bool png = false;
    std::vector<uint8_t> bytes;  // the image bytes: BITMAPINFOHEADER, colours, XOR rows, AND rows; or a PNG
    // Directory fields of a cursor entry: the hot spot.
    uint16_t hotX = 0, hotY = 0;
};

struct IconResource {
    std::filesystem::path icoFile;      // set when read from an ICO/CUR file
    std::filesystem::path programFile;  // set when read from a program file
    uint16_t type = 1;                  // 1 icon, 2 cursor
    std::vector<IconImage> images;
};

// Fills width, height, colour bits, planes and bit count of an image from its bytes. False for
// bytes that are neither a PNG stream nor a DIB header of a known size.
bool AdjustIconImage(IconImage& image);

// An ICO (type 1) or CUR (type 2) file's images. nullopt for a bad header (reserved not 0, another
// type, no images) and for an entry outside the bytes; the entries' own contents are checked
// when they are decoded.
std::optional<IconResource> ReadIconFromIcoBytes(std::span<const uint8_t> bytes, uint16_t wantedType = 1);
std::optional<IconResource> ReadIconFromIcoFile(const std::filesystem::path& path, uint16_t wantedType = 1);

// The group icon `group` of a program file, with all its images (RT_ICON data). nullopt when the
// group or one of its images is missing.
std::optional<IconResource> ReadIconGroup(const plat::pe::PeResources& pe, const plat::pe::ResId& group);

// 6 + 16 x image count + the byte counts of the images before `index`.
uint64_t IconImageOffset(const IconResource& icon, size_t index);
// The ICO file of an icon: header, directory (sizes 256 and over written as 0, colour count
// 2^bits below 8 bits, else 0), then the images with a DIB's biSizeImage set to 0 (a PNG's bytes
// as they are).
std::string IconToIcoBytes(const IconResource& icon);
// Writes it atomically; false with the reason in *error.
bool WriteIconToIcoFile(const IconResource& icon, const std::filesystem::path& path, std::string* error = nullptr);

// The image as a packed DIB for the clipboard and printing: a copy of a DIB image with the header's
// height halved (the XOR rows only). A PNG image has no DIB: nullopt.
std::optional<std::vector<uint8_t>> IconImageAsPackedDib(const IconImage& image);

// Decodes one image. nullopt for damaged or unsupported data (bit counts other than 1, 4, 8, 16,
// 24, 32; rows or mask past the end; sizes beyond the image limits).
std::optional<RgbaImage> DecodeIconImage(const IconImage& image);

// The picture printing takes of an icon without asking: its largest image (the deepest colour
// among equals). nullopt for no images or a damaged one.
std::optional<RgbaImage> LargestIconPicture(const IconResource& icon);
// The same of a program file's first group icon; nullopt for no program file or no icon, and for
// an icon that cannot be read (then *damaged is set).
std::optional<RgbaImage> ProgramIconPictureOfFile(const std::filesystem::path& path, bool* damaged = nullptr);

// Where DrawIcoFileImages puts each image in a window `clientWidth` wide: side by side, 5 pixels
// apart; an image that would cross the right edge starts a new row at x = 0, below the tallest
// image of the row (at least 128 pixels further down).
struct PlacedImage {
    int x = 0, y = 0;
};
std::vector<PlacedImage> LayoutIconImages(const std::vector<std::pair<int, int>>& sizes, int clientWidth);

// A cursor's first image and its hot spot.
struct CursorPicture {
    RgbaImage image;
    int hotX = 0, hotY = 0;
};
std::optional<CursorPicture> ReadCursorBytes(std::span<const uint8_t> bytes);

// An animated cursor: its frames and the order they show in.
struct AnimatedCursor {
    std::vector<RgbaImage> frames;
    std::vector<uint32_t> steps;  // frame index of each step
    uint32_t jiffies = 0;         // display rate of the header, in 1/60 s
};
// nullopt for no "ACON" RIFF, no frames, a chunk past the end or a step naming no frame.
std::optional<AnimatedCursor> ReadAnimatedCursorBytes(std::span<const uint8_t> bytes);
// The frame shown at a step counter: steps wrap after the last.
const RgbaImage& AnimatedCursorFrame(const AnimatedCursor& ani, uint64_t step);

}  // namespace orv::preview

namespace orv::preview {
// A BMP file of a picture for the clipboard's image/bmp: 32 bits a pixel with its alpha (a
// BITMAPV4 header with bit fields), rows bottom-up, no palette.
std::string BmpFileBytes(const RgbaImage& image);
}  // namespace orv::preview
