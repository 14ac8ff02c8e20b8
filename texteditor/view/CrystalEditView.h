// The editing half of the source view model: typing (insert and overwrite), line breaks, paste,
// cut, clear, Backspace and the word deletes, Tab and Shift+Tab with block indent, the case
// commands, undo and redo with their menu texts, go to last change, the overwrite and read-only
// indicators; automatic indentation, word completion and abbreviations (EditAutoIndent.cpp).
//
// Every command's buffer edits make one undo step; automatic indentation after it makes one
// more. The window delivers characters (OnChar) and command ids (RunCommand); everything else
// runs here without a window.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "texteditor/RegistryAccess.h"
#include "texteditor/view/CrystalTextView.h"

namespace orv {

// Command ids of the edit view.
enum EditViewCommand : int {
    ID_EDIT_PASTE = 43910,
    ID_EDIT_CUT = 43911,
    ID_EDIT_DELETE = 9001,
    ID_EDIT_CLEAR = 57632,
    ID_EDIT_DELETE_BACK = 37001,
    ID_EDIT_DELETE_WORD_BACK = 37002,
    ID_EDIT_DELETE_WORD = 42803,
    ID_EDIT_TAB = 37003,
    ID_EDIT_UNTAB = 37004,
    ID_EDIT_SWITCH_OVRMODE = 37005,
    ID_EDIT_UNDO = 10857,
    ID_EDIT_REDO = 9000,
    ID_EDIT_LOWERCASE = 37303,
    ID_EDIT_UPPERCASE = 37304,
    ID_EDIT_SWAPCASE = 37307,
    ID_EDIT_CAPITALIZE = 37305,
    ID_EDIT_SENTENCE = 37306,
    ID_EDIT_GOTO_LAST_CHANGE = 37227,
    ID_EDIT_AUTOCOMPLETE = 37300,
    ID_EDIT_AUTOEXPAND = 37301,
    ID_EDIT_INDICATOR_OVR = 59140,
    ID_EDIT_INDICATOR_READ = 37901,
};

// String-table texts of the Undo and Redo menu items.
constexpr unsigned IDS_MENU_UNDO_FORMAT = 8615;  // "&Undo %s\tCtrl+Z"
constexpr unsigned IDS_MENU_REDO_FORMAT = 8616;  // "&Redo %s\tCtrl+Y"
constexpr unsigned IDS_MENU_UNDO_DEFAULT = 8617;
constexpr unsigned IDS_MENU_REDO_DEFAULT = 8618;

// The five case changes of a selection.
enum class TextCase { Lower, Upper, Toggle, Title, Sentence };

// The text with its case changed. Lower and Upper map each UTF-8 character by its simple Unicode
// case mapping (the byte length may change; a lone invalid byte stays as it is); with
// `singleByte` the text is in the code-page buffer encoding and keeps its length. Toggle, Title
// and Sentence change ASCII letters only.
std::string ChangeTextCase(std::string_view text, TextCase mode, bool singleByte);
// The same, changing `text` in its own bytes where the case keeps its length.
std::string TakeChangedCase(std::string text, TextCase mode, bool singleByte);

class CCrystalEditView : public CCrystalTextView {
public:
    explicit CCrystalEditView(TextViewOwner* owner = nullptr, TextClipboard* clipboard = nullptr);

    // --- settings --------------------------------------------------------------------------
    // Where the abbreviation tables live: `keyPath` is the source types' key; a type's table is
    // its "<keyPath>\<type name>\Expand" key. A null root: no abbreviations.
    void SetAbbreviationSource(HREGKEY root, std::string keyPath);
    // Takes the editing flags and the abbreviations of the row, then the view's settings.
    bool ApplySourceTypeSettings(SourceTypeEntry* row) override;
    void ClearViewState() override;

    bool overwriteMode = false;
    bool autoIndent = true;
    bool insertTabs = true;
    bool noJoinAtLineStart = false;

    // --- typing ----------------------------------------------------------------------------
    // One typed character: a Unicode code point (13 is Enter). In a buffer with a code page it
    // becomes that code page's byte; characters it has no byte for are dropped.
    void OnChar(uint32_t codePoint);

    // --- commands --------------------------------------------------------------------------
    bool RunCommand(int id) override;
    CommandState QueryCommandState(int id) const override;

    // As a drag source: copy and move, copy only when the text may not be edited.
    int QueryDropEffects() const override;
    // A move out of this view deletes the dragged text (TextDropTarget.cpp).
    void AfterDragMove(int effect) override;

    bool CanEdit() const override { return m_buffer && !m_buffer->IsWriteProtected(); }
    CCrystalTextBuffer* EditBuffer() override { return m_buffer; }
    TextBufferView* ChangeSource() override { return this; }

    // Pastes `text` (buffer text, CR LF between lines); an empty text takes the clipboard's.
    void PasteText(std::string text = {});
    // The selected text when it may be edited, else empty.
    std::string QueryEditableSelection() const;
    // Deletes a non-empty selection as one step; returns whether it did.
    bool DeleteSelection();

    void OnEditPaste() { PasteText(); }
    void OnEditCut();
    void OnEditDelete();
    void OnEditDeleteBack();
    void OnEditDeleteWord(bool left);
    void OnEditTab();
    void OnEditUntab();
    void OnEditUndo();
    void OnEditRedo();
    void OnGoToLastChange();
    void OnChangeCase(TextCase mode);

    // --- automatic indentation, completion, abbreviations (EditAutoIndent.cpp) --------------
    void AfterEditAction(int action, std::string_view text) override;
    bool CanCompleteWord() const;
    void CompleteWord();
    void ExpandAbbreviation();
    const std::map<std::string, std::string>& Abbreviations() const { return m_abbreviations; }
    // The table of a source type from the settings (values of the text types only).
    void LoadAbbreviations(const SourceTypeEntry& row);

private:
    // The common ending of an edit: `pos` becomes anchor, collapsed selection and caret, shown.
    void SettleAt(TextPos pos);
    // The tab text for character index `charIndex`: a tab, or spaces up to the next tab stop.
    std::string IndentUnit(int charIndex) const;
    // The character range Delete or \e removes at `pos` (empty at the end of the text).
    bool NextCharRange(TextPos pos, TextPos& end) const;
    // Backspace at the caret without a selection, with `action`; false when nothing moved.
    bool BackspaceAtCaret(int action);
    // The run of word characters that ends at the caret.
    TextPos WordStartBeforeCaret() const;
    void BlockIndent(TextPos start, TextPos end, bool indent);

    std::map<std::string, std::string> m_abbreviations;
    HREGKEY m_abbrevRoot = nullptr;
    std::string m_abbrevKeyPath;
    SearchState m_completion;
};

}  // namespace orv
