/*
 * Replaces or drops the memory blocks behind the shared record, telling the user about a failed
 * allocation before the caller gets its 0 or null block.
 */
#include "common/SharedBlocks.h"

#include "common/Notifier.h"
#include "common/ResourceText.h"

namespace orv {
namespace {
constexpr unsigned kIdsOutOfMemory = 483;

void TellOutOfMemory() { GetNotifier().Show(NoticeKind::Error, LoadResourceText(kIdsOutOfMemory)); }
}  // namespace

int ResetSharedTextBlock(GlobalBlock& block, size_t size) {
    block.Free();
    if (size == 0) return 0;
    block = GlobalBlock::Alloc(size, false);
    if (block.IsNull()) {
        TellOutOfMemory();
        return 0;
    }
    // Size 0 has returned already, so byte 0 exists; the other bytes are not set here.
    block.Data()[0] = 0;
    return 1;
}

GlobalBlock AllocPaletteBlock() {
    GlobalBlock block = GlobalBlock::Alloc(kPaletteBlockSize, true);
    if (block.IsNull()) TellOutOfMemory();
    return block;
}

void FreeSharedClipboardImage(SharedViewBlock& view) {
    view.hCurrentBitmap.reset();
    view.currentDib.Free();
}

}  // namespace orv
