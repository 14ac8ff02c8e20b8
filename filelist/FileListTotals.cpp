#include "filelist/FileListTotals.h"

#include <cstdio>

#include "common/ByteSizeText.h"
#include "common/DigitGrouping.h"
#include "common/ResourceText.h"

namespace orv {

namespace {
constexpr unsigned kDiskFreeSpaceText = 108;  // " (Disk free space: "
constexpr unsigned kObjectCountText = 124;    // "%s object(s)"
}  // namespace

ListTotalsStatus MakeTotalsStatus(const FillTotals& totals, std::optional<uint64_t> driveFreeBytes) {
    ListTotalsStatus status;
    status.count = totals.count;
    status.totalSize = totals.totalSize;
    if (driveFreeBytes) {
        status.sizeText = FormatByteSize(totals.totalSize) + LoadResourceText(kDiskFreeSpaceText) +
                          FormatByteSize(*driveFreeBytes) + ")";
        status.countMode = 4;
    }
    return status;
}

TotalsPaneTexts MakeTotalsPaneTexts(const ListTotalsStatus& status) {
    TotalsPaneTexts texts;
    const std::string pattern = LoadResourceText(kObjectCountText);
    std::string count = std::to_string(status.count);
    InsertThousandsSeparators(count);
    const size_t at = pattern.find("%s");
    texts.count =
        at == std::string::npos ? count + " " + pattern : pattern.substr(0, at) + count + pattern.substr(at + 2);
    texts.size = status.countMode == 4 ? status.sizeText : FormatByteSize(status.totalSize);
    return texts;
}

}  // namespace orv
