// Where the FTP client's log lines go: the program registers the writer of its FTP log at
// start-up; without one the lines go nowhere.
#pragma once

#include <functional>
#include <string>

namespace orv::ftp {

using FtpLogWriter = std::function<void(const std::string& line)>;

// Replaces the writer (an empty one drops the lines). Call before any connection starts.
void SetFtpLogWriter(FtpLogWriter writer);
// Hands one line to the writer; any thread.
void WriteFtpLog(const std::string& line);

}  // namespace orv::ftp
