#include "filelist/FileListItem.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <utility>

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

void NameKeyBlock::Reserve(size_t rows, size_t bytes) {
    bytes_.reserve(bytes);
    ends_.reserve(rows);
    folders_.reserve(rows);
}

void NameKeyBlock::Add(std::string_view key, bool folder) {
    bytes_.append(key);
    try {
        ends_.push_back(bytes_.size());
        folders_.push_back(folder);
    } catch (...) {
        // Keep the three in step: the block then holds the rows added before.
        if (ends_.size() > folders_.size()) ends_.pop_back();
        bytes_.resize(ends_.empty() ? 0 : ends_.back());
        throw;
    }
}

void NameKeyBlock::Truncate(size_t rows) {
    if (rows >= ends_.size()) return;
    ends_.resize(rows);
    folders_.resize(rows);
    bytes_.resize(rows == 0 ? 0 : ends_.back());
}

std::string_view NameKeyBlock::Key(size_t i) const {
    const size_t from = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(from, ends_[i] - from);
}

// Each row becomes a 24-byte record with 16 bytes of its key taken after the prefix every key
// shares ("img_", "photo_2024_"), the bytes that differ in a folder of numbered names too. The
// records are put in order by the first 8 of those bytes with a radix sort (folders first); records
// that tie there are ordered by the next 8, and only records whose 16 bytes tie read their whole
// keys. The records are read and written in sequence, so a large folder costs about the same per
// row as a small one: the keys, spread over many megabytes, are read in order once.
std::vector<uint32_t> NameOrder(const NameKeyBlock& keys, const std::function<std::string_view(size_t)>& name,
                                int direction) {
    const size_t count = keys.Count();
    size_t shared = 0;
    if (count > 0) {
        const std::string_view first = keys.Key(0);
        shared = first.size();
        for (size_t i = 1; i < count && shared > 0; ++i) {
            const std::string_view key = keys.Key(i);
            const size_t n = std::min(shared, key.size());
            size_t same = 0;
            while (same < n && key[same] == first[same]) ++same;
            shared = same;
        }
    }
    struct Entry {
        uint64_t head;  // big-endian: its order is the order of the bytes
        uint64_t next;  // the 8 bytes after those of `head`, the same way
        uint32_t index;
        uint32_t file;  // 0 for a folder, which comes first
    };
    // Bytes past a key's end count as 0 (no key holds a 0 byte): a key sorts before every longer
    // key it starts.
    const auto wordAt = [](std::string_view key, size_t at) {
        uint64_t h = 0;
        if (key.size() >= at + 8) {
            std::memcpy(&h, key.data() + at, 8);
            return std::endian::native == std::endian::little ? __builtin_bswap64(h) : h;
        }
        for (size_t i = at; i < at + 8; ++i) h = h << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
        return h;
    };
    std::unique_ptr<Entry[]> entries(new Entry[count]), spare(new Entry[count]);
    for (size_t i = 0; i < count; ++i) {
        const std::string_view key = keys.Key(i);
        entries[i] = {wordAt(key, shared), wordAt(key, shared + 8), static_cast<uint32_t>(i), keys.Folder(i) ? 0u : 1u};
    }

    // Least significant byte first, each pass stable; a byte every record shares needs no pass.
    std::vector<std::array<size_t, 256>> counts(9);
    for (auto& c : counts) c.fill(0);
    for (size_t i = 0; i < count; ++i) {
        const Entry& e = entries[i];
        for (unsigned b = 0; b < 8; ++b) ++counts[b][(e.head >> (8 * b)) & 0xFF];
        ++counts[8][e.file];
    }
    for (unsigned b = 0; b < 9; ++b) {
        auto& c = counts[b];
        if (std::find(c.begin(), c.end(), count) != c.end()) continue;
        size_t next = 0;
        for (size_t& n : c) next += std::exchange(n, next);
        for (size_t i = 0; i < count; ++i) {
            const Entry& e = entries[i];
            spare[c[b < 8 ? (e.head >> (8 * b)) & 0xFF : e.file]++] = e;
        }
        entries.swap(spare);
    }
    // Records with the same first 8 bytes: by the next 8, then by the whole key, then by the name
    // bytes, so distinct names (even ones that differ only by case) never tie.
    const auto before = [&](const Entry& a, const Entry& b) {
        if (a.next != b.next) return a.next < b.next;
        if (const int r = keys.Key(a.index).compare(keys.Key(b.index)); r != 0) return r < 0;
        return name(a.index) < name(b.index);
    };
    for (size_t i = 0; i < count;) {
        size_t j = i + 1;
        while (j < count && entries[j].head == entries[i].head && entries[j].file == entries[i].file) ++j;
        if (j - i > 1) std::sort(entries.get() + i, entries.get() + j, before);
        i = j;
    }
    std::vector<uint32_t> order(count);
    // Descending is the same order read backwards (folders then come last).
    for (size_t i = 0; i < count; ++i) order[direction < 0 ? count - 1 - i : i] = entries[i].index;
    return order;
}

void SortFileListItems(std::vector<std::unique_ptr<FileListItem>>& items, const ListSortState& state) {
    if (state.key == kColName) {
        NameKeyBlock keys;
        size_t bytes = 0;
        for (const auto& p : items) bytes += p->sortText.size();
        keys.Reserve(items.size(), bytes);
        for (const auto& p : items) keys.Add(p->sortText, p->IsFolder());
        const std::vector<uint32_t> order = NameOrder(
            keys, [&](size_t i) { return items[i]->Name(); }, state.Direction());
        std::vector<std::unique_ptr<FileListItem>> sorted;
        sorted.reserve(items.size());
        for (const uint32_t i : order) sorted.push_back(std::move(items[i]));
        items = std::move(sorted);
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
