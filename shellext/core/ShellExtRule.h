// The file managers' "Preview, Browse or Open with Orvella" action: which label a right-clicked
// item gets, and how the action starts Orvix on it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orv::shellext {

// OVEXT's string ids.
inline constexpr unsigned kPreviewText = 11;  // an existing file that is not an album
inline constexpr unsigned kBrowseText = 12;   // a folder, or a path that does not exist
inline constexpr unsigned kOpenText = 13;     // a file named *.alb in any case (an album)
inline constexpr unsigned kStartFailedText = 16;
inline constexpr unsigned kProductText = 57344;

// A text of OVEXT's own table ("" for an unknown id).
std::string OvextText(unsigned id);
// A menu label without its mnemonic mark ("Browse with Orv&ella" -> "Browse with Orvella").
std::string MenuLabel(unsigned id);

enum class PathKind { kMissing = 0, kFile = 1, kDirectory = 2 };
// Follows symbolic links: a link to a folder is a folder, a dangling link is missing.
PathKind GetPathKind(const std::filesystem::path& path);
// Whether the name's text after its last dot is "alb" in any case.
bool IsAlbumName(const std::filesystem::path& path);
// The label id for a path: 13 for an album file, 11 for another file, 12 otherwise.
unsigned LabelIdFor(const std::filesystem::path& path);

// What OVEXT does with its arguments.
struct OvextRequest {
    enum Kind { kUsage, kLabel, kStart } kind = kUsage;
    std::string path;  // the item labelled or started on (the first of those given)
};
// "--label PATH" or "-- PATH...": anything else (no path, an empty first path) is a usage error.
OvextRequest ParseOvextArguments(const std::vector<std::string>& args);

// Orvix beside OVEXT's own executable, started with "--" and the one path.
std::vector<std::string> OrvixArguments(const std::filesystem::path& ovextFolder, const std::string& path);

}  // namespace orv::shellext
