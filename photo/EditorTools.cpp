/*
 * Keeps the one active tool of the photo editor, makes and frees it through a fixed table of
 * routines, and tracks the outline a tool shows over its view. A kind fills its table row first;
 * the holder then calls that row's routines, and a row without them makes no tool. Pauses and
 * resumes reach the active record only from the view it works in, while the outline drawer counts
 * its own pauses separately. The drawer paints nothing: it stores what is shown and asks the view
 * to repaint the areas that changed.
 */
#include "photo/EditorTools.h"

#include <algorithm>

namespace photo {

std::unique_ptr<ToolRecord> NewToolRecord(int type) {
    auto tool = std::make_unique<ToolRecord>();
    tool->type = type;
    // Each handler gets a callable default, so a kind replaces just the ones it needs.
    tool->buttonPress = [](ToolRecord& t, const ToolEvent&, ToolView* view) { t.display = view; };
    tool->buttonRelease = tool->motion = tool->cursorUpdate = [](ToolRecord&, const ToolEvent&, ToolView*) {};
    tool->arrowKey = [](ToolRecord&, const ToolKeyEvent&, ToolView*) {};
    tool->control = [](ToolRecord&, int, ToolView*) {};
    return tool;
}

ActiveToolHolder::ActiveToolHolder() {
    static const char* const kNames[kToolCount] = {"Levels", "Histogram", "Brightness-Contrast", "Color Balance",
                                                   "Crop & Resize"};
    for (int i = 0; i < kToolCount; ++i) {
        table_[size_t(i)].type = i;
        options_[size_t(i)].name = kNames[i];
    }
}

ActiveToolHolder::~ActiveToolHolder() { FreeActiveTool(); }

void ActiveToolHolder::SetEntry(int id, ToolClassEntry entry) {
    if (id < 0 || id >= kToolCount) return;
    // The row number replaces whatever type the caller set, so a row's type and its index agree.
    entry.type = id;
    table_[size_t(id)] = std::move(entry);
}

const ToolClassEntry* ActiveToolHolder::Entry(int id) const {
    return id >= 0 && id < kToolCount ? &table_[size_t(id)] : nullptr;
}

ToolRecord* ActiveToolHolder::CreateActiveTool(int id) {
    // The old tool goes even when the new row can make none: after a null return no tool is
    // active.
    FreeActiveTool();
    const ToolClassEntry* row = Entry(id);
    if (!row || !row->newTool) return nullptr;
    active_ = row->newTool();
    return active_.get();
}

void ActiveToolHolder::FreeActiveTool() {
    if (!active_) return;
    // Taken out first: a kind's free routine may reach the holder again (a halt that frees).
    std::unique_ptr<ToolRecord> tool = std::move(active_);
    // The row is found by the record's own type, so a kind's newTool must set that type for its
    // freeTool to run. The record is destroyed on return, after the routine has used it.
    const ToolClassEntry* row = Entry(tool->type);
    if (row && row->freeTool) row->freeTool(*tool);
}

void ActiveToolHolder::InitActiveTool(int id, img::CDibImage* drawable) {
    const ToolClassEntry* row = Entry(id);
    if (!row || !row->initTool) return;
    row->initTool(drawable);
    if (active_) active_->drawable = drawable;
}

void ActiveToolHolder::ControlActiveTool(int action, ToolView* view) {
    ToolRecord* tool = active_.get();
    if (!tool || tool->display != view) return;
    if (action == kToolPause) {
        // Two pauses and two resumes take the count 0, 1, 2, 1, 0, and the handler runs at the
        // first and last step. A tool that is not active has its count changed but no handler
        // called.
        if (tool->state == kToolActive && tool->pausedCount == 0) {
            tool->state = kToolPaused;
            if (tool->control) tool->control(*tool, kToolPause, view);
        }
        ++tool->pausedCount;
    } else if (action == kToolResume) {
        --tool->pausedCount;
        if (tool->state == kToolPaused && tool->pausedCount == 0) {
            tool->state = kToolActive;
            if (tool->control) tool->control(*tool, kToolResume, view);
        }
    }
}

void ActiveToolHolder::DestroyToolWindows() {
    FreeActiveTool();
    for (auto& hook : destroyHooks_)
        if (hook) hook();
}

img::Rect UnionRect(const img::Rect& a, const img::Rect& b) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return img::Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                     std::max(a.bottom, b.bottom)};
}

void OutlineDrawer::Show(const img::Rect& area, const img::Rect& shape) {
    const img::Rect old = shown_, oldShape = shownShape_;
    // While drawn_ is false both become empty, so only the old area is repainted, which removes
    // the outline.
    shown_ = drawn_ ? area : img::Rect{};
    shownShape_ = drawn_ ? shape : img::Rect{};
    // Only a change repaints: the view pauses and resumes the tool around every paint, and an
    // unchanged outline must not ask for another paint.
    if (window_ && !(old == shown_ && oldShape == shownShape_)) {
        if (!old.IsEmpty()) window_->RefreshToolArea(old);
        if (!shown_.IsEmpty()) window_->RefreshToolArea(shown_);
    }
}

void OutlineDrawer::Start(ToolView* window, const img::Rect& area, const img::Rect& shape) {
    // Stopped before window_ changes, so that the old view repaints the area it showed.
    if (drawn_) Stop();
    window_ = window;
    pausedCount_ = 0;
    drawn_ = true;
    Show(area, shape);
}

void OutlineDrawer::Stop() {
    drawn_ = false;
    pausedCount_ = 0;
    Show({}, {});
}

// A pause hides the outline only in the drawer's state: the view paints it at the end of the
// paint, so nothing needs repainting until the resume says where it is now.
void OutlineDrawer::Pause() {
    if (pausedCount_ == 0) drawn_ = false;
    ++pausedCount_;
}

void OutlineDrawer::Resume(const img::Rect& area, const img::Rect& shape) {
    // Held at zero, so a resume without a pause simply shows the outline at its new place.
    pausedCount_ = std::max(pausedCount_ - 1, 0);
    if (pausedCount_ == 0) {
        drawn_ = true;
        Show(area, shape);
    }
}

}  // namespace photo
