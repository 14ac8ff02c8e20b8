/*
 * Decodes, encodes and checks UTF-8 one character at a time. DecodeUtf8 carries the rules, and
 * ValidUtf8 and IsUtf8TextWithoutNul step through their bytes by the length it returns. A length
 * of 0 means the bytes end inside a character, and each caller decides what that means.
 */
#include "output/Utf8Text.h"

namespace orv::output {

// The position must lie inside the bytes. An invalid sequence gives U+FFFD with length 1, so the
// caller moves on by a single byte.
size_t DecodeUtf8(std::string_view bytes, size_t at, char32_t& out) {
    const auto b = [&](size_t i) { return uint8_t(bytes[i]); };
    const uint8_t c = b(at);
    if (c < 0x80) {
        out = c;
        return 1;
    }
    size_t len = 0;
    char32_t cp = 0, min = 0;
    if (c >= 0xC2 && c <= 0xDF)
        len = 2, cp = c & 0x1F, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF)
        len = 3, cp = c & 0x0F, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4)
        len = 4, cp = c & 0x07, min = 0x10000;
    else {
        out = kReplacementChar;
        return 1;
    }
    for (size_t i = 1; i < len; ++i) {
        if (at + i >= bytes.size()) return 0;  // may complete with the next bytes
        const uint8_t t = b(at + i);
        // Only the lead byte is used up: E2 41 gives U+FFFD, and the next call still reads the 41
        // as "A".
        if ((t & 0xC0) != 0x80) {
            out = kReplacementChar;
            return 1;
        }
        // After the second byte, E0 80 gives 0 (overlong), ED A0 gives 0x360 (a surrogate) and F4
        // 90 gives 0x110 (past the end).
        cp = (cp << 6) | (t & 0x3F);
        // Overlong forms, surrogates and values past U+10FFFF show up by the second byte.
        if (i == 1 && ((len == 3 && cp < 0x20 && min == 0x800) || (len == 4 && (cp < 0x10 || cp > 0x10F)) ||
                       (len == 3 && cp >= 0x360 && cp <= 0x37F))) {
            out = kReplacementChar;
            return 1;
        }
    }
    out = cp;
    return len;
}

// Encodes whatever it is given, without a range check. U+20AC takes the third branch and becomes
// E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string ValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        char32_t c = 0;
        size_t n = DecodeUtf8(bytes, i, c);
        if (n == 0) c = kReplacementChar, n = 1;
        // The length tells a replaced byte from a real U+FFFD in the text, which decodes with
        // length 3 and is copied as it is.
        if (c == kReplacementChar && n == 1)
            AppendUtf8(out, c);
        else
            out.append(bytes.substr(i, n));
        i += n;
    }
    return out;
}

bool IsUtf8TextWithoutNul(std::string_view bytes, bool mayEndInsideCharacter) {
    for (size_t i = 0; i < bytes.size();) {
        if (bytes[i] == 0) return false;
        char32_t c = 0;
        const size_t n = DecodeUtf8(bytes, i, c);
        // A cut-off character can only be at the end, so a caller that passes just the start of a
        // text can accept it.
        if (n == 0) return mayEndInsideCharacter;
        if (c == kReplacementChar && n == 1) return false;
        i += n;
    }
    return true;
}

}  // namespace orv::output
