// Why a folder's rows cannot be listed, and where a list goes when its folder is gone: the texts
// the list pane shows in place of silence.
#pragma once

#include <string>

namespace orv {

// The text that says why the folder cannot be read ("" when it can, or for an empty path).
std::string FolderReadProblem(const std::string& path);

// The nearest folder above `path` that exists and can be listed (the path itself when it is
// one); "" when there is none (a relative or empty path).
std::string NearestExistingFolder(const std::string& path);

// "The folder A no longer exists: B is shown."
std::string FolderGoneText(const std::string& gone, const std::string& shown);

}  // namespace orv
