/*
 * Converts UTF-16, code page 1252 and Mac OS Roman bytes to UTF-8, and checks or repairs text that
 * should already be UTF-8. The converters work out one code point at a time and hand it to
 * AppendUtf8, which does the encoding and replaces what has no UTF-8 form. Checking and repairing
 * share one decoder, Utf8SequenceLength, so both agree on what is well-formed. Nothing is kept
 * between calls.
 */
#include "platform/text/Utf16Text.h"

namespace plat::text {

void AppendUtf8(std::string& out, uint32_t cp) {
    // Done here so that callers may pass lone surrogates unchecked and the output still stays
    // well-formed.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC, for example, is written as E2 82 AC: the top 4 bits, then two groups of 6.
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string Utf16ToUtf8(std::span<const uint8_t> bytes, bool bigEndian, bool stopAtNul) {
    std::string out;
    // The division drops an odd last byte, so unit() never reads past the end for an index below
    // units.
    const size_t units = bytes.size() / 2;
    auto unit = [&](size_t i) -> uint32_t {
        const uint8_t a = bytes[2 * i], b = bytes[2 * i + 1];
        return bigEndian ? (uint32_t(a) << 8 | b) : (uint32_t(b) << 8 | a);
    };
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = unit(i);
        if (u == 0 && stopAtNul) break;
        // A high surrogate in the last unit has no partner to read, so it falls through to the
        // replacement below.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const uint32_t lo = unit(i + 1);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // U+1F600.
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                // Skips the low half; the loop's own step skips the high one. When the pair does
                // not match, only the high half is used up and the next unit is decoded by itself.
                ++i;
                continue;
            }
        }
        AppendUtf8(out, u);  // a lone surrogate becomes U+FFFD
    }
    return out;
}

namespace {

// Bytes 0x80-0x9F of code page 1252 (0 = unassigned).
constexpr uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Bytes 0x80-0xFF of Mac OS Roman.
constexpr uint16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

}  // namespace

std::string Cp1252ToUtf8(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (uint8_t b : bytes) {
        // Only this range needs the table: every other byte of the code page equals its Unicode
        // code point.
        if (b >= 0x80 && b < 0xA0) {
            const uint16_t cp = kCp1252High[b - 0x80];
            // Without the test for 0, an unassigned byte would put a NUL into the text.
            AppendUtf8(out, cp ? cp : 0xFFFD);
        } else {
            AppendUtf8(out, b);
        }
    }
    return out;
}

std::string MacRomanToUtf8(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (uint8_t b : bytes) AppendUtf8(out, b < 0x80 ? b : kMacRomanHigh[b - 0x80]);
    return out;
}

namespace {

// The length of the well-formed sequence at s[i] (1 to 4), 0 when it is not one.
size_t Utf8SequenceLength(std::span<const uint8_t> s, size_t i) {
    // The caller must pass an i below s.size().
    const uint8_t c = s[i];
    if (c < 0x80) return 1;
    size_t n;
    uint32_t cp;
    // From here n counts the continuation bytes, not the whole sequence, and cp starts with the
    // payload bits of the lead byte.
    if ((c & 0xE0) == 0xC0) {
        n = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 3;
        cp = c & 0x07;
    } else {
        // A stray continuation byte (80-BF) or F8-FF cannot start a sequence.
        return 0;
    }
    // Written as a subtraction so that it cannot overflow. With 5 bytes, i = 3 and n = 2, only 2
    // bytes are left where 3 are needed, so the sequence is cut off.
    if (s.size() - i <= n) return 0;
    for (size_t k = 1; k <= n; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    static constexpr uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    // kMin holds the smallest value that needs n continuation bytes; anything below it is an
    // overlong form. C0 80 decodes to 0, which is under 0x80, and is refused.
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n + 1;
}

}  // namespace

// Empty input counts as valid.
bool IsValidUtf8(std::span<const uint8_t> s) {
    for (size_t i = 0; i < s.size();) {
        const size_t n = Utf8SequenceLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string ValidUtf8(std::string_view text) {
    const std::span<const uint8_t> s(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (IsValidUtf8(s)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < s.size();) {
        const size_t n = Utf8SequenceLength(s, i);
        if (n == 0) {
            AppendUtf8(out, 0xFFFD);
            // Moves on by one byte only, so that a good character right behind a broken sequence
            // survives: E2 82 41 becomes two U+FFFD and then "A".
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

}  // namespace plat::text
