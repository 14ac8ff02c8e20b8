// The picture view: draws the current page of an image document at the chosen zoom, scrolls,
// zooms (steps, fit, Ctrl+wheel), sends its status texts to the main frame's status bar and runs
// the document's commands. Commands that may take long (flips, rotations, undo, redo, reload,
// saving) run on the picture views' worker pool while the view takes no input: the wait cursor shows at once,
// a wait message in the view when the command lasts longer than a moment (drawn in the view,
// not a window of its own, so the keyboard focus never moves); the event loop keeps running
// (no nested loop). Below 100 % the view keeps only the pixels the screen shows. A picture
// opened reduced (ImageDocumentModel::OpenForView) is drawn from the reduced pixels at every
// scale they serve; a larger scale draws from the full picture, waiting for it (wait cursor,
// the reduced picture enlarged meanwhile) when it has not arrived yet.
#pragma once

#include <span>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/image.h>
#include <wx/scrolwin.h>
#include <wx/timer.h>

#include "photo/DirtyRects.h"
#include "photo/EditorTools.h"
#include "photo/ImageDocumentModel.h"
#include "photo/ZoomState.h"

class wxMenu;

namespace photo {

class ReducedPreviewCopy;

// Command ids of the view (menus and accelerators).
enum ImageCommand : int {
    kCmdUndo = 10857,
    kCmdRedo = 9000,
    kCmdFlipVertical = 33002,
    kCmdFlipHorizontal = 33001,
    kCmdRotateRight = 43677,
    kCmdRotateLeft = 10860,
    kCmdReload = 43064,
    kCmdNextPage = 37116,
    kCmdPreviousPage = 37114,
    kCmdSave = 57603,
    kCmdSaveAs = 57604,
    kCmdPhotoInfo = 43941,
    kCmdProperties = wxID_PROPERTIES,
    kCmdPrint = 57607,
    kCmdPrintDirect = 57608,
    kCmdPrintPreview = 57609,
    kCmdZoomIn = wxID_ZOOM_IN,
    kCmdZoomOut = wxID_ZOOM_OUT,
    kCmdZoomFit = wxID_ZOOM_FIT,
    kCmdZoom100 = wxID_ZOOM_100,
    kCmdFitToWindow = 43679,
    kCmdActualSize = 42802,
    kCmdLargeSize = 43827,
    kCmdCopy = 43909,
    kCmdSelectAll = 43912,
    kCmdOpenWithDefault = 40969,
    kCmdPointerTool = 43639,
    kCmdPickerTool = 43642,
    kCmdZoomTool = 43643,
    kCmdColorCast = 8830,
    kCmdRedEye = 43937,
    kCmdCropTool = 43700,
    kCmdHistogram = 10866,
    kCmdNavigator = 10865,
    kCmdDarkroom = 10859,
    kCmdSmartSharpen = 10861,
    kCmdBlur = 33017,
    kCmdReduceNoise = 43717,
    kCmdBlackAndWhite = 32814,
    kCmdNegative = 32807,
    kCmdAutoContrast = 43784,
    kCmdAutoLevels = 10862,
    kCmdOldPhoto = 8829,
    kCmdSendMail = 43821,
    kCmdPublish = 43785,
    kCmdUpdateZip = 43946,
};
// Zoom presets: 200 % .. 1600 % are 42803 + factor, 50 % .. 12.5 % are 42884 + divisor (factor and
// divisor 2 .. 16). The ids just above the bases are the program's one-step zoom in and out (the
// frame's Ctrl+= and Ctrl+-), not the presets of factor or divisor 1.
constexpr int kCmdZoomFactorBase = 42803;
constexpr int kCmdZoomDivisorBase = 42884;
constexpr int kCmdZoomInStep = kCmdZoomFactorBase + 1;
constexpr int kCmdZoomOutStep = kCmdZoomDivisorBase + 1;
inline bool IsZoomFactorPreset(int id) { return id >= kCmdZoomFactorBase + 2 && id <= kCmdZoomFactorBase + 16; }
inline bool IsZoomDivisorPreset(int id) { return id >= kCmdZoomDivisorBase + 2 && id <= kCmdZoomDivisorBase + 16; }
// Whether a command is the picture view's own (it runs it, and its menu items and buttons show
// the view's state).
bool IsImageViewCommand(int id);
// Those commands, the zoom presets left out (the context menu's Zoom submenu sends those).
std::span<const int> ImageViewCommands();

// The mouse tools of a picture view.
enum ViewTool { kToolNone = 0, kToolPointer = 1, kToolPicker = 2, kToolZoom = 3, kToolCropMode = 14 };
enum PickMode { kPickNone = 0, kPickColorCast = 1, kPickRedEye = 2 };

class ImageCanvas : public wxScrolledCanvas, public ToolView {
public:
    // The view shares the document's model: a child frame may free its document before its
    // windows, and a background command may still be running on it.
    ImageCanvas(wxWindow* parent, std::shared_ptr<ImageDocumentModel> model, bool fit = true);
    ~ImageCanvas() override;

    // Runs a command; false when it is disabled now (or the view is busy).
    bool RunCommand(int id);
    bool IsEnabled(int id) const;
    bool IsBusy() const { return busy_; }
    // True while the view holds fewer pixels than the picture: a reduced open's, or the picture
    // averaged down to its size on the screen.
    bool ShowsReducedPicture() const { return displayReduced_; }
    // True while a scale beyond the reduced picture waits for the full one.
    bool WaitsForFullPicture() const { return waitingForFull_; }
    // True while the running command's wait message shows (tests look at it).
    bool ShowsWaitMessage() const { return showWait_; }
    // While the picture is read on a worker: the view says "Opening..." and Esc calls `stop`.
    void ShowOpening(bool opening, std::function<void()> stop);
    bool ShowsOpening() const { return opening_; }

    const ZoomState& Zoom() const { return zoom_; }
    // Sets a scale of our own (kept inside the limits) around the client area's middle.
    void ZoomTo(double scale);
    // The picture view of the active picture window (the one focused last where there is no
    // main frame); null when the active window shows no picture.
    static ImageCanvas* Active();
    const std::string& ZoomText() const { return zoomText_; }
    const std::string& SizeText() const { return sizeText_; }
    // Asks about unsaved changes: true when the caller may go on (saved or not wanted). With
    // `written`, the file that now holds the picture: its own, or the copy saved under a new name.
    bool SaveModified(std::filesystem::path* written = nullptr);
    // Saves the picture without asking (a format that cannot be written asks for a new name);
    // false when it was not saved.
    bool SaveNow(std::filesystem::path* written = nullptr);
    // How the Yes/No/Cancel question is put (a message box unless replaced, as tests do); it
    // answers wxYES, wxNO or wxCANCEL.
    using Question = std::function<int(const wxString& text)>;
    void SetQuestion(Question question) { question_ = std::move(question); }
    // Send via E-mail, Publish and Update ZIP act on the document's file, which the viewer that
    // made the view knows: it says whether each can run now and runs it on the file to send.
    // Unsaved changes are asked about first.
    struct FileCommands {
        std::function<bool(int command)> enabled;
        std::function<void(int command, const std::filesystem::path& file)> run;
    };
    void SetFileCommands(FileCommands commands) { fileCommands_ = std::move(commands); }
    // A callback that marks the picture saved when called with true, unless it was changed after
    // this call (or the view is gone by then): an Update ZIP that put a copy of another format
    // where the entry came from has kept the changes.
    std::function<void(bool kept)> MarkSavedWhenKept();
    // Runs Save As with a file dialog; true when a copy was written.
    bool SaveAsWithDialog();

    // The picture shown (after zoom), for tests: the colour at a client position.
    bool ClientPixel(int x, int y, unsigned char rgb[3]) const;
    // True when the last paint drew the picture's part again from the drawing it was opened
    // from (a metafile shown enlarged) instead of magnifying its pixels.
    bool ShowsRedrawnDrawing() const { return showsRedrawn_; }
    // Whether a command's menu item shows checked now.
    bool IsChecked(int id) const;
    // Whether a command's menu items carry a check mark at all.
    static bool IsCheckCommand(int id);
    // The context menu as the user gets it (its items carry the program's toolkit ids), enabled
    // and checked as they show.
    std::unique_ptr<wxMenu> MakeContextMenu();
    void FillContextMenu(wxMenu& menu);

    // Mouse tools and picks. Events come from the window or, in tests, straight from the caller.
    int Tool() const { return tool_; }
    int Pick() const { return pick_; }
    void MouseDown(int x, int y, int modifiers);
    void MouseUp(int x, int y, int modifiers);
    void MouseMove(int x, int y, int modifiers);
    void CaptureLost();
    // Arrow keys in crop mode; false when the key is not taken.
    bool ToolKey(int keyCode, int modifiers);
    void WheelTool(int notches, wxPoint at);
    // The picture rectangle the last region change rebuilt of the display copy (empty: a full
    // rebuild), the client area it repainted, and the count of full rebuilds: tests of the
    // repaint work.
    const img::Rect& LastRegionRebuild() const { return lastRegion_; }
    const wxRect& LastRegionRepaint() const { return lastRepaint_; }
    int FullRebuilds() const { return fullRebuilds_; }
    // The display copy's pixels (the picture, or its average at the screen's size).
    const wxImage& DisplayPixels() const { return display_; }

    // Live adjustments below 100 %. In reduced-preview mode the picture an adjustment works on
    // (GetWorkImage) is a copy at its size on the screen, made on first use, with WorkDocument
    // standing in for the document (no undo steps; its changes repaint only themselves); the
    // view shows that copy. Outside the mode, at 100 % or more, or when no copy can be made, they
    // are the page shown and its document.
    img::CDibImage* GetWorkImage();
    // The picture on the screen: the reduced copy while the reduced preview has one, else the
    // page shown; null without a picture. Makes nothing.
    img::CDibImage* ShownPicture();
    IPreviewDocument* WorkDocument();
    // On: refused (false) at 100 % or more; `commitOnLeave` (the adjustment's owner) renders its
    // pending adjustment on the full picture when the mode ends. Off: the copy is dropped without
    // anything kept.
    bool SetReducedPreview(bool on, std::function<void()> commitOnLeave = {});
    bool IsReducedPreview() const;
    // A change of scale or size, a command or a change of the picture ends the mode: the owner's
    // commit step runs on the full picture, then the copy goes.
    void LeaveReducedPreview();
    // The colour the picker chose last (0x00BBGGRR), and who hears of each pick.
    static uint32_t ForegroundColour();
    static void SetColourPickedListener(std::function<void(uint32_t)> listener);

    // ToolView
    ImageDocumentModel* ToolDocument() override { return &model_; }
    void ClientToImageInPicture(int cx, int cy, int& x, int& y) override;
    void ImageToClientInPicture(int x, int y, int& cx, int& cy) override;
    void SetToolCapture(bool capture) override;
    void RefreshToolArea(const img::Rect& area) override;
    void LeaveToolMode() override;

private:
    void OnPaint(wxPaintEvent& e);
    void DrawPicture(wxDC& dc);
    bool DrawRedrawnDrawing(wxDC& dc, const wxRect& part, wxSize whole, wxPoint corner);
    void DrawWaitMessage(wxDC& dc);
    void DrawOpeningMessage(wxDC& dc);
    void OnSize(wxSizeEvent& e);
    void OnWheel(wxMouseEvent& e);
    void OnContextMenu(wxContextMenuEvent& e);
    void OnMenu(wxCommandEvent& e);
    void OnFrameClose(wxCloseEvent& e);
    void OnUpdateUi(wxUpdateUIEvent& e);
    void OnFrameUpdateUi(wxUpdateUIEvent& e);
    bool InActiveViewer() const;
    void BindTools();
    void DrawToolOutline(wxDC& dc);
    void SetTool(int tool);
    void StartPick(int mode);
    void EndPick();
    bool RunToolCommand(int id);
    void RunCorrection(Correction c);
    void CropToolCommand();
    bool RebuildDisplayRect(const img::Rect& rect);
    void ApplyPendingRegion();
    void RepaintPictureArea(const img::Rect& rect);
    void RedrawReducedRect(const img::Rect& rect);
    void ShowReducedCopy();
    bool PickedColour(int cx, int cy, uint8_t bgr[3]) const;
    void ZoomAt(wxPoint client, bool out);
    void UpdateToolCursor(int modifiers);

    void RebuildDisplay();
    void UseFullPictureWhenNeeded();
    void OnFullPictureReady();
    void UpdateLayout();
    void ShowStatus();
    void ZoomAround(const std::function<void()>& step, wxPoint anchorClient);
    void RunLong(std::function<bool()> work, std::function<void(bool)> done);
    void Finish();
    void WaitForWork();
    void ReportError(unsigned textId);
    // The model's last failed save: which file and why.
    void ReportSaveFailure();
    // The picture's own format cannot be written: says so, naming the file.
    void SayOwnFormatCannotBeWritten();
    // Warns when `file` was written where the program removes it at exit.
    void SayIfRemovedAtExit(const std::filesystem::path& file);
    // The Save As chooser; false when cancelled or a name it would make up may not be replaced.
    // A picture whose own format cannot be written is proposed as a JPEG.
    bool ChooseSaveTarget(std::filesystem::path& chosen, int& filterIndex);

    std::shared_ptr<ImageDocumentModel> keep_;
    ImageDocumentModel& model_;
    ZoomState zoom_;
    wxImage display_;               // the current page, flattened over the checkerboard where masked
    bool displayReduced_ = false;   // display_ holds fewer pixels than the picture
    bool displayAveraged_ = false;  // display_ is the page averaged down (ReduceToScreen)
    bool waitingForFull_ = false;
    int pictureW_ = 0, pictureH_ = 0;  // the picture's own size (display_ may be smaller)
    wxBitmap scaled_;                  // the whole picture at the current scale, for scales up to 100 %
    // The part of a drawing's picture drawn again at the scale shown: the part (in pixels of the
    // whole at that scale), the whole's size and the drawing it came from.
    wxImage redrawnImage_;
    wxBitmap redrawn_;
    wxRect redrawnPart_;
    wxSize redrawnWhole_;
    const void* redrawnFrom_ = nullptr;
    bool showsRedrawn_ = false;
    double scaledFor_ = 0;
    int marginX_ = 0, marginY_ = 0;
    std::string zoomText_, sizeText_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> changed_{false};
    // True from a command's start on the pool until its job has posted its result.
    std::mutex workMutex_;
    std::condition_variable workDone_;
    bool working_ = false;
    bool showWait_ = false;
    bool opening_ = false;
    std::function<void()> stopOpening_;
    wxTimer waitTimer_;  // the wait message shows when a command lasts longer than this
    wxWindow* closeSource_ = nullptr;
    wxWindow* menuOwner_ = nullptr;  // the frame whose menu items this view answers while active
    Question question_;
    FileCommands fileCommands_;

    int tool_ = kToolNone;
    int pick_ = kPickNone;
    bool mouseDown_ = false;  // a press of the mouse tools is held
    bool cropPressHeld_ = false;
    bool largeSize_ = false;
    bool paintedOnce_ = false;
    img::Rect lastRegion_;
    wxRect lastRepaint_;
    int fullRebuilds_ = 0;
    std::mutex regionMutex_;
    CRectList dirty_;  // region changes not yet in the display copy

    bool reducedMode_ = false;
    std::unique_ptr<ReducedPreviewCopy> reduced_;
    wxImage reducedImage_;  // the reduced copy as shown (over the checkerboard where masked)
    wxBitmap reducedBitmap_;
    std::function<void()> leaveReduced_;
};

}  // namespace photo
