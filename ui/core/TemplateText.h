// Rules of the rename-template edit box: characters a file name may not hold are refused while
// typing and replaced on paste, and a template holds at most one "*".
#pragma once

#include <string>
#include <string_view>

namespace orv::ui {

// The characters a template refuses (portable file names): " / : ; < > |
bool IsRefusedTemplateChar(char32_t ch);

// Whether a typed character goes into the text. A refused character never does; "*" does only
// when the text holds no "*" outside the selection [selStart, selEnd) that the key replaces.
// Positions count characters (code points).
bool FilterTemplateChar(std::u32string_view text, size_t selStart, size_t selEnd, char32_t ch);

// Pasted UTF-8 text made fit for a template: refused characters, control characters (tab, CR,
// LF, ...) and bytes that are no valid UTF-8 each become "$". Stars are left to KeepFirstStar.
std::string SanitizeTemplatePaste(std::string_view pasted);

// Removes every "*" after the first one; true when one was removed.
bool KeepFirstStar(std::u32string& text);

struct TemplatePaste {
    std::u32string text;
    size_t caret = 0;
};

// The edit box's paste: the sanitized text replaces the selection, then extra stars go. The caret
// ends after the pasted text.
TemplatePaste PasteIntoTemplate(std::u32string_view text, size_t selStart, size_t selEnd, std::string_view pasted);

}  // namespace orv::ui
