#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "docviewers/rtf/RtfReader.h"

namespace orv::docviewers::rtf {
namespace {

// What is written so far. With a sink, it is handed on in pieces of about kPiece bytes, so a
// large document never stands in memory twice and the first bytes reach the file while the
// rest is made.
class Output {
public:
    static constexpr size_t kPiece = size_t(1) << 20;

    explicit Output(const RtfSink* sink) : sink_(sink) {
        if (sink_) text.reserve(kPiece + kPiece / 4);
    }
    // Hands the piece on once it is full; false when the sink refused an earlier piece.
    bool Pass() {
        if (sink_ && text.size() >= kPiece) Flush();
        return ok_;
    }
    bool Finish() {
        if (sink_ && !text.empty()) Flush();
        return ok_;
    }

    std::string text;

private:
    void Flush() {
        if (ok_) ok_ = (*sink_)(std::string_view(text));
        text.clear();
    }
    const RtfSink* sink_;
    bool ok_ = true;
};

void Number(std::string& out, const char* word, int64_t value) {
    out += '\\';
    out += word;
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, r.ptr);
}

// Bytes that stand for themselves in RTF text: printable ASCII but \\, { and }.
constexpr auto kPlainByte = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) plain[size_t(c)] = c != '\\' && c != '{' && c != '}';
    return plain;
}();

// Where escaped text goes: a font's name in the table takes no groups and ends at a ";".
enum class Place : uint8_t { Text, FontName };

// Text as RTF: ASCII as it is (with \, { and } escaped), tabs and line breaks as words, every
// other character as \uN with "?" for readers that know no Unicode (\uc1 is in force).
void Escaped(Output& o, std::string_view text, Place place = Place::Text) {
    std::string& out = o.text;
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        // A stretch of plain ASCII goes out at once.
        size_t end = i;
        while (end < n && kPlainByte[static_cast<uint8_t>(text[end])]) ++end;
        if (end > i) {
            out.append(text.data() + i, end - i);
            i = end;
            o.Pass();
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
        // its own it reaches every reader. In a font's name a group would end the entry: there
        // the blank is written as a byte.
        if (i < n && text[i] == ' ') {
            out += place == Place::FontName ? "\\'20" : "{ }";
            ++i;
        }
    }
}

// Whether text leaves anything in the file: control characters other than tabs and line
// breaks are not written.
bool WritesText(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<uint8_t>(c);
        return b >= 0x20 || b == '\t' || b == uint8_t(kLineBreak);
    });
}

void Hex(Output& o, const std::vector<uint8_t>& data) {
    static const char digits[] = "0123456789abcdef";
    for (size_t line = 0; line < data.size(); line += 64) {
        const size_t end = std::min(data.size(), line + 64);
        std::string& out = o.text;
        out += '\n';
        for (size_t i = line; i < end; ++i) {
            out += digits[data[i] >> 4];
            out += digits[data[i] & 15];
        }
        o.Pass();
    }
}

// Each font's number in the written table.
using FontNumbers = std::map<std::pair<std::string, int32_t>, size_t>;

// A kept object's bytes, each \fN numbered as the written table numbers its font; a word naming a
// font that the file's table did not have names one past the table, as unknown as it was.
void WriteObject(std::string& out, const EmbeddedObject& object, const FontNumbers& numbers, size_t tableSize) {
    std::unordered_map<int32_t, size_t> renumbered;
    for (const auto& [number, font] : object.fonts) {
        const auto it = numbers.find(std::pair(font.name, font.charset));
        if (it != numbers.end()) renumbered.emplace(number, it->second);
    }
    const std::string_view rtf = object.rtf;
    size_t from = 0;
    ForEachFontWord(rtf, [&](size_t begin, size_t end, int32_t number) {
        out.append(rtf.substr(from, begin - from));
        from = end;
        const auto it = renumbered.find(number);
        Number(out, "f", int64_t(it == renumbered.end() ? tableSize : it->second));
    });
    out.append(rtf.substr(from));
}

bool Write(const Document& doc, Output& o, bool wholeInMemory) {
    // Objects whose runs still show what was read are written as they came, once each, at
    // their first run; their other runs are left out.
    constexpr uint8_t kObjectKept = 1, kObjectWritten = 2;
    std::vector<uint8_t> objectState(doc.objects.size(), 0);
    if (!doc.objects.empty()) {
        std::vector<std::string> shown(doc.objects.size());
        for (const Paragraph& p : doc.paragraphs)
            for (const Run& r : p.runs)
                if (r.object >= 0 && size_t(r.object) < shown.size())
                    shown[size_t(r.object)] +=
                        r.picture >= 0 ? std::string_view("\xEF\xBF\xBC") : std::string_view(r.text);
        for (size_t i = 0; i < shown.size(); ++i)
            if (!doc.objects[i].rtf.empty() && shown[i] == doc.objects[i].resultText) objectState[i] = kObjectKept;
    }
    // The document's fonts are \f0 to \fN-1 in their order, then those that only the bytes of
    // kept objects name. No \deff: runs that name no font are in the reader's own default face.
    std::vector<Font> fonts = doc.fonts;
    FontNumbers fontNumbers;
    for (size_t i = 0; i < fonts.size(); ++i) fontNumbers.emplace(std::pair(fonts[i].name, fonts[i].charset), i);
    for (size_t i = 0; i < objectState.size(); ++i)
        if (objectState[i])
            for (const auto& [number, font] : doc.objects[i].fonts)
                if (fontNumbers.emplace(std::pair(font.name, font.charset), fonts.size()).second) fonts.push_back(font);
    std::string& out = o.text;
    out += "{\\rtf1\\ansi\\ansicpg1252\\uc1\n{\\fonttbl";
    for (size_t i = 0; i < fonts.size(); ++i) {
        out += "\n{";
        Number(out, "f", int64_t(i));
        out += "\\fnil";
        Number(out, "fcharset", fonts[i].charset);
        out += ' ';
        // A ";" ends the name: one inside it is written as a byte.
        const std::string_view name = fonts[i].name;
        for (size_t at = 0; at <= name.size();) {
            const size_t semicolon = std::min(name.find(';', at), name.size());
            Escaped(o, name.substr(at, semicolon - at), Place::FontName);
            if (semicolon < name.size()) out += "\\'3b";
            at = semicolon + 1;
        }
        out += ";}";
    }
    out += "}\n";
    auto objectOf = [&objectState](const Run& r) -> uint8_t* {
        return r.object >= 0 && size_t(r.object) < objectState.size() && objectState[size_t(r.object)]
                   ? &objectState[size_t(r.object)]
                   : nullptr;
    };

    // Whether a run leaves anything in the file that the reader makes a run of again.
    auto showsSomething = [&](const Run& r) {
        return objectOf(r) || (r.picture >= 0 && size_t(r.picture) < doc.pictures.size()) || WritesText(r.text);
    };

    // The colour table: the automatic colour first, then each colour written, in order of use.
    std::vector<int32_t> colors;
    size_t estimate = out.size() + 16;
    {
        std::vector<uint8_t> seen(objectState);
        for (const Paragraph& p : doc.paragraphs) {
            estimate += 48 + p.format.tabs.size() * 12;
            for (const Run& r : p.runs) {
                estimate += r.text.size() + r.text.size() / 8 + 32;
                if (r.picture >= 0 && size_t(r.picture) < doc.pictures.size())
                    estimate += doc.pictures[size_t(r.picture)].data.size() * 2 + 128;
                const bool inObject = r.object >= 0 && size_t(r.object) < seen.size() && seen[size_t(r.object)];
                if (inObject) {
                    if (seen[size_t(r.object)] == kObjectWritten) continue;
                    seen[size_t(r.object)] = kObjectWritten;
                    estimate += doc.objects[size_t(r.object)].rtf.size();
                }
                if (r.format.color >= 0 && std::find(colors.begin(), colors.end(), r.format.color) == colors.end())
                    colors.push_back(r.format.color);
            }
        }
    }
    // Written whole, the text is made in one block of about its final size.
    if (wholeInMemory) out.reserve(estimate + colors.size() * 32);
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

    // A run's opening ("{\\plain\\f1\\fs24\\b ") depends on its format alone: the last few are
    // kept, as documents switch among a handful of formats.
    struct Opening {
        CharFormat format;
        std::string text;
    };
    std::array<Opening, 8> openings;
    size_t openingCount = 0, nextOpening = 0, lastOpening = 0;
    auto opening = [&](const CharFormat& c) -> const std::string& {
        if (openingCount && openings[lastOpening].format == c) return openings[lastOpening].text;
        for (size_t i = 0; i < openingCount; ++i)
            if (openings[i].format == c) {
                lastOpening = i;
                return openings[i].text;
            }
        lastOpening = nextOpening;
        Opening& o = openings[nextOpening];
        nextOpening = (nextOpening + 1) % openings.size();
        openingCount = std::min(openingCount + 1, openings.size());
        o.format = c;
        o.text = "{\\plain";
        if (c.font >= 0 && size_t(c.font) < doc.fonts.size()) Number(o.text, "f", c.font);
        if (c.sizeTwips > 0) Number(o.text, "fs", (c.sizeTwips + 5) / 10);
        if (c.bold) o.text += "\\b";
        if (c.italic) o.text += "\\i";
        if (c.underline) o.text += "\\ul";
        if (c.strike) o.text += "\\strike";
        if (c.color >= 0)
            Number(o.text, "cf", int64_t(std::find(colors.begin(), colors.end(), c.color) - colors.begin()) + 1);
        o.text += ' ';
        return o.text;
    };

    for (size_t pi = 0; pi < doc.paragraphs.size(); ++pi) {
        const Paragraph& p = doc.paragraphs[pi];
        const ParaFormat& f = p.format;
        static const char* const aligns[] = {"\\pard\\ql", "\\pard\\qr", "\\pard\\qc", "\\pard\\qj"};
        out += aligns[static_cast<int>(f.align) & 3];
        if (f.leftIndent) Number(out, "li", f.leftIndent);
        if (f.rightIndent) Number(out, "ri", f.rightIndent);
        if (f.firstLine) Number(out, "fi", f.firstLine);
        for (int32_t t : f.tabs) Number(out, "tx", t);
        if (f.spaceBefore) Number(out, "sb", f.spaceBefore);
        if (f.spaceAfter) Number(out, "sa", f.spaceAfter);
        if (f.lineSpacing) {
            Number(out, "sl", f.lineSpacing);
            Number(out, "slmult", f.lineMultiple ? 1 : 0);
        }
        out += ' ';
        if (f.bullet) out += "{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\u8226?}}";
        for (const Run& r : p.runs) {
            uint8_t* object = objectOf(r);
            if (object && *object == kObjectWritten) continue;
            // A hyperlink's text (or the object it shows) is the result of a field that names its
            // address.
            const bool link = !r.format.link.empty();
            if (link) {
                out += "{\\field{\\*\\fldinst{HYPERLINK ";
                std::string_view target = r.format.link;
                if (target.front() == '#') {
                    out += "\\\\l ";
                    target.remove_prefix(1);
                }
                out += '"';
                // A quote would end the address early.
                for (size_t at = 0; at < target.size();) {
                    const size_t quote = std::min(target.find('"', at), target.size());
                    Escaped(o, target.substr(at, quote - at));
                    if (quote < target.size()) out += "%22";
                    at = quote + 1;
                }
                out += "\"}}{\\fldrslt";
            }
            // An object's group starts from the format it was read in.
            const std::string& open = opening(object ? doc.objects[size_t(r.object)].format : r.format);
            if (link) {
                // The result starts from the paragraph's plain format already; some readers end
                // the link at a \plain inside it.
                std::string_view words = std::string_view(open).substr(std::strlen("{\\plain"));
                if (words.front() == ' ') words.remove_prefix(1);
                out += '{';
                out += words;
            } else {
                out += open;
            }
            if (object) {
                // The object's own bytes stand for all the runs that show it, its font words
                // numbered as the table above numbers their fonts.
                WriteObject(out, doc.objects[size_t(r.object)], fontNumbers, fonts.size());
                *object = kObjectWritten;
            } else if (r.picture >= 0 && size_t(r.picture) < doc.pictures.size()) {
                const Picture& pic = doc.pictures[size_t(r.picture)];
                static const char* const kinds[] = {"\\pngblip",    "\\jpegblip", "\\dibitmap0",
                                                    "\\wmetafile8", "\\emfblip",  ""};
                out += "{\\pict";
                out += kinds[static_cast<int>(pic.kind) % 6];
                Number(out, "picw", pic.width);
                Number(out, "pich", pic.height);
                if (pic.goalWidth) Number(out, "picwgoal", pic.goalWidth);
                if (pic.goalHeight) Number(out, "pichgoal", pic.goalHeight);
                if (pic.scaleX != 100) Number(out, "picscalex", pic.scaleX);
                if (pic.scaleY != 100) Number(out, "picscaley", pic.scaleY);
                Hex(o, pic.data);
                out += '}';
            } else {
                Escaped(o, r.text);
            }
            out += '}';
            if (link) out += "}}";
            if (!o.Pass()) return false;
        }
        // Every paragraph ends with \\par but a last one that shows something: reading gives back
        // as many paragraphs as were written. A line of control characters alone writes no text,
        // so it needs its \\par as an empty line does.
        if (pi + 1 < doc.paragraphs.size() || std::none_of(p.runs.begin(), p.runs.end(), showsSomething))
            out += "\\par";
        out += '\n';
        if (!o.Pass()) return false;
    }
    out += "}\n";
    return o.Finish();
}

}  // namespace

std::string WriteRtf(const Document& doc) {
    Output o(nullptr);
    Write(doc, o, true);
    return std::move(o.text);
}

bool WriteRtf(const Document& doc, const RtfSink& sink) {
    Output o(&sink);
    return Write(doc, o, false);
}

}  // namespace orv::docviewers::rtf
