/*
 * Keeps the FTP log file behind a mutex, so that opening, appending, clearing and asking for the
 * path can come from different threads. Until Open has created the file object, lines are dropped
 * and the path is empty.
 */
#include "app/core/FtpLog.h"

#include "common/LogFile.h"
#include "common/ResourceText.h"
#include "common/UserFolders.h"
#include "platform/profile/Profile.h"

namespace fs = std::filesystem;

namespace orv::app {

namespace {

constexpr unsigned kFtpLogStarted = 5;  // "Orvella FTP Log Started"
constexpr uint32_t kFtpLogLimitKB = 100000;

}  // namespace

fs::path FtpLogPath(const plat::Profile& profile) {
    const fs::path fallback = GetLogFolder() / "ftp.log";
    const std::string name = profile.GetString("Log", "Name", fallback.string());
    // The default covers a missing entry; this covers one stored as empty.
    return name.empty() ? fallback : fs::path(name);
}

// Defined here because destroying the unique_ptr needs the complete CLogFile, which the header
// only declares.
FtpLog::FtpLog() = default;
FtpLog::~FtpLog() = default;

void FtpLog::Open(const fs::path& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    file_ = std::make_unique<CLogFile>(path, kFtpLogLimitKB, true);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    file_->WriteLine(LoadResourceText(kFtpLogStarted));
}

void FtpLog::Append(std::string_view text) {
    // The atomic flag is read before locking, so a disabled log costs its callers no wait.
    if (!enabled_.load()) return;
    // The client's lines end in CR LF; the log file adds its own line end.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_) file_->WriteLine(text);
}

void FtpLog::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_) file_->Truncate();
}

fs::path FtpLog::Path() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return file_ ? file_->Path() : fs::path();
}

}  // namespace orv::app
