// Source types: how the views treat a kind of file (parse function, tab size, comment markers,
// view flags, line-end style, code page). One table of 22 rows with built-in defaults, loaded
// from and saved to the editor's settings key.
#pragma once

#include "texteditor/RegistryAccess.h"
#include "texteditor/parsers/SyntaxParser.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

enum SourceTypeFlags : uint32_t {
    SRC_INSERT_TABS = 0x0001,
    SRC_SHOW_WHITESPACE = 0x0002,
    SRC_BACKSPACE_JOINS_LINES = 0x0004,
    SRC_SELECTION_MARGIN = 0x0008,
    SRC_AUTO_INDENT = 0x0010,
    SRC_BRACE_STYLE_A = 0x0020,
    SRC_BRACE_STYLE_B = 0x0040,
    SRC_LINE_END_CRLF = 0x0080,
    SRC_LINE_END_LF = 0x0100,
    SRC_LINE_END_CR = 0x0200,
    SRC_FUNCTION_BRACE = 0x0400,
    SRC_WORD_WRAP = 0x0800,
};

constexpr int SOURCE_TYPE_COUNT = 22;
// Field limits of the stored rows (terminator included).
constexpr size_t SOURCE_TYPE_TEXT_MAX = 256;
constexpr size_t SOURCE_TYPE_COMMENT_MAX = 8;

struct SourceTypeEntry {
    int typeId = 0;
    std::string name;
    std::string extensions;  // comma-separated wildcard patterns, no blanks around the commas
    ParseLineProc parse = nullptr;
    uint32_t flags = 0;
    int tabSize = 4;
    std::string openComment, closeComment, lineComment;
    int defaultEncoding = -1;
};

// The 60-byte font record kept as "LogFont" (little endian, face name of 32 bytes).
struct EditorLogFont {
    int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 400;
    uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0;
    uint8_t outPrecision = 0, clipPrecision = 0, quality = 0, pitchAndFamily = 0;
    std::string faceName;  // at most 31 bytes

    static constexpr size_t kSize = 60;
    std::array<uint8_t, kSize> ToBytes() const;
    static bool FromBytes(const uint8_t* bytes, size_t size, EditorLogFont& out);
};

// The default editor font: 8 points at the given screen resolution, weight 400, face name from
// the string table ("Courier New"). The gui may take the other fields from the system font.
EditorLogFont DefaultEditorLogFont(int pixelsPerInch = 96);

enum class EditorProgram { Orvix, Textavo };

// True when one comma-separated item of the list is a well-formed pattern that matches the
// whole extension (case ignored). Items are not trimmed.
bool ExtensionListMatches(std::string_view list, std::string_view extension);

// The extension of a path without its dot (common's GetExtensionText); empty when none.
std::string ExtensionOfPath(std::string_view path);

class SourceTypeTable {
public:
    explicit SourceTypeTable(EditorProgram program = EditorProgram::Orvix);

    // The settings key of the program ("...\9\syntax preview" or "...\9\syntax editor").
    const std::string& KeyPath() const { return m_keyPath; }

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    SourceTypeEntry& Row(int i) { return m_rows[i]; }
    const SourceTypeEntry& Row(int i) const { return m_rows[i]; }
    const SourceTypeEntry* RowById(int id) const;
    // The first row whose patterns match the lower-cased extension; null when none does.
    const SourceTypeEntry* FindSourceTypeForExtension(std::string_view extension) const;

    // Loads what the settings hold over the built-in values (missing values keep them).
    void LoadSourceTypeSettings(HREGKEY root, int pixelsPerInch = 96);
    // The font record goes with them unless withFont is false (a program that writes it only
    // once the user has chosen a font).
    bool SaveSourceTypeSettings(HREGKEY root, bool withFont = true) const;

    int DefaultEncoding = -1;
    EditorLogFont LogFont;

private:
    std::string m_keyPath;
    std::vector<SourceTypeEntry> m_rows;
};

// What a view offers for its source-type settings.
class SourceTypeViewSettings {
public:
    virtual ~SourceTypeViewSettings() = default;
    virtual void SetViewFlags(uint32_t flags) = 0;
    virtual void SetWordWrap(bool on) = 0;
    virtual void SetSelectionMarginShown(bool on) = 0;
    virtual void SetTabSize(int size) = 0;
    virtual void SetWhitespaceShown(bool on) = 0;
    virtual void SetLineEndStyle(int style) = 0;  // -1 keeps the buffer's own
};

// Hands a row's settings (flags, word wrap, margin, tab size, whitespace, line ends) to a view.
void ApplySourceTypeRow(SourceTypeViewSettings& view, const SourceTypeEntry& row);

// A view's current source type and the rules for changing it. Selecting the Plain row (or a
// file that matches no row) makes row 0 current without applying it: the view keeps its settings.
class SourceTypeSelection {
public:
    SourceTypeSelection(const SourceTypeTable& table, SourceTypeViewSettings& view);
    const SourceTypeEntry* Current() const { return m_current; }
    bool ApplySourceTypeSettings(const SourceTypeEntry* row);
    bool SelectSourceType(const SourceTypeEntry* row);
    bool SelectSourceTypeById(int id);
    bool SelectSourceTypeForFile(std::string_view extension);

private:
    const SourceTypeTable& m_table;
    SourceTypeViewSettings& m_view;
    const SourceTypeEntry* m_current;
};

// The remembered caret of a closed document: the 12-byte value named by the document's path in
// the "Remembered" subkey of the settings key.
struct RememberedPosition {
    uint32_t time = 0;
    int32_t charIndex = 0;
    int32_t line = 0;
};
bool SaveRememberedPosition(HREGKEY root, const std::string& keyPath, const std::string& documentPath,
                            const RememberedPosition& pos);
bool LoadRememberedPosition(HREGKEY root, const std::string& keyPath, const std::string& documentPath,
                            RememberedPosition& pos);

}  // namespace orv
