/*
 * Connects the RTF document and its view to the program's viewer registry. RegisterRtfViewer moves
 * the options into one GuiWordPadOwner, and the document factory shares that owner with each
 * document it makes. A view is then built from such a document and takes its host callbacks from
 * the same options. The Edit menu is made separately: its items carry ids from the program's
 * command map, and CWordPadView turns those ids back into commands when they arrive.
 */
#include "docviewers/gui/RtfViewer.h"

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "app/core/CommandIds.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "docviewers/gui/DocumentTextViewer.h"
#include "docviewers/gui/GuiDocOwner.h"
#include "common/gui/ToolkitText.h"

namespace orv::docviewers {

namespace {

class GuiWordPadOwner : public GuiDocOwner<WordPadDocOwner, RtfViewerOptions> {
public:
    using GuiDocOwner::GuiDocOwner;
    // Without a save dialog callback the answer is false, the same as Cancel, and name and filter
    // stay as they were.
    bool AskSaveName(std::filesystem::path& name, int& filter) override {
        return o_.askSaveName && o_.askSaveName(name, filter);
    }
    bool AskYesNo(const std::string& text) override {
        return wxMessageBox(orv::gui::ToolkitText(text), wxTheApp->GetAppDisplayName(), wxYES_NO | wxICON_QUESTION) ==
               wxYES;
    }
};

// The owner lives as long as the document that uses it.
struct RtfOwnerHolder {
    std::shared_ptr<GuiWordPadOwner> owner;
};

// The holder must stay the first base: bases are constructed in the order listed, so owner is
// already set when CWordPadDoc receives *owner, and it is destroyed only after CWordPadDoc.
class RtfViewerDocument : private RtfOwnerHolder, public CWordPadDoc {
public:
    explicit RtfViewerDocument(std::shared_ptr<GuiWordPadOwner> o)
        : RtfOwnerHolder{std::move(o)}, CWordPadDoc(*owner) {}
    const RtfViewerOptions& Options() const { return owner->ViewerOptions(); }
    // An older word-processor file the dispatcher sent under another code is imported as text.
    bool Open(const std::filesystem::path& file) override {
        // Codes 301 to 305 are kept as given. For another code the file itself is asked, and a
        // result of 0 leaves typeCode alone. This comes before the base class opens the file.
        if (typeCode < 301 || typeCode > 305)
            if (const uint16_t code = DocumentCodeForViewer(file)) typeCode = code;
        return CWordPadDoc::Open(file);
    }
};

class RtfViewerView : public orv::app::ViewerView {
public:
    RtfViewerView(RtfViewerDocument& doc, wxWindow* parent)
        : view_(new CWordPadView(parent, doc, doc.Options().host)) {}
    void* Window() override { return view_; }

private:
    CWordPadView* view_;  // owned by its parent window
};

wxString RtfMenuText(unsigned id) { return orv::gui::ToolkitText(LoadResourceText(id)); }

wxMenu* MakeRtfEditMenu() {
    auto* menu = new wxMenu;
    auto add = [menu](int command, unsigned text, bool check = false) {
        const int id = orv::app::ProgramCommandIds().UiId(command, [] { return wxWindow::NewControlId(); });
        if (check)
            menu->AppendCheckItem(id, RtfMenuText(text));
        else
            menu->Append(id, RtfMenuText(text));
    };
    using namespace rtfcmd;
    add(kUndo, 47121);
    menu->AppendSeparator();
    add(kCut, 47112);
    add(kCopy, 47113);
    add(kPaste, 47114);
    add(kClear, 47115);
    add(kSelectAll, 47116);
    menu->AppendSeparator();
    add(kFind, 47233);
    add(kFindNext, 47234);
    add(kReplace, 47235);
    menu->AppendSeparator();
    add(kBold, 47200, true);
    add(kItalic, 47201, true);
    add(kUnderline, 47202, true);
    add(kAlignLeft, 47203);
    add(kCenter, 47204);
    add(kAlignRight, 47205);
    add(kBullet, 47206);
    menu->AppendSeparator();
    add(kDateTime, 47207);
    add(kParagraph, 47208);
    add(kTabs, 47209);
    menu->AppendSeparator();
    add(kFontLarger, 47123);
    add(kFontSmaller, 47124);
    add(kWordWrap, 47210, true);
    add(kWrapSwitch, 47228);
    add(kFirstPage, 47211);
    add(kLastPage, 47212);
    menu->AppendSeparator();
    add(kPrintPreview, 47122);
    add(kNewHex, 47213);
    add(kReload, 47214);
    add(kPublish, 47125);
    add(kSendMail, 47126);
    add(kUpdateZip, 47127);
    return menu;
}

}  // namespace

void RegisterRtfViewer(orv::app::ViewerRegistry& registry, RtfViewerOptions options) {
    auto& entry = registry[orv::app::ViewerKind::Rtf];
    auto owner = std::make_shared<GuiWordPadOwner>(std::move(options));
    entry.makeDocument = [owner]() -> std::unique_ptr<orv::app::ViewerDocument> {
        return std::make_unique<RtfViewerDocument>(owner);
    };
    // The registry hands over a general document, so its type is checked first; a document of
    // another kind gives no view instead of a wrong cast. The parent arrives as void* and has to
    // be a wxWindow.
    entry.makeView = [](orv::app::ViewerDocument& doc, void* parent) -> std::unique_ptr<orv::app::ViewerView> {
        auto* rtf = dynamic_cast<RtfViewerDocument*>(&doc);
        if (!rtf) return nullptr;
        return std::make_unique<RtfViewerView>(*rtf, static_cast<wxWindow*>(parent));
    };
    entry.makeEditMenu = []() -> void* { return MakeRtfEditMenu(); };
}

}  // namespace orv::docviewers
