/*
 * Loads plain text into a Document and writes it back, with the UTF-8 and Windows-1252 conversions
 * this takes. ReadPlainText settles the encoding and the line end style and stores both in the
 * document, where WritePlainText looks them up. Run text is UTF-8 in between, so Windows-1252
 * bytes exist only at load and save.
 */
#include "docviewers/rtf/RtfModel.h"

#include <array>

namespace orv::docviewers::rtf {
namespace {

// Windows-1252's 0x80-0x9F; 0 where the code page leaves a byte undefined (it then reads as
// the C1 control of the same value, as the system's converters do).
constexpr std::array<uint16_t, 32> kCp1252High = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The byte for a code point, or -1 when the code page has none. U+20AC gives 0x80 and U+0081 gives
// 0x81, since that slot is 0, but U+0080 gives -1 because byte 0x80 already stands for U+20AC.
int Cp1252Of(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
    for (size_t i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] == cp) return int(0x80 + i);
    if (cp >= 0x80 && cp <= 0x9F && kCp1252High[cp - 0x80] == 0) return int(cp);
    return -1;
}

// Next code point of valid UTF-8 at `i`.
uint32_t DecodeUtf8(std::string_view s, size_t& i) {
    const auto b = static_cast<uint8_t>(s[i]);
    if (b < 0x80) return s[i++], b;
    // n counts the continuation bytes, and the mask keeps the lead byte's payload: E2 82 AC has n
    // = 2 and mask 0x0F, which gives 2, then 0x82, then 0x20AC.
    const int n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    uint32_t cp = b & (0x3F >> n);
    // The size check stops a sequence cut short from being read past the end; i may still land
    // beyond the size, so callers must loop on i < size.
    for (int k = 0; k < n && i + 1 + k < s.size(); ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[i + 1 + k]) & 0x3F);
    i += 1 + n;
    return cp;
}

}  // namespace

void AppendWindows1252(std::string& out, uint8_t b) {
    if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80] != 0)
        AppendUtf8(out, kCp1252High[b - 0x80]);
    else
        AppendUtf8(out, b);
}

bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const auto b = static_cast<uint8_t>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        int len;
        // Smallest code point that needs this length; anything below it is an overlong form.
        uint32_t min;
        if ((b & 0xE0) == 0xC0)
            len = 1, min = 0x80;
        else if ((b & 0xF0) == 0xE0)
            len = 2, min = 0x800;
        else if ((b & 0xF8) == 0xF0)
            len = 3, min = 0x10000;
        else
            return false;
        if (i + len >= n) return false;
        uint32_t cp = b & (0x3F >> len);
        for (int k = 1; k <= len; ++k) {
            const auto c = static_cast<uint8_t>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // C0 80, for instance, decodes to 0, which is below 0x80, and is refused. Surrogates and
        // values past U+10FFFF fail here too.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += 1 + len;
    }
    return true;
}

std::string Document::PlainText() const {
    std::string out;
    for (const Paragraph& p : paragraphs) {
        for (const Run& r : p.runs) out += r.text;
        out += '\n';
    }
    return out;
}

// Name and charset must both match, so one face with two charsets takes two entries. New fonts go
// at the end, which keeps the indexes already held by runs valid.
int32_t Document::FontIndex(std::string_view name, int32_t charset) {
    for (size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i].name == name && fonts[i].charset == charset) return int32_t(i);
    fonts.push_back({std::string(name), charset});
    return int32_t(fonts.size() - 1);
}

void Document::MergeRuns() {
    for (Paragraph& p : paragraphs) {
        std::vector<Run> merged;
        merged.reserve(p.runs.size());
        for (Run& r : p.runs) {
            // A picture run has empty text too, so only the picture index tells it from a run to
            // drop.
            if (r.picture < 0 && r.text.empty()) continue;
            // Pictures never join, and text joins only within the same object, because an object's
            // runs must stay distinguishable from the text around them.
            if (!merged.empty() && r.picture < 0 && merged.back().picture < 0 && merged.back().format == r.format &&
                merged.back().object == r.object)
                merged.back().text += r.text;
            else
                merged.push_back(std::move(r));
        }
        p.runs = std::move(merged);
    }
}

Document ReadPlainText(std::string_view bytes) {
    Document doc;
    std::string_view body = bytes;
    std::string text;
    // If the bytes after the mark are not valid UTF-8, the whole input, mark included, is read as
    // Windows-1252.
    if (body.starts_with("\xEF\xBB\xBF") && IsValidUtf8(body.substr(3))) {
        doc.textEncoding = TextEncoding::Utf8Bom;
        text.assign(body.substr(3));
    } else if (IsValidUtf8(body)) {
        doc.textEncoding = TextEncoding::Utf8;
        text.assign(body);
    } else {
        doc.textEncoding = TextEncoding::Windows1252;
        text.reserve(body.size() + body.size() / 8);
        for (char c : body) AppendWindows1252(text, static_cast<uint8_t>(c));
    }
    // One flag serves the whole text: a single CR LF anywhere sets it.
    doc.usesCrLf = text.find("\r\n") != std::string::npos;
    size_t start = 0;
    const size_t n = text.size();
    // Runs one step past the last character to close the final line. "a\n" gives "a" and an empty
    // paragraph, and empty input gives one empty paragraph.
    for (size_t i = 0; i <= n; ++i) {
        if (i < n && text[i] != '\n' && text[i] != '\r') continue;
        Paragraph p;
        if (i > start) p.runs.push_back({text.substr(start, i - start), {}, -1});
        doc.paragraphs.push_back(std::move(p));
        // Steps over the LF so that CR LF ends one line, not two.
        if (i < n && text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    return doc;
}

std::string WritePlainText(const Document& doc) {
    std::string out;
    if (doc.textEncoding == TextEncoding::Utf8Bom) out = "\xEF\xBB\xBF";
    const char* eol = doc.usesCrLf ? "\r\n" : "\n";
    for (size_t pi = 0; pi < doc.paragraphs.size(); ++pi) {
        for (const Run& r : doc.paragraphs[pi].runs) {
            if (doc.textEncoding != TextEncoding::Windows1252) {
                // Comparing single bytes is enough here: the line break is ASCII and cannot occur
                // inside a multibyte UTF-8 sequence.
                for (char c : r.text) {
                    if (c == kLineBreak)
                        out += eol;
                    else
                        out += c;
                }
                continue;
            }
            for (size_t i = 0; i < r.text.size();) {
                // Moves i past the whole character, which is why the loop has no increment of its
                // own.
                const uint32_t cp = DecodeUtf8(r.text, i);
                if (cp == uint32_t(kLineBreak)) {
                    out += eol;
                    continue;
                }
                const int b = Cp1252Of(cp);
                out += b < 0 ? '?' : char(b);
            }
        }
        // Paragraphs are the lines between line ends: a text that ended with one has an empty last.
        if (pi + 1 < doc.paragraphs.size()) out += eol;
    }
    return out;
}

}  // namespace orv::docviewers::rtf
