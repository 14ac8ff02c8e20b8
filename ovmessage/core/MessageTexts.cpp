#include "ovmessage/core/MessageTexts.h"

#include <cmath>
#include <cstdio>

#include "common/DigitGrouping.h"
#include "common/ResourceText.h"

const res::StringTable& OVMessageStringTable();

namespace orv::ovmessage {

std::string LibraryText(unsigned id) {
    const char* text = OVMessageStringTable().Find(id);
    return text ? std::string(text) : std::string();
}

std::string FillTemplate(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(text.size() + 32);
    auto next = values.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd') &&
            next != values.end()) {
            out.append(*next++);
            ++i;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string LibraryTextWith(unsigned id, std::initializer_list<std::string_view> values) {
    return FillTemplate(LibraryText(id), values);
}

std::string FormatWithCommas(uint32_t value) { return FormatInt64WithCommas(int64_t(value)); }

std::string FormatSizeWithCommas(double value) {
    if (!(value >= 0.5)) return "0";  // also NaN
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.0f", std::round(value));
    std::string text = digits;
    InsertThousandsSeparators(text, ",");
    return text;
}

std::string FormatBytesWithCommas(uint64_t value) {
    std::string text = std::to_string(value);
    InsertThousandsSeparators(text, ",");
    return text;
}

std::string ToValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = p[i];
        size_t len = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            out.push_back(char(c));
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF)
            len = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF)
            len = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4)
            len = 4, cp = c & 0x07;
        bool ok = len != 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values above U+10FFFF are invalid too.
        if (ok && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                   (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (ok) {
            out.append(text.substr(i, len));
            i += len;
        } else {
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    return out;
}

bool DiffersIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return true;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return true;
    }
    return false;
}

}  // namespace orv::ovmessage
