// Where a file the editor program is asked to open goes: the window that has it already, a
// source window or an HTML window, or nowhere (a binary file of a type the editor does not know).
#pragma once

#include <cstdint>
#include <optional>

#include "app/core/Viewers.h"

namespace orv::textavo {

// Type codes 550-599 are source files (language = code - 550; 550 is plain text); 551 and 557
// are HTML. Every other code is a file the editor has no type for.
inline constexpr uint16_t kCodePlainText = 550;
inline constexpr uint16_t kCodeSourceLast = 599;
inline constexpr uint16_t kCodeHtml = 551;
inline constexpr uint16_t kCodeHtml2 = 557;

bool IsHtmlCode(uint16_t code);
bool IsSourceCode(uint16_t code);  // 550-599, the HTML codes included

// The window that shows the file already.
struct OpenEditorWindow {
    app::FrameKind frame = app::FrameKind::Lang;
    uint16_t frameCode = 0;
    bool modified = false;
};

struct EditorOpenPlan {
    // What becomes of the window that has the file open.
    enum class Existing {
        None,      // no window has it
        Activate,  // it is the answer (after switching its language when `switchLanguage`)
        Close,     // it goes first (a modified document is asked Save / Don't Save / Cancel)
    } existing = Existing::None;
    bool switchLanguage = false;
    int language = 0;  // code - 550

    // What opens when no window is kept.
    enum class Open {
        None,    // the existing window is the answer
        Html,    // an HTML window; when it cannot be made, a source window
        Source,  // a source window
        Refuse,  // a binary file of a type the editor does not know: nothing opens, nothing is said
    } open = Open::None;
};

// `isBinary` is asked only for a code outside 550-599 (IsBinaryFile: also true for an empty or
// unreadable file).
EditorOpenPlan PlanEditorOpen(uint16_t code, const std::optional<OpenEditorWindow>& window, bool isBinary);

}  // namespace orv::textavo
