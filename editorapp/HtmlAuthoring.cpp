/*
 * Builds the HTML authoring menus and carries out their commands on the active window. Run first
 * asks Enabled, which sorts a command into not handled here, handled but off, or on, and only then
 * acts. Tag commands, element dialogs and file insertion reach the edit view through a short-lived
 * FrameTarget, which also passes the buffer's text to the page. Previewing writes a copy of the
 * buffer to the program's temp folder, notes it in a list and hands it to a browser; the listed
 * copies are deleted on destruction or by an earlier DeletePreviews call.
 */
#include "editorapp/HtmlAuthoring.h"

#include <gio/gio.h>

#include <wx/filedlg.h>
#include <wx/menu.h>

#include "app/core/CommandIds.h"
#include "app/core/TempFiles.h"
#include "app/frames/ViewerFrames.h"
#include "common/ResourceText.h"
#include "common/TempFolder.h"
#include "editorapp/ElementDialogs.h"
#include "editorapp/TestHook.h"
#include "editorapp/core/ElementCode.h"
#include "editorapp/core/HtmlCommands.h"
#include "platform/profile/Profile.h"
#include "platform/shell/DefaultApp.h"
#include "preview/gui/HtmlView.h"
#include "texteditor/gui/EditViewWindow.h"
#include "texteditor/gui/SourceViewer.h"
#include "common/gui/PathChooser.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv::textavo {
namespace {

wxString Res(unsigned id) { return orv::gui::ToolkitText(LoadResourceText(id)); }

constexpr unsigned kIdsInsertFilter = 39666;
constexpr unsigned kIdsGetFileName = 39667;

struct MenuEntry {
    int command;  // 0: a submenu follows (its text id in `text`), -1: its end
    unsigned text;
};

// Adds each entry as a plain item, in list order, after what the menu already holds. Submenus are
// attached by the callers between calls, so the order of the calls sets the order on screen.
void AppendEntries(wxMenu* menu, std::initializer_list<MenuEntry> entries, int (*uiId)(int)) {
    for (const MenuEntry& e : entries) menu->Append(uiId(e.command), Res(e.text));
}

// The first edit view inside a window.
CEditViewWindow* FindEditView(wxWindow* w) {
    // Searches depth first: the window itself, then each child's whole subtree, so a view nested
    // in panes is found too. A null window gives null.
    if (!w) return nullptr;
    if (auto* v = dynamic_cast<CEditViewWindow*>(w)) return v;
    for (wxWindow* c : w->GetChildren())
        if (CEditViewWindow* v = FindEditView(c)) return v;
    return nullptr;
}

CEditViewWindow* FirstEditView(app::ViewerChildFrame* child) {
    if (!child || !child->FirstView()) return nullptr;
    return FindEditView(static_cast<wxWindow*>(child->FirstView()->Window()));
}

// The whole text of the view's buffer, lines joined by LF.
std::string BufferText(CCrystalEditView& view) {
    std::string out;
    CCrystalTextBuffer* b = view.Buffer();
    // Without this return an empty buffer would make `last` -1 below.
    if (!b || b->QueryLineCount() == 0) return out;
    const int last = b->QueryLineCount() - 1;
    b->CopyText(0, 0, last, b->QueryLineLength(last), out, "\n");
    return out;
}

// The source view and the page of an HTML window.
class FrameTarget final : public HtmlEditTarget {
public:
    // Both pointers are borrowed, so a target must not outlive the command it was made for; here
    // it is a local of the function that handles the command. `html` may be null, `view` may not.
    FrameTarget(CEditViewWindow* view, app::CHtmlChildWnd* html) : view_(view), html_(html) {}
    void PasteText(const std::string& text) override {
        view_->View().PasteText(text);
        view_->Refresh();
    }
    void RunViewCommand(int id) override { view_->View().RunCommand(id); }
    void RefreshWebView() override {
        // The page gets the buffer's current text, unsaved edits included, not the file on disk.
        // With no HTML window or no page this step is skipped.
        if (html_ && html_->HtmlView()) html_->HtmlView()->ShowEditorText(BufferText(view_->View()));
        TestHook("web view refreshed");
    }

private:
    CEditViewWindow* view_;
    app::CHtmlChildWnd* html_;
};

}  // namespace

// The returned menu belongs to the caller until it is attached to a menu bar or parent menu; the
// submenus belong to it. The `uiId` given here must map commands the same way as the frame's
// handlers, or the items will not reach them.
wxMenu* MakeHelperMenu(int (*uiId)(int)) {
    auto* helper = new wxMenu;
    auto* tags = new wxMenu;
    AppendEntries(tags,
                  {{42928, 39606},
                   {42929, 39607},
                   {42952, 39608},
                   {42954, 39609},
                   {42974, 39610},
                   {42953, 39611},
                   {42938, 39612},
                   {42951, 39613}},
                  uiId);
    helper->AppendSubMenu(tags, Res(39601));
    auto* header = new wxMenu;
    // Six consecutive commands pair with six consecutive texts: i = 0 gives 42930 with 39614, i =
    // 5 gives 42935 with 39619. Both runs must stay without gaps.
    for (int i = 0; i < 6; ++i) header->Append(uiId(42930 + i), Res(39614 + unsigned(i)));
    helper->AppendSubMenu(header, Res(39602));
    auto* meta = new wxMenu;
    AppendEntries(meta, {{42967, 39620}, {42968, 39621}, {42969, 39622}, {42970, 39623}, {42971, 39624}}, uiId);
    helper->AppendSubMenu(meta, Res(39603));
    auto* form = new wxMenu;
    AppendEntries(form, {{42920, 39625}, {42962, 39626}}, uiId);
    // Attached between the two lists, so the text box submenu comes third in the form menu, after
    // 42920 and 42962.
    auto* textBox = new wxMenu;
    textBox->Append(uiId(42955), Res(39627));
    form->AppendSubMenu(textBox, Res(39605));
    AppendEntries(form, {{42956, 39628}, {42957, 39629}, {42959, 39630}, {42960, 39631}, {42961, 39632}}, uiId);
    helper->AppendSubMenu(form, Res(39604));
    AppendEntries(helper,
                  {{42917, 39633},
                   {42936, 39634},
                   {42915, 39635},
                   {42916, 39636},
                   {42973, 39637},
                   {42918, 39638},
                   {42919, 39639},
                   {42923, 39640},
                   {42922, 39641},
                   {42924, 39642},
                   {42972, 39643},
                   {42964, 39644}},
                  uiId);
    return helper;
}

// Offers the same tag, header and form commands as the Helper menu, though the form and tag items
// mostly use text ids of their own. A command added to one menu has to be added to the other as
// well. The caller owns the result.
wxMenu* MakeHtmlDropDownMenu(int command, int (*uiId)(int)) {
    auto* menu = new wxMenu;
    switch (command) {
    case kCmdDropHeader:
        for (int i = 0; i < 6; ++i) menu->Append(uiId(42930 + i), Res(39614 + unsigned(i)));
        break;
    case kCmdDropForm: {
        AppendEntries(menu, {{42920, 39625}, {42962, 39650}}, uiId);
        auto* text = new wxMenu;
        text->Append(uiId(42955), Res(39652));
        menu->AppendSubMenu(text, Res(39651));
        AppendEntries(menu, {{42956, 39653}, {42957, 39654}, {42959, 39655}, {42960, 39656}, {42961, 39657}}, uiId);
        break;
    }
    // Any command other than the header and form ones gets the tag list, so the result is never
    // null.
    default:
        AppendEntries(menu,
                      {{42928, 39658},
                       {42929, 39659},
                       {42952, 39660},
                       {42954, 39661},
                       {42974, 39662},
                       {42953, 39663},
                       {42938, 39664},
                       {42951, 39665}},
                      uiId);
        break;
    }
    return menu;
}

HtmlAuthoring::HtmlAuthoring(plat::Profile& profile) : profile_(profile) {}

// Defined here, where TempFileList is a complete type; the header only forward declares it, and
// the unique_ptr member needs the full type to delete it.
HtmlAuthoring::~HtmlAuthoring() { DeletePreviews(); }

// Three answers: nullopt means the command belongs to someone else, false that it is known but off
// now, true that it can run. HTML-only commands need an HTML window with an edit view, preview
// needs just an edit view, and refreshing from the file needs a document with a path.
std::optional<bool> HtmlAuthoring::Enabled(int command, app::ViewerChildFrame* active) const {
    if (IsHtmlOnlyCommand(command))
        return dynamic_cast<app::CHtmlChildWnd*>(active) != nullptr && FirstEditView(active) != nullptr;
    if (command == kCmdPreviewInBrowser) return FirstEditView(active) != nullptr;
    if (command == kCmdRefreshFromFile) return active && !active->Document().path.empty();
    return std::nullopt;
}

bool HtmlAuthoring::Run(int command, app::ViewerChildFrame* active, wxWindow* parent) {
    const std::optional<bool> on = Enabled(command, active);
    if (!on) return false;
    // A command that is off still counts as handled, so the caller does not look for another
    // handler.
    if (!*on) return true;
    if (command == kCmdDropHeader || command == kCmdDropForm || command == kCmdDropMoreTag) {
        // The lambda captures nothing, which lets it convert to the plain function pointer the
        // menu builder takes.
        std::unique_ptr<wxMenu> menu(MakeHtmlDropDownMenu(
            command, [](int c) { return app::ProgramCommandIds().UiId(c, [] { return wxWindow::NewControlId(); }); }));
        // PopupMenu returns once the menu is closed, so the unique_ptr can free it afterwards.
        parent->PopupMenu(menu.get());
        return true;
    }
    if (command == kCmdPreviewInBrowser) {
        PreviewInBrowser(active);
        return true;
    }
    if (command == kCmdRefreshFromFile) {
        // The document's own reload: asks first when modified, keeps the caret.
        std::error_code ec;
        // The error_code overload reports trouble without throwing. If the file is gone, the
        // command ends here as handled and the text stays as it is.
        if (!std::filesystem::exists(active->Document().path, ec)) return true;
        // The frame's views take its commands (a source window's panes sit deeper than its view).
        wxCommandEvent cmd(wxEVT_MENU,
                           app::ProgramCommandIds().UiId(ID_DOC_RELOAD, [] { return wxWindow::NewControlId(); }));
        // ProcessEventLocally keeps the event from travelling up to parent windows if the frame
        // does not handle it.
        active->GetEventHandler()->ProcessEventLocally(cmd);
        return true;
    }
    // Only HTML-only commands get this far, and Enabled has already checked both the window type
    // and the view, so neither pointer is null below.
    CEditViewWindow* view = FirstEditView(active);
    auto* html = dynamic_cast<app::CHtmlChildWnd*>(active);
    FrameTarget target(view, html);
    if (command == kCmdRefreshWebView) {
        target.RefreshWebView();
        return true;
    }
    if (command == kCmdInsertFileAsText) {
        InsertFileAsText(active, parent);
        return true;
    }
    if (RunHtmlTagCommand(target, command)) {
        // Typing goes on where the tag left the caret.
        view->SetFocus();
        TestHook("html inserted");
        return true;
    }
    if (const HtmlDialogRow* row = FindHtmlDialogRow(command)) {
        CodeContext ctx;
        // A document without a path leaves documentFolder at its default.
        if (!active->Document().path.empty()) ctx.documentFolder = active->Document().path.parent_path();
        std::optional<std::string> code = RunElementDialog(parent, row->dialog, ctx, profile_);
        // After Cancel `code` is empty and nothing is inserted, but the focus still returns to the
        // text.
        if (code && InsertHtmlCode(target, *code, row->refresh)) TestHook("html inserted");
        view->SetFocus();
        return true;
    }
    return false;
}

void HtmlAuthoring::InsertFileAsText(app::ViewerChildFrame* child, wxWindow* parent) {
    orv::gui::FileChoice choice{Res(kIdsGetFileName),
                                profile_.GetString("APP", "Open Directory"),
                                {},
                                Res(kIdsInsertFilter),
                                wxFD_OPEN | wxFD_FILE_MUST_EXIST};
    const std::optional<std::filesystem::path> chosen = orv::gui::ChooseFile(parent, choice);
    if (!chosen) return;
    const std::string path = chosen->native();
    // Stored before the file is read, so the next chooser starts in this folder even if nothing
    // gets inserted. Choosing /home/a/x.html stores /home/a.
    profile_.WriteString("APP", "Open Directory", std::filesystem::path(path).parent_path().string());
    CEditViewWindow* view = FirstEditView(child);
    if (!view) return;
    const CCrystalTextBuffer* buffer = view->View().Buffer();
    // The buffer's code page goes along with the path; -1 stands in when the view has no buffer.
    std::optional<std::string> text = ReadFileAsText(path, buffer ? buffer->QueryCodePage() : -1);
    FrameTarget target(view, dynamic_cast<app::CHtmlChildWnd*>(child));
    // An unreadable file, or one with no text before its first NUL, inserts nothing.
    if (text && InsertHtmlCode(target, *text, true)) TestHook("file inserted");
    view->SetFocus();
}

void HtmlAuthoring::PreviewInBrowser(app::ViewerChildFrame* child) {
    CEditViewWindow* view = FirstEditView(child);
    CCrystalTextBuffer* buffer = view ? view->View().Buffer() : nullptr;
    if (!buffer) return;
    const std::filesystem::path& folder = ProgramTempFolder();
    if (folder.empty()) return;
    // The list is created by the first preview and reused by later ones.
    if (!previews_) previews_ = std::make_unique<app::TempFileList>(folder);
    const std::filesystem::path file = folder / PreviewFileName(child->Document().path.string());
    // The copy keeps the buffer's line ends and code page; the document stays modified.
    if (!WriteBufferCopy(*buffer, file.string())) return;
    // Added only after a successful write, and before the launch, so the copy is cleaned up even
    // if no browser starts.
    previews_->Add(file);

    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    if (!uri) return;
    bool started = false;
    // Asking for the http handler finds the web browser, whereas the default application for an
    // HTML file may be an editor.
    if (GAppInfo* browser = g_app_info_get_default_for_uri_scheme("http")) {
        // A one-element list on the stack is enough: the launch call does not take over the list
        // or the string, so `uri` is still freed below.
        GList uris{uri, nullptr, nullptr};
        started = g_app_info_launch_uris(browser, &uris, nullptr, nullptr);
        g_object_unref(browser);
    }
    g_free(uri);
    // Reached when there is no http handler or its launch failed; the file's default application
    // is tried instead.
    if (!started) started = plat::shell::LaunchDefaultApp(file);
    TestHook(started ? "preview started" : "preview not started");
}

void HtmlAuthoring::DeletePreviews() {
    // The list is null until the first successful path through PreviewInBrowser's checks, so a run
    // without previews has nothing to delete.
    if (previews_) previews_->DeleteAll();
}

}  // namespace orv::textavo
