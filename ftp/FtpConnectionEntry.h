// The entry guard of FtpConnection's public calls (for the files that implement the class): a
// failure found deep inside a call (a send that failed) is handled once, when the outermost
// call returns, so that no handler runs on after the connection has been closed under it.
#pragma once

#include <functional>
#include <utility>

namespace orv::ftp {

struct EntryGuard {
    int& depth;
    std::function<void()> onExit;
    EntryGuard(int& d, std::function<void()> f) : depth(d), onExit(std::move(f)) { ++depth; }
    ~EntryGuard() {
        if (--depth == 0) onExit();
    }
    EntryGuard(const EntryGuard&) = delete;
    EntryGuard& operator=(const EntryGuard&) = delete;
};

}  // namespace orv::ftp

#define ORV_FTP_ENTRY() ::orv::ftp::EntryGuard guard_(dispatchDepth_, [this] { HandlePendingFailure(); })
