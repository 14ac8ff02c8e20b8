/*
 * Builds and checks the byte frame by which a second start passes its request to the running
 * instance. MakeHandOverRequest picks the kind, EncodeHandOver writes the frame and DecodeHandOver
 * takes it apart; both directions use the same path check, so whatever one encodes the other
 * accepts.
 */
#include "app/core/HandOver.h"

#include "common/ByteReader.h"
#include "common/ByteWriter.h"

#include <algorithm>

namespace orv::app {
namespace {

constexpr uint8_t kMagic[4] = {'O', 'V', 'H', '1'};

bool PathFieldValid(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    if (path.size() >= kHandOverPathMax) return false;  // with its terminator it fills PATH_MAX at most
    return path.find('\0') == std::string::npos;
}

}  // namespace

// For the path "/a" the length field holds 3, the terminator included, and the frame has 12 bytes.
std::vector<uint8_t> EncodeHandOver(const HandOverRequest& request) {
    if (request.kind == HandOverKind::OpenPath && !PathFieldValid(request.path)) return {};
    if (request.kind == HandOverKind::Raise && !request.path.empty()) return {};
    if (request.kind != HandOverKind::Raise && request.kind != HandOverKind::OpenPath) return {};
    ByteWriter w(kHandOverHeaderSize + request.path.size() + 1);
    w.Bytes(kMagic, sizeof kMagic);
    w.U8(static_cast<uint8_t>(request.kind));
    if (request.kind == HandOverKind::OpenPath) {
        w.U32LE(static_cast<uint32_t>(request.path.size() + 1));
        w.Text(request.path);
        w.U8(0);
    } else {
        w.U32LE(0);
    }
    return w.Take();
}

HandOverResult DecodeHandOver(std::span<const uint8_t> frame, HandOverRequest& out) {
    ByteReader in(frame);
    std::span<const uint8_t> magic = in.Bytes(sizeof kMagic);
    uint8_t kind = in.U8();
    uint32_t n = in.U32LE();
    // Must come before the comparison: std::equal stops at the end of `magic`, so a short one
    // could pass as a match.
    if (!in.Ok()) return HandOverResult::Truncated;
    if (!std::equal(magic.begin(), magic.end(), kMagic)) return HandOverResult::BadMagic;
    if (kind != 1 && kind != 2) return HandOverResult::BadKind;
    if (n > kHandOverPathMax) return HandOverResult::TooLong;
    // The length field must match the rest of the frame exactly, neither more nor less.
    if (in.Remaining() < n) return HandOverResult::Truncated;
    if (in.Remaining() > n) return HandOverResult::TrailingBytes;
    HandOverRequest r;
    r.kind = static_cast<HandOverKind>(kind);
    if (r.kind == HandOverKind::Raise) {
        if (n != 0) return HandOverResult::BadPath;
        out = std::move(r);
        return HandOverResult::Ok;
    }
    std::span<const uint8_t> field = in.Bytes(n);
    // The shortest valid field is "/" with its NUL. Testing n first also keeps back() off an empty
    // span.
    if (n < 2 || field.back() != 0) return HandOverResult::BadPath;
    r.path.assign(reinterpret_cast<const char*>(field.data()), n - 1);
    if (!PathFieldValid(r.path)) return HandOverResult::BadPath;
    // `out` is assigned on success only; after any other result it is unchanged.
    out = std::move(r);
    return HandOverResult::Ok;
}

HandOverRequest MakeHandOverRequest(const std::string& absolutePath, bool trayStart) {
    HandOverRequest r;
    if (absolutePath.empty() || trayStart) return r;
    r.kind = HandOverKind::OpenPath;
    r.path = absolutePath;
    return r;
}

}  // namespace orv::app
