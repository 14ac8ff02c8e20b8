// Reading streams out of a compound file (the sector-based "file system in a file" that older
// office programs store their documents in), over a byte span the caller keeps alive.
//
// Every sector number, chain and size read from the file is checked: a chain that leaves the
// file or loops, a sector size other than 512 or 4096 bytes, a directory whose sibling links
// form a cycle, a stream larger than the limit, all fail with a reason instead of reading
// outside the span. Nothing is shared between objects, so any thread may use its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/GlobalBlock.h"

namespace orv {

enum class CompoundResult : uint8_t {
    Ok,
    NotCompound,  // no compound-file signature
    Truncated,    // a structure or a stream runs past the end of the data
    Damaged,      // values that cannot be right (loops, bad sector numbers, bad shifts)
    TooLarge,     // a stream beyond the limit
    NotFound,     // no such stream
};

struct CompoundLimits {
    // Streams claiming more bytes than this are refused.
    uint64_t maxStreamSize = uint64_t(1) << 31;
};

// One directory entry.
struct CompoundEntry {
    std::string name;  // UTF-8
    uint8_t type = 0;  // 1 storage, 2 stream, 5 root
    uint32_t left = 0xFFFFFFFF;
    uint32_t right = 0xFFFFFFFF;
    uint32_t child = 0xFFFFFFFF;
    uint32_t start = 0;
    uint64_t size = 0;
};

class CompoundFile {
public:
    // Reads header, sector tables and directory. The span must outlive this object.
    CompoundResult Open(std::span<const uint8_t> bytes, const CompoundLimits& limits = {});
    // Why the last call failed ("FAT chain of stream 3 loops"); empty after success.
    const std::string& Reason() const { return reason_; }

    const std::vector<CompoundEntry>& Entries() const { return entries_; }
    // The streams held directly by the root storage (not those of nested storages), in the
    // order of the directory tree.
    const std::vector<uint32_t>& RootStreams() const { return rootStreams_; }
    // The index of the root storage's stream named `name` (ASCII letters compare without case),
    // or -1.
    int64_t FindRootStream(std::string_view name) const;

    // The whole stream of entry `index`; a block of exactly its size (empty for an empty
    // stream).
    CompoundResult ReadStream(uint32_t index, GlobalBlock& out);
    // As above, into a vector.
    CompoundResult ReadStream(uint32_t index, std::vector<uint8_t>& out);
    // The stream as a view into the data when its sectors lie one after another in the file
    // (what writers usually produce for large streams): no copy. Empty when the stream is
    // scattered, in the mini stream, empty or damaged; ReadStream then serves.
    std::span<const uint8_t> ContiguousStream(uint32_t index);

    uint32_t SectorSize() const { return sectorSize_; }

private:
    CompoundResult Fail(CompoundResult r, std::string reason);
    CompoundResult ReadFat();
    CompoundResult ReadDirectory();
    CompoundResult CollectRootStreams();
    // Walks a chain of regular sectors from `start`, at most `maxSectors` long (0: until its
    // end); false (with a reason) when it leaves the table or loops.
    bool Chain(uint32_t start, uint64_t maxSectors, std::vector<uint32_t>& out, const char* what);
    CompoundResult ReadInto(uint32_t index, uint8_t* dst, uint64_t size);
    CompoundResult LoadMiniStream();
    // Bytes of regular sector `n` that lie inside the data (a last sector may be cut short).
    size_t SectorBytesAvailable(uint32_t n) const;

    std::span<const uint8_t> data_;
    CompoundLimits limits_;
    std::string reason_;
    uint32_t sectorShift_ = 9;
    uint32_t sectorSize_ = 512;
    uint32_t miniShift_ = 6;
    uint32_t miniCutoff_ = 4096;
    uint32_t miniFatStart_ = 0xFFFFFFFE;
    uint64_t sectorCount_ = 0;  // sectors (wholly or partly) inside the data
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    bool miniLoaded_ = false;
    std::vector<uint8_t> miniStream_;
    std::vector<CompoundEntry> entries_;
    std::vector<uint32_t> rootStreams_;
};

// True when the bytes begin with the compound-file signature.
bool HasCompoundSignature(std::span<const uint8_t> bytes);

}  // namespace orv
