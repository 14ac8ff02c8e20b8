// Small services of the application object that viewers call: the RTF editor's Save As
// choices, the printer-change notice and the recent-file hook.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace orv::app {

// The RTF editor's Save As filter (string-table text 562, "|"-separated pairs) in the toolkit's
// wildcard form, and the default extension for the caller's filter index (0 ".rtf", else ".txt").
// The dialog's index is the caller's plus one; AskFileName gives back the dialog's minus one.
std::string SaveAsWildcard(std::string_view filterText);
inline const char* SaveAsDefaultExtension(int callerIndex) { return callerIndex == 0 ? ".rtf" : ".txt"; }

// Windows that want to know when the printer changed ("OrvixPrinterChanged"): each registers a
// callback; a broadcast calls them in the order they registered, synchronously.
class PrinterObservers {
public:
    using Id = uint64_t;
    Id Add(std::function<void()> onChange);
    void Remove(Id id);
    void Broadcast() const;
    size_t Count() const { return observers_.size(); }

private:
    std::map<Id, std::function<void()>> observers_;
    Id next_ = 1;
};

}  // namespace orv::app
