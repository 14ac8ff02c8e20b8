#pragma once
// What a row of the folder list shows, computed only when the row is drawn.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "filelist/FileListItem.h"

namespace orv {

// Size in KB rounded up, digits grouped with ",", then " KB" ("1 KB" for 1 byte, "0 KB" for 0).
std::string FormatSizeInKB(uint64_t size);
// Short date, a blank, the time without seconds, in the user's locale and local time; "" for 0.
std::string FormatListDateTime(int64_t utcSeconds);

// The text of one column of a row. Size, Modified and Attributes read the details on first use
// (a stat); `folderText` is the path text of the row's folder source (Folder column).
std::string GetItemText(FileListItem& item, int column, const std::string& folderText = {});

// The small icon index of a row: by type (from the name) without touching the file.
int GetItemIconIndex(const FileListItem& item);

// The lines of a cell's label in `width` (icon and thumbnail cells), at most `maxLines`: words
// go on a line while they fit, a word wider than a line is cut between characters, and when
// text is left over the last line ends in "...". `widthOf` measures a piece of text.
std::vector<std::string> WrapCellLabel(std::string_view text, int width, size_t maxLines,
                                       const std::function<int(std::string_view)>& widthOf);

}  // namespace orv
