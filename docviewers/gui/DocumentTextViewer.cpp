/*
 * Makes the registry's Rtf kind show older word-processor files as read-only text. Open decides
 * whether a file is one of them, by the type code already set or else by looking at the file, and
 * imports its text. The view factory then asks the document whether that happened and builds the
 * text view, or falls back to the factory registered before.
 */
#include "docviewers/gui/DocumentTextViewer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string>
#include <utility>

#include <wx/textctrl.h>

#include "docviewers/textsearch/DocumentText.h"
#include "common/gui/ToolkitText.h"

namespace orv::docviewers {
namespace {

using orv::app::ViewerDocument;
using orv::app::ViewerKind;
using orv::app::ViewerView;

// A plain range check: 301 to 305 pass, 0 for "none" does not.
bool IsDocumentCode(uint16_t code) { return code >= doc::kCodeAmiPro && code <= doc::kCodeWorks; }

// A document of the RTF kind: older word-processor files are imported as text; any other file
// is only recorded, for the view the kind had before.
class DocumentTextDocument : public ViewerDocument {
public:
    ViewerKind Kind() const override { return ViewerKind::Rtf; }
    bool Open(const std::filesystem::path& file) override {
        // Cleared first, so opening another file in the same document cannot leave the former text
        // marked as imported.
        imported_ = false;
        text_.clear();
        uint16_t code = typeCode;
        if (!IsDocumentCode(code)) code = DocumentCodeForViewer(file);
        if (!IsDocumentCode(code)) {
            // With the error code exists() does not throw; a path that cannot be examined counts
            // as missing.
            std::error_code ec;
            if (!std::filesystem::exists(file, ec)) return false;
            path = file;
            if (displayPath.empty()) displayPath = file;
            return true;
        }
        std::string text;
        if (doc::ImportDocumentText(file, text) != doc::TextResult::Ok) return false;
        // The import ends lines with CR LF; the text box wants LF alone.
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        // Members are set once the import has succeeded, so a failure leaves path as it was.
        text_ = std::move(text);
        imported_ = true;
        path = file;
        if (displayPath.empty()) displayPath = file;
        return true;
    }
    bool Imported() const { return imported_; }
    const std::string& Text() const { return text_; }

private:
    bool imported_ = false;
    std::string text_;
};

class DocumentTextView : public ViewerView {
public:
    DocumentTextView(const DocumentTextDocument& doc, wxWindow* parent) {
        text_ = new wxTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxTE_NOHIDESEL, wxDefaultValidator,
                               "DocumentText");
        // ChangeValue, unlike SetValue, sends no text event. The view keeps no reference to the
        // document after this.
        text_->ChangeValue(orv::gui::ToolkitText(doc.Text()));
        text_->SetInsertionPoint(0);
    }
    void* Window() override { return text_; }

private:
    wxTextCtrl* text_;  // owned by its parent window
};

}  // namespace

uint16_t DocumentCodeForViewer(const std::filesystem::path& path) {
    const uint16_t code = doc::ClassifyDocumentFile(path);
    if (code == 0) return 0;
    std::string ext = path.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".doc" || ext == ".dot" || ext == ".wps" || ext == ".wpd") return code;
    // Under another name only a signature of the document itself counts, not a compound file's.
    std::array<uint8_t, 2> first{};
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return 0;
    const ssize_t n = ::read(fd, first.data(), first.size());
    ::close(fd);
    // D0 CF begins a compound file. When fewer than two bytes can be read, the classifier's code
    // stands.
    if (n == 2 && first[0] == 0xD0 && first[1] == 0xCF) return 0;
    return code;
}

void RegisterDocumentTextViewer(orv::app::ViewerRegistry& registry) {
    auto& entry = registry[ViewerKind::Rtf];
    entry.makeDocument = []() -> std::unique_ptr<ViewerDocument> { return std::make_unique<DocumentTextDocument>(); };
    // Copied before the member is overwritten below. The document factory is replaced outright, so
    // this earlier view factory is handed a DocumentTextDocument whenever nothing was imported.
    auto before = entry.makeView;
    entry.makeView = [before](ViewerDocument& d, void* parent) -> std::unique_ptr<ViewerView> {
        auto* document = dynamic_cast<DocumentTextDocument*>(&d);
        if (document && document->Imported())
            return std::make_unique<DocumentTextView>(*document, static_cast<wxWindow*>(parent));
        return before ? before(d, parent) : nullptr;
    };
}

}  // namespace orv::docviewers
