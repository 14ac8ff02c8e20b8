/*
 * Holds the decisions behind selecting, marking and deleting list rows, apart from any window:
 * callers pass in counts, rows and dates and act on the answer. Dates and row times are both
 * turned into local wall-clock seconds, so a range test is a plain comparison. Only
 * DateRangeSelector remembers anything between calls; the texts are loaded by id and get their
 * path or count from FillPlaceholder.
 */
#include "filelist/ListSelection.h"

#include <algorithm>
#include <cstring>

#include "common/ResourceText.h"

namespace orv {

namespace {

constexpr int64_t kDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years start in March here, so a leap day falls at the end of one; January and February
    // belong to the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the year is 1969, era 4 and doe 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

constexpr unsigned kSelectedText = 123;
constexpr unsigned kDeleteFile = 690, kDeleteFolder = 691, kDeleteMany = 692;
constexpr unsigned kTrashFile = 693, kTrashFolder = 694, kTrashMany = 695;

}  // namespace

int64_t LocalSeconds(const LocalDate& date) {
    return DaysFromCivil(date.year, static_cast<unsigned>(date.month), static_cast<unsigned>(date.day)) * kDay;
}

// Built from the local calendar fields, not from t plus an offset, so every day spans exactly
// 86400 seconds even when the clocks change.
int64_t LocalSecondsOf(time_t t) {
    struct tm local {};
    localtime_r(&t, &local);
    return LocalSeconds({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}) + local.tm_hour * 3600 +
           local.tm_min * 60 + local.tm_sec;
}

const int64_t DateRangeSelector::kNone = LocalSeconds({1990, 1, 1});

DateRangeSelector::Plan DateRangeSelector::Select(const LocalDate& from, const LocalDate& to, bool shift, bool ctrl) {
    int64_t low = LocalSeconds(from), high = LocalSeconds(to);
    if (high < low) std::swap(low, high);
    // Added after the swap, so the later day is covered whole whichever way round the dates came.
    // 10 to 12 May ends at 13 May 00:00, exclusive.
    high += kDay;
    // Widening also takes in the days between: 10 to 12 May, then Shift with 20 May, gives 10 to
    // 20 May. Ctrl alone replaces the remembered range but leaves the selection standing.
    if (shift && HasRange()) {
        low_ = std::min(low_, low);
        high_ = std::max(high_, high);
    } else {
        low_ = low;
        high_ = high;
    }
    return {low_, high_, !shift && !ctrl};
}

SelectStepOutcome FileListSelectStep(size_t rowCount, int step, std::optional<size_t> found) {
    if (rowCount == 0) return {0, std::nullopt};
    switch (static_cast<SelectStep>(step)) {
    case SelectStep::kFirst: return {1, size_t{0}};
    case SelectStep::kLast: return {1, rowCount - 1};
    default: break;
    }
    // First and last are settled above because they need no found row; from here an unfound path
    // answers 1 without a row, while stepping off either end answers 0.
    if (!found) return {1, std::nullopt};
    switch (static_cast<SelectStep>(step)) {
    case SelectStep::kPath: return {1, *found};
    case SelectStep::kNext:
        if (*found + 1 >= rowCount) return {0, std::nullopt};
        return {1, *found + 1};
    case SelectStep::kPrevious:
        if (*found == 0) return {0, std::nullopt};
        return {1, *found - 1};
    default: return {1, std::nullopt};
    }
}

std::optional<size_t> FirstFileFrom(size_t start, size_t rowCount, const std::function<bool(size_t)>& isFile) {
    for (size_t i = start; i < rowCount; ++i)
        if (isFile(i)) return i;
    return std::nullopt;
}

bool ToggleUnmarks(size_t selectedCount, size_t selectedMarked) { return selectedMarked >= selectedCount; }

std::string FillPlaceholder(const std::string& pattern, const std::string& value) {
    // "%s" is looked for first, wherever "%lu" stands. Only one placeholder is filled and the
    // value is not scanned again, so a path containing "%s" stays as it is.
    for (const char* token : {"%s", "%lu"}) {
        const size_t at = pattern.find(token);
        if (at != std::string::npos) return pattern.substr(0, at) + value + pattern.substr(at + std::strlen(token));
    }
    return pattern;
}

DeleteQuestion ChooseDeleteQuestion(bool permanent, size_t count, bool firstIsFolder, const std::string& firstPath,
                                    bool searchList) {
    DeleteQuestion q;
    // A count of 0 takes the other branch and fills in "0"; firstPath and firstIsFolder matter
    // only for a single item.
    if (count == 1) {
        if (permanent)
            q.textId = firstIsFolder ? kDeleteFolder : kDeleteFile;
        else
            q.textId = firstIsFolder && !searchList ? kTrashFolder : kTrashFile;
        q.text = FillPlaceholder(LoadResourceText(q.textId), firstPath);
    } else {
        q.textId = permanent ? kDeleteMany : kTrashMany;
        q.text = FillPlaceholder(LoadResourceText(q.textId), std::to_string(count));
    }
    return q;
}

std::string SelectionStatusText(size_t count) {
    return FillPlaceholder(LoadResourceText(kSelectedText), std::to_string(count));
}

}  // namespace orv
