#include "filelist/FileListText.h"

#include <ctime>

#include "common/DigitGrouping.h"
#include "common/LocaleDates.h"
#include "platform/shell/ContentTypes.h"

namespace orv {

using namespace plat::shell;

std::string FormatSizeInKB(uint64_t size) {
    const uint64_t kb = size / 1024 + (size % 1024 != 0 ? 1 : 0);
    std::string text = std::to_string(kb);
    InsertThousandsSeparators(text, ",");
    return text + " KB";
}

std::string FormatListDateTime(int64_t utcSeconds) {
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
        if (!item.pictureSizeRead || item.pictureWidth == 0 || item.pictureHeight == 0) return {};
        return "(" + std::to_string(item.pictureWidth) + "," + std::to_string(item.pictureHeight) + ")";
    default: return {};
    }
}

int GetItemIconIndex(const FileListItem& item) { return IconIndexForName(item.Name(), item.IsFolder()); }

}  // namespace orv
