// Limits every extraction runs under, so that a decompression bomb ends with a clear error
// instead of filling the disk: bytes per entry and in total, the ratio of output to input
// once an entry is large, and the number of entries.
#pragma once

#include <cstdint>
#include <string>

namespace orv::archives {

struct ExtractLimits {
    uint64_t maxEntryBytes = uint64_t(16) << 30;
    uint64_t maxTotalBytes = uint64_t(64) << 30;
    uint64_t maxRatio = 10000;                 // output / input
    uint64_t ratioFloor = uint64_t(64) << 20;  // the ratio is checked above this output size
    uint64_t maxEntries = 1000000;
};

// Running totals of one extraction against its limits.
class ExtractBudget {
public:
    explicit ExtractBudget(const ExtractLimits& limits = {}) : limits_(limits) {}

    const ExtractLimits& Limits() const { return limits_; }

    // Called before an entry starts. False when the entry count is used up.
    bool StartEntry();
    // Called as an entry grows: `entryOut` bytes written so far from `entryIn` bytes of input
    // (0 when unknown). `more` new bytes are about to be written. False when a limit is passed.
    bool AllowBytes(uint64_t entryOut, uint64_t entryIn, uint64_t more);
    uint64_t TotalOut() const { return totalOut_; }

private:
    ExtractLimits limits_;
    uint64_t entries_ = 0;
    uint64_t totalOut_ = 0;
};

// The message shown when a limit stops an extraction.
std::string LimitExceededText();

}  // namespace orv::archives
