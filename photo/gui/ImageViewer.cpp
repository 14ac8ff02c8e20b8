#include "photo/gui/ImageViewer.h"

#include <wx/app.h>
#include <wx/cursor.h>
#include <wx/gdicmn.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "archives/ZipEngine.h"
#include "archives/ZipEntryUpdate.h"
#include "common/FileChangeMonitor.h"
#include "common/NameForDisplay.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "imaging/LoadDispatch.h"
#include "app/core/FrameBars.h"
#include "photo/gui/ImageView.h"
#include "photo/gui/PictureTools.h"
#include "ui/SmallDialogs.h"

namespace photo {

namespace {

class ImageViewerView : public orv::app::ViewerView {
public:
    ImageViewerView(ImageViewerDocument& doc, wxWindow* parent) {
        canvas_ = new ImageCanvas(parent, doc.model, doc.fitToWindow);
        doc.canvas = canvas_;
        // A picture still being read: the view says so, and Esc stops it.
        if (doc.Opening()) canvas_->ShowOpening(true, [&doc] { doc.StopOpening(true); });
        canvas_->SetFileCommands(
            {[&doc](int command) { return doc.CanRunFileCommand(command); },
             [&doc](int command, const std::filesystem::path& file) { doc.RunFileCommand(command, file); }});
    }
    void* Window() override { return canvas_; }

private:
    ImageCanvas* canvas_;  // owned by its parent window
};

// The monitor's reports come on its own thread: they reach the document on the UI thread.
class PictureFileMonitor final : public orv::CFileChangeMonitor {
public:
    explicit PictureFileMonitor(std::function<void(int flags)> report) : report_(std::move(report)) {}
    ~PictureFileMonitor() override { StopAndWait(); }

protected:
    void OnWatchedFileChanged(int flags, const std::filesystem::path&) override {
        if (wxTheApp) wxTheApp->CallAfter([report = report_, flags] { report(flags); });
    }

private:
    std::function<void(int flags)> report_;
};

constexpr unsigned kTextFileDeleted = 4189;  // "%s ... This file has been deleted or renamed."
// "%s already holds an entry named %s ..." (the saved copy of %s goes in under that name)
constexpr unsigned kTextReplaceCopyEntry = 65380;

}  // namespace

ImageViewerDocument::~ImageViewerDocument() {
    StopOpening();
    if (canvas) canvas->SetFileCommands({});
}

bool ImageViewerDocument::CanRunFileCommand(int command) const {
    if (path.empty()) return false;
    switch (command) {
    case kCmdSendMail: return bool(services.mailFiles);
    // A picture downloaded from an FTP folder goes back there.
    case kCmdPublish: return services.publish && openMode == orv::app::kOpenFtpDownload && !secondPath.empty();
    // A picture opened from a ZIP archive goes back in as the entry it came from.
    case kCmdUpdateZip:
        return services.updateZip && openMode == orv::app::kOpenArchiveCopy && !displayPath.empty() &&
               !secondPath.empty();
    default: return false;
    }
}

void ImageViewerDocument::RunFileCommand(int command, const std::filesystem::path& file) {
    if (!CanRunFileCommand(command)) return;
    const std::filesystem::path& sent = file.empty() ? path : file;
    switch (command) {
    case kCmdSendMail: services.mailFiles({sent}); break;
    case kCmdPublish: services.publish(sent, secondPath.string()); break;
    case kCmdUpdateZip: {
        std::string entry = displayPath.string();
        // A copy saved in another format (one the picture's own type cannot be written in) is
        // no longer the entry's kind of data: it goes in beside the entry, under the entry's
        // name with the copy's extension, and the entry stays as it is. An entry of that name
        // already there is replaced only when the user says so.
        if (!file.empty() && file != path) {
            entry = orv::archives::EntryNameForCopy(entry, file);
            if (orv::archives::ZipHasEntry(secondPath, entry)) {
                const std::string ask = orv::archives::ResourceTextWith(
                    kTextReplaceCopyEntry, {orv::NameForDisplay(secondPath.string()), orv::NameForDisplay(entry),
                                            orv::NameForDisplay(displayPath.string())});
                if (orv::GetNotifier().Ask(orv::NoticeKind::Question, ask, orv::NoticeButtons::YesNo,
                                           orv::NoticeAnswer::No) != orv::NoticeAnswer::Yes)
                    break;
            }
        }
        services.updateZip(sent, entry, secondPath, canvas ? canvas->MarkSavedWhenKept() : nullptr);
        break;
    }
    default: break;
    }
}

// A load on its worker: the picture read there, handed to the UI thread when done.
struct ImageViewerDocument::PendingOpen {
    std::atomic<bool> keepGoing{true};
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    ImageDocumentModel::LoadedPicture picture;
    std::thread worker;
};

bool ImageViewerDocument::Open(const std::filesystem::path& file) {
    // The dispatcher's code for pictures is 200-299; otherwise the name, and failing that the
    // loader's look at the file's signature, decide.
    uint16_t code = typeCode;
    if (code < 200 || code > 299) code = TypeCodeForExtension(file);
    int w = viewWidth, h = viewHeight;
    if (w < 1 || h < 1) {
        const wxRect area = wxGetClientDisplayRect();
        w = area.width;
        h = area.height;
    }
    openCancelled = false;
    StopOpening();
    // A Photo CD picture asks its size first: it is read here, on the UI thread.
    const std::vector<uint16_t> sniffed = img::SniffImageSignatures(file);
    if (code == img::kTypePhotoCd || std::find(sniffed.begin(), sniffed.end(), img::kTypePhotoCd) != sniffed.end()) {
        wxBusyCursor busy;
        return Finish(file, model->ReadPictureForView(file, code, w, h, nullptr));
    }
    // Read on a worker. A picture read within a moment opens as it always did (the window comes
    // with the picture, or the file goes elsewhere); a longer one opens its window at once, which
    // says "Opening..." and stops the load on Esc.
    auto opening = std::make_shared<PendingOpen>();
    opening->worker =
        std::thread([opening, model = model, file, code, w, h, alive = std::weak_ptr<bool>(alive_), this] {
            ImageDocumentModel::LoadedPicture picture =
                model->ReadPictureForView(file, code, w, h, &opening->keepGoing);
            {
                std::lock_guard<std::mutex> lock(opening->mutex);
                opening->picture = std::move(picture);
                opening->finished = true;
            }
            opening->done.notify_all();
            if (wxTheApp)
                wxTheApp->CallAfter([opening, alive, this] {
                    if (alive.lock() && opening_ == opening) FinishOpening();
                });
        });
    {
        wxBusyCursor busy;
        std::unique_lock<std::mutex> lock(opening->mutex);
        opening->done.wait_for(lock, std::chrono::milliseconds(kOpenAsideAfterMs), [&] { return opening->finished; });
        if (opening->finished) {
            lock.unlock();
            opening->worker.join();
            return Finish(file, std::move(opening->picture));
        }
    }
    opening_ = std::move(opening);
    openingPath_ = file;
    if (canvas) canvas->ShowOpening(true, [this] { StopOpening(true); });
    return true;
}

bool ImageViewerDocument::Opening() const { return opening_ != nullptr; }

void ImageViewerDocument::FinishOpening() {
    std::shared_ptr<PendingOpen> opening = std::move(opening_);
    if (!opening) return;
    opening->worker.join();
    if (canvas) canvas->ShowOpening(false, nullptr);
    if (!Finish(openingPath_, std::move(opening->picture)) && canvas) {
        // Nothing to show: the window goes, the message said.
        if (wxWindow* frame = canvas->GetParent()) frame->Close();
    }
}

void ImageViewerDocument::StopOpening(bool closeWindow) {
    std::shared_ptr<PendingOpen> opening = std::move(opening_);
    if (!opening) return;
    // The picture helper stops at once; a reader of our own ends its picture on the worker,
    // whose result nobody takes.
    opening->keepGoing = false;
    opening->worker.detach();
    if (canvas) {
        canvas->ShowOpening(false, nullptr);
        if (closeWindow)
            if (wxWindow* frame = canvas->GetParent()) frame->Close();
    }
}

bool ImageViewerDocument::Finish(const std::filesystem::path& file, ImageDocumentModel::LoadedPicture picture) {
    if (!model->TakePicture(std::move(picture))) {
        // The user cancelled a question of the load (the Photo CD size): nothing to say.
        openCancelled = model->LastLoadCancelled();
        if (openCancelled || model->LastLoadResult() == img::DecodeResult::Stopped) return false;
        // Why the file cannot be shown, under its name.
        const std::filesystem::path& shown = displayPath.empty() ? file : displayPath;
        orv::GetNotifier().Show(orv::NoticeKind::Error, img::LoadFailureText(model->LastLoadResult()),
                                shown.filename().string());
        return false;
    }
    path = file;
    if (displayPath.empty()) displayPath = file;
    Watch();
    // A picture read only in part is shown, and the user told that the file is damaged.
    if (model->LastLoadResult() != img::DecodeResult::Ok) {
        const std::filesystem::path& shown = displayPath.empty() ? file : displayPath;
        orv::GetNotifier().Show(orv::NoticeKind::Warning, img::PartialLoadText(model->LastLoadResult()),
                                shown.filename().string());
    }
    return true;
}

void ImageViewerDocument::Watch() {
    // Watched whatever the option says now: it is read when the file changes, so turning it on
    // later covers the pictures already open.
    if (!notifyChange) return;
    if (!monitor_)
        monitor_ = std::make_unique<PictureFileMonitor>([alive = std::weak_ptr<bool>(alive_), this](int flags) {
            if (alive.lock()) OnWatchedFileChanged(flags);
        });
    if (!watched_.empty() && watched_ != path) monitor_->RemoveFile(watched_);
    watched_ = path;
    monitor_->AddFile(path);
    monitor_->Start();
}

// The same notice as the other windows that watch their files give.
void ImageViewerDocument::OnWatchedFileChanged(int flags) {
    if (!(flags & orv::CFileChangeMonitor::kUnopenable) || !notifyChange || !notifyChange()) return;
    const std::filesystem::path& shown = displayPath.empty() ? path : displayPath;
    std::string text = LoadResourceText(kTextFileDeleted);
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, orv::NameForDisplay(shown.string()));
    orv::GetNotifier().Show(orv::NoticeKind::Information, text, orv::NameForDisplay(shown.filename().string()));
}

bool ImageViewerDocument::Reopen(const std::filesystem::path& file) {
    if (canvas && !canvas->SaveModified()) return false;
    return Open(file);
}

bool ImageViewerDocument::Save() {
    if (!model->IsModified()) return true;
    if (canvas) return canvas->SaveNow();
    return model->Save() == SaveOutcome::Saved;
}

void RegisterImageViewer(orv::app::ViewerRegistry& registry, ImageViewerOptions options) {
    orv::app::SetImageToolWindowsHook([] { DestroyPictureToolWindows(); });
    ImageCanvas::SetColourPickedListener(options.colourPicked);
    auto& entry = registry[orv::app::ViewerKind::Image];
    entry.makeDocument = [options]() -> std::unique_ptr<orv::app::ViewerDocument> {
        auto doc =
            std::make_unique<ImageViewerDocument>(options.settings ? options.settings() : img::ImagingSettings{});
        // A Photo CD picture is read at the size the user picks, over the main window.
        doc->model->choosePhotoCdSize = [] {
            wxBusyCursorSuspender normalCursor;
            return orv::ui::AskPhotoCdSize(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
        };
        const wxSize screen = wxGetDisplaySize();
        doc->model->screenWidth = screen.x, doc->model->screenHeight = screen.y;
        if (options.fitToWindow) doc->fitToWindow = options.fitToWindow();
        doc->services = options.services;
        doc->notifyChange = options.notifyChange;
        return doc;
    };
    entry.makeView = [](orv::app::ViewerDocument& doc, void* parent) -> std::unique_ptr<orv::app::ViewerView> {
        auto* image = dynamic_cast<ImageViewerDocument*>(&doc);
        if (!image) return nullptr;
        return std::make_unique<ImageViewerView>(*image, static_cast<wxWindow*>(parent));
    };
}

}  // namespace photo
