// What the image library needs of the document that owns an image (undo steps, view updates),
// and the settings it reads. The image document implements IImageOwner; tests use a fake.
#pragma once

#include "imaging/formats/ImageTags.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {
struct AppSharedState;
struct GeneralOptions;
}  // namespace orv

namespace img {

class CDibImage;
class IImageOwner;
struct ImageUndoRecord;

// The camera raw decoder's settings (section "Raw").
struct RawSettings {
    int whiteBalance = 0;  // 0 the camera's, 1 automatic, else none
    int cameraMatrix = 1;  // use the camera's colour matrix
    int quality = 0;       // demosaicing: 0 AHD, 1 VNG, 2 PPG, 3 bilinear
    int highlight = 0;     // 0 clip, 1 no clip, 2 blend, 3 rebuild
};

// Settings the library reads, given to each image at construction (copies take the same).
struct ImagingSettings {
    int undoLevel = 32;          // "undo level"
    int displayPaletteType = 2;  // 1 colour cube, else halftone
    bool paletteDevice = false;  // the screen needs palettes (never on current displays)
    int saveBitDepth = 24;
    // The photo editor's background colour (0x00BBGGRR): what layered pictures flatten onto.
    uint32_t editorBackgroundColor = 0xFFFFFF;
    RawSettings raw;
};

// The snapshot of the settings as the UI thread holds them: "undo level" and the palette type
// from the general options, the palette-device flag and the save depth from the shared record.
ImagingSettings MakeImagingSettings(const orv::GeneralOptions& options, const orv::AppSharedState& state);

// Undo step kinds the library records.
constexpr int kUndoKindSingleStep = 34;

// One step for the owner's undo stack. `apply` is called for undo and for redo alike (it swaps
// the record's snapshot with the current state); destroying the step frees the record.
struct UndoStep {
    unsigned textId = 0;
    int extra = 0;
    int kind = kUndoKindSingleStep;
    int action = 0;
    bool marksModified = true;
    std::function<bool(IImageOwner&, ImageUndoRecord&)> apply;
    std::unique_ptr<ImageUndoRecord> record;
};

// The values only an image document keeps and the load and save paths read and write: what the
// native file stores after the image, resolution, transparency, tags and the save options.
struct ImageDocValues {
    uint16_t fileTypeCode = 0;
    int32_t documentValue = 0;
    int32_t transparent = 0;        // the picture has a transparent colour
    int32_t transparentColor = -1;  // COLORREF, -1 none
    int32_t interlaced = 0;         // interlaced GIF/PNG or progressive JPEG source
    std::string texts[3];
    int32_t xDpi = 0;  // dots per inch
    int32_t yDpi = 0;
    int32_t secondValue = 0;
    int32_t pageCount = 0;
    int32_t jpegQuality = 75;
    int32_t backgroundColor = -1;  // COLORREF the mask is flattened on, -1 white
    int32_t keepApp2Markers = 1;
    // The Compression value of the TIFF file the picture came from (1 when the file had none,
    // 0 when it came from no TIFF file): a TIFF save keeps it where it can.
    int32_t tiffCompression = 0;
    ImageTagList tags;  // comment, APPn, ICC and IPTC blocks, in file order

    const ImageTag* FindTag(std::string_view name) const { return tags.FindTag(name); }
    void AddTag(std::unique_ptr<ImageTag> tag) { tags.AddTag(std::move(tag)); }
};

// What the file readers and writers of metadata see of a document: its tags and resolution.
using ImageMetadata = ImageDocValues;

class IImageOwner {
public:
    virtual ~IImageOwner() = default;
    // The document's values; null for owners that keep none (then nothing is stored there).
    virtual ImageDocValues* DocValues() { return nullptr; }
    // Takes the step onto the undo stack; an owner that records no undo just drops it.
    virtual void AddUndoStep(UndoStep step) = 0;
    // Undoes the last step (the document's undo with its arguments 1, 1, null).
    virtual bool Undo() = 0;
    // Lets the views redraw after an undo or redo changed the image.
    virtual void UpdateAfterUndo() = 0;
    // Tells the document's tool windows that a picture of it changed (CDibImage::NotifyOwner).
    virtual void NotifyToolWindows() {}
};

}  // namespace img
