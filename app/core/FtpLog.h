// The FTP log: a time-stamped text file the FTP client writes its lines into while the "FTP"/
// "Log" option is on. The file is named by the "Log"/"Name" option.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

namespace orv {
class CLogFile;
}
namespace plat {
class Profile;
}

namespace orv::app {

// The log's path: "Log"/"Name", by default "ftp.log" in the log folder.
std::filesystem::path FtpLogPath(const plat::Profile& profile);

class FtpLog {
public:
    FtpLog();
    ~FtpLog();

    // Starts the log on `path` (the previous file is left as it is): the first line written is
    // the started line.
    void Open(const std::filesystem::path& path);
    // One line from the FTP client (its CR LF end is the log's own). Nothing is written while
    // the option is off or before Open. Any thread.
    void Append(std::string_view text);
    // Empties the file (the "Log Clear" option at start-up).
    void Clear();
    void SetEnabled(bool on) { enabled_.store(on); }
    bool Enabled() const { return enabled_.load(); }
    std::filesystem::path Path() const;

private:
    mutable std::mutex mutex_;
    std::unique_ptr<CLogFile> file_;
    std::atomic<bool> enabled_{true};
};

}  // namespace orv::app
