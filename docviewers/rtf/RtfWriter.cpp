#include <charconv>
#include <string>

#include "docviewers/rtf/RtfReader.h"

namespace orv::docviewers::rtf {
namespace {

void Number(std::string& out, const char* word, int64_t value) {
    out += '\\';
    out += word;
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, r.ptr);
}

// Text as RTF: ASCII as it is (with \, { and } escaped), tabs and line breaks as words, every
// other character as \uN with "?" for readers that know no Unicode (\uc1 is in force).
void Escaped(std::string& out, std::string_view text) {
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        // A stretch of plain ASCII goes out at once.
        size_t end = i;
        while (end < n) {
            const auto c = static_cast<uint8_t>(text[end]);
            if (c < 0x20 || c >= 0x80 || c == '\\' || c == '{' || c == '}') break;
            ++end;
        }
        if (end > i) {
            out.append(text.data() + i, end - i);
            i = end;
            continue;
        }
        const auto b = static_cast<uint8_t>(text[i]);
        if (b < 0x80) {
            ++i;
            if (b == '\\' || b == '{' || b == '}') {
                out += '\\';
                out += char(b);
            } else if (b == '\t') {
                out += "\\tab ";
            } else if (b == uint8_t(kLineBreak)) {
                out += "\\line ";
            } else if (b >= 0x20) {
                out += char(b);
            }
            continue;
        }
        // The model holds valid UTF-8; a stray byte is written as the replacement character.
        uint32_t cp = 0xFFFD;
        int len = 1;
        if ((b & 0xE0) == 0xC0 && i + 1 < n)
            cp = ((b & 0x1F) << 6) | (text[i + 1] & 0x3F), len = 2;
        else if ((b & 0xF0) == 0xE0 && i + 2 < n)
            cp = ((b & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F), len = 3;
        else if ((b & 0xF8) == 0xF0 && i + 3 < n)
            cp = ((b & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) | (text[i + 3] & 0x3F),
            len = 4;
        i += size_t(len);
        auto unit = [&out](uint32_t u) {
            Number(out, "u", u > 32767 ? int64_t(u) - 65536 : int64_t(u));
            out += '?';
        };
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
        // Some readers drop a blank that directly follows a fallback character; in a group of
        // its own it reaches every reader.
        if (i < n && text[i] == ' ') {
            out += "{ }";
            ++i;
        }
    }
}

void Hex(std::string& out, const std::vector<uint8_t>& data) {
    static const char digits[] = "0123456789abcdef";
    out.reserve(out.size() + data.size() * 2 + data.size() / 64 + 1);
    for (size_t i = 0; i < data.size(); ++i) {
        if (i % 64 == 0) out += '\n';
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
}

}  // namespace

std::string WriteRtf(const Document& doc) {
    // The document's fonts are \f0 to \fN-1 in their order. No \deff: runs that name no font
    // are in the reader's own default face.
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\n{\\fonttbl";
    for (size_t i = 0; i < doc.fonts.size(); ++i) {
        out += "\n{";
        Number(out, "f", int64_t(i));
        out += "\\fnil";
        Number(out, "fcharset", doc.fonts[i].charset);
        out += ' ';
        Escaped(out, doc.fonts[i].name);
        out += ";}";
    }
    out += "}\n";
    // The colour table: the automatic colour first, then each colour used, in order of use.
    std::vector<int32_t> colors;
    auto colorNumber = [&colors](int32_t rgb) {
        for (size_t i = 0; i < colors.size(); ++i)
            if (colors[i] == rgb) return int64_t(i) + 1;
        colors.push_back(rgb);
        return int64_t(colors.size());
    };
    std::string body;
    size_t estimate = 0;
    for (const Paragraph& p : doc.paragraphs) {
        estimate += 48;
        for (const Run& r : p.runs) estimate += r.text.size() + r.text.size() / 8 + 32;
    }
    body.reserve(estimate);
    for (size_t pi = 0; pi < doc.paragraphs.size(); ++pi) {
        const Paragraph& p = doc.paragraphs[pi];
        const ParaFormat& f = p.format;
        body += "\\pard";
        static const char* const aligns[] = {"\\ql", "\\qr", "\\qc", "\\qj"};
        body += aligns[static_cast<int>(f.align) & 3];
        if (f.leftIndent) Number(body, "li", f.leftIndent);
        if (f.rightIndent) Number(body, "ri", f.rightIndent);
        if (f.firstLine) Number(body, "fi", f.firstLine);
        for (int32_t t : f.tabs) Number(body, "tx", t);
        body += ' ';
        if (f.bullet) body += "{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\u8226?}}";
        for (const Run& r : p.runs) {
            const CharFormat& c = r.format;
            body += "{\\plain";
            if (c.font >= 0 && size_t(c.font) < doc.fonts.size()) Number(body, "f", c.font);
            if (c.sizeTwips > 0) Number(body, "fs", (c.sizeTwips + 5) / 10);
            if (c.bold) body += "\\b";
            if (c.italic) body += "\\i";
            if (c.underline) body += "\\ul";
            if (c.strike) body += "\\strike";
            if (c.color >= 0) Number(body, "cf", colorNumber(c.color));
            body += ' ';
            if (r.picture >= 0 && size_t(r.picture) < doc.pictures.size()) {
                const Picture& pic = doc.pictures[size_t(r.picture)];
                static const char* const kinds[] = {"\\pngblip",    "\\jpegblip", "\\dibitmap0",
                                                    "\\wmetafile8", "\\emfblip",  ""};
                body += "{\\pict";
                body += kinds[static_cast<int>(pic.kind) % 6];
                Number(body, "picw", pic.width);
                Number(body, "pich", pic.height);
                if (pic.goalWidth) Number(body, "picwgoal", pic.goalWidth);
                if (pic.goalHeight) Number(body, "pichgoal", pic.goalHeight);
                if (pic.scaleX != 100) Number(body, "picscalex", pic.scaleX);
                if (pic.scaleY != 100) Number(body, "picscaley", pic.scaleY);
                Hex(body, pic.data);
                body += "}";
            } else {
                Escaped(body, r.text);
            }
            body += '}';
        }
        // Every paragraph ends with \par but a last one that holds text: reading gives back as
        // many paragraphs as were written.
        if (pi + 1 < doc.paragraphs.size() || p.runs.empty()) body += "\\par";
        body += '\n';
    }
    if (!colors.empty()) {
        out += "{\\colortbl;";
        for (int32_t rgb : colors) {
            Number(out, "red", (rgb >> 16) & 255);
            Number(out, "green", (rgb >> 8) & 255);
            Number(out, "blue", rgb & 255);
            out += ';';
        }
        out += "}\n";
    }
    out.reserve(out.size() + body.size() + 4);
    out += body;
    out += "}\n";
    return out;
}

}  // namespace orv::docviewers::rtf
