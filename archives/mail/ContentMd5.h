// The MD5 digest of a part's decoded content and its Content-MD5 text (RFC 1864): the 16
// digest bytes in base64, 24 characters ending in "==".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

typedef struct _GChecksum GChecksum;

namespace orv::archives::mail {

class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    void Update(const void* data, size_t size);
    void Update(std::string_view text) { Update(text.data(), text.size()); }
    // Finishes the digest; the context starts over afterwards.
    std::array<uint8_t, 16> Final();

private:
    GChecksum* sum_;
};

// Finishes the digest and gives its Content-MD5 text.
std::string MakeContentMD5Text(Md5& md5);
// The base64 text of 16 digest bytes.
std::string ContentMD5Text(const std::array<uint8_t, 16>& digest);
// True when the field value, from its first character that is neither blank nor inside a
// comment, begins with the 24 characters of `digestText` (exact case; what follows is not
// looked at). Defined with the header parser, whose rules for blanks and comments it follows.
bool ContentMD5Matches(std::string_view digestText, std::string_view fieldValue);

}  // namespace orv::archives::mail
