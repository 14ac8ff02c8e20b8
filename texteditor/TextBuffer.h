// The text store of one source or HTML document: an array of byte lines, grouped undo and redo,
// the modified and read-only state, per-line bookmark flags, and change notices to the views.
//
// Text is bytes: a character index is a byte index, so a UTF-8 sequence takes several places.
// Lines keep their whole byte length (NUL bytes included); the line end is not stored.
// Loading and saving files (and the code-page conversion) live in TextFile.cpp.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "texteditor/GapArray.h"
#include "texteditor/LineBlocks.h"

namespace orv {

// Frees a line's bytes unless they sit in one of the buffer's line blocks.
struct LineTextDeleter {
    bool inBlock = false;
    void operator()(char* p) const {
        if (!inBlock) delete[] p;
    }
};

class SourceTypeTable;
struct SourceTypeEntry;

// A place in the text: x = character (byte) index in the line, y = line index.
struct TextPos {
    int x = 0;
    int y = 0;
    friend bool operator==(const TextPos&, const TextPos&) = default;
};

enum LineEndStyle : int { LINE_END_CRLF = 0, LINE_END_LF = 1, LINE_END_CR = 2 };

// The form of a text file. A file that begins with a UTF-16 byte-order mark is read as UTF-16,
// held in UTF-8 and written back as UTF-16 with its mark; every other file is its bytes.
enum class TextFileEncoding { Bytes, Utf16Le, Utf16Be };
// Why a file that begins with a UTF-16 byte-order mark is not whole UTF-16 text. Such a file is
// loaded as its bytes and read-only: written back, it would take 8-bit bytes into UTF-16.
enum class Utf16Damage { NotDamaged, OddLength, BrokenCharacter };

// Change flags passed with each notice.
enum : unsigned {
    CHANGE_TEXT = 0x0001,
    CHANGE_LINE_COUNT = 0x0002,
    CHANGE_SINGLE_LINE = 0x0100,
    CHANGE_FLAGS_ONLY = 0x0200,
    // With CHANGE_TEXT: every character changed and put in took one cell (ASCII, not a tab), on
    // lines that kept their byte lengths, so each line is as wide as before.
    CHANGE_SAME_CELLS = 0x0400,
    CHANGE_ALL = 0x1000,
};

// Line flags: bits 0-9 are the numbered bookmarks 0-9, LINE_BOOKMARK the plain one.
constexpr uint32_t LINE_NUMBERED_BOOKMARK(int n) { return 1u << n; }
constexpr uint32_t LINE_BOOKMARK = 0x80000;

enum EditUndoAction : int {
    UNDO_PASTE = 1,
    UNDO_DELETE_SELECTION = 2,
    UNDO_CUT = 3,
    UNDO_TYPING = 4,
    UNDO_BACKSPACE = 5,
    UNDO_INDENT = 6,
    UNDO_DRAG_AND_DROP = 7,
    UNDO_REPLACE = 8,
    UNDO_DELETE = 9,
    UNDO_AUTO_INDENT = 10,
    UNDO_AUTO_COMPLETE = 11,
    UNDO_AUTO_EXPAND = 12,
    UNDO_LOWER_CASE = 13,
    UNDO_UPPER_CASE = 14,
    UNDO_SWAP_CASE = 15,
    UNDO_CAPITALIZE = 16,
    UNDO_SENTENCIZE = 17,
    UNDO_ENCODING_CHANGE = 18,
    UNDO_SPELLCHECK = 19,
};

constexpr int UNDO_SIZE_LIMIT = 1024;

// Describes one change so that a view can keep its positions in place.
class BufferChangeContext {
public:
    BufferChangeContext(TextPos start, TextPos end) : m_start(start), m_end(end) {}
    virtual ~BufferChangeContext() = default;
    virtual void AdjustPosition(TextPos& pos) const = 0;
    TextPos m_start, m_end;
};

class InsertionContext final : public BufferChangeContext {
public:
    using BufferChangeContext::BufferChangeContext;
    void AdjustPosition(TextPos& pos) const override;
};

class DeletionContext final : public BufferChangeContext {
public:
    using BufferChangeContext::BufferChangeContext;
    void AdjustPosition(TextPos& pos) const override;
};

// A run of whole lines put in place of another: [m_start.y, m_end.y) became
// [m_start.y, m_start.y + newLines). Places after the run follow it; places inside it go to its start.
class LineRunContext final : public BufferChangeContext {
public:
    LineRunContext(int first, int oldLines, int newLines)
        : BufferChangeContext({0, first}, {0, first + oldLines}), m_newLines(newLines) {}
    void AdjustPosition(TextPos& pos) const override;
    int m_newLines;
};

// What the buffer needs of a view attached to it.
class TextBufferView {
public:
    virtual ~TextBufferView() = default;
    // One change of the text, the flags or the whole buffer. `source` is the view that made it
    // (null for undo, redo, flag changes and loads); `context` is null for flag changes and loads.
    virtual void OnBufferChanged(TextBufferView* source, const BufferChangeContext* context, unsigned flags,
                                 int line) = 0;
    // The newest edit of a closed undo group (automatic indent and the like hook in here).
    virtual void AfterEditAction(int /*action*/, std::string_view /*text*/) {}
    // Selects the source type of a row (null: none matched). Returns whether a row was taken.
    virtual bool SelectSourceType(const SourceTypeEntry* /*row*/) { return false; }
};

class CCrystalTextBuffer {
public:
    // `sourceTypes` gives the default encoding and the source type of loaded files (may be null);
    // `readOnlyDefault` is the "read only" setting of profile section "Default".
    explicit CCrystalTextBuffer(const SourceTypeTable* sourceTypes = nullptr, bool readOnlyDefault = false);
    virtual ~CCrystalTextBuffer();

    CCrystalTextBuffer(const CCrystalTextBuffer&) = delete;
    CCrystalTextBuffer& operator=(const CCrystalTextBuffer&) = delete;

    // --- lifetime --------------------------------------------------------------------------
    bool StartEmpty(int lineEndStyle = LINE_END_CRLF);
    void ClearAll();

    // --- reading ---------------------------------------------------------------------------
    int QueryLineCount() const { return static_cast<int>(m_lines.size()); }
    int QueryLineLength(int line) const { return m_lines[line].length; }
    const char* QueryLineText(int line) const { return m_lines[line].text.get(); }
    std::string_view QueryLine(int line) const { return {QueryLineText(line), size_t(QueryLineLength(line))}; }
    uint32_t QueryLineFlags(int line) const { return m_lines[line].flags; }
    // Replaces the bytes of [start, end) by `text` of the same shape (its lines joined by CR LF,
    // each as long as the line part it replaces): no line comes or goes, and one undo record keeps
    // the old bytes, in the string `text` hands over. False, with nothing changed and `text` as it
    // was, when the shape differs or a line of the range holds a CR of its own.
    bool OverwriteTextRange(TextBufferView* view, TextPos start, TextPos end, std::string& text, int action);
    void CopyText(int startLine, int startChar, int endLine, int endChar, std::string& out,
                  const char* lineEnd = nullptr) const;
    int QueryLineEndStyle() const { return m_lineEndStyle; }
    void ChangeLineEndStyle(int style);
    bool IsWriteProtected() const { return m_readOnly; }
    void SetWriteProtected(bool readOnly) { m_readOnly = readOnly; }
    bool IsModified() const { return m_modified; }
    TextPos QueryLastChange() const { return m_lastChange; }
    // True when the byte is a UTF-8 continuation byte (not the first byte of a character).
    bool IsTrailByteAt(int line, int charIndex) const;

    // Code-page row of the file (-1: none); see CodePage.h.
    int QueryCodePage() const { return m_codePage; }
    void SetCodePage(int row);
    // How the text is written to its file: its bytes, or UTF-16 (the text held in UTF-8).
    TextFileEncoding QueryFileEncoding() const { return m_fileEncoding; }
    // Why the last file read began as UTF-16 but was loaded as its bytes, read-only.
    Utf16Damage QueryUtf16Damage() const { return m_utf16Damage; }

    // --- line flags ------------------------------------------------------------------------
    int FindLineWithAnyFlag(uint32_t mask) const;
    int FindLineWithFlag(uint32_t flag) const;
    void ChangeLineFlag(int line, uint32_t flag, bool on, bool exclusive);
    int NextBookmarkedLine(int line) const;
    int PreviousBookmarkedLine(int line) const;

    // --- editing ---------------------------------------------------------------------------
    bool InsertTextAt(TextBufferView* view, int line, int charIndex, std::string_view text, int& endLine, int& endChar,
                      int action);
    // The same, taking `text`: a long text of many lines (a paste) is kept as it is and its lines
    // are cut from it in place, with no copy.
    bool InsertTakenText(TextBufferView* view, int line, int charIndex, std::string&& text, int& endLine, int& endChar,
                         int action);
    bool DeleteTextRange(TextBufferView* view, int startLine, int startChar, int endLine, int endChar, int action);
    void OpenUndoGroup(bool merge = false);
    void CloseUndoGroup(TextBufferView* view = nullptr);
    bool HasUndo() const { return m_undoPos > 0; }
    bool HasRedo() const { return m_undoPos < static_cast<int>(m_undo.size()); }
    bool DescribeUndo(std::string& out) const;
    bool DescribeRedo(std::string& out) const;
    // Both refuse (false, nothing moves) while the buffer is read-only.
    bool UndoLastGroup(TextPos& caret);
    bool RedoNextGroup(TextPos& caret);
    virtual bool GetUndoActionText(int action, std::string& out) const;
    virtual void SetModifiedState(bool modified) { m_modified = modified; }
    // The text now equals the file: what a successful save records.
    void MarkSavedState() {
        SetModifiedState(false);
        m_savedPos = m_undoPos;
    }

    // --- whole-text commands ------------------------------------------------------------
    class LineRewrite;
    // Puts the lines of `rewrite` in place of the whole lines [first, last] as one change of the
    // buffer with one undo record: undo and redo exchange the two runs of lines, without copying
    // their bytes. The views are told once. The caret goes to `undoCaret` on undo and `redoCaret` on
    // redo. Line flags stay with the line of the same index. False, with nothing changed, on a
    // read-only buffer or lines outside the text.
    bool ReplaceLines(TextBufferView* view, int first, int last, LineRewrite&& rewrite, TextPos undoCaret,
                      TextPos redoCaret, int action);

    // --- files (TextFile.cpp) --------------------------------------------------------------
    bool ReadTextFile(const std::string& path, int lineEndStyle = -1);
    bool WriteTextFile(const std::string& path, int lineEndStyle = -1, bool clearModified = true);
    // Reads the file into a fresh store and takes its lines only when the whole read succeeded:
    // a failed read leaves the text, the history and the modified state as they were. After a
    // success the history is empty and the text is unmodified.
    bool ReplaceFromTextFile(const std::string& path, int lineEndStyle = -1);
    // Why the last ReadTextFile/WriteTextFile failed (empty after a success). When a save failed
    // after the whole text was written, the temporary file is kept and named here.
    const std::string& QueryLastFileError() const { return m_lastFileError; }
    const std::string& QueryKeptTempFile() const { return m_keptTempFile; }

    // --- views -----------------------------------------------------------------------------
    void AttachView(TextBufferView* view);
    void DetachView(TextBufferView* view);
    void NotifyViews(TextBufferView* source, const BufferChangeContext* context, unsigned flags, int line);
    const SourceTypeEntry* ApplySourceTypeToViews(const std::string& path);

    // --- for tests and diagnostics ---------------------------------------------------------
    int QueryUndoRecordCount() const { return static_cast<int>(m_undo.size()); }
    int QueryUndoPosition() const { return m_undoPos; }
    int QuerySavedPosition() const { return m_savedPos; }
    int QueryLineCapacity(int line) const { return m_lines[line].capacity; }
    void SetUndoLimit(int limit) { m_undoLimit = limit; }

    // Raw steps: change the text without recording undo.
    bool RawInsertText(TextBufferView* view, int line, int charIndex, std::string_view text, int& endLine,
                       int& endChar);
    bool RawDeleteText(TextBufferView* view, int startLine, int startChar, int endLine, int endChar);

protected:
    struct LineRecord {
        // The lines of a loaded file sit in m_lineBlocks and are not freed one by one.
        std::unique_ptr<char[], LineTextDeleter> text;
        int length = 0;
        int capacity = 0;
        uint32_t flags = 0;
    };
    // A run of lines out of the buffer: a large one is mapped with its pages made in one call.
    using LineRun = std::vector<LineRecord, LargeArrayAllocator<LineRecord>>;

    struct UndoRecord {
        uint32_t flags = 0;  // 1: insertion; 0x100: first record of a group
        TextPos start, end;
        int action = 0;
        std::string text;  // lines joined by CR LF (short texts stay inline)
        // A deleted range whose lines hold CR bytes of their own cannot be rebuilt from the
        // CR LF join; its exact lines are kept for undo.
        std::unique_ptr<std::vector<std::string>> lines;
        // A run of whole lines (UNDO_LINES): the lines that are not in the buffer now, and how
        // many lines from `runFirst` on are.
        std::unique_ptr<LineRun> run;
        int runFirst = 0;
        int runCount = 0;
    };

public:
    // The new lines of a whole-text command, built one after the other. Their bytes go into blocks
    // of their own that the buffer takes with the lines: no allocation per line.
    class LineRewrite {
    public:
        LineRewrite() = default;
        LineRewrite(LineRewrite&&) = default;
        LineRewrite& operator=(LineRewrite&&) = default;
        // Room for about `bytes` bytes in `lines` lines (a hint).
        void Reserve(size_t bytes, size_t lines);
        // Adds bytes to the line being built.
        void Append(std::string_view bytes);
        // Ends the line being built; the next Append starts a new one.
        void EndLine();
        // Adds a whole line whose `length` bytes stay at `text`, in one of this rewrite's blocks
        // (its capacity is its length: the bytes after it are never written through it). No line
        // may be being built.
        void AddLineInPlace(char* text, size_t length);
        // The lines ended so far and the length of the one being built.
        size_t EndedLines() const { return m_lines.size(); }
        size_t CurrentLength() const { return m_currentLength; }

    private:
        friend class CCrystalTextBuffer;
        LineRun m_lines;
        LineBlocks m_blocks;
        char* m_current = nullptr;  // the line being built, at the end of the newest block
        size_t m_currentLength = 0;
    };

protected:
    static constexpr uint32_t UNDO_INSERT = 0x0001;
    static constexpr uint32_t UNDO_OVERWRITE = 0x0002;  // text: the other bytes of the range
    static constexpr uint32_t UNDO_LINES = 0x0004;      // run: the other run of whole lines
    static constexpr uint32_t UNDO_BEGINGROUP = 0x0100;

    void AddLineRecord(const char* text, int length, int index = -1);
    // Appends to `lines` a line of a file being loaded whose bytes stay where they are, in the
    // buffer's line blocks; its capacity is its length, so the bytes after it are never written
    // through it.
    static LineRecord InPlaceLine(char* text, size_t length);  // the record of such a line
    static void AddLineInPlace(GapArray<LineRecord>& lines, char* text, size_t length);
    void ExtendLine(int line, const char* text, int length);
    void RecordUndo(bool insertion, TextPos start, TextPos end, std::string text, int action,
                    std::unique_ptr<std::vector<std::string>> lines);
    bool RawInsertLines(int line, int charIndex, const std::vector<std::string>& lines, int& endLine, int& endChar);
    // InsertTextAt of a long text of many lines: one run of whole lines in place of the line.
    static constexpr size_t kRunInsertBytes = size_t(256) << 10;
    // With `taken`, `text` is its bytes and the lines are cut from it; else they are copied.
    bool InsertAsLineRun(TextBufferView* view, int line, int charIndex, std::string_view text, int& endLine,
                         int& endChar, int action, std::string* taken = nullptr);
    void UpdateModifiedAfterHistoryMove();
    void ResetHistory();
    static void SetLineText(LineRecord& rec, const char* text, int length);
    // Exchanges the bytes of [start, end) with `bytes` (same shape, lines joined by CR LF).
    void SwapRangeBytes(TextBufferView* view, TextPos start, TextPos end, std::string& bytes);
    // Exchanges the `count` lines from `first` on with `other`; `count` becomes the number put in.
    void SwapLineRun(int first, int& count, LineRun& other, TextPos caret);

    const SourceTypeTable* m_sourceTypes;
    bool m_readOnlyDefault;

    int m_codePage = -1;
    TextFileEncoding m_fileEncoding = TextFileEncoding::Bytes;
    Utf16Damage m_utf16Damage = Utf16Damage::NotDamaged;
    bool m_readOnly = false;
    bool m_modified = false;
    int m_lineEndStyle = LINE_END_CRLF;
    int m_undoLimit = UNDO_SIZE_LIMIT;
    LineBlocks m_lineBlocks;  // before m_lines: the lines go first
    GapArray<LineRecord> m_lines;
    std::deque<UndoRecord> m_undo;  // trimmed at the front
    size_t m_newestGroupStart = 0;  // index of the newest record that begins a group
    int m_undoPos = 0;
    int m_savedPos = 0;  // -1: the saved text cannot be reached through undo or redo
    bool m_inGroup = false;
    bool m_groupStartPending = false;
    bool m_groupRecorded = false;  // the open group holds an edit
    TextPos m_lastChange{-1, -1};
    std::vector<TextBufferView*> m_views;
    std::string m_lastFileError;
    std::string m_keptTempFile;
};

}  // namespace orv
