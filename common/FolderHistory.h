// The Back/Forward history of a folder pane: a fixed number of visited folders, newest first,
// and the position of the current one.
#pragma once

#include <string>
#include <vector>

namespace orv {

class CFolderHistory {
public:
    explicit CFolderHistory(int capacity);
    virtual ~CFolderHistory();

    // Entries from `index` on move one place toward the front; the last entry becomes empty.
    virtual void RemoveAt(int index);
    // The path becomes the newest entry (the oldest is dropped) and the current one. A path
    // already in the history is added again.
    virtual void Add(const std::string& path);

    // The current entry, or "" when no entry is used.
    std::string GetCurrent() const;
    // One step toward older entries, stopping at the oldest used one; its entry.
    std::string StepBack();
    // One step toward newer entries, stopping at the newest; its entry.
    std::string StepForward();
    bool CanStepBack() const;
    bool CanStepForward() const;

    // Entries count as used up to the first empty one.
    int UsedCount() const;
    int Capacity() const { return int(entries_.size()); }
    int Position() const { return position_; }
    const std::vector<std::string>& Entries() const { return entries_; }

private:
    std::string EntryAt(int index) const;

    std::vector<std::string> entries_;  // index 0 the newest
    int position_ = 0;
};

namespace detail {
// Shared by the history and the recent lists: removes entries[index], closing the gap.
void RemoveEntryAt(std::vector<std::string>& entries, int index);
}  // namespace detail

}  // namespace orv
