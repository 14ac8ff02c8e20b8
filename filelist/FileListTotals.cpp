#include "filelist/FileListTotals.h"

#include <cstdio>

#include "common/ByteSizeText.h"
#include "common/ResourceText.h"

namespace orv {

namespace {
constexpr unsigned kDiskFreeSpaceText = 108;  // " (Disk free space: "
}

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

}  // namespace orv
