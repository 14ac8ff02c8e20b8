// The bytes of a file shown in the hex viewer, with the user's edits on top.
//
// HexByteSource reads a regular file through its own descriptor with pread and a small bounded
// block cache: the file is never read whole and never mapped (a file truncated elsewhere would
// fault a mapping). The descriptor keeps a deleted or replaced file readable until a reload.
//
// HexPieceTable lays the edits over the source as a list of pieces (spans of the file, spans of
// added bytes, runs of zeros). Reading, overwriting, inserting and deleting cost in proportion to
// the number of pieces, never to the size of the file. Offsets are 64-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/fs/UniqueFd.h"

namespace orv::docviewers {

enum class HexOpenResult { Ok, NotFound, NotRegular, Unreadable };

class HexByteSource {
public:
    static constexpr size_t kBlockSize = 16 * 1024;
    static constexpr size_t kMaxBlocks = 32;  // the cache never holds more than 512 KiB

    // Opens a regular file for reading; null with the reason otherwise (a FIFO, a device or a
    // folder is not regular; the open itself never blocks).
    static std::shared_ptr<HexByteSource> Open(const std::filesystem::path& path, HexOpenResult* why = nullptr,
                                               int* err = nullptr);

    // The size the file had when it was opened.
    uint64_t Size() const { return size_; }
    int Fd() const { return fd_.get(); }

    // Copies up to `count` bytes from `offset` through the cache; answers how many could be read
    // (fewer when the file has shrunk since it was opened, which Shrunk() then reports).
    size_t Read(uint64_t offset, uint8_t* out, size_t count);
    // The same without the cache, for long scans on another thread (pread only, thread-safe).
    size_t ReadDirect(uint64_t offset, uint8_t* out, size_t count) const;
    bool Shrunk() const;
    // Bytes fetched from the file so far (through the cache).
    uint64_t BytesFetched() const;

private:
    HexByteSource(plat::UniqueFd fd, uint64_t size) : fd_(std::move(fd)), size_(size) {}
    struct Block {
        std::vector<uint8_t> bytes;  // as many as could be read
        std::list<uint64_t>::iterator lru;
    };
    const Block& Fetch(uint64_t index);

    plat::UniqueFd fd_;
    uint64_t size_;
    mutable std::mutex mutex_;
    std::unordered_map<uint64_t, Block> blocks_;
    std::list<uint64_t> lru_;  // most recent first
    uint64_t fetched_ = 0;
    mutable bool shrunk_ = false;
};

class HexPieceTable {
public:
    enum class Kind : uint8_t { Original, Added, Zero };
    struct Piece {
        Kind kind = Kind::Zero;
        uint64_t length = 0;
        uint64_t source = 0;                              // Original: file offset; Added: offset in buf
        std::shared_ptr<const std::vector<uint8_t>> buf;  // Added only
    };

    HexPieceTable() = default;
    // The whole of `source` as one piece (an empty table for an empty file or no source).
    explicit HexPieceTable(std::shared_ptr<HexByteSource> source);

    uint64_t Length() const { return length_; }
    const std::shared_ptr<HexByteSource>& Source() const { return source_; }
    const std::vector<Piece>& Pieces() const { return pieces_; }
    // True when no piece differs from the file as opened.
    bool Unchanged() const;

    // Copies up to `count` bytes from `offset`; answers how many lie inside the data. Bytes the
    // file no longer holds read as zero and set *unreadable when given.
    size_t GetBytes(uint64_t offset, uint8_t* out, size_t count, bool* unreadable = nullptr) const;
    // The same through ReadDirect (no cache): for workers holding a copy of the table.
    size_t GetBytesDirect(uint64_t offset, uint8_t* out, size_t count) const;
    uint8_t ByteAt(uint64_t offset) const;

    // Replaces the bytes from `offset` on (within the data: what runs past the end is dropped).
    void Overwrite(uint64_t offset, const uint8_t* bytes, size_t count);
    void Insert(uint64_t offset, const uint8_t* bytes, size_t count);
    void InsertZeros(uint64_t offset, uint64_t count);
    // Removes [from, to); both are clamped to the data.
    void Delete(uint64_t from, uint64_t to);

    // True when an original span reaches past what the file now holds (it shrank in place).
    bool NeedsMissingBytes() const;

private:
    // Splits so that a piece starts at `offset`; answers its index (pieces_.size() at the end).
    size_t SplitAt(uint64_t offset);
    size_t IndexOf(uint64_t offset) const;  // the piece holding offset (< length)
    void Reindex(size_t from);
    void InsertPiece(uint64_t offset, Piece piece);
    template <class ReadFn>
    size_t Collect(uint64_t offset, uint8_t* out, size_t count, bool* unreadable, ReadFn&& read) const;

    std::shared_ptr<HexByteSource> source_;
    std::vector<Piece> pieces_;
    std::vector<uint64_t> starts_;  // offset of each piece
    uint64_t length_ = 0;
};

// The result of a save.
struct HexSaveResult {
    bool ok = false;
    bool missingBytes = false;  // refused: the file shrank and some shown bytes could not be read
    std::string error;
};

// Writes the table to `target` through a temporary file beside it (a symlink is followed; mode
// and owner are kept): unchanged spans are copied inside the kernel and holes stay holes, every
// write is checked, the file is flushed and renamed over the target. On any failure the target
// is untouched.
HexSaveResult SaveHexPieces(const HexPieceTable& table, const std::filesystem::path& target);

// The first offset at or after `from` where `pattern` occurs, or -1; `cancel` (optional) is polled
// between chunks and stops the scan with -1. Reads without the cache (a worker's copy of the table).
int64_t FindInPieces(const HexPieceTable& table, const std::vector<uint8_t>& pattern, uint64_t from,
                     const std::atomic<bool>* cancel = nullptr);

}  // namespace orv::docviewers
