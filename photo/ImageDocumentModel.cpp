/*
 * Holds one picture with its pages, values and undo history, and carries it through loading,
 * editing and saving. Reading builds a separate LoadedPicture, which TakePicture swaps in through
 * Adopt, so a failed load leaves the old picture in place. A large JPEG may first be decoded small
 * for the view; a worker thread then decodes the full pixels, and flips, turns and saves wait for
 * them in EnsureFull. Edits are recorded as steps in the history, and Notify reports what changed.
 * Saves write a temporary file and rename it over the target.
 */
#include "photo/ImageDocumentModel.h"

#include "imaging/Channel.h"
#include "photo/RegionUndo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "common/ResourceText.h"
#include "common/TempFolder.h"
#include "imaging/ImagingTexts.h"
#include "imaging/LoadDispatch.h"
#include "imaging/formats/DrawingFile.h"
#include "imaging/KernelFilters.h"
#include "imaging/SaveRequest.h"
#include "imaging/formats/JpegFile.h"
#include "imaging/formats/JpegMarkers.h"
#include "platform/fs/AtomicOutputFile.h"
#include "platform/profile/Profile.h"

namespace photo {

namespace {

std::string LowerExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    // The cast matters: tolower is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Owns the values a load hands back until the load is known to have succeeded.
struct LoadOwner final : img::IImageOwner {
    img::ImageDocValues values;
    img::ImageDocValues* DocValues() override { return &values; }
    // Steps pushed during a load are dropped, since a picture just read has nothing to undo.
    void AddUndoStep(img::UndoStep) override {}
    bool Undo() override { return false; }
    void UpdateAfterUndo() override {}
};

void FreeChainAfter(img::CDibImage& first) { first.FreeNextPages(); }

}  // namespace

// Three save formats share the BMP type code, so only the extension of the path can tell them
// apart. A type without a case gives kNoWriterFormat, which makes Save ask for another name
// instead of writing.
int SaveFormatForType(const std::filesystem::path& path, uint16_t typeCode) {
    switch (typeCode) {
    case img::kTypeBmp: {
        const std::string ext = LowerExtension(path);
        return ext == "dib" ? img::kSaveDib : ext == "rle" ? img::kSaveRle : img::kSaveBmp;
    }
    case img::kTypeGif: return img::kSaveGif;
    case img::kTypeJpeg: return img::kSaveJpeg;
    case img::kTypePcx: return img::kSavePcx;
    case img::kTypeTga: return img::kSaveTga;
    case img::kTypeTiff: return img::kSaveTiff;
    case img::kTypePng: return img::kSavePng;
    default: return kNoWriterFormat;
    }
}

// Counts from 0 in the order of SaveFilterList, whereas SaveFormatForFilterIndex and
// TypeCodeForFilterIndex count from 1: JPEG is 3 here and 4 there.
int SaveFilterIndexForType(const std::filesystem::path& path, uint16_t typeCode) {
    switch (typeCode) {
    case img::kTypeBmp: {
        const std::string ext = LowerExtension(path);
        return ext == "dib" ? 1 : ext == "rle" ? 2 : 0;
    }
    case img::kTypeJpeg: return 3;
    case img::kTypePcx: return 4;
    case img::kTypeTga: return 5;
    case img::kTypeTiff: return 6;
    case img::kTypePng: return 7;
    case img::kTypeGif: return 8;
    default: return 9;
    }
}

// The BMP, DIB and RLE entries all give the plain BMP format here; the other two variants are
// reached through a typed extension and SaveFormatForType.
int SaveFormatForFilterIndex(int index) {
    switch (index) {
    case 1:
    case 2:
    case 3: return img::kSaveBmp;
    case 4: return img::kSaveJpeg;
    case 5: return img::kSavePcx;
    case 6: return img::kSaveTga;
    case 7: return img::kSaveTiff;
    case 8: return img::kSavePng;
    case 9: return img::kSaveGif;
    default: return kNoWriterFormat;
    }
}

uint16_t TypeCodeForFilterIndex(int index) {
    switch (index) {
    case 1:
    case 2:
    case 3: return img::kTypeBmp;
    case 4: return img::kTypeJpeg;
    case 5: return img::kTypePcx;
    case 6: return img::kTypeTga;
    case 7: return img::kTypeTiff;
    case 8: return img::kTypePng;
    case 9: return img::kTypeGif;
    // Agrees with ChooseSaveCopyTarget, which writes a JPEG when the filter names no type.
    default: return img::kTypeJpeg;
    }
}

uint16_t TypeCodeForExtension(const std::filesystem::path& path) {
    static const struct {
        const char* ext;
        uint16_t code;
    } kTable[] = {{"bmp", img::kTypeBmp},   {"dib", img::kTypeBmp},  {"rle", img::kTypeBmp},  {"jpg", img::kTypeJpeg},
                  {"jpeg", img::kTypeJpeg}, {"jpe", img::kTypeJpeg}, {"gif", img::kTypeGif},  {"png", img::kTypePng},
                  {"pcx", img::kTypePcx},   {"tga", img::kTypeTga},  {"tif", img::kTypeTiff}, {"tiff", img::kTypeTiff}};
    const std::string ext = LowerExtension(path);
    for (const auto& e : kTable)
        if (ext == e.ext) return e.code;
    // Zero stands for no extension or an unknown one, and leaves the choice to the filter in
    // ChooseSaveCopyTarget.
    return 0;
}

namespace {

const char* SaveExtension(int format) {
    switch (format) {
    case img::kSaveBmp: return "bmp";
    case img::kSaveGif: return "gif";
    case img::kSavePcx: return "pcx";
    case img::kSaveTga: return "tga";
    case img::kSaveTiff: return "tif";
    case img::kSavePng: return "png";
    default: return "jpg";
    }
}

}  // namespace

std::filesystem::path AppendSaveExtension(std::filesystem::path path, int format) {
    std::string s = path.string();
    // A lone trailing dot does not count as an extension: "photo" and "photo." both become
    // "photo.jpg" for JPEG, while "photo.xyz" is kept as typed.
    if (path.has_extension() && path.extension() != ".") return path;
    if (s.empty()) s = ".";
    if (s.back() != '.') s += '.';
    return s + SaveExtension(format);
}

std::filesystem::path SaveDialogFolder(const std::string& stored, const std::filesystem::path& picture) {
    std::error_code ec;
    // A folder the program removes at exit (a copy saved beside an archive's extracted entry)
    // is never proposed for another picture: a file kept there would go with it.
    if (!stored.empty() && std::filesystem::is_directory(stored, ec) && !orv::IsRemovedAtExit(stored)) return stored;
    return picture.parent_path();
}

SaveCopyTarget ChooseSaveCopyTarget(const std::filesystem::path& chosen, int filterIndex) {
    SaveCopyTarget t;
    // A typed extension that names a type we write decides, whatever the filter shows.
    if (const uint16_t typed = TypeCodeForExtension(chosen); typed != 0) {
        // So "a.png" chosen while the filter shows JPG is written as PNG.
        t.path = chosen;
        t.format = SaveFormatForType(chosen, typed);
        t.typeCode = typed;
        return t;
    }
    t.format = SaveFormatForFilterIndex(filterIndex);
    t.typeCode = TypeCodeForFilterIndex(filterIndex);
    if (t.format >= kNoWriterFormat) {
        // "None" with a name whose type we do not write: a JPEG under the typed name.
        t.format = img::kSaveJpeg;
        t.typeCode = img::kTypeJpeg;
        t.path = AppendSaveExtension(chosen, t.format);
        return t;
    }
    // The filter decides: the name gets its extension, also after an extension of another kind.
    std::string s = chosen.string();
    // With the PNG filter "notes.v2" becomes "notes.v2.png", and "notes." becomes "notes.png"
    // without a second dot.
    if (!s.empty() && s.back() != '.') s += '.';
    t.path = s + SaveExtension(t.format);
    return t;
}

// Pairs of label and pattern divided by bars. Their order is what the index switches above rely
// on, so an entry added or moved here must be added or moved there too.
const char* SaveFilterList() {
    return "BMP (*.bmp)|*.bmp|DIB (*.dib)|*.dib|RLE (*.rle)|*.rle|JPG (*.jpg)|*.jpg|PCX (*.pcx)|*.pcx|"
           "TGA (*.tga)|*.tga|TIFF (*.tif)|*.tif|PNG (*.png)|*.png|GIF (*.gif)|*.gif|None (*.*)|*.*";
}

ImageDocumentModel::ImageDocumentModel(const img::ImagingSettings& settings)
    : settings_(settings), image_(std::make_unique<img::CDibImage>(settings)) {
    // As owner the document receives the undo steps and values of the picture. current_ points
    // into the page chain that starts at image_ and owns nothing.
    image_->owner = this;
    current_ = image_.get();
    history_.SetLimit(settings.undoLevel);
}

ImageDocumentModel::~ImageDocumentModel() {
    // Open previews give their pixels back and forget the document before it goes.
    while (!previews_.empty()) previews_.back()->Abort();
    // The worker uses members of this object, so it is joined before any of them goes. The history
    // is cleared next, while the picture its steps point to still exists.
    StopFullDecode();
    history_.Clear();
    FreePages();
}

void ImageDocumentModel::FreePages() { FreeChainAfter(*image_); }

// Loads a picture without changing the document, so that a caller can read first and hand the
// result to TakePicture later. The result always carries a reason, and its image is null when
// nothing usable was read.
ImageDocumentModel::LoadedPicture ImageDocumentModel::ReadPicture(const std::filesystem::path& path, uint16_t typeCode,
                                                                  const std::atomic<bool>* keepGoing) const {
    LoadedPicture out;
    out.path = path;
    out.typeCode = typeCode;
    LoadOwner loadOwner;
    auto loaded = std::make_unique<img::CDibImage>(settings_);
    loaded->owner = &loadOwner;
    img::ImageLoadContext context;
    context.drawingWidth = screenWidth, context.drawingHeight = screenHeight;
    context.keepGoing = keepGoing;
    if (choosePhotoCdSize)
        context.choosePhotoCdSize = [this, &out] {
            const int size = choosePhotoCdSize();
            // A negative size means that the choice was cancelled; it is kept apart from the load
            // result so that a cancelled open can be told from a damaged file.
            out.cancelled = size < 0;
            return size;
        };
    if (!loaded->LoadFile(path, typeCode, false, &context) || loaded->dib.IsNull()) {
        // A load can fail, or leave no pixels, while its last result still says Ok. Reporting
        // Damaged then keeps a failure from reading as success.
        out.result =
            loaded->lastLoadResult == img::DecodeResult::Ok ? img::DecodeResult::Damaged : loaded->lastLoadResult;
        FreeChainAfter(*loaded);
        return out;
    }
    out.result = loaded->lastLoadResult;  // a picture read only in part keeps its reason
    // loadOwner ends with this call, so the picture must not keep pointing at it. Adopt later
    // makes the document the owner.
    loaded->owner = nullptr;
    out.image = std::move(loaded);
    out.values = std::move(loadOwner.values);
    // The type the loader found in the file wins over the one the caller asked for.
    const uint16_t type = out.values.fileTypeCode ? out.values.fileTypeCode : typeCode;
    if (type == img::kTypeWmf || type == img::kTypeEmf) {
        // Read again (the file is small; the loader keeps nothing of it) for the views' zoom.
        std::optional<img::DrawingFile> drawing = img::LoadMetafileDrawing(path, type == img::kTypeEmf);
        if (drawing) out.drawing = std::make_shared<const img::DrawingFile>(std::move(*drawing));
    }
    return out;
}

bool ImageDocumentModel::TakePicture(LoadedPicture picture) {
    lastLoadCancelled_ = picture.cancelled;
    lastLoadResult_ = picture.result;
    // The reason for the failure is already stored, and the document keeps the picture it had.
    if (!picture.image) return false;
    Adopt(std::move(picture.image), std::move(picture.values), picture.path, picture.typeCode, picture.fullWidth,
          picture.fullHeight);
    if (picture.drawing) {
        std::lock_guard<std::mutex> lock(drawingMutex_);
        drawing_ = std::move(picture.drawing);
    }
    return true;
}

bool ImageDocumentModel::Open(const std::filesystem::path& path, uint16_t typeCode) {
    return TakePicture(ReadPicture(path, typeCode, nullptr));
}

std::shared_ptr<const img::DrawingFile> ImageDocumentModel::Drawing() const {
    std::lock_guard<std::mutex> lock(drawingMutex_);
    // The drawing stands for the first page at full size, so another page or a reduced picture
    // gets none. The shared pointer keeps it alive for the caller even if ForgetDrawing runs
    // meanwhile.
    return page_ == 0 && !reduced_ ? drawing_ : nullptr;
}

void ImageDocumentModel::ForgetDrawing() {
    std::lock_guard<std::mutex> lock(drawingMutex_);
    drawing_.reset();
}

// Reads a JPEG just large enough for the view and leaves the full decode for later. The file's
// content decides, not the type code passed in; any other file, an unreadable size or one past the
// limits goes through ReadPicture.
ImageDocumentModel::LoadedPicture ImageDocumentModel::ReadPictureForView(const std::filesystem::path& path,
                                                                         uint16_t typeCode, int viewWidth,
                                                                         int viewHeight,
                                                                         const std::atomic<bool>* keepGoing) const {
    uint16_t sniffed = 0;
    int w = 0, h = 0;
    if (viewWidth < 1 || viewHeight < 1 || !img::SniffImageSignature(path, sniffed) || sniffed != img::kTypeJpeg ||
        !img::GetJpegImageSize(path, &w, &h) || w < 1 || h < 1 || !img::ImageSizeAllowed(w, h))
        return ReadPicture(path, typeCode, keepGoing);
    // The tighter side decides. An 8000 x 6000 picture in a 1000 x 1000 view gives min(0.125,
    // 0.167) = 0.125, so at least 1000 x 750 pixels are asked for below; rounding up keeps the
    // decode from falling short of the view.
    const double fit = std::min(double(viewWidth) / w, double(viewHeight) / h);
    // At half the size or more the smallest DCT scale is the full one: nothing to gain.
    if (fit > 0.5) return ReadPicture(path, typeCode, keepGoing);
    img::JpegDecodeOptions options;
    options.minWidth = std::max(1, int(std::ceil(w * fit)));
    options.minHeight = std::max(1, int(std::ceil(h * fit)));
    options.keepGoing = keepGoing;
    bool progressive = false;
    img::PackedDib dib = img::ReadJpegFile(path, &progressive, options);
    auto loaded = std::make_unique<img::CDibImage>(settings_);
    // A file the reduced decode cannot read goes the ordinary way, which says why.
    if (dib.IsNull() || !loaded->Attach(std::move(dib))) return ReadPicture(path, typeCode, keepGoing);
    loaded->saveBitCount = loaded->bitCount;
    LoadedPicture out;
    out.values.interlaced = progressive ? 1 : 0;
    img::ReadJpegMetadata(path, out.values);
    out.values.fileTypeCode = img::kTypeJpeg;
    out.result = img::DecodeResult::Ok;
    out.image = std::move(loaded);
    out.path = path;
    out.typeCode = img::kTypeJpeg;
    // These sizes mark the picture as reduced in Adopt; ReadPicture leaves them unset for a full
    // one.
    out.fullWidth = w, out.fullHeight = h;
    return out;
}

bool ImageDocumentModel::OpenForView(const std::filesystem::path& path, uint16_t typeCode, int viewWidth,
                                     int viewHeight) {
    return TakePicture(ReadPictureForView(path, typeCode, viewWidth, viewHeight, nullptr));
}

// Makes a picture from pixels handed over or from a plain fill. It is built completely before
// Adopt, so each false return leaves the old document as it was.
bool ImageDocumentModel::NewDocument(NewPictureRequest request) {
    auto made = std::make_unique<img::CDibImage>(settings_);
    img::ImageDocValues values;
    values.fileTypeCode = request.fileType;
    values.transparent = request.transparent ? 1 : 0;
    if (request.kind == kNewPictureHandedOver) {
        if (request.dib.IsNull() || !made->Attach(std::move(request.dib))) return false;
        if (made->IsIndexed() && !made->ConvertToTrueColor()) return false;
        // The mask of a transparent picture starts opaque: the picture handed over stays visible.
        if (request.transparent && request.transparentIndex == -1) made->CreateMask(255);
    } else {
        if (!img::ImageSizeAllowed(request.width, request.height) || !made->Create(request.width, request.height, 24))
            return false;
        // A kind other than foreground or background gives white. The mask below drops the top
        // byte, so 0xFF102030 fills with 0x102030.
        const uint32_t fill = request.kind == kNewPictureForeground   ? request.foreground
                              : request.kind == kNewPictureBackground ? request.background
                                                                      : 0xFFFFFF;
        made->FillColor(fill & 0xFFFFFF);
        values.xDpi = request.dpiX;
        values.yDpi = request.dpiY;
        // The mask starts at 0 here, so an empty transparent picture begins fully transparent,
        // unlike one handed over.
        if (request.transparent && request.transparentIndex == -1) made->CreateMask(0);
    }
    made->saveBitCount = made->bitCount;
    lastLoadResult_ = img::DecodeResult::Ok;
    // The path is empty, which makes Save answer NeedsSaveAs. The file size and the unsaved mark
    // must follow this call, because Adopt sets the size from the path and clears the history.
    Adopt(std::move(made), std::move(values), {}, request.fileType, 0, 0);
    fileSize_ = request.kind == kNewPictureHandedOver ? request.fileSize : 0;
    history_.MarkUnsavedChange();
    return true;
}

void ImageDocumentModel::Adopt(std::unique_ptr<img::CDibImage> loaded, img::ImageDocValues values,
                               const std::filesystem::path& path, uint16_t typeCode, int fullWidth, int fullHeight) {
    // The new picture is complete: only now does the old one go.
    StopFullDecode();
    // Undo steps hold plain pointers to the old picture and its pages, so they go before what they
    // point to.
    history_.Clear();
    FreePages();
    image_ = std::move(loaded);
    image_->owner = this;
    int pages = 1;
    for (img::CDibImage* p = image_->NextPage(); p; p = p->NextPage()) {
        p->owner = this;
        ++pages;
    }
    values_ = std::move(values);
    // The page count read from the file may be larger than the chain of loaded pages; the larger
    // one is kept.
    pageCount_ = std::max(pages, int(values_.pageCount));
    page_ = 0;
    current_ = image_.get();
    path_ = path;
    fileType_ = values_.fileTypeCode ? values_.fileTypeCode : typeCode;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // An empty path or a file that cannot be read gives size 0 instead of an exception.
    fileSize_ = ec ? 0 : size;
    history_.SetLimit(settings_.undoLevel);
    reduced_ = fullWidth > 0 && fullHeight > 0;
    fullWidth_ = fullWidth;
    fullHeight_ = fullHeight;
    // A new picture gets its own attempt at the full decode, whatever happened to the last one.
    fullFailed_ = false;
    Notify(PictureChange::Replaced);
}

void ImageDocumentModel::RequestFull() {
    // At most one decode runs at a time, and a failed one is not tried again for the same picture.
    if (reduced_ && !full_ && !fullFailed_) StartFullDecode();
}

void ImageDocumentModel::StartFullDecode() {
    full_ = std::make_unique<FullDecode>();
    // The plain pointer stays valid for the thread because both EnsureFull and StopFullDecode join
    // before they free the state.
    FullDecode* state = full_.get();
    // The decoder and the path are copied for the worker, so it reads neither member while this
    // thread may change them.
    FullDecoder decode = fullDecoder_;
    if (!decode)
        decode = [](const std::filesystem::path& path, const std::atomic<bool>& keepGoing) {
            img::JpegDecodeOptions options;
            options.keepGoing = &keepGoing;
            return img::ReadJpegFile(path, nullptr, options);
        };
    fullThread_ = std::thread([this, state, path = path_, decode = std::move(decode)] {
        img::PackedDib dib = decode(path, state->keepGoing);
        {
            // The result and the flag change together under the lock, so a waiter in EnsureFull
            // can neither miss the wake-up nor see the flag without the pixels.
            std::lock_guard<std::mutex> lock(state->mutex);
            state->dib = std::move(dib);
            state->finished = true;
        }
        state->done.notify_all();
        std::lock_guard<std::mutex> lock(readyMutex_);
        // Runs on the worker thread with readyMutex_ held. The listener should just pass the news
        // on: SetFullReadyListener would wait for the lock held here, and EnsureFull would join
        // the thread with itself. A stopped decode calls nobody.
        if (readyListener_ && state->keepGoing) readyListener_();
    });
}

void ImageDocumentModel::StopFullDecode() {
    // The flag comes before the join, so a decoder that watches it can end early; one that does
    // not is waited for to its end.
    if (full_) full_->keepGoing = false;
    if (fullThread_.joinable()) fullThread_.join();
    full_.reset();
}

void ImageDocumentModel::SetFullReadyListener(std::function<void()> listener) {
    // Once the lock is held no call of the old listener is running, so what it refers to may go
    // after this returns.
    std::lock_guard<std::mutex> lock(readyMutex_);
    readyListener_ = std::move(listener);
}

// Brings in the full pixels, starting the decode if none runs and blocking until it ends. False
// means that only the reduced picture is available, so a caller must not edit or write it.
bool ImageDocumentModel::EnsureFull() {
    if (!reduced_) return true;
    if (fullFailed_) return false;
    RequestFull();
    {
        std::unique_lock<std::mutex> lock(full_->mutex);
        full_->done.wait(lock, [this] { return full_->finished; });
    }
    // The worker still reads keepGoing after it has announced the end, so the join must come
    // before the state is freed. It also lets the next line take the pixels without the lock.
    if (fullThread_.joinable()) fullThread_.join();
    img::PackedDib dib = std::move(full_->dib);
    full_.reset();
    // The file may have been replaced since the open: a picture of another size is not this one.
    if (dib.IsNull() || img::GetDibWidth(dib.Data()) != fullWidth_ ||
        std::abs(img::GetDibHeight(dib.Data())) != fullHeight_ || !image_->Attach(std::move(dib))) {
        // Stays set until Adopt brings another picture, so later calls answer false at once
        // instead of decoding again.
        fullFailed_ = true;
        return false;
    }
    image_->saveBitCount = image_->bitCount;
    // The picture object is the same one with new pixels, so current_ and other pointers to it
    // stay valid.
    reduced_ = false;
    Notify(PictureChange::FullPicture);
    return true;
}

// Asks without waiting for the decoder: EnsureFull is called only after the flag is seen set, so
// it has at most the end of the worker to wait for. False also when there is nothing to take.
bool ImageDocumentModel::TakeFullIfReady() {
    if (!reduced_ || !full_) return false;
    {
        std::lock_guard<std::mutex> lock(full_->mutex);
        if (!full_->finished) return false;
    }
    return EnsureFull();
}

// Reads the whole file again, not a reduced form. Success drops the undo history through Adopt;
// failure keeps the picture and its changes.
bool ImageDocumentModel::Reload() {
    if (path_.empty()) return false;
    return Open(path_, fileType_);
}

bool ImageDocumentModel::WriteReplacing(const std::filesystem::path& target, int format, bool forDocument) {
    // Written beside the target under a temporary name and renamed over it, so that a failed
    // write (full disk, writer error) leaves the old file whole. A symlink is followed: the
    // link stays and the file it names gets the new content, with its mode and owner.
    failedSave_ = target;
    saveError_ = 0;
    const std::filesystem::path real = plat::ResolveWriteTarget(target);
    const std::filesystem::path folder = real.has_parent_path() ? real.parent_path() : ".";
    // The temporary file lies in the target's own folder because a rename cannot cross file
    // systems. mkstemp replaces the six X with a unique ending and creates the file.
    std::string pattern = (folder / ("." + real.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        saveError_ = errno;
        return false;
    }
    struct stat st {};
    const bool existed = ::stat(real.c_str(), &st) == 0;
    // An ordinary user may not give a file away, so a refused change falls back to the group
    // alone; -1 leaves the owner. The mode is set afterwards, since changing the owner can clear
    // mode bits. A new file gets 0644 less the umask: 027 gives 0640, where mkstemp alone would
    // leave 0600.
    if (existed && ::fchown(fd, st.st_uid, st.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    ::fchmod(fd, existed ? (st.st_mode & 07777) : (0644 & ~plat::CurrentUmask()));
    ::close(fd);
    const std::filesystem::path temp = pattern;
    // Cleared so that a writer that fails without a system error leaves 0, which SaveFailureText
    // words as a picture that could not be encoded.
    errno = 0;
    bool ok = forDocument ? image_->SaveForDocument(temp, format) : image_->SaveAs(temp, format);
    if (!ok) saveError_ = errno;
    if (ok) {
        // The content is forced to disk before the rename; otherwise a crash could leave the final
        // name on an incomplete file. When the file cannot be opened again the sync is skipped and
        // the rename still goes ahead.
        const int wfd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
        if (wfd >= 0) {
            ok = ::fsync(wfd) == 0;
            if (!ok) saveError_ = errno;
            ::close(wfd);
        }
        if (ok) ok = ::rename(temp.c_str(), real.c_str()) == 0;
        // Keeps the first error, so a failed sync is not covered by a later one.
        if (!ok && !saveError_) saveError_ = errno;
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

std::string ImageDocumentModel::SaveFailureText() const {
    std::string text = LoadResourceText(kTextCannotSave);
    const std::string reason = saveError_ ? std::strerror(saveError_) : LoadResourceText(kTextNotEncoded);
    // Each mark is two characters and is replaced once; a text without the mark is left as it is.
    for (auto [mark, value] : {std::pair{"%1", failedSave_.string()}, std::pair{"%2", reason}})
        if (const size_t at = text.find(mark); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

bool ImageDocumentModel::CanWriteOwnFormat() const {
    const int format = SaveFormatForType(path_, fileType_);
    const auto& writers = img::DefaultImageWriters();
    // The range is checked before the table is indexed, and a format within it may still have no
    // writer.
    return format != kNoWriterFormat && format >= 0 && format < img::kSaveFormatCount && writers[size_t(format)];
}

SaveOutcome ImageDocumentModel::Save() {
    if (path_.empty() || !HasPicture()) return SaveOutcome::NeedsSaveAs;
    // Only the full picture is ever written: the reduced one would replace the file with less.
    failedSave_ = path_;
    // Cleared before the decode, so that a failure there is not reported with the reason of an
    // earlier save.
    saveError_ = 0;
    if (!EnsureFull()) return SaveOutcome::Failed;
    const int format = SaveFormatForType(path_, fileType_);
    // A type we cannot write is never replaced by bytes of another format under its own name.
    if (!CanWriteOwnFormat()) return SaveOutcome::NeedsSaveAs;
    if (!WriteReplacing(path_, format, false)) return SaveOutcome::Failed;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path_, ec);
    // If the size cannot be read the old one stays, as the save itself has succeeded.
    if (!ec) fileSize_ = size;
    history_.MarkSaved();
    return SaveOutcome::Saved;
}

// Writes the picture under another name and gives the path really used, which may have gained an
// extension; an empty path means failure. The document keeps its own path and type.
std::filesystem::path ImageDocumentModel::SaveCopyAs(const std::filesystem::path& chosen, int filterIndex,
                                                     plat::Profile* profile) {
    failedSave_ = chosen;
    saveError_ = 0;
    if (!HasPicture() || chosen.empty() || !EnsureFull()) return {};
    const SaveCopyTarget target = ChooseSaveCopyTarget(chosen, filterIndex);
    failedSave_ = target.path;
    if (profile) {
        // The folder and type are remembered before the write, so they stay for the next dialog
        // even if this save fails. A folder removed at exit is not stored, in line with
        // SaveDialogFolder.
        if (!orv::IsRemovedAtExit(chosen.parent_path()))
            profile->WriteString("save", "original folder", chosen.parent_path().string());
        profile->WriteInt("save", "type", target.typeCode);
    }
    const auto& writers = img::DefaultImageWriters();
    if (target.format >= img::kSaveFormatCount || !writers[size_t(target.format)]) return {};
    if (!WriteReplacing(target.path, target.format, true)) return {};
    // A copy leaves the document's own file as it was: its changes are still unsaved.
    return target.path;
}

// Records a step that holds a function instead of pixels. The same function serves undo and redo
// and is told the direction, 1 for redo, so it works on the picture as it stands at that moment.
void ImageDocumentModel::AddTransformStep(unsigned textId, std::function<bool(int)> apply) {
    UndoEntry e;
    e.kind = kUndoKindSnapshot;
    e.description = LoadResourceText(textId);
    e.apply = std::move(apply);
    history_.Add(std::move(e));
}

namespace {

// A whole-picture flip over rows and pixel runs, mask included. The image library's flips go
// pixel by pixel through its general accessors (seconds for a 24-MP photo); this one moves
// bytes. Depths whose pixels are whole bytes only: others answer false and take the library's.
bool FlipWholeBytes(img::CDibImage& image, bool vertical) {
    const int bits = image.bitCount;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    uint8_t* base = image.GetBits();
    const int w = image.GetWidth(), h = std::abs(image.GetHeight());
    if (!base || w < 1 || h < 1) return false;
    const size_t stride = size_t(img::DibStride(w, bits));
    // Rows are padded to four bytes, so only the pixel bytes are moved: at 24 bits a width of 5
    // has 15 such bytes in a stride of 16.
    const size_t rowBytes = size_t(w) * size_t(bits / 8);
    // The mask has one byte a pixel and no padding, so it must hold at least w x h bytes to be
    // flipped along.
    uint8_t* mask = image.mask && image.maskSize >= int64_t(w) * h ? image.mask.get() : nullptr;
    if (image.mask && !mask) return false;  // a mask of another size: leave it to the library
    if (vertical) {
        // Rows are exchanged from both ends towards the middle, and the middle row of an odd
        // height stays. The result is the same for bottom-up and top-down storage.
        for (int y = 0, z = h - 1; y < z; ++y, --z) {
            std::swap_ranges(base + y * stride, base + y * stride + rowBytes, base + z * stride);
            if (mask) std::swap_ranges(mask + size_t(y) * w, mask + size_t(y + 1) * w, mask + size_t(z) * w);
        }
        return true;
    }
    const int bpp = bits / 8;
    for (int y = 0; y < h; ++y) {
        uint8_t* l = base + y * stride;
        uint8_t* r = l + size_t(w - 1) * bpp;
        // Whole pixels are exchanged and the bytes within each keep their order, so colours do not
        // change.
        for (; l < r; l += bpp, r -= bpp)
            for (int c = 0; c < bpp; ++c) std::swap(l[c], r[c]);
        if (mask) std::reverse(mask + size_t(y) * w, mask + size_t(y + 1) * w);
    }
    return true;
}

}  // namespace

// Flips and quarter turns are their own undo data: undoing one runs the inverse transform,
// which costs no copy of the picture.
bool ImageDocumentModel::Flip(bool vertical) {
    if (!EnsureFull()) return false;
    img::CDibImage* image = image_.get();
    // A flip is its own inverse, so one function serves the edit, its undo and its redo. It may
    // keep the plain pointer because Adopt and the destructor clear the history before the picture
    // goes.
    auto flip = [image, vertical] {
        if (FlipWholeBytes(*image, vertical)) return true;
        return vertical ? image->FlipVertical(nullptr) : image->FlipHorizontal(nullptr);
    };
    if (!flip()) return false;
    AddTransformStep(vertical ? kTextFlip : kTextMirror, [this, flip](int) {
        const bool ok = flip();
        // The step reports the change itself, since UndoLast and RedoLast do not.
        Notify(PictureChange::Pixels);
        return ok;
    });
    Notify(PictureChange::Pixels);
    return true;
}

namespace {
// A quarter turn without the library's own whole-picture snapshot (the owner is set aside
// for the call): the document records the inverse turn instead.
bool TurnWithoutSnapshot(img::CDibImage& image, bool right) {
    img::IImageOwner* owner = image.owner;
    image.owner = nullptr;
    const bool ok = right ? bool(image.RotateRight()) : bool(image.RotateLeft());
    // Put back after a failed turn as well, or later edits of the picture would have no document
    // to record in.
    image.owner = owner;
    return ok;
}
}  // namespace

bool ImageDocumentModel::Turn(bool right) {
    if (!EnsureFull()) return false;
    img::CDibImage* image = image_.get();
    if (!TurnWithoutSnapshot(*image, right)) return false;
    // Redo turns the same way again, undo the other way.
    AddTransformStep(right ? img::kTextRotateRight : img::kTextRotateLeft, [this, image, right](int direction) {
        const bool ok = TurnWithoutSnapshot(*image, direction == 1 ? right : !right);
        // Replaced rather than Pixels, because a quarter turn exchanges width and height.
        Notify(PictureChange::Replaced);
        return ok;
    });
    Notify(PictureChange::Replaced);
    return true;
}

bool ImageDocumentModel::UndoLast() {
    if (!history_.CanUndo()) return false;
    return history_.Undo(true);
}

bool ImageDocumentModel::RedoLast() {
    if (!history_.CanRedo()) return false;
    return history_.Redo();
}

bool ImageDocumentModel::NextPage() {
    if (!HasNextPage()) return false;
    // current_ and page_ must move together: Drawing tests the number, UpdateRect the pointer.
    current_ = current_->NextPage();
    ++page_;
    Notify(PictureChange::Page);
    return true;
}

bool ImageDocumentModel::PreviousPage() {
    if (!HasPreviousPage()) return false;
    current_ = current_->PrevPage();
    --page_;
    Notify(PictureChange::Page);
    return true;
}

// Takes a step made by the image library into the document's history. The drawing is forgotten
// because the picture is about to differ from it.
void ImageDocumentModel::AddUndoStep(img::UndoStep step) {
    ForgetDrawing();
    // Shared because apply and release both need the same record, and std::function accepts only
    // callables that can be copied.
    auto shared = std::make_shared<img::UndoStep>(std::move(step));
    UndoEntry e;
    e.kind = shared->kind;
    e.param1 = shared->action;
    e.param2 = shared->extra;
    e.countsModification = shared->marksModified;
    e.description = shared->textId ? LoadResourceText(shared->textId) : std::string();
    if (shared->apply)
        e.apply = [this, shared](int) { return shared->record ? shared->apply(*this, *shared->record) : false; };
    // Frees the saved data while the entry may live on; apply then finds no record and answers
    // false.
    e.release = [shared](int) { shared->record.reset(); };
    history_.Add(std::move(e));
}

bool ImageDocumentModel::Undo() { return history_.Undo(false); }

void ImageDocumentModel::UpdateAfterUndo() { Notify(PictureChange::Replaced); }

void ImageDocumentModel::SetSelection(std::unique_ptr<img::CChannel> selection) { selection_ = std::move(selection); }

// Suspensions nest: the first one and the matching last resume reach the history, and a resume too
// many is ignored.
void ImageDocumentModel::SuspendUndo() {
    if (undoSuspensions_++ == 0) history_.Suspend();
}

void ImageDocumentModel::ResumeUndo() {
    if (undoSuspensions_ > 0 && --undoSuspensions_ == 0) history_.Resume();
}

void ImageDocumentModel::AddRegionUndoStep(img::CDibImage& target, const img::Rect& rect,
                                           std::unique_ptr<img::CDibImage> copy, uint8_t flag, unsigned textId) {
    // The qualified name picks the free function; without it the member of the same name would be
    // found. The callback repaints just the part that an undo or redo changed.
    photo::AddRegionUndoStep(history_, target, rect.left, rect.top, rect.right, rect.bottom, std::move(copy), flag,
                             textId ? LoadResourceText(textId) : std::string(),
                             [this, image = &target](const img::Rect& changed) { UpdateRect(*image, changed); });
}

// Opens a group of steps, which the caller closes with AddUndoGroupEnd. The result tells whether
// the history took the mark.
bool ImageDocumentModel::AddUndoGroupStart(unsigned textId) {
    UndoEntry e;
    e.kind = kUndoKindGroupStart;
    e.description = textId ? LoadResourceText(textId) : std::string();
    return history_.Add(std::move(e));
}

void ImageDocumentModel::AddUndoGroupEnd() {
    UndoEntry e;
    e.kind = kUndoKindGroupEnd;
    history_.Add(std::move(e));
}

void ImageDocumentModel::RollBackLastStep() {
    // Any kind of step may have been taken back, so the widest change is reported, and only if
    // something was undone.
    if (history_.Undo(false)) Notify(PictureChange::Replaced);
}

bool ImageDocumentModel::PromoteToTrueColor(img::CDibImage& image) {
    if (!image.IsIndexed()) return false;
    img::IImageOwner* owner = image.owner;
    // The document stands in as owner for the snapshot, so the step lands in this history whoever
    // owns the picture. The former owner returns before the conversion.
    image.owner = this;
    const bool recorded = image.PushUndoSnapshot(0, 1, img::Rect{});
    image.owner = owner;
    if (!image.ConvertToTrueColor()) {
        // Takes back the snapshot just made. Without the test, a snapshot that was not recorded
        // would make this undo an older, unrelated step.
        if (recorded) history_.Undo(false);
        return false;
    }
    Notify(PictureChange::Pixels);
    return true;
}

// A rectangle of the page shown repaints only itself in the views.
void ImageDocumentModel::UpdateRect(img::CDibImage& image, const img::Rect& rect) {
    if (&image == current_ && !rect.IsEmpty())
        NotifyRect(rect);
    else
        Notify(PictureChange::Pixels);
}

img::Rect ImageDocumentModel::SelectionBounds(img::CDibImage& image) {
    const img::Rect whole = image.GetRect();
    // Without a selection the whole picture counts. The selection plane itself also gets its full
    // area, so it is not limited by its own content.
    if (!selection_ || !selection_->plane || selection_->plane.get() == &image) return whole;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!selection_->GetBounds(x1, y1, x2, y2)) return whole;
    int px = 0, py = 0;
    image.GetOffset(px, py);
    // The bounds are moved from the picture's coordinates to those of this image. They are held in
    // 64 bits because the products below can pass 32.
    int64_t l = x1 - px, t = y1 - py, r = x2 - px, b = y2 - py;
    // A reduced copy of the picture (the quick preview of a large one) gets the bounds scaled
    // from the selection plane, which keeps the picture's own size.
    const int pw = selection_->plane->GetWidth(), ph = selection_->plane->GetHeight();
    const int iw = image.GetWidth(), ih = image.GetHeight();
    if (pw > 0 && ph > 0 && (pw != iw || ph != ih)) {
        // Left and top round down, right and bottom round up, so no selected pixel is lost. From a
        // plane 4000 wide to an image 1000 wide, 402 becomes 100 and 1003 becomes 251.
        l = l * iw / pw;
        t = t * ih / ph;
        r = (r * iw + pw - 1) / pw;
        b = (b * ih + ph - 1) / ph;
    }
    // A selection wholly outside the image ends with both edges on the same side, so its width or
    // height is 0.
    return img::Rect{int32_t(std::clamp<int64_t>(l, 0, iw)), int32_t(std::clamp<int64_t>(t, 0, ih)),
                     int32_t(std::clamp<int64_t>(r, 0, iw)), int32_t(std::clamp<int64_t>(b, 0, ih))};
}

// The list does not own its previews. Each must leave it through DetachPreview before it goes, and
// its Abort must do so too, or the loop in the destructor would not end.
void ImageDocumentModel::AttachPreview(LivePreview& preview) { previews_.push_back(&preview); }

void ImageDocumentModel::DetachPreview(LivePreview& preview) {
    previews_.erase(std::remove(previews_.begin(), previews_.end(), &preview), previews_.end());
}

namespace {
std::function<void(ImageDocumentModel&)>& BeforeWorkHook() {
    // Built on first use and shared by all documents, so setting a hook replaces the previous one
    // for each of them.
    static std::function<void(ImageDocumentModel&)> hook;
    return hook;
}
}  // namespace

void ImageDocumentModel::SetBeforeWorkHook(std::function<void(ImageDocumentModel&)> hook) {
    BeforeWorkHook() = std::move(hook);
}

void ImageDocumentModel::BeforeWork() {
    // Does nothing while no hook is set; calling an empty std::function would throw.
    if (BeforeWorkHook()) BeforeWorkHook()(*this);
}

}  // namespace photo
