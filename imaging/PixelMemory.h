// Memory for large pixel blocks.
#pragma once

#include <cstddef>

#include "imaging/PackedDib.h"

namespace img {

// A block for pixels: as PackedDib::Alloc, but a large block asks the kernel for huge pages
// before its first touch. Fresh memory costs a page fault per 4 KiB page on first write, which
// costs more than the write itself; huge pages take one fault per 2 MiB.
PackedDib AllocPixelBlock(size_t size, bool zero = true);
// Asks for huge pages for the whole pages inside [p, p + size) when the range is large enough to
// hold some; nothing happens otherwise. Call before the memory is first written.
void AdviseHugePages(void* p, size_t size);

}  // namespace img
