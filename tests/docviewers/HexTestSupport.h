// Helpers of the hex viewer tests: running real tools on files made at test time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orv::test::hex {

// Runs a command line through /bin/sh and answers its standard output; *status gets the exit status.
std::string RunTool(const std::string& command, int* status = nullptr);
// A sparse file of `size` bytes (truncate's size text, "10G") with `bytes` written at `at`; false
// when the tools failed.
bool MakeSparseFile(const std::filesystem::path& file, const std::string& size, const std::string& bytes, uint64_t at);
// A path quoted for the shell.
std::string Quote(const std::filesystem::path& p);
// While it lives, files can grow to `bytes` at most (SIGXFSZ ignored): writes past it fail as on
// a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    uint64_t oldCur_ = 0;
    void* oldAction_ = nullptr;
};

std::vector<uint8_t> Bytes(const std::string& s);
std::string Str(const std::vector<uint8_t>& v);

}  // namespace orv::test::hex
