// CMyView: the rendered page beside the HTML editor's source, in the second pane of the HTML
// frame. It shows the document's file, reloads it on request, prints it, and finds text in the
// page (the editor's own search and selection are mirrored here).
//
// The page itself comes from the loadable module of HtmlPage.h, loaded by the first view made;
// when the module cannot be loaded or made no page, the view says why in plain words instead.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <wx/panel.h>

#include "app/core/Viewers.h"
#include "preview/FileUri.h"
#include "preview/gui/HtmlPage.h"

namespace orv::preview {

inline constexpr int kCmdHtmlReload = 34010;

// The page module's entry, or why it cannot be had. A loaded module stays loaded for the life of
// the process (the windows it makes run its code).
struct HtmlPageModule {
    CreateHtmlPageFunction create = nullptr;
    std::string error;  // the loader's reason when `create` is null
};
HtmlPageModule LoadHtmlPageModule(const std::filesystem::path& file);
// The module in the program folder.
std::filesystem::path DefaultHtmlPageModule();

// Prints an HTML file as its rendered page into a PDF file through the page module, in a window
// that is never shown. Called off the user-interface thread (a print job's), which it waits for;
// false when the module or the engine could not print it, when `cancelled` answers true, or
// after `timeout`.
bool RenderHtmlToPdf(const std::filesystem::path& html, const std::filesystem::path& pdf, bool a4, bool landscape,
                     const std::function<bool()>& cancelled, std::chrono::seconds timeout = std::chrono::seconds(120));

class CMyView : public wxPanel, public app::ViewerView {
public:
    CMyView(app::ViewerDocument& doc, wxWindow* parent, const std::filesystem::path& module = DefaultHtmlPageModule());
    ~CMyView() override;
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
    // The print dialog of the engine for the page.
    bool Print();
    // The page as the engine prints it (into a PDF, then rastered), shown in the print preview
    // when it is ready; false when there is no page to print.
    bool PrintPreview();
    // Copies the page's selected text; false when there is no page.
    bool CopySelection();

    bool HasPage() const { return page_ != nullptr; }
    // What the view shows in place of the page when it has none; empty when it has one.
    const std::string& PageError() const { return pageError_; }
    std::string CurrentUrl() const;
    bool IsBusy() const;

private:
    app::ViewerDocument& doc_;
    std::unique_ptr<IHtmlPage> page_;
    std::string pageError_;
    // Cleared when the view goes: a preview that finishes later finds it gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orv::preview
