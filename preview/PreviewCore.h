// The general preview's display-free half: the per-window record every viewer shares, the table
// of viewer entry points by file-type code, ShowFile's passes (still, media, drawing) with the
// context toolbar they ask for, close and reload, the context menu by code and the arithmetic of
// the preview's commands. The view (preview/gui/PreviewView) is a thin window over it; tests
// drive it with fake viewers and a fake window.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv::preview {

// What shows the file inside the window.
enum class PreviewViewerKind : uint16_t {
    Drawn = 0,             // drawn on every paint by its file-type code
    ClipboardPicture = 2,  // a picture taken out of a clipboard file
    PluginWindow = 5,
    ListBox = 6,  // version list, dBASE table
    DrawDib = 8,  // an animation player
    PluginMetafile = 12,
    RichText = 15,
};

inline constexpr uint16_t kOpenModeArchiveCopy = 2;

// Context toolbars the preview asks the main frame for.
inline constexpr int kToolBarPreview = 237;
inline constexpr int kToolBarMedia = 10836;

// Text ids shown in the window.
inline constexpr unsigned kTextErrorPreviewing = 501;
inline constexpr unsigned kTextPreviewDamaged = 46103;  // the file is of its kind but cannot be drawn
inline constexpr unsigned kTextPreviewEmpty = 46104;    // the file holds no bytes
inline constexpr unsigned kTextNoDecodingFilter = 464;
inline constexpr unsigned kTextSoundOff = 515;

// The state of one preview window, owned by its view and handed to the viewers.
struct PreviewWindowRecord {
    uint16_t fileType = 0;  // after the mappings of ShowFile
    PreviewViewerKind viewerKind = PreviewViewerKind::Drawn;
    uint16_t openMode = 0;
    int32_t fontStep = 1;        // TrueType sample size step
    int32_t scrollX = 0;         // TrueType: scroll position before drawing, drawn extent after
    int32_t scrollY = 0;         //
    uint64_t position = 0;       // animated cursor: the frame step
    int32_t length = 0;          // media length
    float positionScale = 1.0f;  // slider units per position unit
    int32_t areaWidth = 0, areaHeight = 0;
    bool deviceOpen = false;  // a media device or animation is open
    bool playing = false;
    std::filesystem::path path;
    // For open mode 2: the temporary copy the dispatcher handed over with the file; it is ours to
    // delete when the window closes (not on a reload, which shows it again).
    std::filesystem::path tempCopyPath;
    std::string displayPath;
};

// Entry points of the viewers, by the step of ShowFile that calls them.
enum class PreviewEntry : size_t {
    DrawIcoFileImages,
    DrawCursorFile,
    DrawTrueTypeSample,
    ShowDbaseTable,
    ShowProgramVersionList,
    ShowPluginWindow,
    StartFliPlayer,
    OpenMciByType,
    DrawMetafileFile,
    DrawCgmInWindow,
    DrawWpgInWindow,
    ShowGhostscriptFile,
    ShowPluginMetafile,
    StartMediaControl,
    StartBrowserControl,
    Count
};

// The viewers' entry points; each answers true when it shows the file. An entry nobody has
// registered answers as a failed one, so a code whose viewer has not landed reaches hex.
class PreviewViewerTable {
public:
    using Entry = std::function<bool(PreviewWindowRecord&)>;
    void Set(PreviewEntry e, Entry fn) { entries_[static_cast<size_t>(e)] = std::move(fn); }
    bool Call(PreviewEntry e, PreviewWindowRecord& rec) const {
        const Entry& fn = entries_[static_cast<size_t>(e)];
        return fn ? fn(rec) : false;
    }
    bool Has(PreviewEntry e) const { return static_cast<bool>(entries_[static_cast<size_t>(e)]); }

private:
    std::array<Entry, static_cast<size_t>(PreviewEntry::Count)> entries_;
};

// What ShowFile and the commands need of the window.
class IPreviewWindow {
public:
    virtual ~IPreviewWindow() = default;
    virtual bool HasWindow() const = 0;
    virtual void SetWindowText(const std::string& text) = 0;
    virtual void WhitenClientArea() = 0;
    // White window, the text at the bottom-left.
    virtual void DrawPreviewMessage(unsigned textId) = 0;
    virtual void SetContextToolBar(int kind) = 0;
    // The scroll range (0, 0 to drop the scroll bars).
    virtual void SetScrollSizes(int width, int height) = 0;
    virtual void ScrollPosition(int& x, int& y) const = 0;
    virtual void StartCursorTimer() = 0;  // 100 ms, one shot
    virtual void KillCursorTimer() = 0;
    virtual bool SoundOff() const = 0;
    // Removes the viewer's child windows (list) and whatever the viewers keep for the window.
    virtual void DestroyViewerWindows() = 0;
};

class PreviewCore {
public:
    PreviewCore(IPreviewWindow& window, const PreviewViewerTable& viewers) : window_(window), viewers_(viewers) {}
    ~PreviewCore();

    // Shows the file: 1 when some viewer shows it, 0 otherwise (the dispatcher then closes the
    // document and opens the hex view). A second call on a window that shows a file does nothing
    // and answers 1.
    int ShowFile(const std::filesystem::path& path, const std::string& displayPath, uint16_t openMode, uint16_t code);

    // Ends the viewer; the temporary copy of open mode 2 is deleted unless keepTempCopy.
    void CloseViewer(bool keepTempCopy = false);
    // Closes the viewer and shows the same file again with the requested code: 1 when shown.
    int Reload();

    PreviewWindowRecord* Record() { return record_.get(); }
    const PreviewWindowRecord* Record() const { return record_.get(); }
    uint16_t RequestedCode() const { return requested_; }

    // The animated cursor's tick: draws the next frame and restarts the timer when it worked.
    void OnCursorTimer();
    // Draws a code-7 sample after a size change: fontStep += delta (the size stays at least one
    // pixel, which the viewer enforces through fontStep's floor); the scroll range follows.
    bool CanChangeFontSize() const;
    void ChangeFontSize(int delta);

private:
    bool ShowStillViewer();
    bool ShowMediaViewer();
    bool ShowDrawingViewer();
    bool DrawFontSample();

    IPreviewWindow& window_;
    const PreviewViewerTable& viewers_;
    std::unique_ptr<PreviewWindowRecord> record_;
    uint16_t requested_ = 0;
};

// The context menu of a code: 10167 program files, 10159 media (100-199), 10161 drawings,
// icons and cursors (20-29, 1, 2), 10166 everything else.
int PreviewContextMenuId(uint16_t fileType);
struct PreviewMenuItem {
    int command;
    unsigned textId;
};
std::vector<PreviewMenuItem> PreviewContextMenu(int menuId);

// Commands of the view.
inline constexpr int kCmdNewHexWindow = 43383;
inline constexpr int kCmdOpen = 40969;
inline constexpr int kCmdCopy = 43909;
inline constexpr int kCmdExtractIcon = 43558;
inline constexpr int kCmdPrint = 57607;
inline constexpr int kCmdPlay = 40999;
inline constexpr int kCmdStop = 41076;
inline constexpr int kCmdPause = 41077;
inline constexpr int kCmdSound = 43400;
inline constexpr int kCmdIncreaseFont = 41017;
inline constexpr int kCmdDecreaseFont = 41024;
inline constexpr int kCmdReload = 43064;

// The page set Print offers for a code: 2 (General and Image) for 20-29, 80-99, 1, 2, 5 and 101
// (a frame of the animation); 0 (nothing is printed) for every other code.
int PrintPageSet(uint16_t fileType);

// The path Extract Icon saves to: ".ico" appended when the name is 3 characters or shorter or
// does not end in ".ico" (any case). The path keeps its case.
std::filesystem::path EnsureIcoExtension(const std::filesystem::path& path);

// "Define Area Size": the width and height in pixels a drawing or metafile is made into a
// picture at. Each side is 0 to 32767 in the dialog; a side of 0 makes nothing, and an area past
// the picture limits is refused.
constexpr int kMaxAreaSide = 32767;
enum class AreaSizeCheck { Ok, Nothing, TooLarge };
AreaSizeCheck CheckAreaSize(long width, long height);

// What Copy puts on the clipboard for a code.
enum class CopyKind { Metafile, Wpg, Cgm, Picture, None };
CopyKind CopyKindOf(uint16_t fileType);

// A text file's bytes for the clipboard: NULs before the last byte become blanks, and a NUL
// at the end is dropped.
std::string ClipboardTextOf(std::string bytes);

}  // namespace orv::preview
