// Small questions to the file system: does a path exist, is it a folder, how large is it. They
// answer 0 on any failure and never report errors. Sizes are 64-bit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// 1 when the path names something that can be opened for reading and is not a folder (the file
// is opened without blocking and closed at once); 0 for an empty path, a folder or a failure.
int FileExists(std::string_view path);

// Why FileExists answers 0: the errno of the failed open (ENOENT, EACCES, ELOOP ...), EISDIR
// for a folder, EINVAL for an empty path; 0 when the file can be opened for reading.
int FileOpenError(std::string_view path);

// Nonzero when the path (symbolic links followed) is a folder.
int IsFolderPath(std::string_view path);

// Size of the first entry that matches the path, 0 when nothing matches. The last component may
// hold the wildcards "*" and "?" (no other character is special); the first match is the
// smallest name in byte order, "." and ".." never match.
uint64_t GetFileSizeLow(std::string_view path);

// The same lookup: 0 nothing matches; 2 a folder (size untouched); 1 a file, and its size is
// stored.
int GetPathKindAndSize(std::string_view path, uint64_t& size);

// Makes the file exist and be empty (created with read and write permission as the umask
// allows). Failures are ignored.
void TruncateFile(std::string_view path);

// 1 when the path (or, when it does not exist, its nearest existing folder) lies on a removable
// block device that is neither an optical drive nor a network file system; else 0.
int IsRemovableDrivePath(std::string_view path);

}  // namespace orv
