/*
 * Decides whether an entry may be written. ExtractBudget counts a run's entries and bytes against
 * its limits, and CheckExistingTarget settles what happens to a file already at the target, asking
 * through ConfirmReplace.
 */
#include "archives/ExtractLimits.h"

#include <sys/stat.h>
#include <unistd.h>

#include "common/Notifier.h"
#include "common/ResourceText.h"

namespace orv::archives {

bool IsReadOnlyFile(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // The write bits count even for a user (root) whom access() would let write.
    return (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

ReplaceChoice AskReplaceExisting(const std::filesystem::path& existing, bool readOnly) {
    std::string text = readOnly ? "The existing file " + existing.string() + " is read-only. Replace it?"
                                : "Replace the existing file " + existing.string() + "?";
    NoticeAnswer a =
        GetNotifier().Ask(Question::ReplaceFile(existing, text, NoticeButtons::YesNoCancel, NoticeAnswer::No)).button;
    // Answers other than Yes and Cancel keep the file.
    return a == NoticeAnswer::Yes      ? ReplaceChoice::Replace
           : a == NoticeAnswer::Cancel ? ReplaceChoice::Cancel
                                       : ReplaceChoice::Keep;
}

ReplaceChoice ExtractBudget::ConfirmReplace(const std::filesystem::path& target) {
    bool readOnly = IsReadOnlyFile(target);
    return question_ ? question_(target, readOnly) : AskReplaceExisting(target, readOnly);
}

TargetState CheckExistingTarget(const std::filesystem::path& target, const std::string& entryName,
                                ExtractBudget& budget, std::string* error) {
    struct stat st {};
    // lstat looks at a link itself, so a symlink is refused below even when it points to a plain
    // file.
    if (::lstat(target.c_str(), &st) != 0) return TargetState::Write;
    if (!S_ISREG(st.st_mode)) {
        if (error) *error = entryName + ": something that is not a file is in the way (" + target.string() + ")";
        return TargetState::Refuse;
    }
    switch (budget.ConfirmReplace(target)) {
    case ReplaceChoice::Replace: return TargetState::Write;
    case ReplaceChoice::Keep: return TargetState::Keep;
    case ReplaceChoice::Cancel: break;
    }
    if (error) *error = entryName + ": cancelled";
    return TargetState::Refuse;
}

// With maxEntries 2, the third call is refused and the count stays at 2.
bool ExtractBudget::StartEntry() {
    if (entries_ >= limits_.maxEntries) {
        limitHit_ = true;
        return false;
    }
    ++entries_;
    return true;
}

bool ExtractBudget::AllowBytes(uint64_t entryOut, uint64_t entryIn, uint64_t more) {
    // An unsigned sum that wraps comes out smaller than its first term, which the >= tests catch.
    // The ratio uses whole division: with the default limits and 7000 bytes of input, 70,000,000
    // bytes out give 10000 and pass, while 70,007,000 give 10001 and fail.
    uint64_t after = entryOut + more;
    bool ok = after >= entryOut && after <= limits_.maxEntryBytes && totalOut_ + more >= totalOut_ &&
              totalOut_ + more <= limits_.maxTotalBytes &&
              !(entryIn > 0 && after > limits_.ratioFloor && after / entryIn > limits_.maxRatio);
    if (!ok) {
        limitHit_ = true;
        return false;
    }
    // Raised only after the checks pass, so a refused request leaves the total as it was.
    totalOut_ += more;
    return true;
}

std::string LimitExceededText() { return LoadResourceText(65330); }

}  // namespace orv::archives
