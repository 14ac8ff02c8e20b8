// CPreview: the general preview's window. It shows icons, cursors, animated cursors, the version
// list of program files, dBASE tables and TrueType samples, keeps the shared PreviewCore (passes,
// record, reload) and runs the preview's commands: New Hex Window, Open, Copy, Extract Icon,
// Print, Reload and the font size steps.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <span>
#include <string>
#include <vector>

#include <wx/scrolwin.h>
#include <wx/timer.h>

#include "app/core/Viewers.h"
#include "imaging/formats/ClpFile.h"
#include "imaging/formats/DrawingFile.h"
#include "imaging/formats/FliFile.h"
#include "imaging/formats/MappedFile.h"
#include "preview/DbaseTable.h"
#include "preview/IconResource.h"
#include "preview/MediaPlayback.h"
#include "preview/ps/PostScriptPages.h"
#include "preview/PreviewCore.h"
#include "preview/gui/HtmlPage.h"

class wxListCtrl;
class wxSlider;

namespace orv::preview {

class CPreview;

// What the preview needs from the program around it.
struct PreviewServices {
    // Opens the file in the hex viewer (New Hex Window).
    std::function<void(const std::string& path, const std::string& display, uint16_t mode, uint16_t code)> openInHex;
    std::function<void(int kind)> setContextToolBar;
    std::function<bool()> soundOff;
    // Runs the print sheet for one file with a page set; unset until printing lands (Print is
    // then disabled).
    std::function<void(const std::string& path, int pageSet)> print;
    // Lets later viewers put their entry points into a new view's table.
    std::function<void(CPreview& view, PreviewViewerTable& table)> addViewers;
    // The context toolbar the view's frame asks for whenever it becomes active.
    std::function<void(wxWindow* view, int kind)> setFrameToolBar;
    // Writes a part of the status bar of the view's frame.
    std::function<void(wxWindow* view, int part, const std::string& text)> setStatusText;
    // "resize AVI window": animations at their own size at the top-left (else stretched).
    std::function<bool()> animationOwnSize;
    // Sets the program-wide "sound off" option (the Sound command).
    std::function<void(bool off)> setSoundOff;
    // Answers "Enter Frame" (the frame to copy or print) in place of the dialog; nullopt cancels.
    std::function<std::optional<int>(int initial)> enterFrame;
    // Answers "Define Area Size" (the picture's width and height) in place of the dialog;
    // nullopt cancels.
    std::function<std::optional<wxSize>(wxSize initial)> defineAreaSize;
};

// The preview's document: it reads nothing; the view shows the file.
class PreviewDocument : public app::ViewerDocument {
public:
    app::ViewerKind Kind() const override { return app::ViewerKind::Preview; }
    bool Open(const std::filesystem::path& file) override {
        path = file;
        return true;
    }
};

class PlaybinMediaPlayer;
class PictureAnimation;

class CPreview : public wxScrolledWindow, public app::ViewerView, private IPreviewWindow, private IMediaWindow {
public:
    CPreview(app::ViewerDocument& doc, wxWindow* parent, PreviewServices services);
    ~CPreview() override;
    void* Window() override { return this; }

    // Shows the document's file: 1 when shown (see PreviewCore::ShowFile).
    int ShowFile();
    PreviewCore& Core() { return core_; }
    // Runs a command of the view; false when it is not one of its commands or not enabled.
    bool RunCommand(int command);
    bool IsCommandEnabled(int command) const;
    // The list of the version and table viewers (null while none is shown).
    wxListCtrl* List() const { return list_; }
    // Where each icon image was drawn last (for tests): x, y, width, height.
    const std::vector<wxRect>& IconPlaces() const { return iconPlaces_; }

    // Puts the file on the clipboard as a picture (codes 1, 2, 5 and 200-299; for animations and
    // video, codes 101, 500 and 501, the frame entered in "Enter Frame") or a drawing or metafile
    // (codes 20-24: "image/svg+xml" and "image/png" at the size entered in "Define Area Size",
    // which starts at the screen's size); false when there was nothing to put.
    bool CopyFileToClipboard(wxWindow* owner);
    // The sound or video shown (null while none is).
    MediaSession* Media() const { return media_.get(); }
    // The last video picture painted: its place in the window (empty while none).
    wxRect VideoPlace() const { return videoPlace_; }
    // The PostScript or PDF page shown (invalid while none is).
    const wxBitmap& Page() const { return page_; }
    // The animation (null while none is shown) and whether it plays.
    const img::FliDecoder* Animation() const { return fli_ ? &*fli_ : nullptr; }
    bool AnimationPlaying() const { return fliPlaying_; }
    // Whether an animated picture (code 501) plays in the window now.
    bool PictureAnimationPlaying() const;
    bool PageRendering() const { return pageWorker_.joinable() && !pageDone_; }
    // Stops drawing the page of the file being loaded; the window stays empty.
    void StopLoading();
    // The window a plug-in's viewer is packed into (null while none is shown).
    wxWindow* PluginHost() const { return pluginHost_; }
    // The web view of code 501 (null while none is shown), and whether it shows a page (zoom
    // and refresh) rather than a picture.
    IHtmlPage* Web() const { return web_.get(); }
    bool WebShowsPage() const { return web_ && webPage_; }
    // The message the window shows in place of the file (empty while none).
    const wxString& Message() const { return message_; }

protected:
    // The frame gives the view its room; the view never asks for the size of what it shows (a
    // list of a million lines would otherwise stretch the frame past the screen).
    wxSize DoGetBestSize() const override { return FromDIP(wxSize(200, 150)); }

private:
    // IPreviewWindow
    bool HasWindow() const override { return true; }
    void SetWindowText(const std::string& text) override;
    void WhitenClientArea() override;
    void DrawPreviewMessage(unsigned textId) override;
    void SetContextToolBar(int kind) override;
    void SetScrollSizes(int width, int height) override;
    void ScrollPosition(int& x, int& y) const override;
    void StartCursorTimer() override;
    void KillCursorTimer() override;
    bool SoundOff() const override;
    void DestroyViewerWindows() override;
    // IMediaWindow
    void SetStatusText(int part, const std::string& text) override;
    bool HasSlider() const override;
    void SetSliderRange(int minimum, int maximum) override;
    void SetSlider(int position) override;
    void StartTick(int ms) override;
    void KillTick() override;
    wxSlider* MediaSlider() const;

    // Sounds and videos (codes 104, 105, 500).
    bool OpenMedia(PreviewWindowRecord& rec);
    void CloseMedia();
    void PaintVideo(wxDC& dc);
    void OnSlider(wxScrollEvent& e);

    // FLI and FLC animations (code 101), played on the media tick at the file's speed.
    bool StartFliPlayer(PreviewWindowRecord& rec);
    void FliPlayStep();
    void FliRewind();
    void FliStop();
    void FliShowFrameText();
    void FliSeekToSlider(int sliderPosition);

    // PostScript and PDF (code 29): the last page, rendered on a worker.
    bool ShowGhostscriptFile(PreviewWindowRecord& rec);
    void StopPageWorker();
    void PageArrived(unsigned run, PageRun result);

    // Viewers.
    bool DrawIcoFileImages(PreviewWindowRecord& rec);
    bool DrawCursorFile(PreviewWindowRecord& rec);
    bool ShowProgramVersionList(PreviewWindowRecord& rec);
    bool ShowDbaseTable(PreviewWindowRecord& rec);
    bool DrawTrueTypeSample(PreviewWindowRecord& rec);
    // CGM and WPG drawings: read once, fitted to the window on every paint.
    bool ShowDrawing(PreviewWindowRecord& rec, img::DrawingKind kind);
    bool ShowMetafile(PreviewWindowRecord& rec);
    bool ShowClipboardFile(PreviewWindowRecord& rec);
    bool ShowPluginMetafile(PreviewWindowRecord& rec);
    // Codes 50-79: a plug-in's own viewer in a host window over the view.
    bool ShowPluginWindow(PreviewWindowRecord& rec);
    void ClosePluginWindow();
    bool CopyDrawingToClipboard();
    // Code 501: an animated picture plays in the window's own animation control (at once, with
    // Play, Pause and Stop); pages, and pictures the control cannot read, in the web view from
    // their file: URI.
    bool StartBrowserControl(PreviewWindowRecord& rec);
    void CloseBrowserControl();
    bool PlayAnimation(PreviewWindowRecord& rec);
    void PlaceAnimation();
    wxListCtrl* CreatePreviewListBox(PreviewWindowRecord& rec, int tabStop, int widestLine);

    void OnPaint(wxPaintEvent& e);
    void OnSize(wxSizeEvent& e);
    void OnContextMenu(wxContextMenuEvent& e);
    void OnMenu(wxCommandEvent& e);
    void OnKey(wxKeyEvent& e);
    void ShowContextMenu(const wxPoint& screen);

    void NewHexWindow();
    void OpenWithDefaultApp();
    void ExtractIconCommand();
    void PrintPreviewFile();
    // The print sheet's pages for what the window shows (0: it does not print).
    int PreviewPrintPageSet() const;
    // "Enter Frame" with `initial` filled in.
    std::optional<int> AskFrameNumber(int initial);
    // The entered frame of the animation or video shown (codes 101, 500 and a 501 picture).
    std::optional<RgbaImage> AnimationFramePicture();

    app::ViewerDocument& doc_;
    PreviewServices services_;
    PreviewViewerTable viewers_;
    PreviewCore core_;
    wxTimer cursorTimer_;
    // The mouse press that last opened the context menu (0: a key did).
    uint32_t lastMenuPress_ = 0;
    wxTimer mediaTimer_;
    std::unique_ptr<PlaybinMediaPlayer> player_;
    std::unique_ptr<MediaSession> media_;
    std::atomic<bool> framePending_{false};
    wxRect videoPlace_;
    std::thread pageWorker_;
    std::atomic<bool> stopPage_{false};
    unsigned pageRun_ = 0;
    bool pageDone_ = true;  // counts the files rendered; a result of an earlier one is dropped
    wxBitmap page_;
    std::unique_ptr<img::MappedFile> fliFile_;
    std::optional<img::FliDecoder> fli_;
    bool fliPlaying_ = false;

    std::vector<wxBitmap> icons_;
    std::vector<wxRect> iconPlaces_;
    std::optional<AnimatedCursor> animated_;
    wxBitmap cursor_;
    wxBitmap fontSample_;
    bool fontSampleClipped_ = false;  // the window's size cut the sample: a larger one redraws it
    wxString message_;
    wxListCtrl* list_ = nullptr;
    PictureAnimation* animation_ = nullptr;
    std::unique_ptr<IHtmlPage> web_;
    bool webPage_ = false;
    std::unique_ptr<img::MappedFile> tableFile_;  // the table's bytes, while it is shown
    std::optional<DbaseTable> table_;
    std::vector<std::string> lines_;  // the version list
    std::optional<img::DrawingFile> drawing_;
    img::PackedDib clpPicture_;  // a clipboard file's picture
    using PluginDestroyFn = void (*)(void*);
    wxWindow* pluginHost_ = nullptr;  // a plug-in viewer's host, its viewer and its library
    void* pluginViewer_ = nullptr;
    void* pluginLibrary_ = nullptr;
    PluginDestroyFn pluginDestroy_ = nullptr;
    std::filesystem::path clpText_;  // a clipboard file's text, removed with the view's file
};

// Every command the preview window runs (RunCommand); each is enabled by IsCommandEnabled.
std::span<const int> PreviewCommands();

// Fills the document and view factories of the preview kind.
void RegisterPreviewViewer(app::ViewerRegistry& registry, PreviewServices services);

// Whether an open preview window is still loading its file (a PostScript or PDF page being
// drawn), and stopping every such load: the FTP site tree's Stop ends it as it ends a listing.
bool AnyPreviewLoading();
void StopPreviewLoading();

// Frame `frameNumber` of a GIF as it shows in the animation (counted as "Enter Frame" counts):
// every frame before it drawn and disposed of in turn over the white screen. Nothing for a file
// that is no GIF or has no such frame; the file's frame count goes to `frameCount` when asked.
// Safe off the user-interface thread (the print job takes its frames there).
std::optional<RgbaImage> GifFramePicture(const std::filesystem::path& path, int frameNumber, int* frameCount);

}  // namespace orv::preview
