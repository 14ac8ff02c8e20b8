#include "docviewers/gui/HexViewer.h"

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "app/core/CommandIds.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "docviewers/HexDoc.h"
#include "texteditor/SourceTypes.h"

namespace orv::docviewers {

namespace {

// The document's services over the program's options and windows.
class GuiHexDocOwner : public HexDocOwner {
public:
    explicit GuiHexDocOwner(HexViewerOptions options) : o_(std::move(options)) {}
    Notifier& GetNotifier() override { return orv::GetNotifier(); }
    bool NotifyChange() const override { return o_.notifyChange && o_.notifyChange(); }
    bool AutoReload() const override { return o_.autoReload && o_.autoReload(); }
    bool ReadOnly() const override { return o_.readOnly && o_.readOnly(); }
    void PostToUi(std::function<void()> fn) override {
        if (wxTheApp) wxTheApp->CallAfter(std::move(fn));
    }
    void Beep() override { wxBell(); }
    void FlashUntilActive() override {
        if (o_.flashUntilActive) o_.flashUntilActive();
    }
    void AddToFileHistory(const std::filesystem::path& path) override {
        if (o_.addToFileHistory) o_.addToFileHistory(path);
    }
    bool CanPublishFiles() const override { return bool(o_.services.publish); }
    bool CanMailFiles() const override { return bool(o_.services.mailFiles); }
    bool CanUpdateZipItems() const override { return bool(o_.services.updateZip); }
    std::string RemoteOrigin(const std::filesystem::path& file) const override {
        return o_.services.remoteOrigin ? o_.services.remoteOrigin(file) : std::string();
    }
    bool PublishFile(const std::filesystem::path& file, const std::string& folder) override {
        return o_.services.publish && o_.services.publish(file, folder);
    }
    bool MailFiles(const std::vector<std::filesystem::path>& files) override {
        return o_.services.mailFiles && o_.services.mailFiles(files);
    }
    bool UpdateZipItem(const std::filesystem::path& file, const std::string& entry,
                       const std::filesystem::path& archive) override {
        return o_.services.updateZip && o_.services.updateZip(file, entry, archive);
    }
    const HexViewerOptions& Options() const { return o_; }

private:
    HexViewerOptions o_;
};

// The owner lives as long as the document that uses it.
struct OwnerHolder {
    std::shared_ptr<GuiHexDocOwner> owner;
};

class HexViewerDocument : private OwnerHolder, public COrvixHexDoc {
public:
    explicit HexViewerDocument(std::shared_ptr<GuiHexDocOwner> o) : OwnerHolder{std::move(o)}, COrvixHexDoc(*owner) {}
    const HexViewerOptions& Options() const { return owner->Options(); }
};

class HexViewerView : public orv::app::ViewerView {
public:
    HexViewerView(HexViewerDocument& doc, wxWindow* parent) {
        const HexViewerOptions& o = doc.Options();
        EditorLogFont font = o.editorFont ? o.editorFont() : DefaultEditorLogFont();
        view_ = new CHexView(parent, doc, o.host, &font);
    }
    void* Window() override { return view_; }

private:
    CHexView* view_;  // owned by its parent window
};

wxString ViewerText(unsigned id) { return wxString::FromUTF8(LoadResourceText(id)); }

wxMenu* MakeHexEditMenu() {
    auto* menu = new wxMenu;
    auto add = [menu](int command, unsigned text) {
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
    add(hexcmd::kPublish, 47125);
    add(hexcmd::kSendMail, 47126);
    add(hexcmd::kUpdateZip, 47127);
    return menu;
}

}  // namespace

void RegisterHexViewer(orv::app::ViewerRegistry& registry, HexViewerOptions options) {
    auto& entry = registry[orv::app::ViewerKind::Hex];
    auto owner = std::make_shared<GuiHexDocOwner>(std::move(options));
    entry.makeDocument = [owner]() -> std::unique_ptr<orv::app::ViewerDocument> {
        return std::make_unique<HexViewerDocument>(owner);
    };
    entry.makeView = [](orv::app::ViewerDocument& doc, void* parent) -> std::unique_ptr<orv::app::ViewerView> {
        auto* hex = dynamic_cast<HexViewerDocument*>(&doc);
        if (!hex) return nullptr;
        return std::make_unique<HexViewerView>(*hex, static_cast<wxWindow*>(parent));
    };
    entry.makeEditMenu = []() -> void* { return MakeHexEditMenu(); };
}

}  // namespace orv::docviewers
