/*
 * Carries a drag stamp as the text "id:pid:token" behind a small binary header, and reads it back.
 * Decoding checks the header, then finds the text's end, then parses three strict numbers, and
 * stops at the first failure. Acceptance builds on decoding and compares the pid and token with
 * the caller's.
 */
#include "ftp/FtpDragPayload.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "common/ByteReader.h"
#include "common/ByteWriter.h"

namespace orv::ftp {

std::vector<uint8_t> EncodeFtpDragPayload(const FtpDragStamp& stamp) {
    ByteWriter w(kFtpDragPayloadSize);
    w.U32LE(uint32_t(kFtpDragEntryOffset));
    w.Zeros(8);  // drop point
    w.U32LE(0);  // non-client flag
    w.U32LE(0);  // wide-character flag
    const std::string entry =
        std::to_string(stamp.id) + ":" + std::to_string(stamp.pid) + ":" + std::to_string(stamp.token);
    // Three 20-digit numbers and two colons fit in the 260 characters with room to spare.
    w.FixedString(entry, kFtpDragPayloadSize - kFtpDragEntryOffset);
    return w.Take();
}

namespace {

// One unsigned decimal number of plain digits (no sign, no spaces, no leading zeros beyond "0").
template <typename T>
bool TakeNumber(std::string_view& text, T& out, char end) {
    size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
    // "0" passes but "07" does not, so a number has just one accepted spelling.
    if (n == 0 || (n > 1 && text[0] == '0')) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + n, out);
    // Digits alone are not enough: a value too large for T fails here.
    if (ec != std::errc() || ptr != text.data() + n) return false;
    text.remove_prefix(n);
    // The last number has no separator; the view stops before the NUL, so nothing may be left.
    if (end == '\0') return text.empty();
    if (text.empty() || text.front() != end) return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

FtpDragDecoded DecodeFtpDragPayload(const uint8_t* data, size_t size) {
    FtpDragDecoded out;
    if (!data || size < kFtpDragEntryOffset + 1) return out;
    ByteReader r(data, size);
    const uint32_t offset = r.U32LE();
    // Passes over the drop point and the non-client flag, which are not checked.
    r.Skip(12);
    const uint32_t wide = r.U32LE();
    if (offset != kFtpDragEntryOffset || wide != 0) {
        out.error = FtpDragPayloadError::BadHeader;
        return out;
    }
    // Bounds the search by both the received bytes and the longest entry plus its NUL. Bytes after
    // the first NUL are ignored.
    const size_t room = std::min(size - kFtpDragEntryOffset, kFtpDragEntryMax + 1);
    const auto* entry = reinterpret_cast<const char*>(data + kFtpDragEntryOffset);
    const void* nul = std::memchr(entry, 0, room);
    if (!nul) {
        out.error = FtpDragPayloadError::NoTerminator;
        return out;
    }
    std::string_view text(entry, size_t(static_cast<const char*>(nul) - entry));
    FtpDragStamp s;
    if (!TakeNumber(text, s.id, ':') || !TakeNumber(text, s.pid, ':') || !TakeNumber(text, s.token, '\0') ||
        s.id == 0) {
        out.error = FtpDragPayloadError::BadEntry;
        return out;
    }
    out.error = FtpDragPayloadError::None;
    out.stamp = s;
    return out;
}

FtpDragDecoded AcceptFtpDragPayload(const uint8_t* data, size_t size, uint32_t pid, uint64_t token) {
    FtpDragDecoded out = DecodeFtpDragPayload(data, size);
    if (out.error != FtpDragPayloadError::None) return out;
    // The pid goes first: a foreign payload reports OtherProcess even when its token differs too.
    // The stamp stays filled in on either error.
    if (out.stamp.pid != pid)
        out.error = FtpDragPayloadError::OtherProcess;
    else if (out.stamp.token != token)
        out.error = FtpDragPayloadError::StaleToken;
    return out;
}

}  // namespace orv::ftp
