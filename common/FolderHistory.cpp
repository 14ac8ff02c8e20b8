/*
 * Keeps visited paths in a vector whose length is set at construction, with empty strings marking
 * unused slots. Adding a path shifts the others back and makes it current. Stepping moves only the
 * position, so newer entries stay in place.
 */
#include "common/FolderHistory.h"

#include <algorithm>

namespace orv {

namespace detail {
void RemoveEntryAt(std::vector<std::string>& entries, int index) {
    if (index < 0 || size_t(index) >= entries.size()) return;
    entries.erase(entries.begin() + index);
    // Restores the slot that erase took, because the vector's length is the capacity.
    entries.emplace_back();
}
}  // namespace detail

CFolderHistory::CFolderHistory(int capacity) : entries_(size_t(std::max(capacity, 0))) {}

CFolderHistory::~CFolderHistory() = default;

void CFolderHistory::RemoveAt(int index) { detail::RemoveEntryAt(entries_, index); }

void CFolderHistory::Add(const std::string& path) {
    // With capacity 0 there is no slot to rotate or write.
    if (entries_.empty()) return;
    // A, B, C becomes C, A, B; the new path then overwrites C, the oldest.
    std::rotate(entries_.rbegin(), entries_.rbegin() + 1, entries_.rend());
    entries_[0] = path;
    position_ = 0;
}

int CFolderHistory::UsedCount() const {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [](const std::string& e) { return e.empty(); });
    return int(it - entries_.begin());
}

std::string CFolderHistory::EntryAt(int index) const {
    if (index < 0 || size_t(index) >= entries_.size()) return {};
    return entries_[size_t(index)];
}

std::string CFolderHistory::GetCurrent() const {
    if (UsedCount() == 0) return {};
    return EntryAt(position_);
}

std::string CFolderHistory::StepBack() {
    const int n = UsedCount();
    // With nothing used the position only records the attempt; it is never used as an index.
    if (position_ <= int(entries_.size())) ++position_;
    if (position_ >= n) {
        if (n == 0) return {};
        // With three used entries, stepping from 2 gives 3, which returns to 2.
        position_ = n - 1;
    }
    return EntryAt(position_);
}

std::string CFolderHistory::StepForward() {
    if (position_ > 0) --position_;
    if (UsedCount() == 0) return {};
    return EntryAt(position_);
}

bool CFolderHistory::CanStepBack() const {
    const int n = UsedCount();
    return n > 1 && position_ < n - 1;
}

bool CFolderHistory::CanStepForward() const { return position_ > 0; }

}  // namespace orv
