/*
 * Makes the generated test documents once and hands out their folder, and supplies small helpers
 * for reading files and splitting text. A file lock covers the check of the stamp, the generator
 * run and the writing of the new stamp, so concurrent test programs see either a finished set or
 * none.
 */
#include "tests/docviewers/DocTextFixtures.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <mutex>

#include "common/Process.h"
#include "tests/support/TestSupport.h"

namespace orv::doc::test {

CacheLock::CacheLock(const std::filesystem::path& folder) {
    // Errors are not thrown: if the folder cannot be made, the open below fails, fd_ stays
    // negative and no lock is held.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Close-on-exec keeps the descriptor out of the generator process, which could otherwise keep
    // the lock alive.
    fd_ = ::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
}

CacheLock::~CacheLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

namespace {

// Changes whenever the generator does.
std::string GeneratorStamp(const std::filesystem::path& generator) { return ReadBytes(generator); }

}  // namespace

const std::filesystem::path& GeneratedFixtures() {
    static std::filesystem::path folder;
    static std::once_flag once;
    // Runs once per process, so after a failure folder stays empty and later calls do not try
    // again.
    std::call_once(once, [] {
        std::filesystem::path source = orv::test::SourceDir();
        if (source.empty()) source = ORV_TEST_SOURCE_DIR;
        const std::filesystem::path out = std::filesystem::path(ORV_TEST_BUILD_DIR) / "tests" / "docfixtures";
        const std::filesystem::path generator = source / "tools" / "docfixtures" / "docfixtures.py";
        // Test programs run side by side: one makes the files, the others wait and reuse them.
        CacheLock lock(out);
        const std::string stamp = GeneratorStamp(generator);
        if (ReadBytes(out / "stamp") == stamp) {
            folder = out;
            return;
        }
        if (orv::RunProcess({"/usr/bin/python3", generator.string(), out.string()}) != 0) return;
        // Written only after the generator succeeded, so a broken run is repeated next time.
        std::ofstream(out / "stamp", std::ios::binary) << stamp;
        folder = out;
    });
    return folder;
}

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // U+00A0 is the byte pair C2 A0 in UTF-8; both bytes must be consumed, or A0 would start
        // the next word.
        const bool nbsp = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || nbsp) {
            if (!cur.empty()) words.push_back(std::move(cur));
            cur.clear();
            if (nbsp) ++i;
        } else {
            cur.push_back(char(c));
        }
    }
    if (!cur.empty()) words.push_back(std::move(cur));
    return words;
}

std::string ReadBytes(const std::filesystem::path& p) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace orv::doc::test
