// The program's private drag format, "OV10DataFormat": item-ID lists in one block, so that a drop
// onto the program's own tree or list can move items that have no file-system path.
//
// Layout (32-bit little-endian words, offsets from the start of the block):
//   0        flag (0; readers ignore it)
//   4        n, the number of lists
//   8        offset of list 0 (repeats the first entry of the table below; readers ignore it)
//   12+4i    offset of list i, for i = 0 .. n-1
//   12+4n    the lists back to back, each with its 2-byte terminator
//   end-1    one zero byte
// Size: 4n + (sum of the list sizes) + 13.
//
// Any program can offer a block under this name, so the reader trusts nothing in it: n must fit
// the block, every offset must point past the table, and every list with its terminator must end
// before the closing zero byte; otherwise the whole block is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/GlobalBlock.h"
#include "platform/shell/ShellId.h"

namespace plat::shell {
class ShellNamespace;
}

namespace orv {

using plat::shell::ShellId;

inline constexpr const char* kPrivateDragFormatName = "OV10DataFormat";

// The block of `lists` (the one writer of the format); null when memory is short or the size
// does not fit 32 bits.
GlobalBlock BuildShellIdListBlock(const std::vector<ShellId>& lists, uint32_t flag = 0);

// The lists of a block, in order; nullopt for a block that breaks any rule above (also n = 0).
std::optional<std::vector<ShellId>> ReadShellIdListBlock(std::span<const uint8_t> block);

// Consecutive lists that share one parent folder: each run is transferred in one go.
struct ShellIdRun {
    ShellId parent;
    std::vector<ShellId> items;
};
// Runs in order; a list without a parent (the desktop itself) forms no run and is left out.
std::vector<ShellIdRun> SplitIntoParentRuns(const std::vector<ShellId>& lists);

class ShellFolderTarget;
class ShellChangeSink;
class FileTransferService;

// A block that ReadShellIdListBlock refuses (DV_E_FORMATETC's value).
inline constexpr int32_t kTransferInvalidData = static_cast<int32_t>(0x80040064);

// Drops a block onto `target`: each run of items with one parent is transferred from that parent
// in one TransferItems; the result is the last transfer's. kTransferInvalidData for a refused block.
int32_t DropShellIdListBlock(std::span<const uint8_t> block, ShellFolderTarget& target,
                             const plat::shell::ShellNamespace& ns, bool move, ShellChangeSink* changes,
                             FileTransferService& service);

}  // namespace orv
