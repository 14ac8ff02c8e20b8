// The second-start hand-over frame: what a second start of Orvix sends to the running instance
// over the per-user socket. The transport (platform/instance) checks the peer's user and bounds
// the byte count; this file gives the bytes their meaning and checks them.
//
// Layout, all fields in order:
//   4 bytes  magic "OVH1"
//   1 byte   kind: 1 raise the running window only, 2 open a path
//   4 bytes  length of the path field, little endian (0 for kind 1)
//   n bytes  the path followed by one NUL (n = path length + 1)
// Nothing may follow. A path must be absolute (the sender resolves it), hold no NUL before the
// terminator and be shorter than PATH_MAX. It need not be UTF-8: Linux file names are bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orv::app {

inline constexpr size_t kHandOverPathMax = 4096;  // PATH_MAX, terminator included
inline constexpr size_t kHandOverHeaderSize = 9;
inline constexpr size_t kHandOverFrameMax = kHandOverHeaderSize + kHandOverPathMax;

enum class HandOverKind : uint8_t { Raise = 1, OpenPath = 2 };

struct HandOverRequest {
    HandOverKind kind = HandOverKind::Raise;
    std::string path;  // absolute; empty for Raise
};

enum class HandOverResult {
    Ok,
    Truncated,  // fewer bytes than the header or the length field says
    BadMagic,
    BadKind,
    TooLong,  // path field of PATH_MAX or more
    TrailingBytes,
    BadPath,  // no terminator, an inner NUL, a relative path, or a path for Raise
};

// The frame for a request; empty when the request itself is not valid (relative or overlong path).
std::vector<uint8_t> EncodeHandOver(const HandOverRequest& request);
HandOverResult DecodeHandOver(std::span<const uint8_t> frame, HandOverRequest& out);

// The request a second start sends: Raise without a path or with the tray switch, else OpenPath.
HandOverRequest MakeHandOverRequest(const std::string& absolutePath, bool trayStart);

}  // namespace orv::app
