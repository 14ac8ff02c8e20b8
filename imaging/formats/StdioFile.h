// An owned stdio file for the format readers and writers: closed on every path out.
#pragma once

#include <cstdio>
#include <filesystem>

#include "platform/fs/UniqueFd.h"

namespace img::detail {

using FilePtr = plat::StdioFile;

inline FilePtr OpenFile(const std::filesystem::path& path, const char* mode) {
    return FilePtr(std::fopen(path.c_str(), mode));
}

}  // namespace img::detail
