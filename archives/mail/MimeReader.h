// A buffered character reader over a mail file that knows the boundaries of the multipart
// bodies open around the current part, outermost first. At a boundary line of any open level
// the reader reports the end of the input, so each part reads like a file of its own;
// NextPart moves past the boundary line and tells whether the level goes on.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "archives/formats/TextStream.h"

namespace orv::archives::mail {

class MimeReader {
public:
    // Reads the file as text (CR LF arrives as LF).
    explicit MimeReader(const std::filesystem::path& path);
    bool IsOpen() const { return in_.IsOpen(); }

    int Depth() const { return int(boundaries_.size()); }
    // Opens a level; a boundary text longer than 70 characters is cut to its first 70.
    void PushBoundary(std::string_view boundary);
    // Clears the hit and puts one LF in front of the unread characters, so that a boundary
    // line right at the read position is found.
    void PutBackLineFeed();
    // The next character (0-255) of the current part, -1 at its end.
    int ReadChar() {
        if (count_ > 0 && buffer_[pos_] != '\n') {
            --count_;
            return static_cast<unsigned char>(buffer_[pos_++]);
        }
        return ReadCharSlow();
    }
    // A line of at most size - 1 characters, its LF included. False when nothing was read.
    bool ReadLine(std::string& line, size_t size);
    // Puts text back: the next reads return it first.
    void UnreadLine(std::string_view text);
    // After the current part ended: 0 when another part of the innermost level follows, 1
    // when that level has ended.
    int NextPart();

private:
    static constexpr size_t kBoundaryMax = 70;
    int ReadCharSlow();
    bool IsBoundaryLine();
    size_t ReadMore(char* dst, size_t max);

    TextStream in_;
    std::vector<char> buffer_;
    size_t pos_ = 0;
    size_t count_ = 0;
    std::vector<std::string> boundaries_;
    int hit_ = 0;  // below Depth(): a boundary line of that level was met
};

// ASCII case-insensitive comparisons: only a-z fold onto A-Z; bytes compare unsigned.
int CompareNoCase(std::string_view a, std::string_view b);
int CompareNoCaseN(std::string_view a, std::string_view b, size_t n);
// True when `text` begins with `prefix`, ASCII case ignored.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace orv::archives::mail
