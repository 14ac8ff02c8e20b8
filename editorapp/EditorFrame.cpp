/*
 * Runs the main window of a tabbed text and HTML editor. Menus, toolbars, the tray and the tab
 * menu share one set of command numbers: OnCommand tries RunCommand first and hands the rest to
 * the edit view in use, while OnUpdateUI decides which items are enabled. Files go through
 * OpenRequestedFile and OpenFileInEditor to OpenNew, which builds the document and its child
 * frame. The open frames are listed in children_, and ChildDestroyed must clear the pointers into
 * that list before a frame is destroyed. CloseSequence asks about changes, writes the settings and
 * then takes the window down.
 */
#include "editorapp/EditorFrame.h"

#include <algorithm>
#include <cstdlib>
#include <span>

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "app/core/CommandIds.h"
#include "app/core/FramePersistence.h"
#include "app/core/ShortcutTarget.h"
#include "app/frames/TabArea.h"
#include "app/frames/TrayIcon.h"
#include "common/FileTypeCodes.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "common/gui/FirstShow.h"
#include "common/gui/PathChooser.h"
#include "common/gui/ShownText.h"
#include "editorapp/core/EditorContext.h"
#include "editorapp/EditorDialogs.h"
#include "editorapp/HtmlAuthoring.h"
#include "editorapp/TabLabels.h"
#include "editorapp/core/HtmlCommands.h"
#include "editorapp/TestHook.h"
#include "editorapp/core/EditorRouting.h"
#include "platform/profile/Profile.h"
#include "preview/gui/HtmlView.h"
#include "texteditor/EditDocument.h"
#include "texteditor/gui/EditViewWindow.h"
#include "texteditor/gui/SourceViewer.h"
#include "texteditor/view/CrystalEditView.h"
#include "ui/IconStatusBar.h"
#include "common/gui/ToolkitText.h"

namespace orv::textavo {
namespace {

using app::ViewerChildFrame;
using app::ViewerDocument;
using app::ViewerKind;
using app::ViewerView;

wxString Text(unsigned id) { return orv::gui::ToolkitText(LoadResourceText(id)); }
// Gives the toolkit id for a command number, with a source of fresh ids for the table behind it.
// Menu items and buttons carry these ids, and CommandOf turns an event's id back into the command
// number.
int Ui(int command) {
    return app::ProgramCommandIds().UiId(command, [] { return wxWindow::NewControlId(); });
}
int CommandOf(int id) { return app::ProgramCommandIds().CommandOf(id); }

// Texts of the frame (string table ids).
constexpr unsigned kIdsTitle = 10781;
constexpr unsigned kIdsTrayTip = 900;
constexpr unsigned kIdsReady = 39960;
constexpr unsigned kIdsMenuFile = 39961;
constexpr unsigned kIdsMenuEdit = 39962;
constexpr unsigned kIdsMenuView = 39963;
constexpr unsigned kIdsMenuWindow = 39964;
constexpr unsigned kIdsMenuHelp = 39965;
constexpr unsigned kIdsMenuRecent = 39966;
constexpr unsigned kIdsMenuHelper = 39600;
constexpr unsigned kIdsMenuToolbars = 39967;
constexpr unsigned kIdsFileMissing = 65193;
constexpr unsigned kIdsSettingsNotSaved = 33451;  // "The settings could not be saved: %s"
constexpr unsigned kIdsSaveChanges = 39968;
constexpr unsigned kIdsSave = 39969;
constexpr unsigned kIdsDontSave = 39970;
constexpr unsigned kIdsUntitled = 39971;
constexpr unsigned kIdsSwitchSource = 40970;
constexpr unsigned kIdsShowWindow = 65331;
constexpr unsigned kIdsHideWindow = 65332;
constexpr unsigned kIdsHomePage = 65069;
constexpr unsigned kIdsSupportPage = 39972;
constexpr unsigned kIdsOpenCaption = 39973;
constexpr unsigned kIdsSaveAs = 39974;
// The editor view's print commands, texts of the shared table.
constexpr unsigned kIdsPrintFile = 8732;
constexpr unsigned kIdsPrintPreview = 8733;
constexpr unsigned kIdsPageSetup = 8734;

// A language's command is this base plus its type id. AppendLanguageItems and OpenFileInEditor
// both build the number this way and must agree.
constexpr int kSwitchSourceFirst = 46304;  // the open-as id of code 550

// The three toolbars: command, icon (a stock art id, or empty for a lettered button), text id.
struct ToolEntry {
    // Zero marks a separator. Any other number is also the string table id of the button's tip.
    int command;
    // Empty, not null, for a lettered button: the icon code reads the first character to choose
    // between art and letters.
    const char* art;
    const char* letters;
};
constexpr ToolEntry kMainTools[] = {
    {43730, wxART_NEW, ""},     {57601, wxART_FILE_OPEN, ""},  {57603, wxART_FILE_SAVE, ""}, {43821, "", "@"},
    {41063, wxART_GO_BACK, ""}, {41062, wxART_GO_FORWARD, ""}, {43810, wxART_GO_HOME, ""},   {57670, wxART_HELP, ""},
};
constexpr ToolEntry kEditorTools[] = {
    {57643, wxART_UNDO, ""},
    {57644, wxART_REDO, ""},
    {57635, wxART_CUT, ""},
    {57634, wxART_COPY, ""},
    {57637, wxART_PASTE, ""},
    {43618, "", "All"},
    {0, "", ""},
    {57636, wxART_FIND, ""},
    {57640, "", "F>"},
    {0, "", ""},
    {41017, "", "A+"},
    {41024, "", "A-"},
    {43411, "", "Wr"},
    {0, "", ""},
    {37223, "", "B"},
    {37224, "", "B>"},
    {37225, "", "<B"},
    {37226, "", "B0"},
};
constexpr ToolEntry kHtmlTools[] = {
    {42940, wxART_REDO, ""}, {43835, wxART_FIND, ""}, {42975, "", "In"}, {0, "", ""},       {42917, "", "Ln"},
    {42936, "", "#"},        {42915, "", "Im"},       {42916, "", "Co"}, {42973, "", "Fn"}, {42918, "", "Ft"},
    {42919, "", "Mq"},       {42923, "", "Tb"},       {42922, "", "Li"}, {42924, "", "Em"}, {42972, "", "Hr"},
    {42964, "", "JS"},       {10834, "", "Fm"},       {10835, "", "Tg"}, {10836, "", "H1"},
};

// The icons of a bar's tools: the toolkit's own where a tool has one, else its letters. The
// letters of all the bar's tools are drawn side by side in one picture, with one drawing context
// and one font, then cut apart: a context and a font for each icon made the start wait.
template <size_t N>
std::vector<wxBitmapBundle> ToolIcons(const ToolEntry (&tools)[N]) {
    // One slot for each entry, separators included, so that an icon has the same index as its
    // tool; a separator's slot stays empty.
    std::vector<wxBitmapBundle> icons(N);
    // Each tool owns a cell 16 pixels wide. The "@" of the main bar has index 3, so it is drawn in
    // pixels 48 to 63 and cut out from there.
    wxBitmap strip(16 * int(N), 16);
    {
        // The drawing context lives only in this block: the bitmap must be released from it before
        // pieces are cut out below.
        wxMemoryDC dc(strip);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetFont(wxFontInfo(7).Family(wxFONTFAMILY_SWISS).Bold());
        dc.SetTextForeground(*wxBLACK);
        for (size_t i = 0; i < N; ++i) {
            if (tools[i].command == 0 || *tools[i].art) continue;
            const wxSize s = dc.GetTextExtent(tools[i].letters);
            // Centres the letters in their cell: text 10 pixels wide starts 3 pixels in.
            dc.DrawText(tools[i].letters, 16 * int(i) + (16 - s.x) / 2, (16 - s.y) / 2);
        }
    }
    for (size_t i = 0; i < N; ++i) {
        if (tools[i].command == 0) continue;
        icons[i] = *tools[i].art ? wxArtProvider::GetBitmapBundle(tools[i].art, wxART_TOOLBAR, wxSize(16, 16))
                                 : wxBitmapBundle(strip.GetSubBitmap(wxRect(16 * int(i), 0, 16, 16)));
    }
    return icons;
}

template <size_t N>
wxToolBar* MakeToolBar(wxWindow* parent, const ToolEntry (&tools)[N]) {
    auto* bar =
        new wxToolBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_FLAT | wxTB_HORIZONTAL | wxTB_NODIVIDER);
    const std::vector<wxBitmapBundle> icons = ToolIcons(tools);
    for (size_t i = 0; i < N; ++i) {
        const ToolEntry& t = tools[i];
        if (t.command == 0) {
            bar->AddSeparator();
            continue;
        }
        const wxString tip = Text(static_cast<unsigned>(t.command)).BeforeFirst('\t').Strip().Remove('&');
        if (t.command == kCmdDropForm || t.command == kCmdDropMoreTag || t.command == kCmdDropHeader) {
            // A drop-down button: its arrow (and the button itself) opens its menu of tags.
            bar->AddTool(Ui(t.command), tip, icons[i], wxNullBitmap, wxITEM_DROPDOWN, tip);
            // The bar takes ownership of the menu. Its items get their ids through the same Ui
            // function, so a chosen tag arrives in OnCommand like any other command.
            bar->SetDropdownMenu(Ui(t.command), MakeHtmlDropDownMenu(t.command, &Ui));
            continue;
        }
        bar->AddTool(Ui(t.command), tip, icons[i], tip);
    }
    // The toolkit lays out the added tools here, so this has to follow the last AddTool.
    bar->Realize();
    return bar;
}

// Every editor view window inside a child frame.
void CollectEditViews(wxWindow* w, std::vector<CEditViewWindow*>& out) {
    // Walks depth first and adds a window before its children, so the first entry is the first
    // view in window order; TargetEditView and OpenNew fall back on that one.
    if (auto* v = dynamic_cast<CEditViewWindow*>(w)) out.push_back(v);
    for (wxWindow* c : w->GetChildren()) CollectEditViews(c, out);
}

bool IsDocumentCommand(int command) {
    const std::span<const int> all = SourceDocumentCommands();
    return std::find(all.begin(), all.end(), command) != all.end();
}

// A document command the document's own rules left unanswered: those that need the file on disk
// or the page beside the source wait for them.
bool DocumentCommandEnabled(int command, const ViewerDocument& doc) {
    switch (command) {
    case ID_DOC_RELOAD:
    case ID_VIEW_OPEN_DEFAULT:
    // A new document that was never saved has an empty path, so there is nothing to reload or to
    // hand to another program.
    case ID_VIEW_OPEN_IN_TEXTAVO: return !doc.path.empty();
    case ID_DOC_FIND_IN_WEB_VIEW: return doc.Kind() == ViewerKind::Html;
    default: return true;
    }
}

bool IsFrameCommand(int command) {
    // OnUpdateUI leaves these alone, which keeps them enabled. Frame commands with a check mark or
    // a condition are answered earlier there. A new frame command without a state belongs in this
    // list, or the edit view is asked about it.
    switch (command) {
    case kCmdFileNew:
    case kCmdFileOpen:
    case kCmdPreferences:
    case kCmdExit:
    case kCmdClose:
    case kCmdTrayExit:
    case kCmdTrayMaximize:
    case kCmdPrevious:
    case kCmdNext:
    case kCmdHelp:
    case kCmdHomePage:
    case kCmdSupportPage:
    case kCmdAbout:
    case kCmdCloseTab:
    case kCmdCloseOthers: return true;
    default: return false;
    }
}

}  // namespace

// The frame's standard editing commands (the editor toolbar's Undo, Redo, Cut, Copy, Paste and
// Select All) under the ids the editor view answers them by; every other command keeps its id.
int ViewCommandOf(int command) {
    // OnCommand and OnUpdateUI both translate through here, so a button's state and its action
    // concern the same view command.
    switch (command) {
    case 57643: return ID_EDIT_UNDO;
    case 57644: return ID_EDIT_REDO;
    case 57635: return ID_EDIT_CUT;
    case 57634: return ID_EDIT_COPY;
    case 57637: return ID_EDIT_PASTE;
    case 43618: return ID_EDIT_SELECT_ALL;
    default: return command;
    }
}

std::span<const int> EditorFrameCommands() {
    // Static storage, because the returned span only points at the array and is used after this
    // function has ended.
    static constexpr int kCommands[] = {
        kCmdFileNew,         kCmdFileOpen,    kCmdCloseActive,   kCmdCloseAll,    kCmdPreferences, kCmdExit,
        kCmdTrayExit,        kCmdTrayRestore, kCmdTrayMaximize,  kCmdToggleTray,  kCmdPrevious,    kCmdNext,
        kCmdMaximizeEditing, kCmdMainToolbar, kCmdEditorToolbar, kCmdHtmlToolbar, kCmdTabs,        kCmdHelp,
        kCmdHomePage,        kCmdSupportPage, kCmdAbout,         kCmdCloseTab,    kCmdCloseOthers, kCmdClose};
    return kCommands;
}

CMainFrame::CMainFrame(EditorContext& ctx) : ctx_(ctx), authoring_(std::make_unique<HtmlAuthoring>(ctx.profile)) {
    // The window is created here rather than by a base constructor, so the toolkit's call to
    // OnCreateClient reaches the override in this class. During a base constructor the base
    // version would run.
    Create(nullptr, wxID_ANY, Text(kIdsTitle), wxDefaultPosition, wxSize(900, 680),
           wxDEFAULT_FRAME_STYLE | wxFRAME_NO_WINDOW_MENU);
    SetName("Textavo");
    SetMinSize(wxSize(400, 300));
    // The pane manager needs its window before BuildToolBars adds panes to it.
    mgr_.SetManagedWindow(this);
    // Read before the bars are built, since BuildToolBars shows or hides each bar by these
    // settings.
    ctx_.settings = ReadFrameSettings(ctx_.profile);
    CreateStatusBar(2);
    int widths[2] = {-1, -1};
    GetStatusBar()->SetStatusWidths(2, widths);
    SetStatusText(Text(kIdsReady), 0);
    BuildMenus();
    BuildToolBars();
    // The panes added by BuildToolBars are laid out only at this call.
    mgr_.Update();

    // The saved setting or a start into the tray asks for the icon, but only where the desktop has
    // a place for it.
    trayMode_ = (ctx_.settings.trayIcon || ctx_.trayStart) && app::CTrayIcon::Available();
    if (trayMode_) SetTrayMode(true);

    Bind(wxEVT_MENU, &CMainFrame::OnCommand, this);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateUI, this);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_ICONIZE, &CMainFrame::OnIconize, this);
    // The cast gives null for a child of another class, and ShowTabMenu returns at once for null.
    BindTabRightClick(this, [this](wxMDIChildFrame* child) { ShowTabMenu(dynamic_cast<ViewerChildFrame*>(child)); });
    UpdateTabStrip();
}

CMainFrame::~CMainFrame() {
    // Frames still open are detached and the list emptied before the base class destroys the child
    // windows.
    for (ViewerChildFrame* c : children_) c->Detach();
    children_.clear();
    // The manager must let go of the window before the window is gone.
    mgr_.UnInit();
}

plat::Profile& CMainFrame::HostProfile() { return ctx_.profile; }

// ---- menus and bars ----

void CMainFrame::BuildMenus() {
    auto* file = new wxMenu;
    file->Append(Ui(kCmdFileNew), Text(kCmdFileNew));
    file->Append(Ui(kCmdFileOpen), Text(kCmdFileOpen));
    file->Append(Ui(ID_FILE_SAVE), Text(ID_FILE_SAVE));
    file->Append(Ui(ID_FILE_SAVE_AS), Text(kIdsSaveAs));
    file->AppendSeparator();
    file->Append(Ui(ID_FILE_PRINT), Text(kIdsPrintFile));
    file->Append(Ui(ID_FILE_PRINT_PREVIEW), Text(kIdsPrintPreview));
    file->Append(Ui(ID_FILE_PAGE_SETUP), Text(kIdsPageSetup));
    file->AppendSeparator();
    file->Append(Ui(kCmdCloseActive), Text(kCmdCloseActive));
    file->Append(Ui(kCmdCloseAll), Text(kCmdCloseAll));
    file->AppendSeparator();
    file->Append(Ui(kCmdPreferences), Text(kCmdPreferences));
    file->AppendSeparator();
    // The pointer is kept so that RebuildRecentMenu can refill the menu; the File menu owns it
    // through the submenu item.
    recentMenu_ = new wxMenu;
    file->AppendSubMenu(recentMenu_, Text(kIdsMenuRecent));
    file->AppendSeparator();
    file->Append(Ui(kCmdClose), Text(kCmdClose));
    file->Append(Ui(kCmdExit), Text(kCmdExit));

    // The Edit menu comes from the registered source viewer, so RegisterEditorViewers has to run
    // before the frame is made. Without a factory, or when it returns null, an empty menu takes
    // its place.
    auto* edit = static_cast<wxMenu*>(
        ctx_.viewers[ViewerKind::Source].makeEditMenu ? ctx_.viewers[ViewerKind::Source].makeEditMenu() : nullptr);
    if (!edit) edit = new wxMenu;
    // Collects the viewer's own commands, which OnUpdateUI turns off when no editor window is
    // open. It runs before the item below is appended, and it does not look into submenus.
    for (wxMenuItem* item : edit->GetMenuItems())
        if (!item->IsSeparator() && !item->IsSubMenu()) viewCommands_.insert(CommandOf(item->GetId()));

    edit->AppendSeparator();
    edit->Append(Ui(kCmdInsertFileAsText), Text(39647));

    auto* view = new wxMenu;
    auto* bars = new wxMenu;
    bars->AppendCheckItem(Ui(kCmdMainToolbar), Text(kCmdMainToolbar));
    view->AppendSubMenu(bars, Text(kIdsMenuToolbars));
    view->AppendCheckItem(Ui(kCmdHtmlToolbar), Text(kCmdHtmlToolbar));
    view->AppendCheckItem(Ui(kCmdEditorToolbar), Text(kCmdEditorToolbar));
    view->AppendCheckItem(Ui(kCmdTabs), Text(kCmdTabs));
    view->AppendCheckItem(Ui(kCmdToggleTray), Text(kCmdToggleTray));
    view->AppendCheckItem(Ui(kCmdMaximizeEditing), Text(kCmdMaximizeEditing));
    auto* switchSource = new wxMenu;
    // The same items serve the view's file type menu, which RegisterEditorViewers fills through
    // this function.
    AppendLanguageItems(switchSource, ctx_.sourceTypes);
    view->AppendSubMenu(switchSource, Text(kIdsSwitchSource));
    view->AppendSeparator();
    view->Append(Ui(kCmdRefreshFromFile), Text(39645));
    view->Append(Ui(kCmdRefreshWebView), Text(39646));
    view->Append(Ui(kCmdPreviewInBrowser), Text(39648));

    auto* window = new wxMenu;
    window->Append(Ui(kCmdPrevious), Text(kCmdPrevious));
    window->Append(Ui(kCmdNext), Text(kCmdNext));

    auto* help = new wxMenu;
    help->Append(Ui(kCmdHelp), Text(kCmdHelp));
    help->Append(Ui(kCmdHomePage), Text(kCmdHomePage));
    help->Append(Ui(kCmdSupportPage), Text(kCmdSupportPage));
    help->AppendSeparator();
    help->Append(Ui(kCmdAbout), Text(kCmdAbout));

    auto* bar = new wxMenuBar;
    bar->Append(file, Text(kIdsMenuFile));
    bar->Append(edit, Text(kIdsMenuEdit));
    bar->Append(view, Text(kIdsMenuView));
    bar->Append(MakeHelperMenu(&Ui), Text(kIdsMenuHelper));
    bar->Append(window, Text(kIdsMenuWindow));
    bar->Append(help, Text(kIdsMenuHelp));
    SetMenuBar(bar);
    // Fills the Recent menu from a list that may already hold entries added before the frame
    // existed.
    RebuildRecentMenu();
}

void AppendLanguageItems(wxMenu* menu, const SourceTypeTable& table) {
    // One item per language of the source types, in table order; the view switches to it.
    for (int row = 0; row < table.RowCount(); ++row) {
        const SourceTypeEntry& e = table.Row(row);
        // A type id of 3 gives command 46307. OpenFileInEditor sends the same number to switch the
        // language of a file that is already open.
        menu->Append(Ui(kSwitchSourceFirst + e.typeId), orv::gui::ToolkitText(e.name));
    }
}

void RegisterEditorViewers(EditorContext& ctx, std::function<CMainFrame*()> frame) {
    // The callbacks keep a reference to ctx and a function that looks up the frame on each call,
    // because registration comes before the frame is built. ctx has to outlive the registered
    // viewer.
    SourceViewerOptions o;
    o.sourceTypes = &ctx.sourceTypes;
    o.profile = &ctx.profile;
    // A bare pointer: ctx keeps ownership of the history, which must stay in place while the
    // viewer uses it.
    o.history = ctx.history.get();
    o.documentOptions = [] { return EditDocumentOptions{true, false, true}; };
    // Handing a file to this program from inside it only saves and opens it again.
    o.openInTextavo = false;
    o.reloadPage = [](wxWindow* page) {
        // The page may be a window of another kind; then nothing is reloaded.
        if (auto* html = dynamic_cast<preview::CMyView*>(page)) html->Reload();
    };
    o.findInPage = [](wxWindow* page, const std::string& text) {
        auto* html = dynamic_cast<preview::CMyView*>(page);
        return html && html->FindEditorSelection(text);
    };
    // Without a frame the path still enters the list, and BuildMenus shows it later. With a frame
    // the menu is rebuilt at once.
    o.addToFileHistory = [&ctx, frame](const std::string& path) {
        if (CMainFrame* f = frame())
            f->AddToRecentFiles(path);
        else
            ctx.recent.Add(path);
    };
    o.renamed = [frame](ViewerDocument& doc) {
        if (CMainFrame* f = frame()) f->DocumentRenamed(doc);
    };
    o.setStatusText = [](wxWindow* view, int pane, const std::string& text) {
        // Climbs from the view to the child frame around it, so the text belongs to that tab even
        // while another is active. A view outside such a frame changes nothing.
        for (wxWindow* w = view; w; w = w->GetParent())
            if (auto* f = dynamic_cast<ViewerChildFrame*>(w)) {
                f->SetViewerStatusText(pane, gui::ShownText(text));
                return;
            }
    };
    o.buildFileTypeMenu = [&ctx](wxMenu* menu) { AppendLanguageItems(menu, ctx.sourceTypes); };
    o.openFile = [frame](const std::string& path) {
        if (CMainFrame* f = frame()) f->OpenRequestedFile(path);
    };
    RegisterSourceViewer(ctx.viewers, std::move(o));
}

void CMainFrame::BuildToolBars() {
    // The set holds command numbers as the bars carry them, not the view's own ids, because
    // OnUpdateUI looks them up before translation.
    for (const ToolEntry& t : kEditorTools) viewCommands_.insert(t.command);
    for (const ToolEntry& t : kHtmlTools) viewCommands_.insert(t.command);
    // Two buttons of the main bar act on the edited document, so they go off with the editor
    // commands when no editor window is open, unless authoring_ has answered for them first.
    for (int command : {43821, 43810}) viewCommands_.insert(command);
    for (int command : SourceDocumentCommands()) viewCommands_.insert(command);
    viewCommands_.insert(ID_FILE_SAVE_AS);
    mainBar_ = MakeToolBar(this, kMainTools);
    editBar_ = MakeToolBar(this, kEditorTools);
    htmlBar_ = MakeToolBar(this, kHtmlTools);
    // Each bar has a row of its own: main on top, then editor, then HTML. The pane names are the
    // manager's keys and must differ.
    mgr_.AddPane(mainBar_, wxAuiPaneInfo().Name("main").ToolbarPane().Top().Row(0).Position(0));
    mgr_.AddPane(editBar_, wxAuiPaneInfo().Name("editor").ToolbarPane().Top().Row(1).Position(0));
    mgr_.AddPane(htmlBar_, wxAuiPaneInfo().Name("html").ToolbarPane().Top().Row(2).Position(0));
    mgr_.GetPane(mainBar_).Show(ctx_.settings.buttons);
    mgr_.GetPane(editBar_).Show(ctx_.settings.editButtons);
    mgr_.GetPane(htmlBar_).Show(ctx_.settings.imageButtons);
}

void CMainFrame::RebuildRecentMenu() {
    if (!recentMenu_) return;
    while (recentMenu_->GetMenuItemCount() > 0) recentMenu_->Destroy(recentMenu_->FindItemByPosition(0));
    const auto& entries = ctx_.recent.Entries();
    // Item i gets the command kCmdFirstRecent + i, and RunCommand subtracts the base to find the
    // entry again. The menu therefore has to be rebuilt whenever the list changes, as
    // AddToRecentFiles does.
    for (size_t i = 0; i < entries.size(); ++i)
        recentMenu_->Append(Ui(kCmdFirstRecent + static_cast<int>(i)), gui::ShownText(ctx_.recent.MenuText(i)),
                            gui::ShownText(entries[i]));
    // An empty list shows one disabled line. It carries the first entry's id, which OnUpdateUI
    // also disables, since index 0 is not below a count of 0.
    if (entries.empty()) recentMenu_->Append(Ui(kCmdFirstRecent), Text(kIdsMenuRecent))->Enable(false);
}

void CMainFrame::UpdateTabStrip() {
    const bool show = TabStripShown(static_cast<int>(children_.size()), ctx_.settings.tabs);
    // Called after each opening and closing, so the common case of no change ends here without
    // touching the tab area.
    if (show == tabsShown_) return;
    tabsShown_ = show;
    TestHook(show ? "tab strip shown" : "tab strip hidden");
    // The MDI area is a notebook on this toolkit: its strip of tabs is the tab bar.
    if (auto* area = dynamic_cast<app::CTabArea*>(GetClientWindow())) area->SetTabsWanted(show);
}

// A status field is drawn only once the bar has a size (a tab activated before the frame's first
// layout gave its fields negative widths).
wxStatusBar* CMainFrame::OnCreateStatusBar(int number, long, wxWindowID id, const wxString&) {
    // This class of bar can put off its painting, which OnChildActivate relies on while a tab has
    // no size yet.
    auto* bar = new ui::CIconStatusBar(this, id);
    bar->SetFieldsCount(number);
    return bar;
}

// Called by the toolkit while the frame is being created. UpdateTabStrip later finds this object
// again through GetClientWindow.
wxMDIClientWindow* CMainFrame::OnCreateClient() { return new app::CTabArea; }

// ---- the child frames ----

void CMainFrame::ChildCreated(ViewerChildFrame* child) {
    // New frames go to the end, so the list keeps the order of opening; ActivateNeighbour steps
    // through it in that order.
    children_.push_back(child);
    child->Bind(wxEVT_ACTIVATE, &CMainFrame::OnChildActivate, this);
}

void CMainFrame::ChildDestroyed(ViewerChildFrame* child) {
    // Drops the frame from the list and from the three pointers that could still name it. The
    // closing paths call this before Destroy; a frame no longer in the list is simply not found.
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
    if (active_ == child) active_ = nullptr;
    if (lastActive_ == child) lastActive_ = nullptr;
    if (tabMenuTarget_ == child) tabMenuTarget_ = nullptr;
    // While the program closes, the tab strip and status bar are left alone, as the window is
    // about to go.
    if (!closing_) {
        UpdateTabStrip();
        if (children_.empty()) {
            SetStatusText(Text(kIdsReady), 0);
            SetStatusText(wxString(), 1);
        }
        TestHook("closed, tabs " + std::to_string(children_.size()));
    }
}

void CMainFrame::ChildStatusChanged(ViewerChildFrame* child) {
    // A background tab may report new texts too; they are shown once that tab is activated.
    if (child == ActiveChildFrame()) ShowChildStatus(child);
}

void CMainFrame::ShowChildStatus(ViewerChildFrame* child) {
    if (!GetStatusBar()) return;
    const auto& texts = child->StatusTexts();
    if (!texts.empty()) SetStatusText(texts[0], 0);
    // The second pane is the text's indicator: "Read" while it is write-protected; a window
    // without one leaves it empty (never another tab's).
    const size_t second = texts.size() > size_t(kReadOnlyStatusPane) ? size_t(kReadOnlyStatusPane) : 1;
    // Written even when there is no text, so what the tab before left in this field is cleared.
    SetStatusText(texts.size() > second ? texts[second] : wxString(), 1);
}

void CMainFrame::EndBusyNotice(const wxString& text) {
    if (!text.empty()) TestHook("page loaded");
}

void CMainFrame::OnChildActivate(wxActivateEvent& e) {
    e.Skip();
    auto* child = dynamic_cast<ViewerChildFrame*>(static_cast<wxWindow*>(e.GetEventObject()));
    if (!child || !e.GetActive()) return;
    // Only a real change of tab moves the old one to lastActive_. After activating A, B and B
    // again it is still A, which is where Next should lead.
    if (active_ != child) lastActive_ = active_;
    active_ = child;
    // A tab is activated as it is shown: it and the bars around it have no size until the next
    // layout, so its status texts are drawn with the paint after it.
    auto* bar = dynamic_cast<ui::CIconStatusBar*>(GetStatusBar());
    if (bar) bar->SetPaintDeferred(true);
    // The toolkit may still name the tab before as its active one while this one is activated:
    // the tab activated is shown.
    ShowChildStatus(child);
    if (bar) bar->SetPaintDeferred(false);
}

ViewerChildFrame* CMainFrame::ActiveChildFrame() const {
    auto* child = dynamic_cast<ViewerChildFrame*>(const_cast<CMainFrame*>(this)->GetActiveChild());
    // A closed frame has left children_ but may still be the toolkit's active child until it is
    // really destroyed, so only a listed frame is accepted. Otherwise active_ answers, which is
    // null when no tab is known.
    if (child && std::find(children_.begin(), children_.end(), child) != children_.end()) return child;
    return active_;
}

ViewerChildFrame* CMainFrame::FrameOf(const ViewerDocument* doc) const {
    // Compares addresses, not paths, so two untitled documents are told apart.
    for (ViewerChildFrame* c : children_)
        if (&c->Document() == doc) return c;
    return nullptr;
}

ViewerChildFrame* CMainFrame::FindOpenFrame(const std::filesystem::path& path) const {
    std::error_code ec;
    // Both paths are resolved before comparing, so /a/./x.txt and a link to /a/x.txt match the
    // same open file. If either cannot be resolved, the paths are compared as written.
    const std::filesystem::path want = std::filesystem::weakly_canonical(path, ec);
    for (ViewerChildFrame* c : children_) {
        const std::filesystem::path& have = c->Document().path;
        // An untitled document has no path and matches no request.
        if (have.empty()) continue;
        std::error_code ec2;
        const std::filesystem::path h = std::filesystem::weakly_canonical(have, ec2);
        if ((ec || ec2) ? have == path : h == want) return c;
    }
    return nullptr;
}

void CMainFrame::AddToRecentFiles(const std::string& path) {
    ctx_.recent.Add(path);
    RebuildRecentMenu();
}

void CMainFrame::DocumentRenamed(ViewerDocument& doc) {
    ViewerChildFrame* child = FrameOf(&doc);
    if (!child) return;
    ShowTabIcon(child, doc.path, doc.Kind() == ViewerKind::Html ? "text/html" : "text/plain");
    TestHook("renamed " + doc.path.string() + ", tab " + TabLabelText(child));
}

CEditViewWindow* CMainFrame::TargetEditView() const {
    ViewerChildFrame* child = ActiveChildFrame();
    if (!child) return nullptr;
    std::vector<CEditViewWindow*> views;
    CollectEditViews(child, views);
    if (views.empty()) return nullptr;
    // With several views in one tab, the one with the keyboard focus is meant. When the focus is
    // elsewhere, for example on a toolbar, the first view takes the command.
    auto focused = std::find(views.begin(), views.end(), wxWindow::FindFocus());
    return focused != views.end() ? *focused : views.front();
}

void CMainFrame::ApplyEditorFont() {
    // Until a font has been chosen the views keep the one they were built with; OpenNew follows
    // the same rule for new tabs.
    if (!ctx_.fontChosen) return;
    for (ViewerChildFrame* c : children_) {
        std::vector<CEditViewWindow*> views;
        CollectEditViews(c, views);
        for (CEditViewWindow* v : views) {
            v->View().SetBaseFont(ctx_.sourceTypes.LogFont);
            v->Refresh();
        }
    }
}

ViewerDocument* CMainFrame::OpenNew(ViewerKind kind, const std::filesystem::path& path, uint16_t code) {
    const app::ViewerKindEntry& entry = ctx_.viewers[kind];
    // Returns null when the kind has no factory, the factory yields nothing, the document does not
    // open or the window cannot be built. OpenFileInEditor uses that to retry an HTML file as
    // plain source.
    if (!entry.makeDocument) return nullptr;
    std::unique_ptr<ViewerDocument> doc = entry.makeDocument();
    if (!doc) return nullptr;
    doc->typeCode = code;
    doc->displayPath = path;
    // The document is opened before any window exists, so a failure here leaves no tab to remove.
    if (!doc->Open(path)) return nullptr;
    wxBusyCursor busy;
    ViewerChildFrame* child = nullptr;
    if (kind == ViewerKind::Html)
        child = new app::CHtmlChildWnd(this, std::move(doc), true, ctx_.htmlLayout);
    else
        child = new app::CLangChildWnd(this, std::move(doc), true);
    child->SetFrameCode(code);
    if (!child->Build(entry)) {
        // Taken down in the same order as in CloseChild: the frame's bookkeeping lets go first,
        // then the window is destroyed.
        ChildDestroyed(child);
        child->Detach();
        child->Destroy();
        return nullptr;
    }
    // Only an untitled document uses up a number, and the counter does not go back when one is
    // closed, so titles do not repeat while the program runs.
    if (path.empty()) child->SetTitle(Text(kIdsUntitled) + wxString::Format("%d", ++untitled_));
    child->Show();
    ShowTabIcon(child, path, kind == ViewerKind::Html ? "text/html" : "text/plain");
    child->Activate();
    // Set directly as well, so that ActiveChildFrame has an answer even if the toolkit does not
    // name the new tab yet.
    active_ = child;
    std::vector<CEditViewWindow*> views;
    CollectEditViews(child, views);
    if (ctx_.fontChosen)
        for (CEditViewWindow* v : views) v->View().SetBaseFont(ctx_.sourceTypes.LogFont);
    // Typing goes to the window just opened.
    if (!views.empty()) views.front()->SetFocus();
    // For the journeys: each painted frame of a text, with the text's undo place and modified state.
    if (const char* hook = std::getenv("TEXTAVO_TEST_HOOK_FILE"); hook && *hook)
        for (CEditViewWindow* v : views)
            v->Bind(wxEVT_PAINT, [v](wxPaintEvent& event) {
                // Without this the handler would swallow the event and the view's own painting
                // would not run.
                event.Skip();
                if (const CCrystalTextBuffer* buffer = v->View().Buffer())
                    TestHook("text painted, undo " + std::to_string(buffer->QueryUndoPosition()) +
                             (buffer->IsModified() ? ", modified" : ", saved"));
            });
    UpdateTabStrip();
    TestHook(std::string(kind == ViewerKind::Html ? "open html " : "open source ") + path.string());
    TestHook("tabs " + std::to_string(children_.size()));
    TestHook("tab label " + TabLabelText(child));
    // The child frame owns the document, so the pointer is good only while its tab is open.
    return &child->Document();
}

bool CMainFrame::OfferToSave(ViewerChildFrame* child) {
    ViewerDocument& doc = child->Document();
    // True means the tab may close: nothing was changed, the changes were saved, or the user chose
    // not to save. False keeps it open.
    if (!doc.IsModified()) return true;
    // Brings the tab to the front, so the user sees which text the question is about.
    child->Activate();
    // The document's name, never the tab's title with its change mark.
    const std::filesystem::path& named = doc.displayPath.empty() ? doc.path : doc.displayPath;
    const wxString name =
        named.empty() ? gui::ShownText(ChildCaptionWithMarker(orv::gui::TextFromToolkit(child->GetTitle()), false))
                      : gui::ShownFileName(named);
    wxString question = Text(kIdsSaveChanges);
    question.Replace("%s", name);
    wxMessageDialog ask(this, question, Text(kIdsTitle), wxYES_NO | wxCANCEL | wxICON_QUESTION);
    ask.SetYesNoCancelLabels(Text(kIdsSave), Text(kIdsDontSave), wxID_CANCEL);
    switch (ask.ShowModal()) {
    // A save that fails, or that leaves the document modified, counts as a refusal, so the text is
    // not lost by closing.
    case wxID_YES: return doc.Save() && !doc.IsModified();
    case wxID_NO: return true;
    default: return false;
    }
}

bool CMainFrame::CloseChild(ViewerChildFrame* child) {
    // Null and a refused close both give false; OpenFileInEditor then gives up opening the file.
    if (!child || !OfferToSave(child)) return false;
    ChildDestroyed(child);
    child->Detach();
    child->Destroy();
    return true;
}

bool CMainFrame::CloseAllChildren() {
    // All questions come before the first tab closes: Cancel at the third document leaves the
    // first two open, even if they were just saved.
    for (ViewerChildFrame* c : std::vector<ViewerChildFrame*>(children_))
        if (!OfferToSave(c)) return false;
    // Works on a copy, because ChildDestroyed removes entries from children_ during the loop.
    for (ViewerChildFrame* c : std::vector<ViewerChildFrame*>(children_)) {
        ChildDestroyed(c);
        c->Detach();
        c->Destroy();
    }
    return true;
}

void CMainFrame::ActivateNeighbour(int step) {
    if (children_.size() < 2) {
        wxBell();
        return;
    }
    ViewerChildFrame* cur = TabCommandTarget();
    auto it = std::find(children_.begin(), children_.end(), cur);
    const long n = static_cast<long>(children_.size());
    // A target that is not in the list counts as the first tab.
    long i = it == children_.end() ? 0 : (it - children_.begin());
    // Wraps at both ends. The second addition of n is needed because % keeps the sign: with three
    // tabs, a step of -1 from index 0 gives -1, then 2 after adding 3.
    i = ((i + step) % n + n) % n;
    // Remembers the tab being left, so that a following Next from the menu bar returns to it.
    lastActive_ = cur;
    children_[static_cast<size_t>(i)]->Activate();
}

// ---- opening ----

ViewerDocument* CMainFrame::OpenRequestedFile(const std::string& requested) {
    if (requested.empty()) return nullptr;
    // A shortcut (a symbolic link, a .desktop link) opens its target; a missing target nothing.
    const app::OpenPlan plan = app::PlanOpenCurrentFile(requested, requested, {});
    if (plan.result == app::OpenPlan::TargetMissing) {
        // Nothing is there (or a shortcut's target is gone): said, never passed over in silence.
        wxString text = Text(kIdsFileMissing);
        text.Replace("%s", gui::ShownText(plan.file.empty() ? requested : plan.file.native()));
        wxMessageBox(text, Text(kIdsTitle), wxOK | wxICON_EXCLAMATION, this);
        return nullptr;
    }
    // The type is taken from the resolved target, so a shortcut opens by what it points to and not
    // by its own name.
    return OpenFileInEditor(plan.file, FileTypeOf(plan.file));
}

ViewerDocument* CMainFrame::OpenFileInEditor(const std::filesystem::path& path, uint16_t code) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        wxString text = Text(kIdsFileMissing);
        text.Replace("%s", gui::ShownText(path.native()));
        wxMessageBox(text, Text(kIdsTitle), wxOK | wxICON_EXCLAMATION, this);
        return nullptr;
    }
    ViewerChildFrame* open = FindOpenFrame(path);
    // Stays empty when the file is not open, which tells the plan that there is no window to
    // reuse.
    std::optional<OpenEditorWindow> window;
    if (open) window = OpenEditorWindow{open->Kind(), open->FrameCode(), open->Document().IsModified()};
    // The file's content is examined only when its type is not already known as source, because &&
    // stops at the first false part.
    const bool binary = !IsSourceCode(code) && IsBinaryFile(path) != 0;
    const EditorOpenPlan plan = PlanEditorOpen(code, window, binary);

    if (plan.existing == EditorOpenPlan::Existing::Activate) {
        if (plan.switchLanguage) {
            // The view takes the language as from its "Switch Source to" menu.
            if (ViewerView* v = open->FirstView())
                if (auto* w = static_cast<wxWindow*>(v->Window())) {
                    // Goes only to the view's own handlers, as if chosen from its menu, and does
                    // not travel up to the frame's OnCommand.
                    wxCommandEvent cmd(wxEVT_MENU, Ui(kSwitchSourceFirst + plan.language));
                    w->GetEventHandler()->ProcessEventLocally(cmd);
                }
            // The frame and the document both keep the code. The frame's is compared when the file
            // is next opened, and the document's goes into the list of open files at exit.
            open->SetFrameCode(code);
            open->Document().typeCode = code;
        }
        open->Activate();
        AddToRecentFiles(path.string());
        return &open->Document();
    }
    // The old tab has to go before the new one is built; if the user cancels the save question,
    // nothing is opened.
    if (plan.existing == EditorOpenPlan::Existing::Close && !CloseChild(open)) return nullptr;

    ViewerDocument* doc = nullptr;
    switch (plan.open) {
    case EditorOpenPlan::Open::Html:
        doc = OpenNew(ViewerKind::Html, path, code);
        // An HTML window that could not be made falls back to a plain source window for the same
        // file.
        if (!doc) doc = OpenNew(ViewerKind::Source, path, code);
        break;
    case EditorOpenPlan::Open::Source: doc = OpenNew(ViewerKind::Source, path, code); break;
    // Neither case opens anything or shows a message; the caller gets null and the recent list
    // stays as it was.
    case EditorOpenPlan::Open::Refuse:
    case EditorOpenPlan::Open::None: break;
    }
    if (doc) AddToRecentFiles(path.string());
    return doc;
}

void CMainFrame::HandOver(const std::string& path) {
    // A hidden or minimised window is brought back before the file is opened, so a message about
    // the file has a visible parent. An empty path just brings the window forward.
    if (!IsShown() || IsIconized()) {
        windowShown_ = false;
        ShowMainWindow(true);
    }
    Raise();
    if (!path.empty()) OpenRequestedFile(path);
}

ViewerDocument* CMainFrame::NewTextDocument() { return OpenNew(ViewerKind::Source, {}, kCodePlainText); }

ViewerDocument* CMainFrame::NewHtmlDocument(uint16_t code) {
    ViewerDocument* doc = OpenNew(ViewerKind::Html, {}, code);
    if (!doc) return nullptr;
    ViewerChildFrame* child = FrameOf(doc);
    std::vector<CEditViewWindow*> views;
    if (child) CollectEditViews(child, views);
    if (!views.empty()) {
        CCrystalEditView& view = views.front()->View();
        std::string text = NewHtmlSkeleton();
        // The buffer's text has CR LF between lines.
        std::string crlf;
        // Puts a CR before each LF, so "a\nb" becomes "a\r\nb". The skeleton has to use bare LF; a
        // CR already there would be doubled.
        for (char c : text) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        view.PasteText(crlf);
        // The paste leaves the caret elsewhere, so it is set to the start of line
        // kNewHtmlCaretLine, with an empty selection at the same place.
        const TextPos caret{0, kNewHtmlCaretLine};
        view.SetSelectionRange(caret, caret);
        view.MoveCaretTo(caret);
        views.front()->Refresh();
        views.front()->SetFocus();
    }
    return doc;
}

void CMainFrame::OpenWithFileDialog() {
    gui::FileChoice choice{
        Text(kIdsOpenCaption), {}, {}, wxFileSelectorDefaultWildcardStr, wxFD_OPEN | wxFD_FILE_MUST_EXIST};
    const std::optional<std::vector<std::filesystem::path>> paths = gui::ChooseFiles(this, choice);
    if (!paths) return;
    // Each file is handled by itself: shortcuts are resolved, and one that cannot be opened does
    // not stop the rest.
    for (const std::filesystem::path& p : *paths) OpenRequestedFile(p.native());
}

void CMainFrame::ShowNewDialog() {
    std::optional<NewDocumentChoice> choice = AskNewDocument(this);
    if (!choice) return;
    if (*choice == NewDocumentChoice::Html)
        NewHtmlDocument(kNewHtmlCode);
    else
        NewTextDocument();
}

void CMainFrame::ShowPreferences() {
    if (RunPreferenceSheet(this, ctx_)) {
        // Any OK counts as choosing a font, even if the Font page was not touched. From then on
        // OpenNew gives the font to new tabs, while ApplyEditorFont covers the open ones.
        ctx_.fontChosen = true;
        ApplyEditorFont();
    }
}

// ---- commands ----

void CMainFrame::OnCommand(wxCommandEvent& e) {
    const int command = CommandOf(e.GetId());
    if (RunCommand(command)) return;
    // The editor's commands go to the view they act on, under its own ids; the pane around the
    // view runs them (the document's and the view's).
    if (CEditViewWindow* view = TargetEditView()) {
        // A new event is made because the view knows some commands by other numbers than the
        // toolbar does. The original sender is kept in it.
        wxCommandEvent run(wxEVT_MENU, Ui(ViewCommandOf(command)));
        run.SetEventObject(e.GetEventObject());
        // Processed locally, without passing the event up to parent windows; otherwise it would
        // come back to this frame's own handler.
        if (view->GetParent()->GetEventHandler()->ProcessEventLocally(run)) return;
    }
    // Nobody ran the command, so the toolkit may look for another handler.
    e.Skip();
}

bool CMainFrame::RunCommand(int command) {
    // The authoring commands come first, with the active tab as their document; true from here
    // means OnCommand does no more.
    if (authoring_->Run(command, ActiveChildFrame(), this)) return true;
    if (command >= kCmdFirstRecent && command < kCmdFirstRecent + int(RecentFileList::kCapacity)) {
        const auto& entries = ctx_.recent.Entries();
        const size_t i = static_cast<size_t>(command - kCmdFirstRecent);
        // The path is copied first: opening the file changes the recent list, and the entry it was
        // read from may move or go. A number past the end of the list does nothing but still
        // counts as handled.
        if (i < entries.size()) OpenRequestedFile(std::string(entries[i]));
        return true;
    }
    switch (command) {
    case kCmdFileNew: ShowNewDialog(); return true;
    case kCmdFileOpen: OpenWithFileDialog(); return true;
    case kCmdCloseActive: CloseChild(ActiveChildFrame()); return true;
    case kCmdCloseAll: CloseAllChildren(); return true;
    case kCmdPreferences: ShowPreferences(); return true;
    case kCmdExit:
    case kCmdTrayExit:
        // Lets CloseSequence end the program instead of hiding the window in tray mode. If the
        // user cancels a save question the flag is taken back, or the next click on the close
        // button would exit too.
        reallyExit_ = true;
        if (!CloseSequence(true)) reallyExit_ = false;
        return true;
    // As the window's close button: hidden in tray mode, else every modified document is asked
    // about before the program ends.
    case kCmdClose: CloseSequence(true); return true;
    case kCmdTrayRestore:
        // One command both hides and shows; OnUpdateUI sets its text by the same flag.
        ShowMainWindow(!windowShown_);
        if (windowShown_) Raise();
        return true;
    case kCmdTrayMaximize:
        ShowMainWindow(true);
        Maximize(true);
        Raise();
        return true;
    case kCmdToggleTray: SetTrayMode(!trayMode_); return true;
    case kCmdPrevious: ActivateNeighbour(-1); return true;
    case kCmdNext:
        // From a tab's menu: the tab after that one.
        if (tabMenuTarget_) {
            ActivateNeighbour(1);
            return true;
        }
        // From the menu bar, Next returns to the tab used before this one. That tab's activation
        // makes the present one lastActive_, so repeating the command switches between the two.
        // With no earlier tab it steps through the list.
        if (lastActive_ && children_.size() >= 2)
            lastActive_->Activate();
        else
            ActivateNeighbour(1);
        return true;
    case kCmdMaximizeEditing:
        // The saved bar settings are not changed here, so leaving this mode shows just the bars
        // that were on before.
        maximizeEditing_ = !maximizeEditing_;
        for (wxToolBar* b : {mainBar_, editBar_, htmlBar_})
            mgr_.GetPane(b).Show(!maximizeEditing_ && (b == mainBar_   ? ctx_.settings.buttons
                                                       : b == editBar_ ? ctx_.settings.editButtons
                                                                       : ctx_.settings.imageButtons));
        mgr_.Update();
        return true;
    case kCmdMainToolbar:
    case kCmdEditorToolbar:
    case kCmdHtmlToolbar: {
        // A reference into the settings: flipping it changes what SaveSettingsAndPlacement writes
        // at exit.
        bool& on = command == kCmdMainToolbar     ? ctx_.settings.buttons
                   : command == kCmdEditorToolbar ? ctx_.settings.editButtons
                                                  : ctx_.settings.imageButtons;
        on = !on;
        wxToolBar* bar = command == kCmdMainToolbar ? mainBar_ : command == kCmdEditorToolbar ? editBar_ : htmlBar_;
        mgr_.GetPane(bar).Show(on);
        mgr_.Update();
        return true;
    }
    case kCmdTabs:
        // Turns any value below kTabsNever into kTabsNever, and the rest into kTabsAlways. This
        // setting goes to the profile at once, while the bar settings wait for the close.
        ctx_.settings.tabs = ctx_.settings.tabs >= kTabsNever ? kTabsAlways : kTabsNever;
        WriteTabsSetting(ctx_.profile, ctx_.settings.tabs);
        UpdateTabStrip();
        return true;
    case kCmdHelp: ShowHelp(this); return true;
    case kCmdHomePage: wxLaunchDefaultBrowser(Text(kIdsHomePage)); return true;
    case kCmdSupportPage: wxLaunchDefaultBrowser(Text(kIdsSupportPage)); return true;
    case kCmdAbout: ShowAbout(this); return true;
    case kCmdCloseTab: CloseChild(TabCommandTarget()); return true;
    case kCmdCloseOthers: {
        // Found once before the loop, since closing tabs can change which one is active. The first
        // refusal ends the loop, and tabs closed before it stay closed.
        ViewerChildFrame* keep = TabCommandTarget();
        for (ViewerChildFrame* c : std::vector<ViewerChildFrame*>(children_))
            if (c != keep && !CloseChild(c)) break;
        return true;
    }
    // Tells OnCommand to offer the command to the edit view.
    default: return false;
    }
}

void CMainFrame::OnUpdateUI(wxUpdateUIEvent& e) {
    // A window's update of itself (the frame, a bar, the tab area) is no command.
    if (auto* w = dynamic_cast<wxWindow*>(e.GetEventObject()); w && w->GetId() == e.GetId()) {
        e.Skip();
        return;
    }
    const int command = CommandOf(e.GetId());
    switch (command) {
    case kCmdCloseActive:
    case kCmdCloseAll: e.Enable(!maximizeEditing_ && !children_.empty()); return;
    case kCmdMainToolbar: e.Check(ctx_.settings.buttons); return;
    case kCmdEditorToolbar: e.Check(ctx_.settings.editButtons); return;
    case kCmdHtmlToolbar: e.Check(ctx_.settings.imageButtons); return;
    // Checked for every value below kTabsNever, the same limit RunCommand uses to decide which way
    // to switch.
    case kCmdTabs: e.Check(ctx_.settings.tabs < kTabsNever); return;
    case kCmdToggleTray:
        e.Enable(app::CTrayIcon::Available());
        e.Check(trayMode_);
        return;
    case kCmdMaximizeEditing: e.Check(maximizeEditing_); return;
    case kCmdTrayRestore: e.SetText(Text(windowShown_ ? kIdsHideWindow : kIdsShowWindow)); return;
    default: break;
    }
    if (command >= kCmdFirstRecent && command < kCmdFirstRecent + int(RecentFileList::kCapacity)) {
        // With three entries, the items with offsets 0 to 2 are enabled and the rest of the range
        // is not.
        e.Enable(static_cast<size_t>(command - kCmdFirstRecent) < ctx_.recent.Entries().size());
        return;
    }
    // No value means the command is not one of authoring_'s; a value of false means it is, but
    // cannot run now.
    if (std::optional<bool> on = authoring_->Enabled(command, ActiveChildFrame())) {
        e.Enable(*on);
        return;
    }
    if (IsFrameCommand(command)) return;  // always enabled
    // The editor's own commands: the view they act on answers, by its own ids; the document's
    // commands by the document's rules. With no editor window they are off.
    if (CEditViewWindow* view = TargetEditView()) {
        const int viewCommand = ViewCommandOf(command);
        // The view is asked under its own number, the one OnCommand would send it.
        const CommandState state = view->View().QueryCommandState(viewCommand);
        if (state.handled) {
            e.Enable(state.enabled);
            return;
        }
        if (IsDocumentCommand(viewCommand)) {
            ViewerChildFrame* child = ActiveChildFrame();
            // The child frame's handlers get the event first and may set the state themselves; the
            // answer below is for commands they leave open.
            if (child->GetEventHandler()->ProcessEventLocally(e)) return;
            e.Skip(false);  // skipped by the window's handlers: answered here
            e.Enable(DocumentCommandEnabled(viewCommand, child->Document()));
            return;
        }
        // A command the view runs without a state of its own.
        if (viewCommands_.count(command)) e.Enable(true);
        return;
    }
    // No editor window is open, so its commands go off. The untranslated number is looked up,
    // since that is what the set holds, and an unknown command keeps its state.
    if (viewCommands_.count(command)) e.Enable(false);
}

// ---- tabs ----

void CMainFrame::ShowTabMenu(ViewerChildFrame* target) {
    // The menu acts on the tab that was clicked, which need not be the active one.
    if (!target || std::find(children_.begin(), children_.end(), target) == children_.end()) return;
    wxMenu menu;
    menu.Append(Ui(kCmdCloseTab), Text(kCmdCloseTab));
    menu.Append(Ui(kCmdCloseOthers), Text(kCmdCloseOthers));
    menu.AppendSeparator();
    menu.Append(Ui(kCmdNext), Text(kCmdNext));
    menu.Append(Ui(kCmdPrevious), Text(kCmdPrevious));
    // With a single tab there is nothing else to close.
    menu.Enable(Ui(kCmdCloseOthers), children_.size() > 1);
    // Said once the menu is on the screen and holds the keys (not when asked for).
    const std::string title = orv::gui::TextFromToolkit(target->GetTitle());
    menu.Bind(wxEVT_MENU_OPEN, [title](wxMenuEvent& e) {
        e.Skip();
        TestHook("tab menu " + title);
    });
    // Has to stay set while the menu is open, because the chosen command runs before PopupMenu
    // returns. TabCommandTarget then finds the clicked tab, and clearing it afterwards sends later
    // commands to the active tab again.
    tabMenuTarget_ = target;
    PopupMenu(&menu, ScreenToClient(wxGetMousePosition()));
    tabMenuTarget_ = nullptr;
}

ViewerChildFrame* CMainFrame::TabCommandTarget() const {
    // Outside a tab menu the active tab is meant. The list is searched again in case the clicked
    // tab has been closed in the meantime.
    if (tabMenuTarget_ && std::find(children_.begin(), children_.end(), tabMenuTarget_) != children_.end())
        return tabMenuTarget_;
    return ActiveChildFrame();
}

// ---- tray, placement and the close sequence ----

void CMainFrame::SetTrayMode(bool on) {
    // Without a notification area the window could hide out of reach: tray mode stays off.
    if (on && !app::CTrayIcon::Available()) on = false;
    // The mode and the saved setting change together, so the profile keeps the state that was
    // really reached, also when a request for the tray was turned down above.
    trayMode_ = on;
    ctx_.settings.trayIcon = on;
    TestHook(on ? "tray on" : "tray off");
    if (on) {
        if (!tray_) {
            // Made once and reused; its menu commands get the same ids as the frame's, so they
            // arrive in OnCommand.
            tray_ = std::make_unique<app::CTrayIcon>([](int command) { return Ui(command); },
                                                     wxArtProvider::GetBitmapBundle(wxART_NORMAL_FILE, wxART_OTHER));
            tray_->SetNotificationWnd(this);
        }
        tray_->SetIcon(kIdsTrayTip);
    } else {
        tray_.reset();
        // Once the icon is gone nothing on the desktop could bring back a hidden window, so it is
        // shown now.
        if (!IsShown()) ShowMainWindow(true);
    }
}

void CMainFrame::ShowMainWindow(bool show) {
    // Tells the tray command whether to show or hide next; OnUpdateUI reads it for the item's
    // text.
    windowShown_ = show;
    TestHook(show ? "window shown" : "window hidden");
    if (show) {
        // A minimised window is restored first, because showing it alone would leave it minimised.
        if (IsIconized()) Iconize(false);
        gui::LayOutBeforeFirstShow(*this);
        Show(true);
        Raise();
    } else {
        Show(false);
    }
}

void CMainFrame::OnIconize(wxIconizeEvent& e) {
    e.Skip();
    if (trayMode_ && e.IsIconized())
        CallAfter([this] {
            Iconize(false);
            ShowMainWindow(false);
        });
}

void CMainFrame::ShowForStart() {
    std::optional<app::WindowPlacement> placement = ReadEditorPlacement(ctx_.profile);
    std::vector<app::Rect> displays;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        const wxRect r = wxDisplay(i).GetClientArea();
        // GetRight names the last pixel inside, while Rect holds the edge after it: a display 1920
        // wide at 0 gives 1919, stored as 1920.
        displays.push_back({r.x, r.y, r.GetRight() + 1, r.GetBottom() + 1});
    }
    std::optional<app::Rect> rect;
    if (placement) rect = app::FitRectToDisplays(placement->normal, displays);
    // Set before maximising, so the window has its normal size to go back to.
    if (rect) SetSize(rect->left, rect->top, rect->Width(), rect->Height());
    // Without a usable saved rectangle the window starts maximised; 3 is the value
    // SaveSettingsAndPlacement writes for that state.
    const bool maximized = !rect || placement->showCmd == 3;
    // A tray start stays hidden until the icon is used; without a tray it shows.
    const bool hidden = ctx_.trayStart && trayMode_;
    if (maximized) Maximize(true);
    // Recorded even for a hidden start, so that the first use of the tray command shows the
    // window.
    windowShown_ = !hidden;
    if (!hidden) {
        gui::LayOutBeforeFirstShow(*this);
        Show(true);
    }
    TestHook(hidden ? "ready hidden" : "ready");
}

void CMainFrame::SaveSettingsAndPlacement() {
    WriteFrameSettings(ctx_.profile, ctx_.settings);
    // A minimised window has no useful rectangle, so the placement stored earlier is left as it
    // is.
    if (!IsIconized()) {
        app::WindowPlacement p;
        p.flags = 0;
        p.showCmd = IsMaximized() ? 3 : 1;
        p.minX = p.minY = p.maxX = p.maxY = -1;
        // The normal rectangle: a maximised window keeps the one it had before.
        const wxRect r = IsMaximized() ? wxRect(GetPosition(), GetSize()) : GetRect();
        // Stored as edges, not as a size: x 100 and width 900 give a right edge of 1000, the form
        // ShowForStart reads back.
        p.normal = {r.x, r.y, r.x + r.width, r.y + r.height};
        if (!IsMaximized() || !ctx_.profile.HasValue(app::kPlacementSection, app::kPlacementKey))
            WriteEditorPlacement(ctx_.profile, p);
        else if (std::optional<app::WindowPlacement> old = ReadEditorPlacement(ctx_.profile)) {
            // A maximised window changes only the state of the stored record; its normal rectangle
            // survives for the next restore.
            old->showCmd = 3;
            old->flags = 0;
            WriteEditorPlacement(ctx_.profile, *old);
        } else {
            // A stored value exists but cannot be read, so the present rectangle replaces it.
            WriteEditorPlacement(ctx_.profile, p);
        }
    }
}

bool CMainFrame::CloseSequence(bool askDocuments) {
    // In tray mode a plain close only hides the window, without asking about documents or writing
    // anything. False tells OnClose to veto the close.
    if (trayMode_ && !reallyExit_) {
        ShowMainWindow(false);
        return false;
    }
    // All questions are asked before the first write, so Cancel leaves settings and tabs
    // untouched.
    if (askDocuments)
        for (ViewerChildFrame* c : std::vector<ViewerChildFrame*>(children_))
            if (!OfferToSave(c)) return false;
    SaveSettingsAndPlacement();
    if (ctx_.settings.reload) {
        std::vector<OpenDocumentEntry> docs;
        // The list is taken while the frames still exist; they are destroyed further down. An
        // untitled document contributes an empty path.
        for (ViewerChildFrame* c : children_) docs.push_back({c->Document().path.string(), c->Document().typeCode});
        ctx_.profile.WriteString("APP", "Last Doc", FormatOpenDocumentList(docs));
    }
    ctx_.SaveEditorSettings();
    ctx_.recent.Save(ctx_.profile);
    // The settings are written now, while the user can still be told that they could not be.
    if (std::string error; !ctx_.profile.Save(&error)) {
        std::string text = LoadResourceText(kIdsSettingsNotSaved);
        if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, error);
        // At the end of a session a message box would wait for an answer, so the error goes out as
        // a notice instead. In both cases the closing goes on.
        if (askDocuments)
            wxMessageBox(gui::ShownText(text), Text(kIdsTitle), wxOK | wxICON_ERROR, this);
        else
            orv::NotifyError(text);
    }
    // Set before the frames go: from here ChildDestroyed skips its updates, and OnClose and
    // EndSession return at once if called again.
    closing_ = true;
    for (ViewerChildFrame* c : std::vector<ViewerChildFrame*>(children_)) {
        c->Detach();
        c->Destroy();
    }
    children_.clear();
    // The icon was given this frame as its notification window, so it is removed before the frame
    // is destroyed.
    tray_.reset();
    // Only the preview copies of this run go.
    authoring_->DeletePreviews();
    TestHook("settings written");
    // The toolkit deletes a top-level window later, from its event loop, so returning to the
    // caller's member function is still allowed.
    Destroy();
    return true;
}

void CMainFrame::OnClose(wxCloseEvent& e) {
    if (closing_) return;
    // False means hidden in the tray or cancelled by the user; the veto keeps the window alive.
    // Some closes cannot be vetoed, and then none is tried.
    if (!CloseSequence(true) && e.CanVeto()) e.Veto();
}

void CMainFrame::EndSession() {
    if (closing_) return;
    // Ends the program even in tray mode. No questions are asked on this path, so changes that
    // were not saved are dropped.
    reallyExit_ = true;
    CloseSequence(false);
}

}  // namespace orv::textavo
