// The clipboard forms of a selection that other programs paste: x-special/gnome-copied-files
// ("copy" or "cut", then one file URI a line), text/uri-list, and application/x-kde-cutselection
// ("1" for cut). The copy-or-cut choice travels in the first and the last of these.
#pragma once

#include <string>

#include "common/FileDropList.h"

namespace orv {

inline constexpr const char* kGnomeCopiedFilesType = "x-special/gnome-copied-files";
inline constexpr const char* kUriListType = "text/uri-list";
inline constexpr const char* kKdeCutSelectionType = "application/x-kde-cutselection";

std::string GnomeCopiedFiles(const FileDropList& files, bool cut);
inline std::string KdeCutSelection(bool cut) { return cut ? "1" : "0"; }

// Reads x-special/gnome-copied-files: the paths and whether they were cut; false when the text
// does not start with "copy" or "cut".
bool ParseGnomeCopiedFiles(const std::string& text, FileDropList& files, bool& cut);

}  // namespace orv
