#include "common/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "platform/fs/UniqueFd.h"

namespace orv {
namespace {

constexpr uint64_t kDefaultLimitKB = 100000;

int OpenForAppend(const std::filesystem::path& path) {
    int fd;
    do {
        // O_NONBLOCK: a log named after a FIFO without a reader fails at once instead of
        // hanging the writer (regular files ignore the flag).
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

std::string TimeStamp(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    if (!::localtime_r(&t, &local)) return "00/00/00 00:00:00  ";
    char buf[64];
    const size_t n = std::strftime(buf, sizeof buf, "%m/%d/%y %H:%M:%S  ", &local);
    return std::string(buf, n);
}

}  // namespace

CLogFile::CLogFile(std::filesystem::path path, uint32_t limitKB, bool warn)
    : path_(std::move(path)),
      sizeLimit_((limitKB == 0 ? kDefaultLimitKB : uint64_t(limitKB)) * 1024),
      warnPending_(warn),
      clock_([] { return std::chrono::system_clock::now(); }) {}

CLogFile::~CLogFile() = default;

void CLogFile::WriteLine(std::string_view text) {
    if (!enabled_.load() || path_.empty()) return;
    const plat::UniqueFd fd(OpenForAppend(path_));
    if (fd.get() < 0) return;
    if (text.empty()) return;

    std::string line = TimeStamp(clock_());
    line.append(text);
    line.append("\r\n");
    // One write() with O_APPEND: the line lands whole at the end even with other writers.
    if (!WriteAll(fd.get(), line)) return;

    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return;
    if (uint64_t(st.st_size) > sizeLimit_ && warnPending_.exchange(false)) {
        // The gui's notifier shows the box on the UI thread and returns at once, so the writer
        // never waits for the user; the flag makes it one warning per object.
        GetNotifier().Show(NoticeKind::Warning, LoadResourceText(IDS_LOG_SIZE_EXCEEDED),
                           LoadResourceText(IDS_APP_TITLE));
    }
}

int CLogFile::Truncate() {
    if (path_.empty()) return 1;
    plat::UniqueFd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666));
    return 1;
}

}  // namespace orv
