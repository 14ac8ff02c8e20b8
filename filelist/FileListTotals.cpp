/*
 * Builds the status-bar texts in two steps: first the numbers with an optional free-space text,
 * then the pane texts that the count mode picks from them.
 */
#include "filelist/FileListTotals.h"

#include "common/ByteSizeText.h"
#include "common/ResourceText.h"

namespace orv {

namespace {
constexpr unsigned kDiskFreeSpaceText = 108;  // " (Disk free space: "
}  // namespace

ListTotalsStatus MakeTotalsStatus(const FillTotals& totals, std::optional<uint64_t> driveFreeBytes) {
    ListTotalsStatus status;
    status.count = totals.count;
    status.totalSize = totals.totalSize;
    // The test is for a known value, not a nonzero one: a full drive with 0 bytes free still gets
    // the text. The bracket added at the end closes the one in the resource text.
    if (driveFreeBytes) {
        status.sizeText = FormatByteSize(totals.totalSize) + LoadResourceText(kDiskFreeSpaceText) +
                          FormatByteSize(*driveFreeBytes) + ")";
        status.countMode = 4;
    }
    return status;
}

TotalsPaneTexts MakeTotalsPaneTexts(const ListTotalsStatus& status) {
    // Mode 4 writes the count alone: the size pane carries the free space as well.
    ObjectCountPaneTexts t = ObjectCountTexts(status.count, status.totalSize, status.countMode == 4 ? 4 : 1);
    TotalsPaneTexts texts;
    texts.count = t.pane0.value_or(std::string());
    texts.size = status.countMode == 4 ? status.sizeText : t.pane1.value_or(std::string());
    return texts;
}

}  // namespace orv
