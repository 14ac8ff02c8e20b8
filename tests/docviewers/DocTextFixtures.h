// Inputs shared by the document text tests: the generator's small documents (written once per
// test program into the build tree) and word sequences for comparing texts.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orv::doc::test {

// Holds an exclusive lock on a cache folder of the build tree (made when missing) for its life,
// so that test programs running side by side make a cached input once.
class CacheLock {
public:
    explicit CacheLock(const std::filesystem::path& folder);
    ~CacheLock();
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

private:
    int fd_ = -1;
};

// The folder of the generator's documents (tools/docfixtures), made on first use; empty when the
// generator could not run.
const std::filesystem::path& GeneratedFixtures();

// The words of a UTF-8 text: runs between whitespace (ASCII whitespace and U+00A0).
std::vector<std::string> Words(std::string_view text);

std::string ReadBytes(const std::filesystem::path& p);

}  // namespace orv::doc::test
