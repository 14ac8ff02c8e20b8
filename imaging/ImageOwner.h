// What the image library needs of the document that owns an image (undo steps, view updates),
// and the settings it reads. The image document implements IImageOwner; tests use a fake.
#pragma once

#include <functional>
#include <memory>

namespace orv {
struct AppSharedState;
struct GeneralOptions;
}  // namespace orv

namespace img {

class CDibImage;
class IImageOwner;
struct ImageUndoRecord;

// Settings the library reads, given to each image at construction (copies take the same).
struct ImagingSettings {
    int undoLevel = 32;           // "undo level"
    int displayPaletteType = 2;   // 1 colour cube, else halftone
    bool paletteDevice = false;   // the screen needs palettes (never on current displays)
    int saveBitDepth = 24;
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

class IImageOwner {
public:
    virtual ~IImageOwner() = default;
    // Takes the step onto the undo stack; an owner that records no undo just drops it.
    virtual void AddUndoStep(UndoStep step) = 0;
    // Undoes the last step (the document's undo with its arguments 1, 1, null).
    virtual bool Undo() = 0;
    // Lets the views redraw after an undo or redo changed the image.
    virtual void UpdateAfterUndo() = 0;
};

}  // namespace img
