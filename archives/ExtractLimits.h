// Limits every extraction runs under, so that a decompression bomb ends with a clear error
// instead of filling the disk: bytes per entry and in total, the ratio of output to input
// once an entry is large, and the number of entries. One ExtractBudget spans a whole
// extraction run (one entry, or "extract all"), so the total holds across its entries; it
// also carries how the run treats files that already exist.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace orv::archives {

struct ExtractLimits {
    uint64_t maxEntryBytes = uint64_t(16) << 30;
    uint64_t maxTotalBytes = uint64_t(64) << 30;
    uint64_t maxRatio = 10000;                 // output / input
    uint64_t ratioFloor = uint64_t(64) << 20;  // the ratio is checked above this output size
    uint64_t maxEntries = 1000000;
};

// What happens to a file that is already where an entry is to be written.
enum class ReplaceChoice { Replace, Keep, Cancel };

// The replace question: the existing file and whether it is read-only for this user.
using ReplaceQuestion = std::function<ReplaceChoice(const std::filesystem::path& existing, bool readOnly)>;

// True when the file has no write permission bits, or this user may not write it.
bool IsReadOnlyFile(const std::filesystem::path& path);

// The notifier's replace question ("Replace the existing file ...?", Yes / No / Cancel); a
// read-only file is named as such. Nobody to ask keeps the file.
ReplaceChoice AskReplaceExisting(const std::filesystem::path& existing, bool readOnly);

// Running totals of one extraction run against its limits.
class ExtractBudget {
public:
    explicit ExtractBudget(const ExtractLimits& limits = {}) : limits_(limits) {}
    ExtractBudget(const ExtractLimits& limits, ReplaceQuestion question)
        : limits_(limits), question_(std::move(question)) {}

    // Called before an entry is written over the file `target`, which exists: the run's own
    // question, else the notifier's. The caller never replaces a folder.
    ReplaceChoice ConfirmReplace(const std::filesystem::path& target);

    const ExtractLimits& Limits() const { return limits_; }

    // Called before an entry starts. False when the entry count is used up.
    bool StartEntry();
    // Called as an entry grows: `entryOut` bytes written so far from `entryIn` bytes of input
    // (0 when unknown). `more` new bytes are about to be written. False when a limit is passed.
    bool AllowBytes(uint64_t entryOut, uint64_t entryIn, uint64_t more);
    uint64_t TotalOut() const { return totalOut_; }
    // True once a limit has refused an entry or bytes in this run.
    bool LimitHit() const { return limitHit_; }

private:
    ExtractLimits limits_;
    ReplaceQuestion question_;
    uint64_t entries_ = 0;
    uint64_t totalOut_ = 0;
    bool limitHit_ = false;
};

// What an extraction does about the place an entry is to be written.
enum class TargetState { Write, Keep, Refuse };

// Write when nothing is at `target` or the replace question allows replacing the file there;
// Keep when the existing file stays (the entry counts as done); Refuse, with the reason naming
// the entry in *error, when the run is cancelled or a folder or other non-file is in the way.
TargetState CheckExistingTarget(const std::filesystem::path& target, const std::string& entryName,
                                ExtractBudget& budget, std::string* error);

// The message shown when a limit stops an extraction.
std::string LimitExceededText();

}  // namespace orv::archives
