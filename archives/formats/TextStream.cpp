/*
 * Copies runs of plain bytes straight from one buffer, and sends each CR and a character put back
 * through the inline Get, which keeps the CR LF rule. Unread bytes lie from pos_ up to end_.
 */
#include "archives/formats/TextStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orv::archives {

TextStream::TextStream(const std::filesystem::path& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), buffer_(new char[kBufferSize]) {}

// Overwrites the whole buffer, so it is called only once pos_ has reached end_. A read error other
// than EINTR counts as the end of the input.
bool TextStream::Fill() {
    if (!fd_.valid()) return false;
    for (;;) {
        ssize_t n = ::read(fd_.get(), buffer_.get(), kBufferSize);
        if (n < 0 && errno == EINTR) continue;
        pos_ = 0;
        end_ = n > 0 ? size_t(n) : 0;
        return end_ > 0;
    }
}

bool TextStream::GetPiece(std::string& out, size_t maxChars) {
    out.clear();
    if (pushed_ != kNone && maxChars > 0) {
        int c = Get();
        out.push_back(char(c));
        if (c == '\n') return true;
    }
    while (out.size() < maxChars) {
        if (pos_ == end_ && !Fill()) break;
        // Copy up to the next line end in one piece; a CR goes through Get for the CR LF rule.
        size_t limit = std::min(end_, pos_ + (maxChars - out.size()));
        size_t at = pos_;
        while (at < limit && buffer_[at] != '\n' && buffer_[at] != '\r') ++at;
        out.append(buffer_.get() + pos_, at - pos_);
        pos_ = at;
        if (at == limit) continue;
        // Get may refill the buffer to look past the CR, so limit and at are worked out afresh
        // each round. CR LF counts as one character: "a\r\nb" with maxChars 2 gives "a\n".
        int c = Get();
        out.push_back(char(c));
        if (c == '\n') break;
    }
    return !out.empty();
}

size_t TextStream::Read(char* dst, size_t max) {
    size_t n = 0;
    if (pushed_ != kNone && max > 0) dst[n++] = char(Get());
    while (n < max) {
        if (pos_ == end_ && !Fill()) break;
        size_t limit = std::min(end_, pos_ + (max - n));
        size_t at = pos_;
        while (at < limit && buffer_[at] != '\r') ++at;
        std::memcpy(dst + n, buffer_.get() + pos_, at - pos_);
        n += at - pos_;
        pos_ = at;
        if (at < limit) dst[n++] = char(Get());
    }
    return n;
}

}  // namespace orv::archives
