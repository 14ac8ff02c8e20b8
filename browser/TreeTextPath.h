#pragma once
// Tree text paths: the texts of tree items from the root down, joined with "\". Several paths
// travel joined with "|" (pane histories). Both characters are legal in Linux file names, so a
// component writes "%", "\" and "|" as %25, %5C and %7C; nothing else is changed.
#include <string>
#include <string_view>
#include <vector>

namespace orv {

std::string EncodeTreeTextComponent(std::string_view text);
// Undoes EncodeTreeTextComponent; a "%" not followed by one of the three codes stays as it is.
std::string DecodeTreeTextComponent(std::string_view text);
// Encodes each text and joins them with "\".
std::string JoinTreeTextPath(const std::vector<std::string>& texts);
// Splits at "\" and decodes each component; empty components (doubled or trailing "\") are
// dropped.
std::vector<std::string> TreeTextPathComponents(std::string_view path);
// The first of several paths joined with "|".
std::string_view FirstTreeTextPath(std::string_view paths);

// Paths written on other systems: "c:\..." style defaults become the home folder, "\\server\share\x"
// becomes "smb://server/share/x". Other text is returned unchanged.
std::string LocalizeForeignPath(std::string_view path, const std::string& home);

// ASCII and UTF-8 aware case-insensitive equality of two texts (g_utf8_casefold when valid UTF-8).
bool TextEqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace orv
