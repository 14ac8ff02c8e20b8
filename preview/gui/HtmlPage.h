// The contract between the HTML view and the loadable module that renders its pages. The module
// (orv_htmlpage.so in the program folder) is the only piece linked with the web view, so the
// browser engine and its libraries load when the first HTML window opens, not at start. Both
// sides see only this header and the toolkit; nothing else crosses the boundary.
#pragma once

#include <functional>
#include <string>

class wxWindow;

namespace orv::preview {

// Flags of IHtmlPage::Find.
inline constexpr unsigned kFindBackwards = 1;
inline constexpr unsigned kFindMatchCase = 2;
inline constexpr unsigned kFindWholeWord = 4;

class IHtmlPage {
public:
    virtual ~IHtmlPage() = default;
    // The page's window, a child of the parent given at creation, which owns and destroys it;
    // the IHtmlPage object itself belongs to the caller and must not outlive that window.
    virtual wxWindow* Window() = 0;
    virtual void LoadUrl(const std::string& url) = 0;
    virtual void SetPage(const std::string& html, const std::string& baseUrl) = 0;
    virtual void Reload() = 0;
    // Stops loading (a page that is closing).
    virtual void Stop() = 0;
    // The page's zoom, 1.0 being its normal size.
    virtual void SetZoomFactor(double factor) = 0;
    // Finds the text from the selection on; true when found (and selected).
    virtual bool Find(const std::string& text, unsigned flags) = 0;
    virtual void Print() = 0;
    // Copies the page's selected text to the clipboard.
    virtual void Copy() = 0;
    // Loads `url` and prints the rendered page into a PDF file at `pdfPath` (Letter or A4,
    // portrait or landscape) without a dialog; the page need not be shown. `done` comes on the
    // user-interface thread, true when the file was written. The page must live until then.
    virtual void PrintToPdf(const std::string& url, const std::string& pdfPath, bool a4, bool landscape,
                            std::function<void(bool ok)> done) = 0;
    virtual std::string CurrentUrl() const = 0;
    virtual bool IsBusy() const = 0;
};

// The module's file name and its one exported function.
inline constexpr char kHtmlPageModuleName[] = "orv_htmlpage.so";
inline constexpr char kHtmlPageEntryName[] = "OrvCreateHtmlPage";
// Raised whenever IHtmlPage or the entry changes; a module of another version refuses to run.
inline constexpr int kHtmlPageInterfaceVersion = 4;

// Why the entry made no page.
enum class HtmlPageFailure : int { None = 0, WrongVersion = 1, NoWebEngine = 2 };

// IHtmlPage* OrvCreateHtmlPage(int version, wxWindow* parent, int* failure): a new page, or null
// with *failure set.
using CreateHtmlPageFunction = IHtmlPage* (*)(int version, wxWindow* parent, int* failure);

}  // namespace orv::preview
