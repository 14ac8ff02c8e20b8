/*
 * Packs item-ID lists into one binary block and, on a drop, unpacks and transfers them. Writing
 * sizes the whole block first, then fills the header, the offset table and the lists in one pass
 * with a single running offset. A drop goes through the reader, then the split into parent runs,
 * then one transfer per run, so no transfer starts before the whole block has been accepted.
 */
#include "filelist/ShellIdListBlock.h"

#include <limits>

#include "browser/ShellFolderTarget.h"

namespace orv {

namespace {

constexpr size_t kHeader = 12;

// Low byte first whatever the machine's byte order: 0x0102 is stored as 02 01 00 00.
void PutU32(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}

// The caller makes sure that at + 4 lies within the span; nothing is checked here.
uint32_t GetU32(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

GlobalBlock BuildShellIdListBlock(const std::vector<ShellId>& lists, uint32_t flag) {
    constexpr size_t kLimit = std::numeric_limits<uint32_t>::max();
    // Bounding the count first keeps the multiplication by 4 below from overflowing a 32-bit
    // size_t.
    if (lists.size() > (kLimit - kHeader - 1) / 4) return {};
    size_t size = kHeader + 4 * lists.size() + 1;
    for (const ShellId& id : lists) {
        // Comparing with the room left, instead of adding first, means the sum cannot wrap.
        if (id.Size() > kLimit - size) return {};
        size += id.Size();
    }
    GlobalBlock block = GlobalBlock::Alloc(size);
    if (block.IsNull()) return block;
    uint8_t* p = block.Data();
    size_t offset = kHeader + 4 * lists.size();
    PutU32(p, flag);
    PutU32(p + 4, static_cast<uint32_t>(lists.size()));
    PutU32(p + 8, static_cast<uint32_t>(offset));
    for (size_t i = 0; i < lists.size(); ++i) {
        PutU32(p + kHeader + 4 * i, static_cast<uint32_t>(offset));
        const auto& bytes = lists[i].Bytes();
        std::copy(bytes.begin(), bytes.end(), p + offset);
        offset += bytes.size();
    }
    return block;  // the closing byte stays zero
}

std::optional<std::vector<ShellId>> ReadShellIdListBlock(std::span<const uint8_t> block) {
    // The least block is 19 bytes: 12 of header, one table word, one bare terminator and the
    // closing zero.
    if (block.size() < kHeader + 4 + 2 + 1 || block.back() != 0) return std::nullopt;
    const uint64_t n = GetU32(block, 4);
    // Every list takes a table word and at least its 2-byte terminator.
    if (n == 0 || n > (block.size() - kHeader - 1) / 6) return std::nullopt;
    const size_t listsStart = kHeader + 4 * static_cast<size_t>(n);
    const size_t listsEnd = block.size() - 1;  // the closing zero byte is no list's
    std::vector<ShellId> lists;
    lists.reserve(static_cast<size_t>(n));
    for (size_t i = 0; i < n; ++i) {
        // The table stands before listsStart, and n was bounded by the block's size, so this read
        // stays inside the block.
        const size_t offset = GetU32(block, kHeader + 4 * i);
        if (offset < listsStart || offset >= listsEnd) return std::nullopt;
        const auto tail = block.subspan(offset, listsEnd - offset);
        const size_t size = plat::shell::ItemIdListSize(tail);
        if (size == 0) return std::nullopt;  // runs past the end or lacks its terminator
        auto id = ShellId::FromBytes(tail.first(size));
        if (!id) return std::nullopt;
        lists.push_back(std::move(*id));
    }
    return lists;
}

// Compares a list with the last run only, so parents A, A, B, A give three runs, and the order of
// the items is kept.
std::vector<ShellIdRun> SplitIntoParentRuns(const std::vector<ShellId>& lists) {
    std::vector<ShellIdRun> runs;
    for (const ShellId& id : lists) {
        auto parent = id.Parent();
        if (!parent) {
            if (id.IsDesktop()) continue;
            parent = ShellId();  // a child of the desktop
        }
        if (runs.empty() || runs.back().parent != *parent) runs.push_back({std::move(*parent), {}});
        runs.back().items.push_back(id);
    }
    return runs;
}

int32_t DropShellIdListBlock(std::span<const uint8_t> block, ShellFolderTarget& target,
                             const plat::shell::ShellNamespace& ns, bool move, ShellChangeSink* changes,
                             FileTransferService& service) {
    const auto lists = ReadShellIdListBlock(block);
    if (!lists) return kTransferInvalidData;
    const auto runs = SplitIntoParentRuns(*lists);
    if (runs.empty()) return kTransferInvalidData;
    int32_t result = kTransferOk;
    for (const ShellIdRun& run : runs) {
        const ShellFolderTarget source(ns, run.parent);
        result = target.TransferItems(source, run.items, move, changes, service);
    }
    return result;
}

}  // namespace orv
