/*
 * Hands out file indices in order until the list ends or a stop is set, and counts failed reports.
 */
#include "batch/ImageManagerRun.h"

namespace batch {

ImageManagerRun::ImageManagerRun(std::vector<std::string> files) : files_(std::move(files)) {}

std::optional<size_t> ImageManagerRun::NextFile() {
    if (stop_ || next_ >= files_.size()) return std::nullopt;
    return next_++;
}

void ImageManagerRun::Finish(size_t, const FileReport& report) {
    if (report.outcome == FileOutcome::Failed) ++failures_;
    if (report.stopRun) stop_ = true;
}

// After indices 0 and 1 of five were handed out, this gives 2, 3 and 4.
std::vector<size_t> ImageManagerRun::Unprocessed() const {
    std::vector<size_t> rest;
    for (size_t i = next_; i < files_.size(); ++i) rest.push_back(i);
    return rest;
}

}  // namespace batch
