// The photo editor's interactive tools: a table of tool kinds, the tool record with its state and
// handlers, the one active tool (kept in a holder the main frame owns), the pointer and key events
// a view hands to it, and the outline state of a tool's rubber band. No display: a view reaches
// the tools through ToolView, and draws a tool's outline itself at the end of its paint.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/DibImage.h"

namespace photo {

class ImageDocumentModel;

enum ToolId { kToolLevels = 0, kToolHistogram = 1, kToolBrightnessContrast = 2, kToolColorBalance = 3, kToolCrop = 4 };
constexpr int kToolCount = 5;

enum ToolState { kToolInactive = 0, kToolActive = 1, kToolPaused = 2 };
enum ToolControl { kToolPause = 0, kToolResume = 1 };

// Modifier bits of a key event, and of a cursor-update event (plus kAlt).
constexpr int kToolShift = 1;
constexpr int kToolCtrl = 2;
constexpr int kToolAlt = 4;

enum class ToolKey { Left, Up, Right, Down };

// A pointer event in the view's client coordinates.
struct ToolEvent {
    int x = 0, y = 0;
    double pressure = 0.5;
    double xTilt = 0, yTilt = 0;
    int state = 0;
};

struct ToolKeyEvent {
    int state = 0;
    ToolKey key = ToolKey::Left;
};

// What a tool needs of the view it works in.
class ToolView {
public:
    virtual ~ToolView() = default;
    virtual ImageDocumentModel* ToolDocument() = 0;
    // Client point to picture coordinates, limited to the picture (0..width, 0..height).
    virtual void ClientToImageInPicture(int cx, int cy, int& x, int& y) = 0;
    virtual void ImageToClientInPicture(int x, int y, int& cx, int& cy) = 0;
    virtual void SetToolCapture(bool capture) = 0;
    // The tool's outline moved, appeared or went: repaint these client rectangles (old and new).
    virtual void RefreshToolArea(const img::Rect& area) = 0;
    // The tool's work in this view is over (the crop tool halted).
    virtual void LeaveToolMode() = 0;
};

struct ToolRecord;
using ToolPointerHandler = std::function<void(ToolRecord&, const ToolEvent&, ToolView*)>;
using ToolKeyHandler = std::function<void(ToolRecord&, const ToolKeyEvent&, ToolView*)>;
using ToolControlHandler = std::function<void(ToolRecord&, int code, ToolView*)>;

// Private data of a tool kind: owned by the record.
struct ToolPrivate {
    virtual ~ToolPrivate() = default;
};

struct ToolRecord {
    int type = 0;
    int state = kToolInactive;
    int pausedCount = 0;
    ToolView* display = nullptr;
    img::CDibImage* drawable = nullptr;
    std::unique_ptr<ToolPrivate> privateData;
    ToolPointerHandler buttonPress, buttonRelease, motion, cursorUpdate;
    ToolKeyHandler arrowKey;
    ToolControlHandler control;
};

// A record of the given type, inactive, whose press handler only takes the view as its display.
std::unique_ptr<ToolRecord> NewToolRecord(int type);

struct ToolClassEntry {
    int type = 0;
    std::function<std::unique_ptr<ToolRecord>()> newTool;
    std::function<void(ToolRecord&)> freeTool;
    std::function<void(img::CDibImage*)> initTool;  // empty: none
};

struct ToolOptions {
    std::string name;
    std::function<ToolOptions*()> accessor;  // empty for most kinds
};

// The tool table and the one active tool.
class ActiveToolHolder {
public:
    ActiveToolHolder();
    ~ActiveToolHolder();
    ActiveToolHolder(const ActiveToolHolder&) = delete;
    ActiveToolHolder& operator=(const ActiveToolHolder&) = delete;

    // Rows 0..4; a kind registers its routines (the crop tool registers itself on first use).
    void SetEntry(int id, ToolClassEntry entry);
    const ToolClassEntry* Entry(int id) const;
    ToolOptions& Options(int id) { return options_[size_t(id)]; }

    ToolRecord* Active() const { return active_.get(); }
    // Frees the active tool (if any), then makes a new one of the row. Null when the row has no
    // routine to make one.
    ToolRecord* CreateActiveTool(int id);
    void FreeActiveTool();
    // The row's initialise routine with the drawable, which the active tool then keeps; nothing
    // when the row has none.
    void InitActiveTool(int id, img::CDibImage* drawable);
    // Pause (0) and resume (1) nest: only the first pause and the last resume reach the tool.
    // Nothing at all for a view other than the tool's display.
    void ControlActiveTool(int action, ToolView* view);

    // Called before the image tool windows go (the main frame closes, or its picture toolbar
    // leaves): frees the active tool, then runs every registered hook.
    void DestroyToolWindows();
    void AddDestroyHook(std::function<void()> hook) { destroyHooks_.push_back(std::move(hook)); }

private:
    std::array<ToolClassEntry, kToolCount> table_;
    std::array<ToolOptions, kToolCount> options_;
    std::unique_ptr<ToolRecord> active_;
    std::vector<std::function<void()>> destroyHooks_;
};

// The outline of a tool, drawn by its view at the end of each paint while `drawn` is set. Pauses
// nest; each change of what is shown asks the view to repaint the outline's old and new area.
class OutlineDrawer {
public:
    bool Drawn() const { return drawn_; }
    int PausedCount() const { return pausedCount_; }
    ToolView* Window() const { return window_; }

    // `area` is the client area the outline covers now, `shape` what distinguishes one outline
    // from another (a rubber band's rectangle): a change of either repaints.
    void Start(ToolView* window, const img::Rect& area, const img::Rect& shape);
    void Stop();
    void Pause();
    void Resume(const img::Rect& area, const img::Rect& shape);

private:
    void Show(const img::Rect& area, const img::Rect& shape);
    ToolView* window_ = nullptr;
    bool drawn_ = false;
    int pausedCount_ = 0;
    img::Rect shown_;  // the area last asked to be painted with the outline
    img::Rect shownShape_;
};

// The smallest rectangle holding both (an empty one counts as nothing).
img::Rect UnionRect(const img::Rect& a, const img::Rect& b);

}  // namespace photo
