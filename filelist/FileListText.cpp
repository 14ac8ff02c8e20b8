/*
 * Turns a row's data into the text of its columns and breaks a label into lines for a cell. Size,
 * date and attributes come from details that are loaded into the row on request, which is why the
 * row is not const there. The wrapping knows nothing of fonts: measuring goes through the caller's
 * function, and cuts fall between UTF-8 characters.
 */
#include "filelist/FileListText.h"

#include <algorithm>
#include <ctime>

#include "common/DigitGrouping.h"
#include "common/LocaleDates.h"
#include "platform/shell/ContentTypes.h"

namespace orv {

using namespace plat::shell;

std::string FormatSizeInKB(uint64_t size) {
    // Rounds up without adding to the size first, which could overflow near the top of the range:
    // 1025 bytes give 1 + 1 = 2 KB.
    const uint64_t kb = size / 1024 + (size % 1024 != 0 ? 1 : 0);
    std::string text = std::to_string(kb);
    InsertThousandsSeparators(text, ",");
    return text + " KB";
}

std::string FormatListDateTime(int64_t utcSeconds) {
    // 0 means that no time is known, so a file dated exactly at the epoch shows a blank too.
    if (utcSeconds == 0) return {};
    const time_t t = static_cast<time_t>(utcSeconds);
    struct tm local {};
    if (!localtime_r(&t, &local)) return {};
    const DateLocale& locale = DateLocale::User();
    return locale.Format(locale.ShortDateFormat(), local) + " " + locale.Format(locale.ShortTimeFormat(), local);
}

std::string GetItemText(FileListItem& item, int column, const std::string& folderText) {
    switch (column) {
    case kColName: {
        std::string name;
        if (item.folder) GetShellItemDisplayName(*item.folder, item.relative, NameKind::kInFolder, name);
        return name;
    }
    case kColFolder: return folderText;
    case kColType: {
        std::string type;
        GetShellItemTypeName(item.Ref(), type);
        return type;
    }
    case kColSize:
        // Folders leave before the details are loaded, so this column costs them no file access.
        if (item.IsFolder()) return {};
        LoadShellItemFindData(item.Ref(), item.details);
        return item.details.detailsRead ? FormatSizeInKB(item.details.size) : std::string();
    case kColModified:
        LoadShellItemFindData(item.Ref(), item.details);
        return FormatListDateTime(item.details.mtimeSec);
    case kColAttributes:
        LoadShellItemFindData(item.Ref(), item.details);
        return AttributeLetters(item.details.attributes);
    case kColImageSize:
        // The picture's size is not read here; until something else has filled it in, the cell
        // stays blank.
        if (!item.pictureSizeRead || item.pictureWidth == 0 || item.pictureHeight == 0) return {};
        return "(" + std::to_string(item.pictureWidth) + "," + std::to_string(item.pictureHeight) + ")";
    default: return {};
    }
}

int GetItemIconIndex(const FileListItem& item) { return IconIndexForName(item.Name(), item.IsFolder()); }

namespace {

// The end of the code point that starts at `at` (UTF-8; any other byte is one character).
size_t NextCharEnd(std::string_view text, size_t at) {
    size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return end;
}

// The longest whole-character prefix of `text` that fits (at least one character).
size_t FittingPrefix(std::string_view text, int width, const std::function<int(std::string_view)>& widthOf,
                     std::string_view suffix = {}) {
    // Stops at the first prefix that is too wide, so widths must not shrink as the text grows. The
    // result is 0 when even the first character with the suffix is too wide. The text must not be
    // empty, as the first step passes its first byte.
    size_t fits = 0;
    for (size_t end = NextCharEnd(text, 0);; end = NextCharEnd(text, end)) {
        if (widthOf(std::string(text.substr(0, end)) + std::string(suffix)) > width) break;
        fits = end;
        if (end >= text.size()) break;
    }
    return fits;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

std::vector<std::string> WrapCellLabel(std::string_view text, int width, size_t maxLines,
                                       const std::function<int(std::string_view)>& widthOf) {
    // With one unit per byte, width 10 and two lines, "annual report 2020.pdf" gives "annual", as
    // "annual report" needs 13, then "report...", as 7 bytes and the dots fill the 10 and the
    // blank at the end is trimmed.
    std::vector<std::string> lines;
    std::string_view rest = TrimBlanks(text);
    while (!rest.empty() && lines.size() < maxLines) {
        if (widthOf(rest) <= width) {
            lines.emplace_back(rest);
            break;
        }
        if (lines.size() + 1 == maxLines) {
            // The last line: as much as fits before the ellipsis.
            const size_t keep = FittingPrefix(rest, width, widthOf, "...");
            lines.push_back(std::string(TrimBlanks(rest.substr(0, keep))) + "...");
            break;
        }
        // The last blank whose words before it fit; else the word is cut where the line ends.
        size_t cut = 0;
        for (size_t blank = rest.find(' '); blank != std::string_view::npos; blank = rest.find(' ', blank + 1)) {
            if (widthOf(TrimBlanks(rest.substr(0, blank))) > width) break;
            cut = blank;
        }
        // The rest starts with no blank, so 0 here means that not even its first word fits.
        if (cut == 0) cut = FittingPrefix(rest, width, widthOf);
        if (cut == 0) cut = NextCharEnd(rest, 0);  // not even one character fits: one all the same
        lines.emplace_back(TrimBlanks(rest.substr(0, cut)));
        rest = TrimBlanks(rest.substr(cut));
    }
    return lines;
}

}  // namespace orv
