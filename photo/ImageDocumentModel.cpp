#include "photo/ImageDocumentModel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>

#include "common/ResourceText.h"
#include "imaging/ImagingTexts.h"
#include "imaging/LoadDispatch.h"
#include "imaging/SaveRequest.h"
#include "platform/profile/Profile.h"

namespace photo {

namespace {

std::string LowerExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Owns the values a load hands back until the load is known to have succeeded.
struct LoadOwner final : img::IImageOwner {
    img::ImageDocValues values;
    img::ImageDocValues* DocValues() override { return &values; }
    void AddUndoStep(img::UndoStep) override {}
    bool Undo() override { return false; }
    void UpdateAfterUndo() override {}
};

void FreeChainAfter(img::CDibImage& first) { first.FreeNextPages(); }

}  // namespace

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

int SaveFormatForFilterIndex(int index) {
    switch (index) {
    case 1: case 2: case 3: return img::kSaveBmp;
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
    case 1: case 2: case 3: return img::kTypeBmp;
    case 4: return img::kTypeJpeg;
    case 5: return img::kTypePcx;
    case 6: return img::kTypeTga;
    case 7: return img::kTypeTiff;
    case 8: return img::kTypePng;
    case 9: return img::kTypeGif;
    default: return img::kTypeJpeg;
    }
}

uint16_t TypeCodeForExtension(const std::filesystem::path& path) {
    static const struct {
        const char* ext;
        uint16_t code;
    } kTable[] = {{"bmp", img::kTypeBmp}, {"dib", img::kTypeBmp}, {"rle", img::kTypeBmp},
                  {"jpg", img::kTypeJpeg}, {"jpeg", img::kTypeJpeg}, {"jpe", img::kTypeJpeg},
                  {"gif", img::kTypeGif}, {"png", img::kTypePng}, {"pcx", img::kTypePcx},
                  {"tga", img::kTypeTga}, {"tif", img::kTypeTiff}, {"tiff", img::kTypeTiff}};
    const std::string ext = LowerExtension(path);
    for (const auto& e : kTable)
        if (ext == e.ext) return e.code;
    return 0;
}

std::filesystem::path AppendSaveExtension(std::filesystem::path path, int format) {
    std::string s = path.string();
    if (path.has_extension() && path.extension() != ".") return path;
    if (s.empty()) s = ".";
    if (s.back() != '.') s += '.';
    switch (format) {
    case img::kSaveBmp: s += "bmp"; break;
    case img::kSaveGif: s += "gif"; break;
    case img::kSavePcx: s += "pcx"; break;
    case img::kSaveTga: s += "tga"; break;
    case img::kSaveTiff: s += "tif"; break;
    case img::kSavePng: s += "png"; break;
    default: s += "jpg"; break;
    }
    return s;
}

const char* SaveFilterList() {
    return "BMP (*.bmp)|*.bmp|DIB (*.dib)|*.dib|RLE (*.rle)|*.rle|JPG (*.jpg)|*.jpg|PCX (*.pcx)|*.pcx|"
           "TGA (*.tga)|*.tga|TIFF (*.tif)|*.tif|PNG (*.png)|*.png|GIF (*.gif)|*.gif|None (*.*)|*.*";
}

ImageDocumentModel::ImageDocumentModel(const img::ImagingSettings& settings)
    : settings_(settings), image_(std::make_unique<img::CDibImage>(settings)) {
    image_->owner = this;
    current_ = image_.get();
    history_.SetLimit(settings.undoLevel);
}

ImageDocumentModel::~ImageDocumentModel() {
    history_.Clear();
    FreePages();
}

void ImageDocumentModel::FreePages() { FreeChainAfter(*image_); }

bool ImageDocumentModel::Open(const std::filesystem::path& path, uint16_t typeCode) {
    LoadOwner loadOwner;
    auto loaded = std::make_unique<img::CDibImage>(settings_);
    loaded->owner = &loadOwner;
    if (!loaded->LoadFile(path, typeCode, false) || loaded->dib.IsNull()) {
        FreeChainAfter(*loaded);
        return false;
    }
    // The new picture is complete: only now does the old one go.
    history_.Clear();
    FreePages();
    image_ = std::move(loaded);
    image_->owner = this;
    int pages = 1;
    for (img::CDibImage* p = image_->NextPage(); p; p = p->NextPage()) {
        p->owner = this;
        ++pages;
    }
    values_ = std::move(loadOwner.values);
    pageCount_ = std::max(pages, int(values_.pageCount));
    page_ = 0;
    current_ = image_.get();
    path_ = path;
    fileType_ = values_.fileTypeCode ? values_.fileTypeCode : typeCode;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    fileSize_ = ec ? 0 : size;
    history_.SetLimit(settings_.undoLevel);
    Notify(PictureChange::Replaced);
    return true;
}

bool ImageDocumentModel::Reload() {
    if (path_.empty()) return false;
    return Open(path_, fileType_);
}

bool ImageDocumentModel::WriteReplacing(const std::filesystem::path& target, int format, bool forDocument) {
    // Written beside the target under a temporary name and renamed over it, so that a failed
    // write (full disk, writer error) leaves the old file whole.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    struct stat st {};
    const bool existed = ::stat(target.c_str(), &st) == 0;
    ::fchmod(fd, existed ? (st.st_mode & 07777) : 0644);
    ::close(fd);
    const std::filesystem::path temp = pattern;
    bool ok = forDocument ? image_->SaveForDocument(temp, format) : image_->SaveAs(temp, format);
    if (ok) {
        const int wfd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
        if (wfd >= 0) {
            ok = ::fsync(wfd) == 0;
            ::close(wfd);
        }
        std::error_code ec;
        if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

SaveOutcome ImageDocumentModel::Save() {
    if (path_.empty() || !HasPicture()) return SaveOutcome::NeedsSaveAs;
    const int format = SaveFormatForType(path_, fileType_);
    // A type we cannot write is never replaced by bytes of another format under its own name.
    const auto& writers = img::DefaultImageWriters();
    if (format == kNoWriterFormat || format >= img::kSaveFormatCount || !writers[size_t(format)])
        return SaveOutcome::NeedsSaveAs;
    if (!WriteReplacing(path_, format, false)) return SaveOutcome::Failed;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path_, ec);
    if (!ec) fileSize_ = size;
    history_.MarkSaved();
    return SaveOutcome::Saved;
}

std::filesystem::path ImageDocumentModel::SaveCopyAs(const std::filesystem::path& chosen, int filterIndex,
                                                     plat::Profile* profile) {
    if (!HasPicture() || chosen.empty()) return {};
    int format = SaveFormatForFilterIndex(filterIndex);
    if (profile) {
        profile->WriteString("save", "original folder", chosen.parent_path().string());
        profile->WriteInt("save", "type", TypeCodeForFilterIndex(filterIndex));
    }
    if (format >= kNoWriterFormat) {
        format = SaveFormatForType(chosen, TypeCodeForExtension(chosen));
        if (format == kNoWriterFormat) format = img::kSaveJpeg;
    }
    const std::filesystem::path target = AppendSaveExtension(chosen, format);
    const auto& writers = img::DefaultImageWriters();
    if (format >= img::kSaveFormatCount || !writers[size_t(format)]) return {};
    if (!WriteReplacing(target, format, true)) return {};
    history_.MarkSaved();
    return target;
}

void ImageDocumentModel::AddTransformStep(unsigned textId, std::function<bool(int)> apply) {
    UndoEntry e;
    e.kind = kUndoKindSnapshot;
    e.description = LoadResourceText(textId);
    e.apply = std::move(apply);
    history_.Add(std::move(e));
}

// Flips and quarter turns are their own undo data: undoing one runs the inverse transform,
// which costs no copy of the picture.
bool ImageDocumentModel::Flip(bool vertical) {
    img::CDibImage* image = image_.get();
    auto flip = [image, vertical] { return vertical ? image->FlipVertical(nullptr) : image->FlipHorizontal(nullptr); };
    if (!flip()) return false;
    AddTransformStep(vertical ? kTextFlip : kTextMirror, [this, flip](int) {
        const bool ok = flip();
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
    image.owner = owner;
    return ok;
}
}  // namespace

bool ImageDocumentModel::Turn(bool right) {
    img::CDibImage* image = image_.get();
    if (!TurnWithoutSnapshot(*image, right)) return false;
    // Redo turns the same way again, undo the other way.
    AddTransformStep(right ? img::kTextRotateRight : img::kTextRotateLeft, [this, image, right](int direction) {
        const bool ok = TurnWithoutSnapshot(*image, direction == 1 ? right : !right);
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

void ImageDocumentModel::AddUndoStep(img::UndoStep step) {
    auto shared = std::make_shared<img::UndoStep>(std::move(step));
    UndoEntry e;
    e.kind = shared->kind;
    e.param1 = shared->action;
    e.param2 = shared->extra;
    e.countsModification = shared->marksModified;
    e.description = shared->textId ? LoadResourceText(shared->textId) : std::string();
    if (shared->apply)
        e.apply = [this, shared](int) { return shared->record ? shared->apply(*this, *shared->record) : false; };
    e.release = [shared](int) { shared->record.reset(); };
    history_.Add(std::move(e));
}

bool ImageDocumentModel::Undo() { return history_.Undo(false); }

void ImageDocumentModel::UpdateAfterUndo() { Notify(PictureChange::Replaced); }

}  // namespace photo
