// The picture viewer kind of the main program: the document (an ImageDocumentModel behind the
// viewer-document contract) and its view, registered for ViewerKind::Image.
#pragma once

#include <functional>
#include <memory>

#include <wx/weakref.h>

#include "app/core/DocumentServices.h"
#include "app/core/Viewers.h"
#include "common/FileChangeMonitor.h"
#include "imaging/ImageOwner.h"
#include "photo/ImageDocumentModel.h"
#include "photo/gui/ImageView.h"

namespace photo {

class ImageViewerDocument : public orv::app::ViewerDocument {
public:
    explicit ImageViewerDocument(const img::ImagingSettings& settings = {})
        : model(std::make_shared<ImageDocumentModel>(settings)) {}
    // The view may outlive the document: its file commands end with the document.
    ~ImageViewerDocument() override;
    orv::app::ViewerKind Kind() const override { return orv::app::ViewerKind::Image; }
    bool Open(const std::filesystem::path& file) override;
    bool Reload() override { return model->Reload(); }
    // Opening another file over a modified picture asks first; Cancel keeps the picture.
    bool Reopen(const std::filesystem::path& file) override;
    // The main frame asks before it closes a modified picture (Close, Close All, the window
    // limit, the program's end) and saves it through Save.
    bool IsModified() const override { return model->IsModified(); }
    bool Save() override;

    std::shared_ptr<ImageDocumentModel> model;  // shared with the view
    wxWeakRef<ImageCanvas> canvas;              // the view, while it exists
    bool fitToWindow = true;                    // the "wrap" option when the document was made
    // The largest area a view of the picture gets, for the reduced first decode of a large
    // JPEG; 0 x 0 stands for the screen's work area.
    int viewWidth = 0, viewHeight = 0;
    // Send via E-mail, Publish and Update ZIP of the picture's file.
    orv::app::DocumentServices services;
    bool CanRunFileCommand(int command) const;
    // Sends `file` (the document's own when empty) where the command says.
    void RunFileCommand(int command, const std::filesystem::path& file = {});
    // "Notify file changes": the picture's file is watched, and the user told when another
    // program deletes or renames it while the option is on. Read when the file changes.
    std::function<bool()> notifyChange;

    // True while the picture is read on the worker after the window opened ("Opening...").
    bool Opening() const;
    // Stops a picture still being read (Esc); with closeWindow, its window goes too.
    void StopOpening(bool closeWindow = false);

private:
    // A picture not read within this time opens its window at once, saying "Opening...".
    static constexpr int kOpenAsideAfterMs = 500;
    struct PendingOpen;
    bool Finish(const std::filesystem::path& file, ImageDocumentModel::LoadedPicture picture);
    void FinishOpening();
    std::shared_ptr<PendingOpen> opening_;
    std::filesystem::path openingPath_;
    void Watch();
    void OnWatchedFileChanged(int flags);

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // the monitor's reports check it
    std::filesystem::path watched_;
    std::unique_ptr<orv::CFileChangeMonitor> monitor_;  // last: stopped before the rest goes
};

struct ImageViewerOptions {
    std::function<img::ImagingSettings()> settings;  // read when a document is made
    std::function<bool()> fitToWindow;               // the "wrap" general option
    std::function<void(uint32_t)> colourPicked;      // the colour picker's colour (0x00BBGGRR)
    orv::app::DocumentServices services;             // the mail, publish and ZIP-update services
    std::function<bool()> notifyChange;              // the "Notify file changes" general option
};

// Fills the document and view factories of ViewerKind::Image.
void RegisterImageViewer(orv::app::ViewerRegistry& registry, ImageViewerOptions options = {});

}  // namespace photo
