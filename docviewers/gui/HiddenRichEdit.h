// A hidden rich-text control that document text is loaded into (for printing and for searching
// a document's text): read-only, multi-line, filling its parent, and holding at most
// kHiddenRichEditLimit characters.
#pragma once

class wxWindow;
class wxRichTextCtrl;

namespace orv::doc {

constexpr long kHiddenRichEditLimit = 524288;

// A new invisible child of `parent` sized to its client area; null when it cannot be made.
wxRichTextCtrl* CreateHiddenRichEdit(wxWindow* parent);

}  // namespace orv::doc
