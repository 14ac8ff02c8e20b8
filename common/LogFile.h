// An appending, time-stamped log file with a size limit (the FTP log).
//
// The file is opened for each line and closed again, so other programs and the log dialog can
// read it between lines. It is opened with O_APPEND: each line goes out in one write() to the
// end of the file as it is at that moment, so two processes or two objects writing one file
// never overwrite each other's lines. When the file first grows past the limit, the user is
// warned once per object through the Notifier; writing goes on, the file is never shortened.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace orv {

class CLogFile {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // limitKB 0 stands for 100000 KB. warn: whether the size warning may be given.
    CLogFile(std::filesystem::path path, uint32_t limitKB, bool warn);
    virtual ~CLogFile();

    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Appends "<mm/dd/yy HH:MM:SS>  <text>\r\n" (local time). An empty text only opens the file
    // (creating it). A file that cannot be opened loses the line silently.
    void WriteLine(std::string_view text);

    // Empties the file, creating it when missing. Always 1; a failure is ignored.
    int Truncate();

    const std::filesystem::path& Path() const { return path_; }
    uint64_t SizeLimit() const { return sizeLimit_; }
    bool IsEnabled() const { return enabled_.load(); }
    void SetEnabled(bool enabled) { enabled_.store(enabled); }
    bool IsWarnPending() const { return warnPending_.load(); }

    // Replaces the clock that stamps the lines (tests).
    void SetClock(Clock clock) { clock_ = std::move(clock); }

private:
    std::filesystem::path path_;
    std::atomic<bool> enabled_{true};
    uint64_t sizeLimit_;
    std::atomic<bool> warnPending_;
    Clock clock_;
};

// String-table id of "Log file exceeded size limitation.".
inline constexpr unsigned IDS_LOG_SIZE_EXCEEDED = 20501;
// String-table id of the application title, the caption of the warning.
inline constexpr unsigned IDS_APP_TITLE = 57344;

}  // namespace orv
