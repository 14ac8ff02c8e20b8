// The block a remote drag carries: 281 bytes in the layout of a drop-file list with one entry.
//
//   offset 0   u32 LE  20 (where the list starts)
//   offset 4   8 bytes drop point, zero
//   offset 12  u32     non-client flag, zero
//   offset 16  u32     wide-character flag, zero (the entry is single-byte text)
//   offset 20  the entry "<id>:<pid>:<token>" in decimal, NUL-terminated; zeros to the end
//
// The id names a source in this process's table of drag sources (never an address); pid and
// token say which process made the block. A block from another process, with a stale token or
// with anything but the exact entry grammar is refused, so whatever a foreign program puts on
// the drag never becomes a lookup of ours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv::ftp {

inline constexpr size_t kFtpDragPayloadSize = 281;
inline constexpr size_t kFtpDragEntryOffset = 20;
// Characters of the entry before its NUL.
inline constexpr size_t kFtpDragEntryMax = kFtpDragPayloadSize - kFtpDragEntryOffset - 1;

struct FtpDragStamp {
    uint64_t id = 0;  // 0 is no source
    uint32_t pid = 0;
    uint64_t token = 0;
    bool operator==(const FtpDragStamp&) const = default;
};

enum class FtpDragPayloadError {
    None,
    TooShort,      // not even the header and one NUL
    BadHeader,     // list offset not 20, or a wide-character list
    NoTerminator,  // the entry runs to the end of the block (or past 260 characters)
    BadEntry,      // not "<id>:<pid>:<token>" in plain decimal, or a number out of range, or id 0
    OtherProcess,  // made by another process
    StaleToken,    // this pid, but not this run's token (a reused pid)
};

// The 281-byte block of a stamp.
std::vector<uint8_t> EncodeFtpDragPayload(const FtpDragStamp& stamp);

struct FtpDragDecoded {
    FtpDragPayloadError error = FtpDragPayloadError::TooShort;
    FtpDragStamp stamp;
};
// Reads a block's stamp without judging where it came from.
FtpDragDecoded DecodeFtpDragPayload(const uint8_t* data, size_t size);
// Reads a block and accepts it only when `pid` and `token` (this process's) made it.
FtpDragDecoded AcceptFtpDragPayload(const uint8_t* data, size_t size, uint32_t pid, uint64_t token);

}  // namespace orv::ftp
