#include "app/core/AppServices.h"

#include <vector>

namespace orv::app {

std::string SaveAsWildcard(std::string_view filterText) {
    // The table's text ends with a "|" (a double NUL in the old form); the wildcard does not.
    while (!filterText.empty() && filterText.back() == '|') filterText.remove_suffix(1);
    return std::string(filterText);
}

PrinterObservers::Id PrinterObservers::Add(std::function<void()> onChange) {
    Id id = next_++;
    observers_.emplace(id, std::move(onChange));
    return id;
}

void PrinterObservers::Remove(Id id) { observers_.erase(id); }

void PrinterObservers::Broadcast() const {
    // A window may unregister while it is told; call over a copy.
    std::vector<std::function<void()>> calls;
    for (const auto& [id, fn] : observers_) calls.push_back(fn);
    for (const auto& fn : calls)
        if (fn) fn();
}

}  // namespace orv::app
