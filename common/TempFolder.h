// The program's private temporary folder: one per process, made with mkdtemp (mode 0700) under
// $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp. Nobody else can read or plant files in it.
// While its process runs, the folder's lock file is held (flock): another start tells the
// folder of a live process from one a killed process left without looking inside.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>

namespace orv {

// The lock file inside each private folder, held by the folder's process while it runs.
inline constexpr const char kTempFolderLockName[] = ".owner.lock";

// The folder, made on first use (thread-safe). Empty when it cannot be made.
const std::filesystem::path& ProgramTempFolder();

// A new, empty, uniquely named file in the private folder (mode 0600), named
// <prefix>XXXXXX<suffix>. Empty path on failure.
std::filesystem::path MakeTempFile(std::string_view prefix, std::string_view suffix = {});

// Removes the private folder and everything in it, never following a symlink out of it.
// Called at exit (and by itself at the normal exit of the process that made the folder); later
// calls of ProgramTempFolder() make a new one.
void RemoveProgramTempFolder();

// True when `path` is the private temporary folder of this process or of another running one,
// or lies inside one (symlinks on the way resolved): everything there goes when its process
// ends, so such a folder is never remembered or proposed as a place to keep a file.
bool IsRemovedAtExit(const std::filesystem::path& path);

// A remembered folder as a proposal: `folder`, or empty when the program removes it at exit.
std::string KeptFolder(std::string folder);

// What the user is told after a file was written inside such a folder: that it will be removed.
std::string RemovedAtExitText(const std::filesystem::path& file);

// Removes a tree without following symlinks (links themselves are removed). Returns the count
// of entries that could not be removed. A set `stop` ends the walk early (the rest stays).
size_t RemoveTreeNoFollow(const std::filesystem::path& root, const std::atomic<bool>* stop = nullptr);

}  // namespace orv
