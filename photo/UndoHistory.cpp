/*
 * Keeps undo entries in two stacks and moves them between these as steps are undone and redone.
 * Add pushes onto the undo stack and empties the redo stack; Undo and Redo pop entries from one,
 * run them and push them onto the other, going on until a group is complete. Three counters follow
 * along: steps for the limit, group depth while recording, and modifications, which is compared
 * with the saved position to tell whether the picture is changed.
 */
#include "photo/UndoHistory.h"

#include <algorithm>

namespace photo {

void UndoHistory::SetLimit(int steps) {
    limit_ = std::max(1, steps);
    while (steps_ > limit_ && groupDepth_ == 0) DropOldestStep();
}

std::string UndoHistory::NewestText(const std::vector<UndoEntry>& list) {
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->kind != 0 && !it->description.empty()) return it->description;
    return {};
}

// Must run before the new change is counted. Saved at 5 and undone to 3, two new changes would
// bring the count back to 5 and look saved, so the saved position is given up here.
void UndoHistory::ClearRedo() {
    if (redo_.empty()) return;
    // The saved picture lay among the undone steps: no step can bring it back now.
    if (savedAt_ != kUnreachable && savedAt_ > modifications_) savedAt_ = kUnreachable;
    for (auto it = redo_.rbegin(); it != redo_.rend(); ++it) Release(*it, 1);
    redo_.clear();
}

void UndoHistory::MarkUnsavedChange() {
    ++modifications_;
    savedAt_ = kUnreachable;
}

bool UndoHistory::Add(UndoEntry entry) {
    const bool counts = entry.countsModification && entry.IsAction();
    if (!recording_) {
        // The picture changed without a record: the redo entries and the saved state are out of
        // reach, since no undo can get past this change.
        if (counts) {
            ClearRedo();
            ++modifications_;
            savedAt_ = kUnreachable;
        }
        Release(entry, 0);
        return false;
    }
    ClearRedo();
    if (counts) ++modifications_;
    // Taken before the depth changes, so an outermost group start still counts: a start, three
    // actions and an end add one step.
    const bool topLevel = groupDepth_ < 1;
    if (entry.kind == kUndoKindGroupStart) {
        if (topLevel) ++steps_;
        ++groupDepth_;
    } else if (entry.kind == kUndoKindGroupEnd) {
        if (groupDepth_ > 0) --groupDepth_;
    } else if (topLevel) {
        ++steps_;
    }
    entry.id = nextId_++;
    undo_.push_back(std::move(entry));
    while (steps_ > limit_ && undo_.size() > 1) {
        // The step being built (an open group) is never the oldest while more than one exists.
        if (groupDepth_ > 0 && steps_ == 1) break;
        DropOldestStep();
    }
    return true;
}

void UndoHistory::DropOldestStep() {
    if (undo_.empty()) return;
    size_t n = 0;
    int depth = 0;
    // Runs at least once, so a lone action gives n = 1; start, action, start, action, end, end
    // gives n = 6.
    do {
        const UndoEntry& e = undo_[n];
        if (e.kind == kUndoKindGroupStart)
            ++depth;
        else if (e.kind == kUndoKindGroupEnd)
            --depth;
        ++n;
    } while (n < undo_.size() && depth > 0);
    if (depth > 0) return;  // an open group: keep it whole
    for (size_t i = 0; i < n; ++i) Release(undo_[i], 0);
    undo_.erase(undo_.begin(), undo_.begin() + static_cast<std::ptrdiff_t>(n));
    --steps_;
}

bool UndoHistory::Undo(bool moveToRedo, uint64_t stopId) {
    if (undo_.empty()) return false;
    int depth = 0;
    bool more = true;
    while (more) {
        if (undo_.empty()) break;
        // Compared before the entry is moved out; without a stop id every entry passes and only
        // the group depth keeps the walk going.
        const bool reachedStop = stopId == 0 || undo_.back().id == stopId;
        UndoEntry e = std::move(undo_.back());
        undo_.pop_back();
        if (e.IsAction() && e.apply) {
            if (e.countsModification) --modifications_;
            e.apply(0);
            if (depth < 1 && e.kind != kUndoKindGroupStart) --steps_;
        }
        if (e.kind == kUndoKindGroupStart) {
            --depth;
            if (depth < 1) --steps_;
        } else if (e.kind == kUndoKindGroupEnd) {
            // The walk is backwards, so a group's end marker opens it and its start marker closes
            // it.
            ++depth;
        }
        if (moveToRedo)
            redo_.push_back(std::move(e));
        else
            Release(e, 0);
        more = depth > 0 || !reachedStop;
    }
    // Actions of a group still open are met without its end marker, and each takes a step off
    // though only the start had added one; the count is held at zero.
    if (steps_ < 0) steps_ = 0;
    return true;
}

bool UndoHistory::Redo() {
    if (redo_.empty()) return false;
    int depth = 0;
    do {
        if (redo_.empty()) break;
        UndoEntry e = std::move(redo_.back());
        redo_.pop_back();
        // Undo pushed the group in reverse, so its start marker is on top again and the entries
        // return to undo_ in their recorded order.
        if (e.kind == kUndoKindGroupStart) {
            if (depth < 1) ++steps_;
            ++depth;
        } else if (e.kind == kUndoKindGroupEnd) {
            --depth;
        }
        if (e.IsAction()) {
            if (depth < 1 && e.kind != kUndoKindGroupStart) ++steps_;
            if (e.apply) {
                if (e.countsModification) ++modifications_;
                e.apply(1);
            }
        }
        undo_.push_back(std::move(e));
    } while (depth > 0);
    return true;
}

// nextId_ runs on, so an id remembered from before cannot match a later entry.
void UndoHistory::Clear() {
    for (auto it = redo_.rbegin(); it != redo_.rend(); ++it) Release(*it, 1);
    redo_.clear();
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) Release(*it, 0);
    undo_.clear();
    steps_ = 0;
    groupDepth_ = 0;
    modifications_ = 0;
    savedAt_ = 0;
    recording_ = true;
}

}  // namespace photo
