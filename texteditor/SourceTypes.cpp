/*
 * Keeps the table of source file types and applies a chosen one to an editor view. The table
 * starts from fixed rows; LoadSourceTypeSettings lays stored settings over them, and
 * SaveSourceTypeSettings writes them back through the registry-style calls. A SourceTypeSelection
 * finds a row by id or by extension and passes its flags and tab size to the view. It keeps a
 * pointer to a row, so the table's rows must stay in place while it is in use. The font and the
 * remembered positions are stored as little-endian byte records of fixed size.
 */
#include "texteditor/SourceTypes.h"

#include "common/PathHelpers.h"

#include "common/ResourceText.h"
#include "platform/profile/Profile.h"
#include "texteditor/CodePage.h"
#include "texteditor/find/FilePattern.h"

#include <cstring>

namespace orv {

namespace {

constexpr unsigned IDS_EDITOR_FONT_FACE = 65514;

struct BuiltInRow {
    const char* name;
    const char* extensions;
    ParseLineProc parse;
    uint32_t flags;
    int tab;
    const char* open;
    const char* close;
    const char* line;
};

// The order matters. A row's index becomes its typeId, a selection starts from row 0, and the
// constructor changes row 16 by number. An extension in two lists goes to the earlier row: "cmd"
// is in Batch and REXX, and Batch gets it. The names are also the subkeys for stored settings, so
// a renamed row no longer finds its old ones.
const BuiltInRow kBuiltIn[SOURCE_TYPE_COUNT] = {
    {"Plain", "txt,doc,diz", ColorizeLinePlain, 0x010, 4, "", "", ""},
    {"ASP", "asp", ColorizeLineAsp, 0x050, 2, "", "", "'"},
    {"Basic", "bas,vb,vbs,frm,dsm", ColorizeLineBasic, 0x010, 4, "", "", "'"},
    {"Batch", "bat,btm,cmd", ColorizeLineBatch, 0x011, 4, "", "", "rem "},
    {"C", "c,cc,cpp,cxx,h,hpp,hxx,hm,inl,rh,tlh,tli,xs", ColorizeLineC, 0x050, 2, "/*", "*/", "//"},
    {"DCL", "dcl,dcc", ColorizeLineDcl, 0x050, 2, "/*", "*/", "//"},
    {"Fortran", "f,f90,f9p,fpp", ColorizeLineFortran, 0x011, 8, "", "", "!"},
    {"HTML", "html,htm,shtml,ihtml,ssi", ColorizeLineHtml, 0x030, 2, "<!--", "-->", ""},
    {"Java", "java,jav,js", ColorizeLineJava, 0x050, 2, "/*", "*/", "//"},
    {"AutoLISP", "lsp", ColorizeLineLisp, 0x030, 2, ";|", "|;", ";"},
    {"Pascal", "pas", ColorizeLinePascal, 0x050, 2, "{", "}", ""},
    {"Perl", "pl", ColorizeLinePerl, 0x110, 4, "", "", "#"},
    {"PHP", "php,php3,php4", ColorizeLinePhp, 0x050, 2, "/*", "*/", "//"},
    {"Python", "py", ColorizeLinePython, 0x050, 2, "/*", "*/", "//"},
    {"REXX", "rex,rexx,cmd", ColorizeLineRexx, 0x010, 4, "/*", "*/", "//"},
    {"Resources", "rc,dlg", ColorizeLineRc, 0x010, 4, "/*", "*/", "//"},
    {"Sgml/XML", "sgml,xml,xaml", ColorizeLineSgml, 0x030, 2, "<!--", "-->", ""},
    {"Shell", "sh,conf", ColorizeLineShell, 0x111, 4, "", "", "#"},
    {"SIOD", "scm", ColorizeLineSiod, 0x050, 2, ";|", "|;", ";"},
    {"SQL", "sql", ColorizeLineSql, 0x010, 4, "/*", "*/", "//"},
    {"TCL", "tcl", ColorizeLineTcl, 0x150, 2, "", "", "#"},
    {"TEX", "tex,sty,cls,clo,ltx,fd,dtx", ColorizeLineTex, 0x010, 4, "", "", "%"},
};

std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// The unsigned copy makes the shifts well defined for negative numbers, and the bytes come out in
// the same order on any machine: -11 becomes F5 FF FF FF.
void PutLE32(uint8_t* p, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    p[0] = u & 0xFF;
    p[1] = (u >> 8) & 0xFF;
    p[2] = (u >> 16) & 0xFF;
    p[3] = (u >> 24) & 0xFF;
}

int32_t GetLE32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                (uint32_t(p[3]) << 24));
}

// Reads a text value that must fit `max` bytes with its terminator.
void LoadText(HREGKEY key, const char* name, size_t max, std::string& field) {
    std::string text;
    // A missing value or one that is not text leaves the field alone, so the built-in default
    // survives.
    if (!LoadRegistryCString(key, nullptr, name, text)) return;
    // With a `max` of 8, a text of 8 bytes is cut to 7 to leave room for the terminator.
    if (text.size() + 1 > max) text.resize(max - 1);
    field = text;
}

void LoadInt(HREGKEY key, const char* name, int& field) {
    uint32_t n = 0;
    // The cast undoes the one made when saving: a stored 4294967295 becomes -1 again.
    if (LoadRegistryNumber(key, nullptr, name, n)) field = static_cast<int>(n);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Fonts

std::array<uint8_t, EditorLogFont::kSize> EditorLogFont::ToBytes() const {
    std::array<uint8_t, kSize> b{};
    PutLE32(&b[0], height);
    PutLE32(&b[4], width);
    PutLE32(&b[8], escapement);
    PutLE32(&b[12], orientation);
    PutLE32(&b[16], weight);
    b[20] = italic;
    b[21] = underline;
    b[22] = strikeOut;
    b[23] = charSet;
    b[24] = outPrecision;
    b[25] = clipPrecision;
    b[26] = quality;
    b[27] = pitchAndFamily;
    // The name field is bytes 28 to 59. Copying at most 31 bytes leaves byte 59 at the zero it was
    // initialised with, so the name is terminated.
    std::memcpy(&b[28], faceName.data(), std::min<size_t>(faceName.size(), 31));
    return b;
}

bool EditorLogFont::FromBytes(const uint8_t* b, size_t size, EditorLogFont& out) {
    // The size is checked before any byte is read, and `out` is set only at the end, so a refused
    // record changes nothing.
    if (size != kSize) return false;
    EditorLogFont f;
    f.height = GetLE32(&b[0]);
    f.width = GetLE32(&b[4]);
    f.escapement = GetLE32(&b[8]);
    f.orientation = GetLE32(&b[12]);
    f.weight = GetLE32(&b[16]);
    f.italic = b[20];
    f.underline = b[21];
    f.strikeOut = b[22];
    f.charSet = b[23];
    f.outPrecision = b[24];
    f.clipPrecision = b[25];
    f.quality = b[26];
    f.pitchAndFamily = b[27];
    size_t n = 0;
    while (n < 32 && b[28 + n] != 0) ++n;
    // A field with no zero in it gives n = 32 and is cut to 31, the longest name ToBytes can write
    // back.
    f.faceName.assign(reinterpret_cast<const char*>(&b[28]), std::min<size_t>(n, 31));
    out = f;
    return true;
}

EditorLogFont DefaultEditorLogFont(int pixelsPerInch) {
    EditorLogFont f;
    // -MulDiv(8, dpi, 72), rounded half away from zero.
    f.height = -static_cast<int32_t>((int64_t(8) * pixelsPerInch * 2 + 72) / 144);
    f.weight = 400;
    f.faceName = LoadResourceText(IDS_EDITOR_FONT_FACE);
    if (f.faceName.size() > 31) f.faceName.resize(31);
    return f;
}

// ---------------------------------------------------------------------------------------------
// Extensions and patterns

bool ExtensionListMatches(std::string_view list, std::string_view extension) {
    std::string ext(extension);
    size_t start = 0;
    for (;;) {
        // For "rc,dlg" the first comma is at 2, so "rc" is tried; then `start` becomes 3 and "dlg"
        // runs to the end of the list.
        size_t comma = list.find(',', start);
        std::string pattern(
            list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        // Empty parts, as in "a,,b", and invalid patterns are passed over, so one bad entry in a
        // stored list does not block the others.
        if (!pattern.empty() && IsValidFilePattern(pattern.c_str()) && MatchFilePattern(pattern.c_str(), ext.c_str()))
            return true;
        if (comma == std::string_view::npos) return false;
        start = comma + 1;
    }
}

std::string ExtensionOfPath(std::string_view path) { return GetExtensionText(path); }

// ---------------------------------------------------------------------------------------------
// The table

SourceTypeTable::SourceTypeTable(EditorProgram program) {
    // Each program has its own key, so their settings are stored apart.
    m_keyPath = program == EditorProgram::Textavo ? "Software\\Kestrane\\Orvella\\9\\syntax editor"
                                                  : "Software\\Kestrane\\Orvella\\9\\syntax preview";
    m_rows.reserve(SOURCE_TYPE_COUNT);
    for (int i = 0; i < SOURCE_TYPE_COUNT; ++i) {
        const BuiltInRow& b = kBuiltIn[i];
        SourceTypeEntry e;
        e.typeId = i;
        e.name = b.name;
        e.extensions = b.extensions;
        e.parse = b.parse;
        e.flags = b.flags;
        e.tabSize = b.tab;
        e.openComment = b.open;
        e.closeComment = b.close;
        e.lineComment = b.line;
        e.defaultEncoding = -1;
        m_rows.push_back(std::move(e));
    }
    // Row 16 is Sgml/XML. The number depends on the order of kBuiltIn, so a row inserted before it
    // means changing it here too.
    if (program == EditorProgram::Textavo) m_rows[16].extensions = "sgml,XML";
    LogFont = DefaultEditorLogFont();
}

const SourceTypeEntry* SourceTypeTable::RowById(int id) const {
    for (const SourceTypeEntry& e : m_rows)
        if (e.typeId == id) return &e;
    return nullptr;
}

// The first match in row order wins, and lists changed by stored settings count in place of the
// built-in ones. Null means that no row takes the extension.
const SourceTypeEntry* SourceTypeTable::FindSourceTypeForExtension(std::string_view extension) const {
    std::string ext = LowerAscii(extension);
    for (const SourceTypeEntry& e : m_rows)
        if (ExtensionListMatches(e.extensions, ext)) return &e;
    return nullptr;
}

// A missing key or value keeps what the table already holds. The font differs: without a valid
// record it goes back to the default for the given resolution, even if another font was set
// before.
void SourceTypeTable::LoadSourceTypeSettings(HREGKEY root, int pixelsPerInch) {
    RegistryKey key;
    if (key.Open(root, m_keyPath.c_str(), KEY_READ)) {
        LoadInt(key.Handle(), "DefaultEncoding", DefaultEncoding);
        // A code page the table does not have means no conversion.
        DefaultEncoding = NormalizeCodePage(DefaultEncoding);
        for (SourceTypeEntry& e : m_rows) {
            RegistryKey sub;
            if (!sub.Open(key.Handle(), e.name.c_str(), KEY_READ)) continue;
            LoadText(sub.Handle(), "Extensions", SOURCE_TYPE_TEXT_MAX, e.extensions);
            uint32_t n = 0;
            if (sub.LoadNumber("Flags", n)) e.flags = n;
            LoadInt(sub.Handle(), "TabSize", e.tabSize);
            LoadText(sub.Handle(), "OpenComment", SOURCE_TYPE_COMMENT_MAX, e.openComment);
            LoadText(sub.Handle(), "CloseComment", SOURCE_TYPE_COMMENT_MAX, e.closeComment);
            LoadText(sub.Handle(), "CommentLine", SOURCE_TYPE_COMMENT_MAX, e.lineComment);
            LoadInt(sub.Handle(), "DefaultEncoding", e.defaultEncoding);
            e.defaultEncoding = NormalizeCodePage(e.defaultEncoding);
        }
    }
    // Only a whole 60-byte record is taken; anything else leaves the default font.
    std::vector<uint8_t> bytes;
    EditorLogFont font;
    // `key` is still the key opened above, or empty if that failed; it is tested first so that the
    // default font is used then.
    if (key && key.LoadNewBinary("LogFont", bytes) && EditorLogFont::FromBytes(bytes.data(), bytes.size(), font)) {
        LogFont = font;
    } else {
        LogFont = DefaultEditorLogFont(pixelsPerInch);
    }
}

bool SourceTypeTable::SaveSourceTypeSettings(HREGKEY root, bool withFont) const {
    plat::Profile* profile = RegistryKeyProfile(root);
    if (!profile) return false;
    // Each `ok &=` still runs the call on its right, so one failed write does not stop the others,
    // and the last line saves the profile before it looks at `ok`.
    bool ok = true;
    {
        // The inner block ends the batch before the Save call at the bottom, so that call comes
        // after the batched writes.
        plat::Profile::Batch batch(*profile);  // the rows go to the file in one save
        RegistryKey key;
        if (!key.Create(root, m_keyPath.c_str(), KEY_WRITE)) return false;
        ok &= key.SaveNumber("DefaultEncoding", static_cast<uint32_t>(DefaultEncoding));
        for (const SourceTypeEntry& e : m_rows) {
            RegistryKey sub;
            if (!sub.Create(key.Handle(), e.name.c_str(), KEY_WRITE)) {
                ok = false;
                continue;
            }
            ok &= sub.SaveString("Extensions", e.extensions);
            ok &= sub.SaveNumber("Flags", e.flags);
            ok &= sub.SaveNumber("TabSize", static_cast<uint32_t>(e.tabSize));
            ok &= sub.SaveString("OpenComment", e.openComment);
            ok &= sub.SaveString("CloseComment", e.closeComment);
            ok &= sub.SaveString("CommentLine", e.lineComment);
            ok &= sub.SaveNumber("DefaultEncoding", static_cast<uint32_t>(e.defaultEncoding));
        }
        // When this is false, a font record already in the profile stays as it is.
        if (withFont) {
            auto bytes = LogFont.ToBytes();
            ok &= key.SaveBinary("LogFont", bytes.data(), bytes.size());
        }
    }
    // The batch does not report its save; saving again tells whether the file took it.
    return profile->Save() && ok;
}

// ---------------------------------------------------------------------------------------------
// Selection in a view

SourceTypeSelection::SourceTypeSelection(const SourceTypeTable& table, SourceTypeViewSettings& view)
    : m_table(table), m_view(view), m_current(&table.Row(0)) {}

void ApplySourceTypeRow(SourceTypeViewSettings& view, const SourceTypeEntry& row) {
    view.SetViewFlags(row.flags);
    view.SetWordWrap((row.flags & SRC_WORD_WRAP) != 0);
    view.SetSelectionMarginShown((row.flags & SRC_SELECTION_MARGIN) != 0);
    view.SetTabSize(row.tabSize);
    view.SetWhitespaceShown((row.flags & SRC_SHOW_WHITESPACE) != 0);
    // The first flag found wins, in the order CRLF, LF, CR; with none of them set the view gets
    // -1.
    int style = -1;
    if (row.flags & SRC_LINE_END_CRLF)
        style = 0;
    else if (row.flags & SRC_LINE_END_LF)
        style = 1;
    else if (row.flags & SRC_LINE_END_CR)
        style = 2;
    view.SetLineEndStyle(style);
}

bool SourceTypeSelection::ApplySourceTypeSettings(const SourceTypeEntry* row) {
    m_current = row;
    ApplySourceTypeRow(m_view, *row);
    return true;
}

// A null row is a plain failure, so SelectSourceTypeForFile can pass in its lookup result
// unchecked. ApplySourceTypeSettings has no such check and must get a real row.
bool SourceTypeSelection::SelectSourceType(const SourceTypeEntry* row) {
    if (!row) return false;
    if (row == m_current) return true;
    return ApplySourceTypeSettings(row);
}

bool SourceTypeSelection::SelectSourceTypeById(int id) {
    // Row 0 becomes current before the lookup, so an unknown id returns false with row 0 current
    // instead of the earlier row.
    m_current = &m_table.Row(0);
    const SourceTypeEntry* row = m_table.RowById(id);
    if (!row) return false;
    return SelectSourceType(row);
}

bool SourceTypeSelection::SelectSourceTypeForFile(std::string_view extension) {
    m_current = &m_table.Row(0);
    return SelectSourceType(m_table.FindSourceTypeForExtension(extension));
}

// ---------------------------------------------------------------------------------------------
// Remembered positions

bool SaveRememberedPosition(HREGKEY root, const std::string& keyPath, const std::string& documentPath,
                            const RememberedPosition& pos) {
    // Three fields of 4 bytes: the time at 0, the character index at 4, the line at 8.
    // LoadRememberedPosition reads the same offsets, so both must change together.
    uint8_t b[12];
    PutLE32(&b[0], static_cast<int32_t>(pos.time));
    PutLE32(&b[4], pos.charIndex);
    PutLE32(&b[8], pos.line);
    std::string sub = keyPath + "\\Remembered";
    // The document path is the value name, so each path has its own record under the shared
    // subkey.
    return SaveRegistryBinary(root, sub.c_str(), documentPath.c_str(), b, sizeof b);
}

bool LoadRememberedPosition(HREGKEY root, const std::string& keyPath, const std::string& documentPath,
                            RememberedPosition& pos) {
    std::vector<uint8_t> b;
    std::string sub = keyPath + "\\Remembered";
    // Any size other than 12 bytes is refused, so the reads below stay inside the block and `pos`
    // is left as it was.
    if (!LoadRegistryNewBinary(root, sub.c_str(), documentPath.c_str(), b) || b.size() != 12) return false;
    pos.time = static_cast<uint32_t>(GetLE32(&b[0]));
    pos.charIndex = GetLE32(&b[4]);
    pos.line = GetLE32(&b[8]);
    return true;
}

}  // namespace orv
