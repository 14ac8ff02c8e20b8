/*
 * Turns the fields of each element dialog into markup text by plain concatenation, with no state
 * kept between calls. File paths go through FileUrl, which picks the relative, absolute or
 * name-only form and percent-encodes it, and FileReference adds the quotes. Free text goes through
 * EscapeQuoted where the quotes are already written, or through BareValue, which adds them only
 * when the value needs them. Repeated elements are built once as a string and appended up to
 * kMaxTableCount times. ReadPictureSize stands apart: it asks the image readers for a picture's
 * dimensions.
 */
#include "editorapp/core/ElementCode.h"

#include <algorithm>
#include <cstdio>

#include "app/core/ServicePages.h"
#include "common/FileTypeCodes.h"
#include "filelist/PictureThumbnails.h"
#include "imaging/LoadDispatch.h"

namespace orv::textavo {
namespace {

struct NamedColor {
    const char* text;
    uint32_t rgb;
};
// The position is the colour's list index, which NamedColorText and NamedColorIndexToRgb share:
// index 11 is "Red" and 0xFF0000. Reordering the rows changes what a stored index means.
constexpr NamedColor kNamedColors[kNamedColorCount] = {
    {"Aqua", 0x00FFFF},   {"Black", 0x000000}, {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF},
    {"Gray", 0x808080},   {"Green", 0x008000}, {"Lime", 0x00FF00},   {"Maroon", 0x800000},
    {"Navy", 0x000080},   {"Olive", 0x808000}, {"Purple", 0x800080}, {"Red", 0xFF0000},
    {"Silver", 0xC0C0C0}, {"Teal", 0x008080},  {"White", 0xFFFFFF},  {"Yellow", 0xFFFF00},
};

// Indexed by LinkFields::protocol, so "mailto:" has to stay at kLinkMailto (6). Entry 0 is only a
// label for the list; the link's BuildCode skips it.
constexpr const char* kProtocols[kLinkProtocolCount] = {"no protocol", "file://", "ftp://", "gopher://", "http://",
                                                        "https://",    "mailto:", "news:",  "telnet:",   "wais:"};

// Entry 0 holds the place of "(not set)"; ImageAlignValue gives null for it, so no align attribute
// is written.
constexpr const char* kAlignValues[] = {"",         "left",      "right",  "texttop", "absmiddle",
                                        "baseline", "absbottom", "bottom", "middle",  "top"};

const char* kCrLf = "\r\n";

std::string Number(unsigned n) { return std::to_string(n); }

// The link as typed when it is no local path; a local path in its form, encoded, without a
// scheme (the protocol list gives it).
std::string LinkTarget(const std::string& link, int form, const CodeContext& ctx) {
    // Only a leading '/' marks a local path; everything else passes through unencoded.
    if (link.empty() || link.front() != '/') return link;
    if (form == kPathAbsolute || ctx.documentFolder.empty())
        return PercentEncodePath(std::filesystem::path(link).lexically_normal().generic_string());
    return FileUrl(link, form, ctx);
}

}  // namespace

const char* NamedColorText(int index) {
    return index >= 0 && index < kNamedColorCount ? kNamedColors[index].text : nullptr;
}

uint32_t NamedColorIndexToRgb(int index) {
    return index >= 0 && index < kNamedColorCount ? kNamedColors[index].rgb : 0;
}

std::string ColorChoice::Text() const {
    // A valid list index wins over the text, so the text counts only when the index is outside
    // 0..15, such as -1.
    if (const char* name = NamedColorText(index)) return name;
    return text;
}

std::string PercentEncodePath(std::string_view path) {
    // Each name between the slashes as a URL value.
    std::string out;
    out.reserve(path.size());
    // The loop adds the slashes itself and escapes just the pieces between them, so leading and
    // doubled slashes survive. "a b/c" becomes "a%20b/c".
    for (size_t start = 0;;) {
        const size_t slash = path.find('/', start);
        out += app::EscapeUrlValue(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) break;
        out += '/';
        start = slash + 1;
    }
    return out;
}

std::string FileUrl(const std::string& path, int form, const CodeContext& ctx) {
    if (path.empty()) return {};
    namespace fs = std::filesystem;
    const fs::path p(path);
    if (form == kPathNameOnly) {
        const std::string name = p.filename().string();
        // A path that ends in a slash has no file name, so the whole path is used instead.
        return PercentEncodePath(name.empty() ? path : name);
    }
    fs::path absolute = p;
    if (p.is_relative()) {
        // A name typed by hand is relative to the document already.
        if (form == kPathRelative || ctx.documentFolder.empty()) return PercentEncodePath(p.generic_string());
        // The absolute form of a typed name needs a base, and the document's folder is the one the
        // page itself would resolve it against.
        absolute = ctx.documentFolder / p;
    }
    // Dots are folded here and in the folder below because lexically_relative compares the two
    // component by component; "/a/./b" and "/a/b" would not match otherwise.
    absolute = absolute.lexically_normal();
    if (form == kPathRelative && !ctx.documentFolder.empty()) {
        const fs::path rel = absolute.lexically_relative(ctx.documentFolder.lexically_normal());
        // An empty result means that no relative path can be formed; the absolute URL below takes
        // over.
        if (!rel.empty()) return PercentEncodePath(rel.generic_string());
    }
    return "file://" + PercentEncodePath(absolute.generic_string());
}

std::string FileReference(const std::string& path, int form, const CodeContext& ctx) {
    // No EscapeQuoted is needed, since percent-encoding leaves neither '"' nor '&' in the URL. An
    // empty path gives an empty pair of quotes.
    return '"' + FileUrl(path, form, ctx) + '"';
}

// Must run once per value: a second pass would turn "&amp;" into "&amp;amp;". '<' and '>' stay, as
// they do not end a quoted value.
std::string EscapeQuoted(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '"')
            out += "&quot;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

std::string BareValue(std::string_view value) {
    // Blanks and '>' would end an unquoted value, and '&' could start a character reference. "50%"
    // passes unchanged, while "Times New Roman" gets quotes. An empty value comes back empty,
    // without quotes.
    const bool safe = std::none_of(value.begin(), value.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '"' || c == '\'' || c == '=' ||
               c == '<' || c == '>' || c == '`' || c == '&';
    });
    if (safe) return std::string(value);
    return '"' + EscapeQuoted(value) + '"';
}

const char* ImageAlignValue(int index) { return index >= 1 && index <= 9 ? kAlignValues[index] : nullptr; }

const char* LinkProtocolText(int index) {
    return index >= 0 && index < kLinkProtocolCount ? kProtocols[index] : nullptr;
}

// ---- files ----

std::string BuildCode(const ImageFields& f, const CodeContext& ctx) {
    // The tag stays open while attributes are appended, and the return adds the '>'. A zero number
    // means "not given" and leaves its attribute out.
    std::string code = "<IMG src=" + FileReference(f.source, f.sourceForm, ctx);
    if (!f.lowSource.empty()) code += " lowsrc=" + FileReference(f.lowSource, f.lowForm, ctx);
    if (!f.alt.empty()) code += " alt=\"" + EscapeQuoted(f.alt) + '"';
    // Each number is followed by a blank.
    if (f.border) code += " border=" + Number(f.border) + ' ';
    if (f.vspace) code += " vspace=" + Number(f.vspace) + ' ';
    if (f.hspace) code += " hspace=" + Number(f.hspace) + ' ';
    if (const char* a = ImageAlignValue(f.align)) code += std::string(" align=") + a;
    // The percent sign brings its own blank, so a width of 50 percent and a height of 20 come out
    // as " width=50%  height=20".
    if (f.width) code += " width=" + Number(f.width) + (f.widthPercent ? "% " : "");
    if (f.height) code += " height=" + Number(f.height) + (f.heightPercent ? "%" : "");
    return code + '>';
}

std::string BuildCode(const EmbedFields& f, const CodeContext& ctx) {
    std::string code = "<EMBED src=" + FileReference(f.source, f.form, ctx);
    // The sizes are typed text here, not numbers. The percent sign is added before BareValue so
    // that it ends up inside the quotes if the text needs them.
    if (!f.width.empty())
        code += " width=" + BareValue(f.width + (f.widthPercent ? "%" : "")) + (f.widthPercent ? " " : "");
    if (!f.height.empty()) code += " height=" + BareValue(f.height + (f.heightPercent ? "%" : ""));
    return code + '>';
}

std::string BuildCode(const FileNameFields& f, const CodeContext& ctx) { return FileReference(f.path, f.form, ctx); }

std::string BuildCode(const LinkFields& f, const CodeContext& ctx) {
    std::string code = "<A href=\"";
    if (!f.link.empty()) {
        std::string target;
        // Index 0 and indexes outside the list add no scheme, which leaves a typed link as it
        // stands.
        if (f.protocol > 0 && f.protocol < kLinkProtocolCount) target = kProtocols[f.protocol];
        target += LinkTarget(f.link, f.form, ctx);
        if (f.protocol == kLinkMailto) target += "?subject=" + f.subject;
        // Escaping comes last, over scheme, link and subject together, so each part is escaped
        // exactly once. An empty link still gives href="".
        code += EscapeQuoted(target);
    }
    code += "\">";
    code += f.shown;
    return code + "</A>";
}

std::string BuildCode(const TableFields& f, const CodeContext& ctx) {
    std::string code = "<TABLE";
    if (!f.image.empty()) code += " background=" + FileReference(f.image, f.imageForm, ctx);
    // Leaves out an attribute whose value is empty, so a cleared field or an unchosen colour adds
    // nothing to the tag.
    auto attr = [&code](const char* name, const std::string& value) {
        if (!value.empty()) code += std::string(" ") + name + '=' + BareValue(value);
    };
    attr("bgcolor", f.tableBackground.Text());
    attr("border", f.border);
    attr("bordercolor", f.tableBorder.Text());
    attr("cellpadding", f.padding);
    attr("cellspacing", f.spacing);
    if (!f.width.empty()) attr("width", f.width + (f.widthPercent ? "%" : ""));
    static const char* kTableAlign[] = {"left", "center", "right"};
    // The default of -1 writes no alignment.
    if (f.tableAlign >= 0 && f.tableAlign <= 2) code += std::string(" align=") + kTableAlign[f.tableAlign];
    code += ">\r\n";

    // All cells are alike, so one cell is built, repeated into a row, and the row is repeated into
    // the table. A new cell attribute belongs before the closing "></TD>" piece.
    std::string cell = "\t\t<TD";
    if (const char* a = ImageAlignValue(f.cellAlign)) cell += std::string(" align=") + a;
    if (const std::string bg = f.cellBackground.Text(); !bg.empty()) cell += " bgcolor=" + BareValue(bg);
    if (const std::string bc = f.cellBorder.Text(); !bc.empty()) cell += " bordercolor=" + BareValue(bc);
    if (!f.wordWrap) cell += " nowrap";
    cell += "></TD>\r\n";
    // Cutting the counts bounds the output at 100 by 100 cells: 250 rows become 100. A count of 0
    // gives a table without rows.
    const unsigned rows = std::min(f.rows, kMaxTableCount);
    const unsigned columns = std::min(f.columns, kMaxTableCount);
    std::string row = "\t<TR>\r\n";
    for (unsigned c = 0; c < columns; ++c) row += cell;
    row += "\t</TR>\r\n";
    // The extra 12 bytes leave room for the 10 of the closing tag and its line end, so appending
    // the rows does not reallocate.
    code.reserve(code.size() + rows * row.size() + 12);
    for (unsigned r = 0; r < rows; ++r) code += row;
    return code + "</TABLE>\r\n";
}

// ---- the others ----

std::string BuildCode(const ColorFields& f, const std::string& previous) {
    const std::string text = f.color.Text();
    // With no colour chosen, the code text already shown is kept instead of being emptied.
    if (text.empty()) return previous;
    static const char* kPrefix[] = {"color=", "bgcolor=", "text=", "link=", "vlink=", "alink="};
    // The type picks the attribute: type 1 with "Black" gives "bgcolor=Black". A type outside
    // 0..5, such as the default -1, gives the bare value.
    return (f.type >= 0 && f.type <= 5 ? kPrefix[f.type] : "") + BareValue(text);
}

std::string BuildCode(const FontFields& f) {
    std::string code;
    // The style tags open as S, U, I, B and are closed below in reverse, which keeps them properly
    // nested: bold with underline gives "<U><B><FONT></FONT></B></U>".
    if (f.strikeout) code += "<S>";
    if (f.underline) code += "<U>";
    if (f.italic) code += "<I>";
    if (f.bold) code += "<B>";
    if (f.useFace || f.useSize || f.useColor) {
        code += "<FONT";
        // Each attribute needs both its switch and a value. The face name is cut to its first 99
        // bytes before quoting, so the quotes and character references do not count towards the
        // limit.
        if (f.useFace && !f.face.empty()) code += " face=" + BareValue(f.face.substr(0, 99));
        if (f.useSize && !f.size.empty()) code += " size=" + BareValue(f.size);
        if (const std::string c = f.color.Text(); f.useColor && !c.empty()) code += " color=" + BareValue(c);
        code += "></FONT>";
    } else {
        code += "<FONT></FONT>";
    }
    if (f.bold) code += "</B>";
    if (f.italic) code += "</I>";
    if (f.underline) code += "</U>";
    if (f.strikeout) code += "</S>";
    return code;
}

std::string BuildCode(const BookmarkFields& f) {
    return "<A name=" + (f.name.empty() ? std::string() : BareValue(f.name)) + "></A>";
}

std::string BuildCode(const RuleFields& f) {
    std::string code = "<HR";
    if (!f.width.empty()) code += f.percent ? " width=" + BareValue(f.width + "%") : " size=" + BareValue(f.width);
    if (f.align == 0) code += " align=\"left\"";
    if (f.align == 2) code += " align=\"right\"";
    return code + '>';
}

// These counts have to match the styles that the list's BuildCode can write: three bullet types
// and five numbering types.
int ListStyleCount(int kind) { return kind == kListBullet ? 3 : kind == kListNumber ? 5 : 0; }

int RefilledListStyle(int kind, int style) {
    const int count = ListStyleCount(kind);
    // Block has no styles, so the index is kept and is still there when another kind is chosen.
    // Otherwise an index beyond the new list falls back to 0: style 4 of a numbered list becomes 0
    // for bullets.
    if (count == 0) return style;
    return style >= count || style < 0 ? 0 : style;
}

std::string BuildCode(const ListFields& f) {
    std::string code;
    std::string item;
    const char* end = "";
    switch (f.kind) {
    case kListNumber: {
        code = "<OL start=" + BareValue(f.start) + ">\r\n";
        static const char* kTypes[] = {"1", "I", "i", "A", "a"};
        // Style 0 and indexes outside the table both number with "1".
        item = std::string("<LI type=") + (f.style >= 1 && f.style <= 4 ? kTypes[f.style] : "1") + ">\r\n";
        end = "</OL>\r\n";
        break;
    }
    case kListBlock:
        code = "<DL>\r\n";
        item = "<DT>\r\n<DD>\r\n";
        end = "</DL>\r\n";
        break;
    // Takes kListBullet and any unknown kind, so item and end are set on every path.
    default:
        code = "<UL>\r\n";
        item = f.style == 1 ? "<LI type=disk>\r\n" : f.style == 2 ? "<LI type=square>\r\n" : "<LI type=circle>\r\n";
        end = "</UL>\r\n";
        break;
    }
    const unsigned count = std::min(f.count, kMaxTableCount);
    for (unsigned i = 0; i < count; ++i) code += item;
    return code + end;
}

std::string BuildCode(const MarqueeFields& f) {
    // These three attributes are written even when empty, unlike the ones below, which are left
    // out.
    std::string code = "<MARQUEE behavior=\"" + EscapeQuoted(f.behavior) + "\" align=\"" + EscapeQuoted(f.align) +
                       "\" direction=\"" + EscapeQuoted(f.direction) + '"';
    auto bare = [&code](const char* name, const std::string& value) {
        if (!value.empty()) code += std::string(" ") + name + '=' + BareValue(value);
    };
    bare("width", f.width);
    bare("height", f.height);
    bare("vspace", f.vspace);
    bare("hspace", f.hspace);
    bare("loop", f.loop);
    if (!f.delay.empty()) code += " scrolldelay=\"" + EscapeQuoted(f.delay) + '"';
    if (!f.speed.empty()) code += " scrollamount=\"" + EscapeQuoted(f.speed) + '"';
    bare("color", f.color.Text());
    code += '>';
    // Goes in unescaped, so markup in the text takes effect.
    code += f.text;
    return code + "</MARQUEE>\r\n";
}

std::string BuildCode(const FormTextFields& f) {
    // The line break comes first, so each field starts on a line of its own. Any kind but 0 gives
    // a password field, including the default -1.
    const std::string line = std::string(kCrLf) + "<INPUT type=\"" + (f.kind == 0 ? "text" : "password") +
                             "\" name=\"name\" size=\"" + EscapeQuoted(f.size) + "\" maxlength=\"" +
                             EscapeQuoted(f.maxLength) + "\">";
    std::string code;
    for (unsigned i = 0; i < std::min(f.lines, kMaxTableCount); ++i) code += line;
    return code;
}

std::string BuildCode(const HiddenInputFields& f) {
    std::string code;
    for (unsigned i = 0; i < std::min(f.count, kMaxTableCount); ++i)
        code += "\r\n<INPUT type=\"hidden\" name=\"name\">";
    return code;
}

std::string BuildCode(const FormButtonsFields& f) {
    // The buttons share one name, which is what makes a browser treat radio buttons as a single
    // choice.
    const std::string line = std::string(kCrLf) + "<INPUT type=\"" + (f.kind == 0 ? "checkbox" : "radio") +
                             "\" name=\"" + EscapeQuoted(f.group) + "\" value=\"\">";
    std::string code;
    for (unsigned i = 0; i < std::min(f.count, kMaxTableCount); ++i) code += line;
    return code;
}

std::string BuildCode(const ListBoxFields& f) {
    // A size of 1 is what makes a browser show a drop list, so the size field is ignored for kind
    // 1.
    const std::string size = f.kind == 1 ? std::string("1") : f.size;
    std::string code = "<SELECT name=\"" + EscapeQuoted(f.name) + "\" size=\"" + EscapeQuoted(size) + "\">";
    for (unsigned i = 0; i < std::min(f.options, kMaxTableCount); ++i) code += "\r\n<OPTION>";
    return code + "\r\n</SELECT>\r\n";
}

std::string BuildCode(const TextAreaFields& f) {
    return "\r\n<TEXTAREA name=\"" + EscapeQuoted(f.name) + "\" rows=\"" + EscapeQuoted(f.rows) + "\" cols=\"" +
           EscapeQuoted(f.columns) + "\"></TEXTAREA>";
}

// The first reader that reports a size wins. A PNG named "x.jpg" is tried as JPEG first, and when
// that gives no size the PNG reader finds it.
std::optional<std::pair<unsigned, unsigned>> ReadPictureSize(const std::filesystem::path& path) {
    // The type the name gives first, then the kinds a page shows (each reader checks its signature).
    for (uint16_t code : {FileTypeOf(path), uint16_t(img::kTypePng), uint16_t(img::kTypeJpeg), uint16_t(img::kTypeGif),
                          uint16_t(img::kTypeBmp)}) {
        // 0 is skipped as no usable type; the four fixed types are still tried.
        if (code == 0) continue;
        const PictureSize s = GetImageFileSize(path, code);
        if (!s.IsEmpty()) return std::make_pair(unsigned(s.width), unsigned(s.height));
    }
    return std::nullopt;
}

}  // namespace orv::textavo
