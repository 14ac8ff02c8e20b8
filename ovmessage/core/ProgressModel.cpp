/*
 * Keeps the state behind a progress window: bar widths and positions, percentages, the status line
 * and which buttons are enabled. Callers set the ranges, then report positions and texts; results
 * collect in view_, and the `changed` outputs tell whether a repaint is worthwhile. Cancel and
 * Pause record the user's wish, while Stop ends updates: from then on the setters answer 0 and
 * Cancel and Pause answer false.
 */
#include "ovmessage/core/ProgressModel.h"

#include <algorithm>
#include <climits>

#include "common/DigitGrouping.h"
#include "ovmessage/core/MessageTexts.h"

namespace orv::ovmessage {

namespace {

unsigned TemplateOf(int32_t kind) {
    switch (kind) {
    case kKindCompress: return 57392;
    case kKindExtract: return 57391;
    case kKindTest: return 57394;
    case kKindDownload: return 57397;
    case kKindUpload: return 57398;
    case kKindTransfer: return 57399;
    default: return 0;
    }
}

// Negative values become 0, so a reversed range ends up as an empty one.
int32_t ClampToInt(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, INT32_MAX)); }

}  // namespace

ProgressModel::ProgressModel(int32_t kind, std::string initialStatus) : kind_(kind) {
    view_.status = std::move(initialStatus);
    UpdateBarRanges();
}

void ProgressModel::UpdateBarRanges() {
    // The bars run from low to high (the total bar from first × 100 to last × 100); the
    // toolkit's gauges start at 0, so they get the widths. An empty range is a bar of width 1.
    view_.fileRange = std::max<int32_t>(1, ClampToInt(int64_t(fileHigh_) - fileLow_));
    // Widened to 64 bits before the arithmetic: 30,000,000 files would need a width of
    // 3,000,000,000, which is then cut to INT32_MAX.
    view_.totalRange = std::max<int32_t>(1, ClampToInt((int64_t(totalLast_) - totalFirst_) * 100));
}

void ProgressModel::Init(int32_t totalFirst, int32_t totalLast, int32_t fileLow, int32_t fileHigh) {
    view_.filePos = view_.totalPos = 0;
    totalFirst_ = totalFirst;
    totalLast_ = totalLast;
    fileLow_ = fileLow;
    fileHigh_ = fileHigh;
    UpdateBarRanges();
    SetStatusLine(LibraryText(kTextPleaseWait));
}

int ProgressModel::SetPos(int32_t pos, int32_t fileNumber, bool* changed) {
    // Cleared before the early returns, so a stopped model or a repeated position reports no
    // change.
    if (changed) *changed = false;
    if (stopped_) return 0;
    // Both values must match: the same position in another file still moves the total bar.
    if (pos == lastPos_ && fileNumber == lastFile_) return 1;
    lastPos_ = pos;
    lastFile_ = fileNumber;
    int64_t fileWidth = int64_t(fileHigh_) - fileLow_;
    view_.filePercent = fileWidth > 0 ? int64_t(pos) * 100 / fileWidth : 0;
    view_.filePos = std::clamp<int32_t>(ClampToInt(int64_t(pos) - fileLow_), 0, view_.fileRange);
    // Hundredths of a file done so far, with file numbers from 1 and each file counting 100. File
    // 3 at 50 gives 50 + 300 - 100 = 250; with a total range of 0 to 5 that is position 250 of 500
    // and 50 percent. File number 0 would give a negative total, which is raised to 0.
    int64_t total = int64_t(pos) + 100 * int64_t(fileNumber) - 100;
    if (total < 0) total = 0;
    int64_t totalWidth = int64_t(totalLast_) - totalFirst_;
    view_.totalPercent = totalWidth > 0 ? (total * 100 / totalWidth) / 100 : 0;
    view_.totalPos = std::clamp<int32_t>(ClampToInt(total - int64_t(totalFirst_) * 100), 0, view_.totalRange);
    // A position below the range is no progress.
    view_.filePercent = std::max<int64_t>(0, view_.filePercent);
    view_.totalPercent = std::max<int64_t>(0, view_.totalPercent);
    if (changed) *changed = true;
    return 1;
}

int ProgressModel::SetTotalRange(int32_t first, int32_t last) {
    if (stopped_) return 0;
    totalFirst_ = first;
    totalLast_ = last;
    UpdateBarRanges();
    // The position is only cut to the new width, not rescaled: 250 becomes 200 when the range
    // shrinks to 0 to 2.
    view_.totalPos = std::min(view_.totalPos, view_.totalRange);
    return 1;
}

int ProgressModel::SetFileRange(int32_t low, int32_t high) {
    if (stopped_) return 0;
    fileLow_ = low;
    fileHigh_ = high;
    UpdateBarRanges();
    view_.filePos = std::min(view_.filePos, view_.fileRange);
    return 1;
}

std::string ProgressModel::ComposeStatus(std::string_view text, int32_t fileNumber) const {
    unsigned id = TemplateOf(kind_);
    // Without a positive file number or a template for the kind, the text stands alone. The test
    // also keeps the unsigned conversion below from turning a negative number into a huge one.
    if (fileNumber <= 0 || id == 0) return ToValidUtf8(text);
    std::string n = FormatWithCommas(uint32_t(fileNumber));
    std::string last = FormatInt64WithCommas(totalLast_);
    return LibraryTextWith(id, {n, last, ToValidUtf8(text)});
}

int ProgressModel::SetStatus(std::string_view text, int32_t fileNumber, bool* changed) {
    if (changed) *changed = false;
    if (stopped_) return 0;
    bool c = SetStatusLine(ComposeStatus(text, fileNumber));
    if (changed) *changed = c;
    return 1;
}

// A text that differs from the current one only in ASCII letter case counts as unchanged, and the
// old spelling stays.
bool ProgressModel::SetStatusLine(std::string text) {
    if (!DiffersIgnoringCase(view_.status, text)) return false;
    view_.status = std::move(text);
    return true;
}

int ProgressModel::Stop() {
    stopped_ = true;
    view_.cancelEnabled = false;
    return 0;
}

// True means the request was taken, also when it is repeated. The pause button is left as it is.
bool ProgressModel::Cancel() {
    if (stopped_) return false;
    cancelled_ = true;
    view_.cancelEnabled = false;
    SetStatusLine(LibraryText(kTextCancelling));
    return true;
}

// Sets the same flag as Cancel, so cancelled_ alone cannot tell the two apart; the status text and
// the disabled pause button differ.
bool ProgressModel::Pause() {
    if (stopped_) return false;
    cancelled_ = true;
    view_.cancelEnabled = false;
    view_.pauseEnabled = false;
    SetStatusLine(LibraryText(kTextStopping));
    return true;
}

// Gives the number of a text, not the text, and depends on the kind alone; 0 means there is none
// for this kind.
unsigned ProgressModel::QueryEndSession() const {
    if (kind_ == kKindExtract) return kTextShutdownExtracting;
    if (kind_ == kKindCompress) return kTextShutdownCompressing;
    return 0;
}

}  // namespace orv::ovmessage
