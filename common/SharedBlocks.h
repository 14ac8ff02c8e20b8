// The shared byte blocks of the shared record: the path list the file lists read, the palette
// block and the clipboard picture. Allocation failures are told to the user (string-table text
// 483, "Out of memory") through the Notifier.
#pragma once

#include <cstddef>

#include "common/AppSharedState.h"
#include "common/GlobalBlock.h"

namespace orv {

// Bytes of a palette block: a logical palette of 256 four-byte entries with its 4-byte header,
// and 4 bytes to spare.
inline constexpr size_t kPaletteBlockSize = 1032;

// Replaces `block` by a new one of `size` bytes whose first byte is the terminator of an empty
// path list. 1 on success. When memory is short: "Out of memory" and 0; a size of 0 gives 0
// without a message. The old block is freed in any case.
int ResetSharedTextBlock(GlobalBlock& block, size_t size);

// A new zeroed palette block; "Out of memory" and a null block when memory is short.
GlobalBlock AllocPaletteBlock();

// Free a block (an empty one is left alone).
inline void FreeLockedBlock(GlobalBlock& block) { block.Free(); }
inline void FreeGlobalBlock(GlobalBlock& block) { block.Free(); }

// Drops the clipboard picture of the record: the display bitmap and the packed DIB.
void FreeSharedClipboardImage(SharedViewBlock& view);

}  // namespace orv
