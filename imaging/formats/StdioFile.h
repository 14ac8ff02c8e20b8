// An owned stdio file for the format readers and writers: closed on every path out.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

namespace img::detail {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

inline FilePtr OpenFile(const std::filesystem::path& path, const char* mode) {
    return FilePtr(std::fopen(path.c_str(), mode));
}

}  // namespace img::detail
