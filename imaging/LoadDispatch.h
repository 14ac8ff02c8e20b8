// The load dispatcher: CDibImage::LoadFile picks the reader of a file-type code from a table.
// A reader hands back a packed DIB or a finished image; the dispatcher normalises the depth,
// passes the document values to the owner and, when the first read gave nothing usable, tries
// once more with the code the file's signature gives.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/PackedDib.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

class CDibImage;
struct ImageDocValues;
struct ImageLoadContext;

// File-type codes of the image readers.
enum ImageFileType : uint16_t {
    kTypeVideo = 100,
    kTypeNative = 200,
    kTypeBmp = 201,
    kTypeGif = 202,
    kTypeJpeg = 203,
    kTypePhotoCd = 204,
    kTypePcx = 205,
    kTypePict = 206,
    kTypeTga = 207,
    kTypeTiff = 208,
    kTypePng = 209,
    kTypeDcx = 210,
    kTypeJpeg2000 = 211,
    kTypePsd = 212,
    kTypePsp = 213,
    kTypeWbmp = 214,
    kTypeDicom = 215,
    kTypePnm = 216,
    kTypeAolArt = 217,
    kTypeQuickTime = 218,
    kTypeCameraRaw = 219,
    kTypeIcon = 1,
    kTypeCursor = 2,
    kTypeWmf = 21,
    kTypeEmf = 22
};

// One load: what a reader is given and what it hands back.
struct ImageLoadJob {
    std::filesystem::path path;
    uint16_t code = 0;
    bool firstPageOnly = false;
    CDibImage* target = nullptr;
    ImageDocValues* doc = nullptr;  // the owner's values, or null
    const ImageLoadContext* context = nullptr;
    DecodeLimits limits;
    // Why a reader stopped (readers that know say it; a reader that handed back nothing
    // without a reason counts as damaged input).
    DecodeResult result = DecodeResult::Ok;
    // Results: a DIB, or a finished image. `done` set by a reader that finished the load itself
    // (the target already holds the picture).
    PackedDib dib;
    std::unique_ptr<CDibImage> image;
    bool done = false;
    // Set by readers that stop before reading (dialog cancelled, no file): the owner's type code
    // is then left as it was.
    bool abandoned = false;
};

// A reader answers by filling the job; an empty entry is "unsupported".
using ImageReader = std::function<void(ImageLoadJob&)>;

struct ImageReaderEntry {
    uint16_t code;
    ImageReader read;
};

// The table of built readers, and the reader of every other code (pictures through the
// desktop's generic loaders).
struct ImageReaderTable {
    std::vector<ImageReaderEntry> entries;
    ImageReader fallback;
    const ImageReader* Find(uint16_t code) const;
};
const ImageReaderTable& DefaultImageReaders();

struct ImageLoadContext {
    // The Photo CD size chooser: answers a size index 0-6 or -1 for cancel. Empty: the base size.
    std::function<int()> choosePhotoCdSize;
    const ImageReaderTable* readers = nullptr;  // null: DefaultImageReaders()
    DecodeLimits limits;                        // what every reader of the load may allocate
    // The most a drawing (a metafile) is drawn at when it opens as a picture: the screen's size.
    // A drawing whose header claims more opens smaller, its aspect kept. 0: kDrawingOpenBox.
    int drawingWidth = 0, drawingHeight = 0;
    // When given, a load in the picture helper stops soon after it turns false (Stopped).
    const std::atomic<bool>* keepGoing = nullptr;
};

// The box a drawing opens within when the opener gives no screen size.
inline constexpr int kDrawingOpenBox[2] = {1920, 1200};

// The message the user sees when a load failed for this reason (string table texts). The
// picture helper's failures are said as its own, never as the file's (helperSeconds: the time
// limit it had; 0 for the viewer's).
std::string LoadFailureText(DecodeResult result, int helperSeconds = 0);
// The notice shown over a picture read only in part (a load that succeeded with a reason in
// lastLoadResult): the reason, and that the part read is shown.
std::string PartialLoadText(DecodeResult result);

// The file-type codes of every reader whose signature the file's first bytes carry, the most
// specific signatures first; empty for a file that cannot be read or carries none. Readers
// without a signature of their own (TGA, whose files may begin with anything, and WBMP, whose
// "signature" is two zero bytes) are never named.
std::vector<uint16_t> SniffImageSignatures(const std::filesystem::path& path);

// What a GIF reader hands back besides its DIB: the dispatcher adds the comment tag and turns
// the transparent index into a mask.
struct GifReadExtras {
    std::string comment;
    int transparentIndex = -1;
    bool transparent = false;
    bool interlaced = false;
    int32_t transparentColor = -1;
};
void FinishGifLoad(ImageLoadJob& job, PackedDib dib, const GifReadExtras& extras);

}  // namespace img
