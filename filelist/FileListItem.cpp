#include "filelist/FileListItem.h"

#include <glib.h>

#include <algorithm>

#include "common/ResourceText.h"
#include "platform/shell/ContentTypes.h"

namespace orv {

using namespace plat::shell;

ShellId FileListItem::AbsoluteId() const { return folder ? folder->AbsoluteId().Concat(relative) : relative; }

const ShellId& FileListItem::ParentId() const {
    static const ShellId kDesktop;
    return folder ? folder->AbsoluteId() : kDesktop;
}

std::string NameCollationKey(std::string_view nameBytes) { return NameSortKey(nameBytes); }

void PrepareSortText(FileListItem& item, int key) {
    if (key == kColType) {
        item.sortText =
            item.IsFolder() ? LoadResourceText(30214) : ContentTypeDescription(ContentTypeForName(item.Name(), false));
    } else {
        item.sortText = NameCollationKey(item.Name());
    }
}

namespace {

template <typename T>
int Cmp(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareNames(const FileListItem& a, const FileListItem& b) {
    // The collation key first; distinct names (even ones that differ only by case) never tie.
    if (int r = Cmp(a.sortText, b.sortText)) return r;
    return Cmp(a.Name(), b.Name());
}

}  // namespace

int CompareFileListItems(const FileListItem& a, const FileListItem& b, const ListSortState& state) {
    int order = 0;
    const int key = state.key;
    const bool folderFirst =
        key == kColName || key == kColType || key == kColSize || key == kColModified || key == kColAttributes;
    if (folderFirst && a.IsFolder() != b.IsFolder()) {
        order = a.IsFolder() ? -1 : 1;
    } else {
        switch (key) {
        case kColName: order = CompareNames(a, b); break;
        case kColType: order = Cmp(a.sortText, b.sortText); break;
        case kColSize: order = Cmp(a.details.size, b.details.size); break;  // all 64 bits
        case kColModified:
            order = Cmp(a.details.mtimeSec, b.details.mtimeSec);
            if (order == 0) order = Cmp(a.details.mtimeNsec, b.details.mtimeNsec);
            break;
        case kColAttributes: order = Cmp(a.details.attributes, b.details.attributes); break;
        case kColImageSize: order = Cmp(a.pictureWidth, b.pictureWidth); break;
        default: order = 0; break;
        }
    }
    return order * state.Direction();
}

void SortFileListItems(std::vector<std::unique_ptr<FileListItem>>& items, const ListSortState& state) {
    if (state.key == kColName) {
        // The common case, kept tight: one flat record per row that carries the first 16 bytes
        // of its key, so most comparisons end without touching the rows' own memory.
        struct Entry {
            uint64_t head[2];
            std::string_view key;
            std::string_view name;
            bool folder;
            FileListItem* item;
        };
        const auto headOf = [](std::string_view key, size_t from) {
            uint64_t h = 0;
            for (size_t i = from; i < from + 8; ++i)
                h = h << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
            return h;
        };
        std::vector<Entry> entries;
        entries.reserve(items.size());
        for (auto& p : items) {
            const std::string_view key = p->sortText;
            entries.push_back({{headOf(key, 0), headOf(key, 8)}, key, p->Name(), p->IsFolder(), p.release()});
        }
        const int direction = state.Direction();
        std::sort(entries.begin(), entries.end(), [direction](const Entry& a, const Entry& b) {
            int r;
            if (a.folder != b.folder)
                r = a.folder ? -1 : 1;
            else if (a.head[0] != b.head[0])
                r = a.head[0] < b.head[0] ? -1 : 1;
            else if (a.head[1] != b.head[1])
                r = a.head[1] < b.head[1] ? -1 : 1;
            else
                r = a.key.compare(b.key);
            if (r == 0) r = a.name.compare(b.name);
            return r * direction < 0;
        });
        for (size_t i = 0; i < entries.size(); ++i) items[i].reset(entries[i].item);
        return;
    }
    std::sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
        int r = CompareFileListItems(*a, *b, state);
        // Equal rows fall back on the name so that a run gives the same order every time.
        if (r == 0) r = Cmp(a->Name(), b->Name());
        return r < 0;
    });
}

}  // namespace orv
