#pragma once
// The status-bar totals of a folder list, as data for the view: the first part's text when the
// free space of the folder's drive is known, and the object count to show with it.
#include <cstdint>
#include <optional>
#include <string>

#include "filelist/FileListFill.h"

namespace orv {

struct ListTotalsStatus {
    // With the drive's free space: "<size> (Disk free space: <free>)" and the count alone
    // (count mode 4). Without it: no text, and the count with the total size (mode 1).
    std::string sizeText;
    uint64_t count = 0;
    uint64_t totalSize = 0;
    int countMode = 1;
};

ListTotalsStatus MakeTotalsStatus(const FillTotals& totals, std::optional<uint64_t> driveFreeBytes);

// The two status-bar texts of the totals: the object count, and the size (with the free space
// when it is known).
struct TotalsPaneTexts {
    std::string count;
    std::string size;
};
TotalsPaneTexts MakeTotalsPaneTexts(const ListTotalsStatus& status);

}  // namespace orv
