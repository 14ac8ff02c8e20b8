// The undo and redo history of a picture document. Each entry carries its own data through two
// routines: `apply` (direction 0 undoes, 1 redoes; the same routine serves both because the
// producers swap their saved state with the current one) and `release` (frees the data; told
// whether the entry sat in the undo history, 0, or the redo history, 1).
//
// A step is one action entry outside any group, or a whole group: a group-start entry, the
// entries recorded while it was open (groups nest) and the matching group-end entry.
#pragma once

#include <climits>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace photo {

constexpr int kUndoKindRegion = 1;
constexpr int kUndoKindGroupStart = 10;
constexpr int kUndoKindGroupEnd = 11;
constexpr int kUndoKindSnapshot = 34;

struct UndoEntry {
    int kind = kUndoKindSnapshot;
    int param1 = 0;  // not 0: counts as an action even as a group marker
    int param2 = 0;
    std::string description;
    bool countsModification = true;
    std::function<bool(int direction)> apply;  // empty for group markers
    std::function<void(int history)> release;  // empty when there is nothing to free

    uint64_t id = 0;  // given by the history when recorded; never 0 there

    bool IsAction() const { return param1 != 0 || (kind != kUndoKindGroupStart && kind != kUndoKindGroupEnd); }
};

class UndoHistory {
public:
    UndoHistory() = default;
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;
    ~UndoHistory() { Clear(); }

    // The most top-level steps kept ("undo level"); the oldest step goes when a new one passes
    // it. Values below 1 keep one step.
    void SetLimit(int steps);
    int Limit() const { return limit_; }

    // Records an entry. Any recorded entry ends the redo history (its entries were made against
    // a picture that no longer exists). While recording is suspended the entry is released at
    // once and false comes back; a modification still counts.
    bool Add(UndoEntry entry);

    // Undoes the newest step (a whole group at once). With moveToRedo the entries go to the redo
    // history; without, they are released (a rollback of a failed operation leaves no Redo).
    // A stop entry (its id) makes the walk continue until it has been undone.
    // False when there was nothing to undo.
    bool Undo(bool moveToRedo = true, uint64_t stopId = 0);
    bool Redo();

    bool CanUndo() const { return recording_ && !undo_.empty(); }
    bool CanRedo() const { return recording_ && !redo_.empty(); }
    // The description of the newest entry that has one; empty when none.
    std::string UndoText() const { return NewestText(undo_); }
    std::string RedoText() const { return NewestText(redo_); }
    uint64_t NewestId() const { return undo_.empty() ? 0 : undo_.back().id; }

    // Releases the redo entries (1), then the undo entries (0); counters back to zero; recording on.
    void Clear();

    void Suspend() { recording_ = false; }
    void Resume() { recording_ = true; }
    bool Recording() const { return recording_; }

    // Modified while the picture differs from the one last saved or opened.
    bool Modified() const { return modifications_ != savedAt_; }
    void MarkSaved() { savedAt_ = modifications_; }
    // Where the picture stands now; MarkSavedIfAt marks it saved when it still stands there (a
    // copy of it was put where the file belongs while the user could go on editing).
    int State() const { return modifications_; }
    void MarkSavedIfAt(int state) {
        if (modifications_ == state) savedAt_ = state;
    }
    // A change that cannot be undone (or a new picture): modified until the next save.
    void MarkUnsavedChange();

    int Steps() const { return steps_; }
    int GroupDepth() const { return groupDepth_; }
    size_t UndoEntries() const { return undo_.size(); }
    size_t RedoEntries() const { return redo_.size(); }

private:
    static std::string NewestText(const std::vector<UndoEntry>& list);
    static void Release(UndoEntry& e, int history) {
        if (e.release) e.release(history);
        e.release = nullptr;
    }
    void ClearRedo();
    void DropOldestStep();

    static constexpr int kUnreachable = INT_MIN;
    std::vector<UndoEntry> undo_;  // oldest first
    std::vector<UndoEntry> redo_;  // oldest first; the newest is the next to redo
    int limit_ = 32;
    int steps_ = 0;
    int groupDepth_ = 0;
    int modifications_ = 0;
    int savedAt_ = 0;
    bool recording_ = true;
    uint64_t nextId_ = 1;
};

}  // namespace photo
