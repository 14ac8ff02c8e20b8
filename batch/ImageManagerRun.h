// The course of one Image Manager run, without any window: the files in order, one at a time,
// the failures counted, a stop request taking effect between files, and the rows a stopped run
// still owes ("Cancel").
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "batch/ImageManagerOps.h"

namespace batch {

class ImageManagerRun {
public:
    explicit ImageManagerRun(std::vector<std::string> files);

    const std::vector<std::string>& Files() const { return files_; }
    // The next file to process, or nothing when the run is over (every file done, or a stop
    // was asked for).
    std::optional<size_t> NextFile();
    // The outcome of the file NextFile gave.
    void Finish(size_t index, const FileReport& report);
    void RequestStop() { stop_ = true; }
    bool StopRequested() const { return stop_; }
    // The files never processed (after a stop).
    std::vector<size_t> Unprocessed() const;
    int Failures() const { return failures_; }
    size_t Processed() const { return next_; }
    // A run closes its dialog when asked to and nothing failed.
    bool ClosesDialog(bool closeWhenDone) const { return closeWhenDone && failures_ == 0; }

private:
    std::vector<std::string> files_;
    size_t next_ = 0;
    int failures_ = 0;
    bool stop_ = false;
};

}  // namespace batch
