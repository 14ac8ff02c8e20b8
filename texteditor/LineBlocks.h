// Memory for the lines of a loaded file: a few large blocks that the lines are cut from, instead
// of one allocation per line. The blocks are freed all at once with the buffer's lines; a line that
// outgrows its place moves to memory of its own.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orv {

class LineBlocks {
public:
    LineBlocks() = default;
    LineBlocks(const LineBlocks&) = delete;
    LineBlocks& operator=(const LineBlocks&) = delete;
    LineBlocks(LineBlocks&& other) noexcept { swap(other); }
    LineBlocks& operator=(LineBlocks&& other) noexcept {
        if (this != &other) {
            Clear();
            swap(other);
        }
        return *this;
    }
    ~LineBlocks() { Clear(); }

    // The next block holds at least `bytes` (a hint from the file size); 0: the default size.
    void ExpectBytes(size_t bytes) { m_expect = bytes; }
    // `size` bytes of a block; throws std::bad_alloc when no memory is left.
    char* Take(size_t size);
    // Grows the newest piece taken (`have` bytes at `piece`) by `more` bytes: in place when its
    // block has room, else it moves to a new block. Returns where the piece is now.
    char* Grow(char* piece, size_t have, size_t more);
    // A block of its own of at least `size` bytes (a whole file is read into it and its lines are
    // cut from it in place); Take never hands out its bytes. Throws std::bad_alloc.
    char* TakeOwnBlock(size_t size);
    // Grows the newest own block to at least `size` bytes; it may move, so no line may point into
    // it yet. Returns its new place; throws std::bad_alloc (the block stays as it was).
    char* GrowOwnBlock(size_t size);
    // Keeps `text` (taken whole, not copied) with the blocks; lines may be cut from its bytes,
    // which stay where they are until the blocks are freed. Returns its bytes.
    char* Keep(std::string&& text);
    // The byte size of the newest own block.
    size_t OwnBlockSize() const { return m_blocks.empty() ? 0 : m_blocks.back().second; }
    void Clear();
    // Takes the blocks of `other` (which is left empty); they are freed with these.
    void Adopt(LineBlocks&& other);
    void swap(LineBlocks& other) noexcept {
        m_blocks.swap(other.m_blocks);
        m_kept.swap(other.m_kept);
        std::swap(m_next, other.m_next);
        std::swap(m_left, other.m_left);
        std::swap(m_expect, other.m_expect);
    }

private:
    std::vector<std::pair<char*, size_t>> m_blocks;
    std::vector<std::unique_ptr<std::string>> m_kept;
    char* m_next = nullptr;
    size_t m_left = 0;
    size_t m_expect = 0;
};

}  // namespace orv
