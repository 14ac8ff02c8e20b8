/*
 * Changes the case of text one character at a time, where a byte that starts no valid UTF-8
 * sequence counts as a character of its own. ToLowerText steps through the text by CharLengthAt
 * and hands each slice to ConvertChar, which decodes it, maps the code point and encodes the
 * result. The case rules come from one locale that CaseLocale picks on first use and keeps.
 */
#include "batch/files/NameText.h"

#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <cstring>

namespace orv::batch {
namespace {

// The locale whose case rules apply: the user's when it is UTF-8, else C.UTF-8.
locale_t CaseLocale() {
    // Set up once, on the first call, and never freed, so a later change of the environment has no
    // effect on it.
    static locale_t loc = [] {
        locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
        if (user) {
            const char* codeset = nl_langinfo_l(CODESET, user);
            if (codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)) return user;
            freelocale(user);
        }
        locale_t fallback = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return fallback ? fallback : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return loc;
}

// Decodes one valid UTF-8 character; 0 when `ch` is not exactly one.
char32_t Decode(std::string_view ch) {
    // Sizes 2 to 4 are masked without a look at the marker bits; CharLengthAt tests those first.
    // For C3 A9: (3 << 6) | 0x29 = 0xE9.
    const auto b = [&](size_t i) { return static_cast<unsigned char>(ch[i]); };
    switch (ch.size()) {
    case 1: return b(0) < 0x80 ? b(0) : 0;
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    case 4: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    default: return 0;
    }
}

std::string Encode(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string ConvertChar(std::string_view ch, bool upper) {
    const char32_t c = Decode(ch);
    // NUL and a lone invalid byte both decode to 0 and come back unchanged.
    if (c == 0) return std::string(ch);
    const wint_t w =
        upper ? towupper_l(static_cast<wint_t>(c), CaseLocale()) : towlower_l(static_cast<wint_t>(c), CaseLocale());
    // A mapping that UTF-8 cannot carry, such as a surrogate, keeps the old character.
    if (w == 0 || w > 0x10FFFF || (w >= 0xD800 && w <= 0xDFFF)) return std::string(ch);
    return Encode(static_cast<char32_t>(w));
}

}  // namespace

size_t CharLengthAt(std::string_view text, size_t pos) {
    const auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = at(pos);
    size_t n = 0;
    char32_t min = 0;
    if (lead < 0x80) return 1;
    // C0 and C1 could only lead overlong forms, and leads above F4 only values past 10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 1;
    }
    if (pos + n > text.size()) return 1;
    for (size_t i = 1; i < n; ++i)
        if ((at(pos + i) & 0xC0) != 0x80) return 1;
    const char32_t c = Decode(text.substr(pos, n));
    // Refuses overlong forms: E0 80 80 has the right shape but decodes to 0, below the 0x800
    // minimum for three bytes.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 1;
    return n;
}

std::string UpperChar(std::string_view ch) { return ConvertChar(ch, true); }
std::string LowerChar(std::string_view ch) { return ConvertChar(ch, false); }

std::string ToLowerText(std::string_view text) {
    std::string out;
    // Only an estimate, since a lower-case form may take more or fewer bytes.
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const size_t n = CharLengthAt(text, pos);
        out += LowerChar(text.substr(pos, n));
        pos += n;
    }
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) { return ToLowerText(a) == ToLowerText(b); }

}  // namespace orv::batch
