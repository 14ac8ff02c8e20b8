// The display-free rules of the lists' selection, marks and delete commands: date ranges, the
// select-list-item steps, the mark toggle, which question a delete asks, the selection status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace orv {

// A calendar day in local time.
struct LocalDate {
    int year = 1990, month = 1, day = 1;
};

// Local wall-clock seconds (a local time counted as if it were UTC): what row times are compared in.
int64_t LocalSeconds(const LocalDate& date);
int64_t LocalSecondsOf(time_t t);

// The remembered date range of a kind of list and the rule that widens it.
class DateRangeSelector {
public:
    struct Plan {
        int64_t low = 0;   // inclusive
        int64_t high = 0;  // exclusive
        bool clearFirst = false;
    };
    // Whole days from `from` to `to` (either order). With Shift and a remembered range the range
    // widens to cover both; otherwise it becomes the new one. Neither Shift nor Ctrl: the
    // selection is cleared first.
    Plan Select(const LocalDate& from, const LocalDate& to, bool shift, bool ctrl);
    bool HasRange() const { return low_ != kNone; }
    static bool Contains(const Plan& plan, int64_t localSeconds) {
        return localSeconds >= plan.low && localSeconds < plan.high;
    }

private:
    static const int64_t kNone;  // 1990-01-01 00:00:00: no range yet
    int64_t low_ = kNone, high_ = kNone;
};

// WM_OV_SELECT_LIST_ITEM steps.
enum class SelectStep : int { kPath = 0, kNext = 1, kPrevious = 2, kFirst = 3, kLast = 4 };

struct SelectStepOutcome {
    int answer = 1;
    std::optional<size_t> fromRow;  // the row from which the first file is selected; none: no change
};
// The file list's rule: `found` is the row of the path (none when not found).
SelectStepOutcome FileListSelectStep(size_t rowCount, int step, std::optional<size_t> found);
// The first row from `start` on for which `isFile` holds.
std::optional<size_t> FirstFileFrom(size_t start, size_t rowCount, const std::function<bool(size_t)>& isFile);

// Mark toggle: true when every selected row is marked already (also when none is selected), so
// the toggle unmarks.
bool ToggleUnmarks(size_t selectedCount, size_t selectedMarked);

// The question a delete asks and its text (the path or the count filled in).
struct DeleteQuestion {
    unsigned textId = 0;
    std::string text;
};
DeleteQuestion ChooseDeleteQuestion(bool permanent, size_t count, bool firstIsFolder, const std::string& firstPath,
                                    bool searchList = false);

// "%lu object(s) selected".
std::string SelectionStatusText(size_t count);

// Fills the first "%s" or "%lu" of a text.
std::string FillPlaceholder(const std::string& pattern, const std::string& value);

}  // namespace orv
