/*
 * Plugs the hex viewer into the program's viewer registry by filling one entry with three
 * factories, for the document, its view and its edit menu. One shared owner holds the options;
 * each document made keeps a reference to it, and the view reads its font and host callbacks from
 * there through the document. A document must therefore be made before its view.
 */
#include "docviewers/gui/HexViewer.h"

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "app/core/CommandIds.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "docviewers/HexDoc.h"
#include "docviewers/gui/GuiDocOwner.h"
#include "texteditor/SourceTypes.h"
#include "common/gui/ToolkitText.h"

namespace orv::docviewers {

namespace {

using GuiHexDocOwner = GuiDocOwner<HexDocOwner, HexViewerOptions>;

// The owner lives as long as the document that uses it.
struct OwnerHolder {
    std::shared_ptr<GuiHexDocOwner> owner;
};

// OwnerHolder has to stay the first base: bases are built in order, so `owner` is set before
// COrvixHexDoc receives `*owner`, and it is released only after COrvixHexDoc is destroyed.
class HexViewerDocument : private OwnerHolder, public COrvixHexDoc {
public:
    explicit HexViewerDocument(std::shared_ptr<GuiHexDocOwner> o) : OwnerHolder{std::move(o)}, COrvixHexDoc(*owner) {}
    const HexViewerOptions& Options() const { return owner->ViewerOptions(); }
};

class HexViewerView : public orv::app::ViewerView {
public:
    HexViewerView(HexViewerDocument& doc, wxWindow* parent) {
        const HexViewerOptions& o = doc.Options();
        EditorLogFont font = o.editorFont ? o.editorFont() : DefaultEditorLogFont();
        // `font` is a local, so the pointer to it is good only during this constructor call.
        view_ = new CHexView(parent, doc, o.host, &font);
    }
    void* Window() override { return view_; }

private:
    CHexView* view_;  // owned by its parent window
};

wxString ViewerText(unsigned id) { return orv::gui::ToolkitText(LoadResourceText(id)); }

wxMenu* MakeHexEditMenu() {
    auto* menu = new wxMenu;
    auto add = [menu](int command, unsigned text) {
        // The item carries the id UiId returns, not the command number; the lambda supplies a new
        // wx id on request.
        menu->Append(orv::app::ProgramCommandIds().UiId(command, [] { return wxWindow::NewControlId(); }),
                     ViewerText(text));
    };
    add(hexcmd::kUndo, 47121);
    menu->AppendSeparator();
    add(hexcmd::kCut, 47112);
    add(hexcmd::kCopy, 47113);
    add(hexcmd::kPaste, 47114);
    add(hexcmd::kClear, 47115);
    add(hexcmd::kSelectAll, 47116);
    menu->AppendSeparator();
    add(hexcmd::kFind, 47117);
    add(hexcmd::kFindNext, 47118);
    menu->AppendSeparator();
    add(hexcmd::kFontLarger, 47123);
    add(hexcmd::kFontSmaller, 47124);
    menu->AppendSeparator();
    add(hexcmd::kPrintPreview, 47122);
    menu->AppendSeparator();
    add(hexcmd::kSaveAs, 47129);
    add(hexcmd::kPublish, 47125);
    add(hexcmd::kSendMail, 47126);
    add(hexcmd::kUpdateZip, 47127);
    return menu;
}

}  // namespace

void RegisterHexViewer(orv::app::ViewerRegistry& registry, HexViewerOptions options) {
    auto& entry = registry[orv::app::ViewerKind::Hex];
    auto owner = std::make_shared<GuiHexDocOwner>(std::move(options));
    // Capturing `owner` by value keeps it alive between documents, even when none is open.
    entry.makeDocument = [owner]() -> std::unique_ptr<orv::app::ViewerDocument> {
        return std::make_unique<HexViewerDocument>(owner);
    };
    entry.makeView = [](orv::app::ViewerDocument& doc, void* parent) -> std::unique_ptr<orv::app::ViewerView> {
        // Options() exists only on HexViewerDocument, so a document of another type yields no
        // view.
        auto* hex = dynamic_cast<HexViewerDocument*>(&doc);
        if (!hex) return nullptr;
        // `parent` must have started as a wxWindow*, since a cast from void* adjusts and checks
        // nothing.
        return std::make_unique<HexViewerView>(*hex, static_cast<wxWindow*>(parent));
    };
    entry.makeEditMenu = []() -> void* { return MakeHexEditMenu(); };
}

}  // namespace orv::docviewers
