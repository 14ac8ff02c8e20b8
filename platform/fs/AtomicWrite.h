// Atomic replacement of a file's content.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace plat {

// Writes the bytes to a new temporary file beside the target, flushes it to disk and renames
// it over the target. On any failure the target is untouched, the temporary file is removed
// and false comes back with errno-style text in *error. A target that is a symlink is
// replaced through the link (the link stays). An existing target keeps its permission bits;
// a new one gets `newMode` (less the umask).
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string* error = nullptr,
                         unsigned newMode = 0644);

// Reads a whole file. False when it cannot be opened or read, or is larger than maxBytes.
bool ReadWholeFile(const std::filesystem::path& file, std::string& out, size_t maxBytes = size_t(1) << 30);

}  // namespace plat
