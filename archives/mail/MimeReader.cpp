/*
 * Reads a mail file through one growing buffer and stops at multipart boundary lines, so that a
 * caller sees the body of a part as if it were a whole file. The unread bytes are the count_ bytes
 * from pos_ on. The open boundaries form a stack, outermost first, and hit_ is the level whose
 * boundary line was reached; hit_ >= Depth() means none. A hit leaves pos_ on the LF before the
 * boundary line, and character reads give -1 until NextPart moves on.
 */
#include "archives/mail/MimeReader.h"

#include <algorithm>
#include <cstring>

namespace orv::archives::mail {

namespace {
constexpr size_t kInitialBuffer = 1024;
constexpr size_t kLookAhead = 73;  // LF, two hyphens and the longest boundary text
}  // namespace

MimeReader::MimeReader(const std::filesystem::path& path) : in_(path), buffer_(kInitialBuffer) {}

size_t MimeReader::ReadMore(char* dst, size_t max) { return in_.Read(dst, max); }

void MimeReader::PushBoundary(std::string_view boundary) {
    // Tested before the push: the deeper stack would turn the old "no hit" value into a hit on the
    // new level. A pending hit of an outer level stays.
    bool noHit = hit_ >= Depth();
    boundaries_.emplace_back(boundary.substr(0, kBoundaryMax));
    if (noHit) hit_ = Depth();
}

void MimeReader::PutBackLineFeed() {
    hit_ = Depth();
    if (pos_ == 0) {
        if (count_ == buffer_.size()) buffer_.resize(buffer_.size() + 1);
        std::memmove(buffer_.data() + 1, buffer_.data(), count_);
        pos_ = 1;
    }
    buffer_[--pos_] = '\n';
    ++count_;
}

int MimeReader::ReadCharSlow() {
    if (hit_ < Depth()) return -1;
    if (count_ == 0) {
        pos_ = 0;
        count_ = ReadMore(buffer_.data(), buffer_.size());
        if (count_ == 0) {
            // Level 0 is below any open depth, so later reads and NextPart calls see the end at
            // once.
            hit_ = 0;  // the file has ended: every level ends
            return -1;
        }
    }
    if (buffer_[pos_] == '\n' && IsBoundaryLine()) return -1;
    --count_;
    return static_cast<unsigned char>(buffer_[pos_++]);
}

// Expects pos_ on an LF. Levels are tried from the outermost, so an outer boundary wins over an
// inner one with the same text.
bool MimeReader::IsBoundaryLine() {
    bool hyphens = count_ >= 3 && buffer_[pos_ + 1] == '-' && buffer_[pos_ + 2] == '-';
    if (count_ < 3 || (count_ < kLookAhead && hyphens)) {
        size_t free = buffer_.size() - (pos_ + count_);
        // With pos_ 1000 and 20 bytes unread in a 1024-byte buffer, only 4 are free; moving the
        // rest to the front frees 1004.
        if (free + count_ < kLookAhead && pos_ != 0) {
            std::memmove(buffer_.data(), buffer_.data() + pos_, count_);
            pos_ = 0;
            free = buffer_.size() - count_;
        }
        count_ += ReadMore(buffer_.data() + pos_ + count_, free);
    }
    if (count_ < 3 || buffer_[pos_ + 1] != '-' || buffer_[pos_ + 2] != '-') return false;
    for (int level = 0; level < Depth(); ++level) {
        const std::string& b = boundaries_[size_t(level)];
        if (count_ >= 3 + b.size() && std::memcmp(buffer_.data() + pos_ + 3, b.data(), b.size()) == 0) {
            hit_ = level;
            return true;
        }
    }
    return false;
}

// Takes at most size - 1 characters. The line before a boundary comes without its LF, which stays
// unread for NextPart.
bool MimeReader::ReadLine(std::string& line, size_t size) {
    line.clear();
    if (size == 0) return false;
    while (line.size() + 1 < size) {
        // The characters before the next LF come straight from the buffer; an LF goes through
        // ReadChar for the boundary test.
        size_t room = size - 1 - line.size();
        size_t span = std::min(count_, room);
        const char* start = buffer_.data() + pos_;
        const void* lf = span ? std::memchr(start, '\n', span) : nullptr;
        size_t plain = lf ? size_t(static_cast<const char*>(lf) - start) : span;
        if (plain > 0) {
            line.append(start, plain);
            pos_ += plain;
            count_ -= plain;
            continue;
        }
        int c = ReadChar();
        if (c < 0) break;
        line.push_back(char(c));
        if (c == '\n') break;
    }
    return !line.empty();
}

// The text must not point into buffer_, which may be resized or shifted here. A shift leaves one
// byte free in front, room for a later PutBackLineFeed.
void MimeReader::UnreadLine(std::string_view text) {
    size_t n = text.size();
    if (buffer_.size() < count_ + n + 1) buffer_.resize(count_ + n + 1);
    if (pos_ < n + 1) {
        if (buffer_.size() < n + 1 + count_) buffer_.resize(n + 1 + count_);
        std::memmove(buffer_.data() + n + 1, buffer_.data() + pos_, count_);
        pos_ = n + 1;
    }
    pos_ -= n;
    std::memcpy(buffer_.data() + pos_, text.data(), n);
    count_ += n;
}

// Returns 0 when another part follows and 1 when the level has ended. Call it once reads have
// given -1. For an outer hit it drops one level per call and keeps hit_, so the next call goes on
// from there.
int MimeReader::NextPart() {
    if (hit_ < Depth() - 1) {
        // A boundary line of an enclosing level: this level ends, and so does that part.
        boundaries_.pop_back();
        return 1;
    }
    if (count_ == 0 || Depth() == 0) return 1;
    // At the LF of a boundary line of the innermost level.
    size_t skip = std::min(count_, 3 + boundaries_.back().size());
    pos_ += skip;
    count_ -= skip;
    hit_ = Depth();
    int result = 0;
    int c = ReadChar();
    if (c == '-') {
        c = ReadChar();
        if (c == '-') {
            boundaries_.pop_back();
            hit_ = Depth();
            result = 1;
        }
    }
    while (c != '\n' && c != -1) c = ReadChar();
    return result;
}

// A text that has ended counts as 0, so "ab" sorts before "abc".
int CompareNoCaseN(std::string_view a, std::string_view b, size_t n) {
    auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    for (size_t i = 0; i < n; ++i) {
        int ca = i < a.size() ? fold(static_cast<unsigned char>(a[i])) : 0;
        int cb = i < b.size() ? fold(static_cast<unsigned char>(b[i])) : 0;
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
    return 0;
}

int CompareNoCase(std::string_view a, std::string_view b) {
    return CompareNoCaseN(a, b, std::max(a.size(), b.size()) + 1);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && CompareNoCaseN(text, prefix, prefix.size()) == 0;
}

}  // namespace orv::archives::mail
