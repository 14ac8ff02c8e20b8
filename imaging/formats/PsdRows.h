// Row helpers of the layered picture reader: one PackBits row decoded from exactly its own bytes,
// three channel rows interleaved into 24-bit pixels, and rows shared out among threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace img {

// Bytes a decoded row may be written past its end (short runs are copied as whole blocks).
inline constexpr size_t kPsdRowSlack = 32;

// One row of a channel from exactly its own bytes, data[at, at + count): true only when they fill
// the `size` bytes of `out` to the last, no run reaching past the row and no byte left over
// (but no-op bytes, which the channel's stream would read at the next row's start).
// Rows that pass are what the channel's stream gives them, so they may be decoded in any order;
// a row that does not means runs cross rows (or the counts are wrong) and the stream must be
// followed. `out` needs kPsdRowSlack writable bytes past the row; bytes of `data` past the row's
// own may be read (never past `data`).
bool UnpackRowExact(std::span<const uint8_t> data, size_t at, size_t count, uint8_t* out, size_t size);

// A row of `n` 24-bit pixels (blue, green, red) from the first byte of each sample of `step`
// bytes in three channel rows. `stream` writes past the processor's caches, for pictures larger
// than they are.
void InterleaveBgr(const uint8_t* r, const uint8_t* g, const uint8_t* b, size_t step, uint8_t* __restrict dst, size_t n,
                   bool stream);

// The threads a decode of `work` bytes (picture and channels) shares out: the processors this
// process may run on, at most eight, and one for every 2 MiB; one for small pictures.
unsigned RowThreads(size_t work);

// Calls work(first, last) for blocks of rows in turn on up to `threads` threads: the caller's
// and threads of a pool kept for this; returns when every row is done. Pool threads that are
// busy elsewhere or late leave their share to the others. `work` must not throw. The picture's
// fresh pages are first touched on these threads too, so the page faults are taken in parallel.
void ForRowBlocks(uint32_t rows, size_t rowBytes, unsigned threads, void (*call)(void*, uint32_t, uint32_t),
                  void* context);
template <class Work>
void ForRowBlocks(uint32_t rows, size_t rowBytes, unsigned threads, Work&& work) {
    ForRowBlocks(
        rows, rowBytes, threads,
        [](void* w, uint32_t first, uint32_t last) { (*static_cast<std::remove_reference_t<Work>*>(w))(first, last); },
        static_cast<void*>(&work));
}

}  // namespace img
