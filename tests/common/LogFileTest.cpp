/*
 * Checks CLogFile against real files in scratch folders: its size limit, stamped lines, oversize
 * warning, quiet handling of failures, and appends from two processes at once. A RecordingNotifier
 * installs itself to catch warnings, so a test that counts them creates it before the first write.
 * Files are read back as bytes, since line ends and exact sizes matter. The two-process test forks
 * its writers, waits for both, then splits and parses what they left.
 */
#include "common/LogFile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "tests/support/TestSupport.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The constructor registers this object and the destructor clears the registration, so no pointer
// to a dead notifier remains. Use one at a time, because the end of either would unregister the
// other.
class RecordingNotifier final : public Notifier {
public:
    RecordingNotifier() { SetNotifier(this); }
    ~RecordingNotifier() override { SetNotifier(nullptr); }
    void Show(NoticeKind kind, const std::string& text, const std::string& caption) override {
        std::lock_guard lock(mutex_);
        // Tests read shown without the lock, after the WriteLine calls that may add to it have
        // returned.
        shown.push_back({kind, text, caption});
    }
    // Answers at once on the calling thread with the question's fallback, as there is no user to
    // wait for.
    void AskAsync(Question q, AnswerCallback reply) override { reply({q.fallback, {}}); }

    struct Notice {
        NoticeKind kind;
        std::string text, caption;
    };
    std::vector<Notice> shown;

private:
    std::mutex mutex_;
};

// The count includes the descriptor that the iteration itself opens, so only the difference
// between two calls means anything.
size_t OpenDescriptorCount() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // For "a\r\nb\r\n" this yields "a" and "b" and leaves start at 6, the text size; a last line
    // without its CR LF leaves start short of the size.
    for (size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2)
        lines.push_back(text.substr(start, pos - start));
    EXPECT_EQ(start, text.size()) << "text after the last line end";
    return lines;
}

TEST(CLogFile, SizeLimitFromKilobytes) {
    // Zero selects the default limit, the same as 100000 kilobytes.
    EXPECT_EQ(CLogFile("x.log", 0, true).SizeLimit(), 102400000u);
    EXPECT_EQ(CLogFile("x.log", 1, true).SizeLimit(), 1024u);
    EXPECT_EQ(CLogFile("x.log", 100000, true).SizeLimit(), 102400000u);
    EXPECT_EQ(CLogFile("x.log", 4000000, true).SizeLimit(), 4096000000u);  // no 32-bit wrap
}

TEST(CLogFile, LinesAreStampedAndAppended) {
    test::ScratchDir dir;
    // The expected stamps are the UTC reading of the fixed clock, so the zone is pinned and tzset
    // makes the C library take it up.
    test::ScopedEnv tz("TZ", "UTC");
    ::tzset();
    const fs::path path = dir / "ftp.log";
    test::WriteFile(path, "earlier\r\n");
    CLogFile log(path, 0, true);
    // 2003-01-02 04:05:06 UTC
    log.SetClock([] { return std::chrono::system_clock::from_time_t(1041480306); });
    log.WriteLine("230 Login successful.");
    log.WriteLine("QUIT");
    EXPECT_EQ(test::ReadFile(path),
              "earlier\r\n01/02/03 04:05:06  230 Login successful.\r\n01/02/03 04:05:06  QUIT\r\n");
    ::tzset();
}

TEST(CLogFile, WarnsOnceWhenTheFileOutgrowsItsLimit) {
    test::ScratchDir dir;
    RecordingNotifier notes;
    CLogFile log(dir / "a.log", 1, true);
    const std::string text(80, 'x');  // 19 + 80 + 2 = 101 bytes a line
    for (int i = 0; i < 10; ++i) log.WriteLine(text);
    EXPECT_EQ(fs::file_size(dir / "a.log"), 1010u);
    EXPECT_TRUE(notes.shown.empty());
    log.WriteLine(text);  // 1111 > 1024
    ASSERT_EQ(notes.shown.size(), 1u);
    EXPECT_EQ(notes.shown[0].kind, NoticeKind::Warning);
    EXPECT_EQ(notes.shown[0].text, "Log file exceeded size limitation.");
    EXPECT_EQ(notes.shown[0].caption, LoadResourceText(IDS_APP_TITLE));
    for (int i = 0; i < 5; ++i) log.WriteLine(text);  // still written, no second warning
    // Ten lines, the one that crossed the limit and five more make 16, or 1616 bytes: the limit
    // warns but does not stop the log.
    EXPECT_EQ(fs::file_size(dir / "a.log"), 16 * 101u);
    EXPECT_EQ(notes.shown.size(), 1u);
    EXPECT_FALSE(log.IsWarnPending());

    // Another object on the same big file warns on its own first line; one made without the
    // warning never does.
    CLogFile second(dir / "a.log", 1, true);
    CLogFile quiet(dir / "a.log", 1, false);
    // The file is already over the limit here, so a warning from this object would raise the final
    // count to 3.
    quiet.WriteLine(text);
    second.WriteLine(text);
    EXPECT_EQ(notes.shown.size(), 2u);
}

TEST(CLogFile, EmptyTextMissingFolderDisabledAndTruncate) {
    test::ScratchDir dir;
    const size_t fds = OpenDescriptorCount();

    CLogFile empty(dir / "empty.log", 0, true);
    // Empty text still creates the file but writes neither stamp nor line end.
    empty.WriteLine("");
    ASSERT_TRUE(fs::exists(dir / "empty.log"));
    EXPECT_EQ(fs::file_size(dir / "empty.log"), 0u);

    CLogFile missing(dir / "no" / "such" / "folder.log", 0, true);
    // The log does not create parent folders; the line is dropped without an error.
    missing.WriteLine("lost");
    EXPECT_FALSE(fs::exists(dir / "no"));

    CLogFile noPath("", 0, true);
    noPath.WriteLine("lost");
    EXPECT_EQ(noPath.Truncate(), 1);

    CLogFile disabled(dir / "off.log", 0, true);
    disabled.SetEnabled(false);
    disabled.WriteLine("nothing");
    EXPECT_FALSE(fs::exists(dir / "off.log"));

    CLogFile log(dir / "t.log", 0, true);
    EXPECT_EQ(log.Truncate(), 1);  // creates a missing file
    ASSERT_TRUE(fs::exists(dir / "t.log"));
    log.WriteLine("one");
    EXPECT_GT(fs::file_size(dir / "t.log"), 0u);
    EXPECT_EQ(log.Truncate(), 1);
    EXPECT_EQ(fs::file_size(dir / "t.log"), 0u);
    EXPECT_EQ(missing.Truncate(), 1);  // a failed open is ignored

    EXPECT_EQ(OpenDescriptorCount(), fds);  // every line closes its file
}

// Two processes append to one log at once: every line arrives whole, none overwrites another.
TEST(CLogFile, TwoProcessesKeepEveryLine) {
    test::ScratchDir dir;
    const fs::path path = dir / "shared.log";
    constexpr int kLines = 1000;
    const std::string padding(150, '.');
    std::vector<pid_t> children;
    for (char tag : {'A', 'B'}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each child opens its own log after the fork, so the two writers share the path but
            // no log object.
            CLogFile log(path, 0, false);
            for (int i = 0; i < kLines; ++i)
                log.WriteLine(std::string(1, tag) + " " + std::to_string(i) + " " + padding);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto lines = SplitLines(test::ReadFile(path));
    ASSERT_EQ(lines.size(), size_t(2 * kLines));
    // "mm/dd/yy HH:MM:SS  <tag> <number> <padding>"
    const std::string stamp = "00/00/00 00:00:00  ";
    std::map<char, int> next{{'A', 0}, {'B', 0}};
    for (const auto& line : lines) {
        // Checked first so that the indexing below stays inside the line. The shortest whole line
        // has 19 + 4 + 150 = 173 characters, above the bound of 171.
        ASSERT_GT(line.size(), stamp.size() + 2 + padding.size()) << line;
        // A '0' in the pattern accepts any digit; every other character must match exactly.
        for (size_t i = 0; i < stamp.size(); ++i)
            ASSERT_TRUE(stamp[i] == '0' ? std::isdigit(static_cast<unsigned char>(line[i])) : line[i] == stamp[i])
                << line;
        std::istringstream rest(line.substr(stamp.size()));
        char tag = 0;
        int number = -1;
        std::string tail;
        rest >> tag >> number >> tail;
        ASSERT_TRUE(tag == 'A' || tag == 'B') << line;
        ASSERT_EQ(tail, padding) << line;
        // Reading the padding must reach the end of the line, so a fragment of another line behind
        // it fails here.
        ASSERT_TRUE(rest.eof()) << line;
        // The two writers may interleave freely, but each one's numbers must run 0, 1, 2 without a
        // gap or repeat.
        EXPECT_EQ(number, next[tag]) << "lines of " << tag << " out of order";
        ++next[tag];
    }
    EXPECT_EQ(next['A'], kLines);
    EXPECT_EQ(next['B'], kLines);
}

}  // namespace
}  // namespace orv
