#include "archives/ExtractLimits.h"

#include "common/ResourceText.h"

namespace orv::archives {

bool ExtractBudget::StartEntry() {
    if (entries_ >= limits_.maxEntries) return false;
    ++entries_;
    return true;
}

bool ExtractBudget::AllowBytes(uint64_t entryOut, uint64_t entryIn, uint64_t more) {
    uint64_t after = entryOut + more;
    if (after < entryOut || after > limits_.maxEntryBytes) return false;
    if (totalOut_ + more > limits_.maxTotalBytes) return false;
    if (entryIn > 0 && after > limits_.ratioFloor && after / entryIn > limits_.maxRatio) return false;
    totalOut_ += more;
    return true;
}

std::string LimitExceededText() { return LoadResourceText(65330); }

}  // namespace orv::archives
