/*
 * Decides from the type code, the window already showing the file and the binary flag what an open
 * request leads to, and returns that as a plan without touching any window. Keeping the window
 * returns early; closing it goes on to the choice of a new one.
 */
#include "editorapp/core/EditorRouting.h"

namespace orv::textavo {

bool IsHtmlCode(uint16_t code) { return code == kCodeHtml || code == kCodeHtml2; }
bool IsSourceCode(uint16_t code) { return code >= kCodePlainText && code <= kCodeSourceLast; }

EditorOpenPlan PlanEditorOpen(uint16_t code, const std::optional<OpenEditorWindow>& window, bool isBinary) {
    EditorOpenPlan plan;
    if (window) {
        // Tested before the source range, which also contains 551 and 557.
        if (IsHtmlCode(code)) {
            if (window->frame == app::FrameKind::Html) {
                plan.existing = EditorOpenPlan::Existing::Activate;
                return plan;
            }
            plan.existing = EditorOpenPlan::Existing::Close;
        } else if (IsSourceCode(code)) {
            plan.existing = EditorOpenPlan::Existing::Activate;
            plan.switchLanguage = window->frameCode != code;
            // Code 560 gives language 10.
            plan.language = code - kCodePlainText;
            return plan;
        } else {
            plan.existing = EditorOpenPlan::Existing::Close;
        }
    }
    if (IsHtmlCode(code))
        plan.open = EditorOpenPlan::Open::Html;
    else if (!IsSourceCode(code) && isBinary)
        plan.open = EditorOpenPlan::Open::Refuse;
    else
        plan.open = EditorOpenPlan::Open::Source;
    return plan;
}

}  // namespace orv::textavo
