// The picture document without a display: the picture and its pages, the values the file
// readers and writers keep with it, the undo history, opening, reloading and saving, and the
// whole-picture commands (flips, rotations). The image library records its undo steps here
// (IImageOwner). Views follow it through the change callback.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imaging/DibImage.h"
#include "imaging/ImageOwner.h"
#include "photo/LivePreview.h"
#include "photo/UndoHistory.h"

namespace img {
class CChannel;
class DrawingFile;
}  // namespace img
namespace plat {
class Profile;
}

namespace photo {

// Undo descriptions and messages (resources/shared/photo.tsv).
constexpr unsigned kTextUndoLabel = 299;       // "&Undo %1\tCtrl+Z"
constexpr unsigned kTextRedoLabel = 300;       // "&Redo %1"
constexpr unsigned kTextMirror = 33001;        // undo description of the horizontal flip
constexpr unsigned kTextFlip = 33002;          // undo description of the vertical flip
constexpr unsigned kTextRotateFailed = 318;    // "Failed to rotate the image"
constexpr unsigned kTextFlipFailed = 50224;    // "Failed to flip the image"
constexpr unsigned kTextMirrorFailed = 50228;  // "Failed to mirror the image"
constexpr unsigned kTextWorking = 48419;       // "Working..."
constexpr unsigned kTextOpening = 48420;       // "Opening..."
constexpr unsigned kTextEscStops = 48421;      // "Press Esc to stop."
constexpr unsigned kTextCannotSave = 61702;    // "%1 cannot be saved:\n%2"
constexpr unsigned kTextNotEncoded = 61703;    // the writer failed without a system error
constexpr unsigned kTextSaveChanges = 61699;   // "Save changes to %1?"
constexpr unsigned kTextNoWriter = 61700;      // the format has no writer: Save As instead
constexpr unsigned kTextSaveAsTitle = 61441;   // "Save As"
constexpr unsigned kTextReplaceFile = 61701;   // "%1 already exists. Replace it?"
constexpr unsigned kTextFileSize = 65064;      // "%s"

// Save format codes of the save dispatcher; 11 means "no writer for this type".
constexpr int kNoWriterFormat = 11;

// The save format of a file-type code (a BMP path ending in .dib or .rle keeps that variant).
int SaveFormatForType(const std::filesystem::path& path, uint16_t typeCode);
// Zero-based position in the Save As filter list for a type code.
int SaveFilterIndexForType(const std::filesystem::path& path, uint16_t typeCode);
// One-based filter index of the Save As list to a save format and a file-type code.
int SaveFormatForFilterIndex(int index);
uint16_t TypeCodeForFilterIndex(int index);
// The type code a file name's extension gives among the formats we write; 0 for others.
uint16_t TypeCodeForExtension(const std::filesystem::path& path);
// Adds the extension of the format when the path has none.
std::filesystem::path AppendSaveExtension(std::filesystem::path path, int format);
// Where Save a Copy As writes and in which format: the typed name's extension decides when it
// names a type we write; otherwise the filter (one-based in SaveFilterList()) decides and its
// extension is added to the name. "None" with an unknown extension writes a JPEG.
struct SaveCopyTarget {
    std::filesystem::path path;
    int format = kNoWriterFormat;
    uint16_t typeCode = 0;
};
SaveCopyTarget ChooseSaveCopyTarget(const std::filesystem::path& chosen, int filterIndex);
// The Save As filter list: "BMP (*.bmp)|*.bmp|...".
const char* SaveFilterList();
// The folder a save dialog opens in: the folder of the last Save As (`stored`) while it exists,
// else the picture's own folder.
std::filesystem::path SaveDialogFolder(const std::string& stored, const std::filesystem::path& picture);

// What a change did to the picture, for the views.
enum class PictureChange {
    Replaced,     // a new picture or new size: rebuild everything
    Pixels,       // the same size, new pixels
    Page,         // another page became current
    FullPicture,  // the full-size decode replaced the reduced picture shown since the open
};

enum class SaveOutcome { Saved, Failed, NeedsSaveAs };

// The one-click corrections of the page shown.
enum class Correction { SmartSharpen, Blur, ReduceNoise, BlackAndWhite, Negative, AutoContrast, Desaturate };
// The undo description and the failure message of a correction (0: it cannot fail).
unsigned CorrectionUndoText(Correction c);
unsigned CorrectionFailureText(Correction c);
constexpr unsigned kTextFilter = 1010;        // undo description of a blur of the selection
constexpr unsigned kTextRedEye = 711;         // "Red Eye"
constexpr unsigned kTextColorCast = 48041;    // "Color Cast"
constexpr unsigned kTextOldPhoto = 48048;     // "Old Photo"
constexpr unsigned kTextUnsharpMask = 58031;  // "Unsharp Mask"

// The parameters of an unsharp mask, as the Smart Sharpen command fills them and hands them on
// (a record only: no window of it is shown). The operation runs only for the name "Unsharp
// Mask"; radius and threshold are hundredths and 255ths.
struct CUnsharpMaskDlg {
    std::string name;
    float amount = 1.0f;
    int radius = 100;
    int threshold = 100;
};
// The Smart Sharpen command's parameters: "Unsharp Mask", amount 50, radius 3, threshold 3.
CUnsharpMaskDlg SmartSharpenOptions();

// What a new, unsaved picture document is made of: a picture handed over (a scan: kind 99) or a
// blank picture filled with the editor's foreground colour (kind 1), its background colour
// (kind 2) or white (any other kind).
struct NewPictureRequest {
    int kind = 0;
    img::PackedDib dib;  // kind 99: the picture handed over
    uint16_t fileType = 0;
    int width = 0, height = 0;  // blank kinds
    bool transparent = false;
    int transparentIndex = -1;
    uint64_t fileSize = 0;
    int dpiX = 0, dpiY = 0;
    uint32_t foreground = 0x000000;  // COLORREF 0x00BBGGRR
    uint32_t background = 0xFFFFFF;
};
constexpr int kNewPictureHandedOver = 99;
constexpr int kNewPictureForeground = 1;
constexpr int kNewPictureBackground = 2;

class ImageDocumentModel : public img::IImageOwner, public IPreviewDocument {
public:
    explicit ImageDocumentModel(const img::ImagingSettings& settings = {});
    ~ImageDocumentModel() override;
    ImageDocumentModel(const ImageDocumentModel&) = delete;
    ImageDocumentModel& operator=(const ImageDocumentModel&) = delete;

    // Opens a picture file by its file-type code. The document changes only on success: a file
    // that cannot be read leaves the picture, the history and the path as they were.
    bool Open(const std::filesystem::path& path, uint16_t typeCode);
    // Opens a picture to be shown in a view of about `viewWidth` x `viewHeight`. A JPEG that is
    // more than twice as large as its fitted size in the view is decoded at the smallest DCT
    // scale that still covers that size; the full picture is decoded on a background thread once
    // asked for (RequestFull(), or a command). Until it arrives the document holds the reduced
    // one (IsReduced()); every command that changes, saves or needs the pixels waits for the
    // full picture first (EnsureFull()) and fails rather than work on the reduced one. Other
    // files open as with Open().
    bool OpenForView(const std::filesystem::path& path, uint16_t typeCode, int viewWidth, int viewHeight);
    // The two halves of Open and OpenForView, for a load on a worker: the picture read without
    // a change of the document (it reads only the settings and the screen size; keepGoing, when
    // given, stops the picture helper and the JPEG decoder), then taken on the UI thread (false,
    // the document as it was, when nothing was read). A Photo CD file asks its size through
    // choosePhotoCdSize: it is read on the UI thread.
    struct LoadedPicture {
        std::unique_ptr<img::CDibImage> image;
        img::ImageDocValues values;
        std::filesystem::path path;
        uint16_t typeCode = 0;
        int fullWidth = 0, fullHeight = 0;  // set for a reduced JPEG
        img::DecodeResult result = img::DecodeResult::Damaged;
        bool cancelled = false;
        std::shared_ptr<const img::DrawingFile> drawing;
    };
    LoadedPicture ReadPicture(const std::filesystem::path& path, uint16_t typeCode,
                              const std::atomic<bool>* keepGoing) const;
    LoadedPicture ReadPictureForView(const std::filesystem::path& path, uint16_t typeCode, int viewWidth,
                                     int viewHeight, const std::atomic<bool>* keepGoing) const;
    bool TakePicture(LoadedPicture picture);
    // Makes the document a new picture without a file (modified, no undo steps, no path). A
    // handed-over picture with a colour table below 24 bits becomes 24-bit. A blank picture of a
    // transparent kind without a transparent index starts fully transparent; a handed-over one
    // starts opaque. False, the document as it was, without a picture to take or for a size the
    // picture limits refuse.
    bool NewDocument(NewPictureRequest request);
    // Reads the document's file again (changes are dropped); a failed read keeps the picture.
    bool Reload();
    // Why the last Open, OpenForView or Reload failed; after one that worked, Ok for a whole
    // picture or why the rest of a picture read only in part is missing.
    img::DecodeResult LastLoadResult() const { return lastLoadResult_; }
    // Whether the last Open, OpenForView or Reload failed because the user cancelled a question
    // of the load (the Photo CD size): nothing is to be said or opened in its place.
    bool LastLoadCancelled() const { return lastLoadCancelled_; }
    // Asked before a Photo CD picture is read: the size index 0-6 (64 x 96 .. 4096 x 6144), or
    // -1 to cancel the load. Empty: 512 x 768 without asking.
    std::function<int()> choosePhotoCdSize;
    // The screen's size: a drawing (a metafile) opens no larger. 0: the library's default box.
    int screenWidth = 0, screenHeight = 0;
    // The drawing (a metafile) the picture was opened from, while the picture is still as it
    // was opened: views draw it again at their zoom, sharp where the pixels would be magnified.
    // Null for other pictures and from the first change of the picture on (an edit, an undo
    // step, a preview); commands and saves always work on the picture.
    std::shared_ptr<const img::DrawingFile> Drawing() const;

    // Writes the document's own file in its own format, replacing it atomically. A type we have
    // no writer for answers NeedsSaveAs and writes nothing.
    SaveOutcome Save();
    // Whether Save can write the picture in its own format (a type without a writer cannot).
    bool CanWriteOwnFormat() const;
    // Writes a copy under another name (the document keeps its own path, so a later Save writes
    // the file that was opened). `filterIndex` is one-based in SaveFilterList(). With a profile,
    // "save"/"original folder" and "save"/"type" remember the choice. Answers the path written
    // (see ChooseSaveCopyTarget), empty on failure. The document stays modified.
    std::filesystem::path SaveCopyAs(const std::filesystem::path& chosen, int filterIndex,
                                     plat::Profile* profile = nullptr);
    // After a failed Save or SaveCopyAs: the file that was to be written and why it was not.
    std::string SaveFailureText() const;

    // Whole-picture commands; each records one undo step and marks the document modified.
    bool FlipVertical() { return Flip(true); }
    bool FlipHorizontal() { return Flip(false); }
    bool RotateRight() { return Turn(true); }
    bool RotateLeft() { return Turn(false); }

    // The page shown placed at (ox, oy) on a canvas of newW x newH; one undo step "Resize".
    bool ResizeCanvas(int newW, int newH, int ox, int oy, uint32_t fill, bool addMask);
    // The page shown cut to the rectangle (clamped to it); nothing for an empty rectangle.
    bool Crop(const img::Rect& rect);

    // A correction of the page shown, on the selection's bounds when there is a selection (the
    // result merged back through the selection's mask) and on the whole page otherwise. One undo
    // step; a palette picture becomes 24-bit inside that step (auto contrast keeps its table). A
    // failure leaves the page and the history as they were.
    bool ApplyCorrection(Correction c);
    // Sharpens as ApplyCorrection(SmartSharpen) does with these parameters; nothing (false) unless
    // their name is "Unsharp Mask". Smart Sharpen is this with SmartSharpenOptions().
    bool ApplyUnsharpMask(const CUnsharpMaskDlg& options);
    // Automatic levels (grey null) or the levels that make the picked colour (blue, green, red)
    // neutral, one undo step ("Color Cast" for a pick).
    bool AutoLevels(const uint8_t* greyBgr = nullptr);
    // Desaturate, brightness -20 and contrast -40, colour balance cyan-red +30 and yellow-blue -30
    // in the shadows: one undo step "Old Photo".
    bool OldPhoto();
    // Red becomes (green + blue) / 2 where the channel's plane is not 0; the undo step keeps only
    // the channel's bounds.
    bool RemoveRedEye(img::CChannel& channel);
    // The red-eye pick at a picture point: the colour region like the point inside a 50 x 50 box
    // around it, then RemoveRedEye. False, nothing recorded, outside the picture.
    bool RedEyeAt(int x, int y);
    // Puts a processed copy of the rectangle back through the selection's mask, with an undo step
    // of the rectangle (none for text 0).
    bool MergeSelectionResult(img::CDibImage& work, int x, int y, int w, int h, unsigned textId);
    // Told the picture rectangle a region command changed (else the change callback is told
    // Pixels). Called on the thread that made the change.
    void SetRegionListener(std::function<void(const img::Rect&)> listener) { regionListener_ = std::move(listener); }

    bool UndoLast();  // the newest step, to the redo history
    bool RedoLast();
    UndoHistory& History() { return history_; }
    const UndoHistory& History() const { return history_; }
    bool IsModified() const { return history_.Modified(); }

    // Pages of a multi-page file.
    bool HasNextPage() const { return current_ && current_->NextPage(); }
    bool HasPreviousPage() const { return current_ && current_->PrevPage(); }
    bool NextPage();
    bool PreviousPage();
    int PageIndex() const { return page_; }
    int PageCount() const { return pageCount_; }

    img::CDibImage& Image() { return *image_; }  // the first page, which the commands change
    img::CDibImage& CurrentPage() { return *current_; }
    const img::CDibImage& CurrentPage() const { return *current_; }
    bool HasPicture() const { return !image_->dib.IsNull(); }

    // True while the picture held is the reduced decode of OpenForView.
    bool IsReduced() const { return reduced_; }
    // True while the full picture of a reduced open is still to come (false once it failed).
    bool FullPending() const { return reduced_ && !fullFailed_; }
    // Starts the background decode of the full picture (once; nothing when it is not reduced).
    void RequestFull();
    // The picture's own size (the full size while the reduced one is held).
    int PictureWidth() const { return reduced_ ? fullWidth_ : current_->GetWidth(); }
    int PictureHeight() const { return reduced_ ? fullHeight_ : current_->GetHeight(); }
    // Makes the full picture the document's picture, waiting for its decode if need be. False
    // when it cannot be had (the file changed or became unreadable after the open): the reduced
    // picture stays and nothing may be saved from it.
    bool EnsureFull();
    // The same when the background decode has already finished; never waits. True when the full
    // picture was installed now.
    bool TakeFullIfReady();
    // Called on the decoding thread when the background decode has finished (the document is
    // unchanged until EnsureFull or TakeFullIfReady installs the result on the caller's thread).
    void SetFullReadyListener(std::function<void()> listener);
    // The background decode of the full picture: reads the file, giving up (null) once
    // `keepGoing` turns false. The JPEG reader unless replaced (tests hold or fail it).
    using FullDecoder = std::function<img::PackedDib(const std::filesystem::path&, const std::atomic<bool>& keepGoing)>;
    void SetFullDecoder(FullDecoder decoder) { fullDecoder_ = std::move(decoder); }
    const std::filesystem::path& Path() const { return path_; }
    uint16_t FileType() const { return fileType_; }
    uint64_t FileSize() const { return fileSize_; }
    img::ImageDocValues& Values() { return values_; }

    // Called on the UI thread before a command reads or changes the picture, before a save and
    // before a zoom change: the one process-wide hook (the Darkroom keeps its open tuning there).
    static void SetBeforeWorkHook(std::function<void(ImageDocumentModel&)> hook);
    void BeforeWork();

    // Called after every change of the picture (on the thread that made it).
    void SetChangeListener(std::function<void(PictureChange)> listener) { listener_ = std::move(listener); }

    // img::IImageOwner
    img::ImageDocValues* DocValues() override { return &values_; }
    void AddUndoStep(img::UndoStep step) override;
    // The library calls this only to take back its own snapshot after a failed operation: the
    // step is rolled back and released, so no Redo of a half-done operation stays behind.
    bool Undo() override;
    void UpdateAfterUndo() override;
    // A picture of the document changed its pixels in place (CDibImage::NotifyOwner).
    void NotifyToolWindows() override { Notify(PictureChange::Pixels); }

    // The selection (a channel the picture's size; null: none) and the components edits change
    // (blue, green, red, alpha for colour pictures).
    void SetSelection(std::unique_ptr<img::CChannel> selection);
    img::CChannel* Selection() const { return selection_.get(); }
    void SetActiveComponents(const img::ActiveFlags& active) { active_ = active; }

    // IPreviewDocument. Undo recording stays off while any preview is open.
    void SuspendUndo() override;
    void ResumeUndo() override;
    void AddRegionUndoStep(img::CDibImage& target, const img::Rect& rect, std::unique_ptr<img::CDibImage> copy,
                           uint8_t flag, unsigned textId) override;
    bool AddUndoGroupStart(unsigned textId) override;
    void AddUndoGroupEnd() override;
    void RollBackLastStep() override;
    bool PromoteToTrueColor(img::CDibImage& image) override;
    void UpdateRect(img::CDibImage& image, const img::Rect& rect) override;
    img::Rect SelectionBounds(img::CDibImage& image) override;
    img::ActiveFlags ActiveComponents() const override { return active_; }
    void AttachPreview(LivePreview& preview) override;
    void DetachPreview(LivePreview& preview) override;
    size_t OpenPreviews() const { return previews_.size(); }

private:
    bool RunCorrectionStep(Correction c, const CUnsharpMaskDlg* sharpen);
    void Notify(PictureChange change) {
        if (change == PictureChange::Replaced || change == PictureChange::Pixels) ForgetDrawing();
        if (listener_) listener_(change);
    }
    void ForgetDrawing();
    void FreePages();
    // Makes a loaded picture the document's; a reduced one gets its full decode started.
    void Adopt(std::unique_ptr<img::CDibImage> loaded, img::ImageDocValues values, const std::filesystem::path& path,
               uint16_t typeCode, int fullWidth, int fullHeight);
    void StopFullDecode();
    void StartFullDecode();
    bool WriteReplacing(const std::filesystem::path& target, int format, bool forDocument);
    bool Flip(bool vertical);
    bool Turn(bool right);
    void AddTransformStep(unsigned textId, std::function<bool(int)> apply);

    img::ImagingSettings settings_;
    std::unique_ptr<img::CDibImage> image_;
    img::CDibImage* current_ = nullptr;
    img::ImageDocValues values_;
    UndoHistory history_;
    std::filesystem::path path_;
    uint16_t fileType_ = 0;
    uint64_t fileSize_ = 0;
    int page_ = 0;
    int pageCount_ = 1;
    bool inLibraryRollback_ = false;
    std::function<void(PictureChange)> listener_;
    std::function<void(const img::Rect&)> regionListener_;
    void NotifyRect(const img::Rect& rect) {
        ForgetDrawing();
        if (regionListener_)
            regionListener_(rect);
        else
            Notify(PictureChange::Pixels);
    }
    std::unique_ptr<img::CChannel> selection_;
    img::ActiveFlags active_ = img::kAllActive;
    std::vector<LivePreview*> previews_;
    int undoSuspensions_ = 0;
    // Set by Open for a metafile; taken and dropped from any thread a command runs on.
    mutable std::mutex drawingMutex_;
    std::shared_ptr<const img::DrawingFile> drawing_;

    // The background decode of the full picture behind a reduced open.
    struct FullDecode {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::atomic<bool> keepGoing{true};
        img::PackedDib dib;
    };
    bool reduced_ = false;
    bool fullFailed_ = false;
    img::DecodeResult lastLoadResult_ = img::DecodeResult::Ok;
    // The last save that failed: its target and the system's error (0: the writer gave none).
    std::filesystem::path failedSave_;
    int saveError_ = 0;
    bool lastLoadCancelled_ = false;
    int fullWidth_ = 0, fullHeight_ = 0;
    std::unique_ptr<FullDecode> full_;
    FullDecoder fullDecoder_;
    std::thread fullThread_;
    std::mutex readyMutex_;
    std::function<void()> readyListener_;
};

}  // namespace photo
