/*
 * Holds one process-wide log writer behind a mutex and passes each line to it outside the lock.
 */
#include "ftp/FtpLogHook.h"

#include <memory>
#include <mutex>

namespace orv::ftp {

namespace {

std::mutex& WriterMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<const FtpLogWriter>& Writer() {
    static std::shared_ptr<const FtpLogWriter> w;
    return w;
}

}  // namespace

void SetFtpLogWriter(FtpLogWriter writer) {
    auto next = writer ? std::make_shared<const FtpLogWriter>(std::move(writer)) : nullptr;
    std::lock_guard<std::mutex> lock(WriterMutex());
    Writer() = std::move(next);
}

void WriteFtpLog(const std::string& line) {
    // This copy keeps the writer alive if another thread replaces it mid-call, and a writer may
    // itself log without deadlocking.
    std::shared_ptr<const FtpLogWriter> w;
    {
        std::lock_guard<std::mutex> lock(WriterMutex());
        w = Writer();
    }
    if (w) (*w)(line);
}

}  // namespace orv::ftp
