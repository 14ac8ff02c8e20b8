// CMyView: the rendered page beside the HTML editor's source, in the second pane of the HTML
// frame. It shows the document's file, reloads it on request, prints it, and finds text in the
// page (the editor's own search and selection are mirrored here).
#pragma once

#include <filesystem>
#include <string>

#include <wx/panel.h>

#include "app/core/Viewers.h"

class wxWebView;

namespace orv::app {

inline constexpr int kCmdHtmlReload = 34010;

// A file: URI for a local path, every byte outside the unreserved set and "/" percent-encoded.
std::string FileUriOf(const std::filesystem::path& path);

class CMyView : public wxPanel, public ViewerView {
public:
    CMyView(ViewerDocument& doc, wxWindow* parent);
    void* Window() override { return this; }

    // Shows the document's file when it exists on disk; otherwise keeps what is shown.
    void OnUpdate();
    void Reload();
    // Finds the text from the selection on (forward) or back; when it is not found, once more
    // in the other direction. True when found (and selected).
    bool FindText(const std::string& text, bool forward, bool matchCase, bool wholeWord);
    // Finds the source editor's selected text, forward; nothing for an empty selection.
    bool FindEditorSelection(const std::string& selected);
    // Shows the editor's text as the page (the unsaved document).
    void ShowEditorText(const std::string& html);
    bool Print();

    wxWebView* Browser() { return web_; }
    std::string CurrentUrl() const;
    bool IsBusy() const;

private:
    ViewerDocument& doc_;
    wxWebView* web_ = nullptr;
};

}  // namespace orv::app
