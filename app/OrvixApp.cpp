#include "app/OrvixApp.h"
#include "ftp/FtpLogHook.h"

#include "imaging/formats/OpeningFilters.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <csignal>
#include <ctime>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

#include <vector>

#include <glib.h>

#include <wx/artprov.h>
#include <wx/dcscreen.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/splash.h>
#include <wx/time.h>
#include <wx/weakref.h>

#include "common/DesktopEntries.h"
#include "common/gui/SaveName.h"
#include "common/gui/PathChooser.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitAsserts.h"
#include "common/gui/ToolkitStart.h"
#include "shellext/core/FileManagerEntries.h"
#include "common/UserFolders.h"
#include "app/AppIcon.h"
#include "app/AppTexts.h"
#include "app/MainFrame.h"
#include "app/NestedLoops.h"
#include "app/PlaceholderViewer.h"
#include "app/PrintPictures.h"
#include "app/ViewerDocumentServices.h"
#include "app/core/AppIdentity.h"
#include "app/core/FrameBars.h"
#include "app/core/InstanceHandOver.h"
#include "app/frames/ViewerFrames.h"
#include "archives/EntryOutput.h"
#include "archives/ZipEngine.h"
#include "common/FileDropList.h"
#include "common/GeneralOptions.h"
#include "common/ShellItemsSpecial.h"
#include "common/TempFolder.h"
#include "common/gui/ScreenMetrics.h"
#include "common/gui/WxNotifier.h"
#include "docviewers/gui/DocumentTextViewer.h"
#include "docviewers/gui/HexViewer.h"
#include "docviewers/gui/RtfViewer.h"
#include "docviewers/gui/ResourceViewer.h"
#include "ftp/FtpConnection.h"
#include "imaging/ImageOwner.h"
#include "output/PrintJob.h"
#include "output/gui/PrintingWindow.h"
#include "photo/gui/ImageViewer.h"
#include "platform/instance/SingleInstance.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/ListPane.h"
#include "preview/gui/HtmlView.h"
#include "preview/gui/HtmlView.h"
#include "preview/gui/PreviewDialogs.h"
#include "preview/gui/PreviewView.h"
#include "platform/locale/Locale.h"
#include "platform/paths/XdgDirs.h"
#include "platform/profile/Profile.h"
#include "platform/shell/DefaultApp.h"
#include "texteditor/RegistryAccess.h"
#include "texteditor/SourceTypes.h"
#include "texteditor/find/ReplaceSession.h"
#include "texteditor/gui/SourceViewer.h"
#include "common/gui/ToolkitText.h"

namespace orv::app {
namespace {

// What main() learned before the toolkit started, taken once by OnInit.
struct ProcessStart {
    std::vector<std::string> args;
    std::unique_ptr<plat::InstanceServer> server;
    std::shared_ptr<HandOverMailbox> mailbox;
};
ProcessStart& Start() {
    static ProcessStart start;
    return start;
}

int DaylightFlag(std::time_t now) {
    std::tm tm{};
    if (!localtime_r(&now, &tm)) return -1;
    return tm.tm_isdst > 0 ? 1 : tm.tm_isdst == 0 ? 0 : -1;
}

std::string EscapeLine(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

// Reads the general options once. Logical pixels per inch: the desktop's text scale, not the
// device pixels of a HiDPI scale.
void EnsureGeneralOptions(AppContext& ctx) {
    if (ctx.optionsLoaded) return;
    LoadGeneralOptions(ctx.profile, orv::gui::ScreenDisplayInfo(), ctx.state, ctx.options);
    orv::ftp::NormaliseFtpTransferMode(ctx.profile);
    ctx.optionsLoaded = true;
}

}  // namespace

void SetRawArguments(int argc, char** argv) {
    Start().args.clear();
    for (int i = 1; i < argc; ++i) Start().args.emplace_back(argv[i]);
}

int RunOrvix(int argc, char** argv) {
    SetRawArguments(argc, argv);
    gui::SkipGlAtToolkitStart(argc, argv);
    res::RegisterStringTable(OrvixStringTable());
    plat::Profile& profile = plat::OpenAppProfile(kProfileFileName);
    CommandLineInfo cl = AnalyseCommandLine(Start().args);
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    Start().mailbox = std::make_shared<HandOverMailbox>();
    // The launcher found a running instance that did not answer: run on our own.
    const char* standalone = std::getenv(kStandaloneVariable);
    const bool oneInstance = !(standalone && *standalone == '1') && profile.GetInt("Options", "One Instance", 1) != 0;
    ::unsetenv(kStandaloneVariable);  // not for the programs this one starts
    InstanceStart inst = ClaimOrHandOver(cl, cwd, oneInstance, Start().mailbox);
    if (!inst.message.empty()) std::fprintf(stderr, "Orvix: %s\n", inst.message.c_str());
    if (inst.handedOver) return 0;
    Start().server = std::move(inst.server);
    gui::LogToolkitAssertions("Orvix");
    // The program took its arguments above; the toolkit reads only its own options from them and
    // warns about each argument it cannot read as text (a folder whose name is not UTF-8), so
    // such an argument is not handed on to it.
    std::vector<char*> toolkitArgs;
    for (int i = 0; i < argc; ++i)
        if (i == 0 || g_utf8_validate(argv[i], -1, nullptr)) toolkitArgs.push_back(argv[i]);
    int toolkitArgc = static_cast<int>(toolkitArgs.size());
    toolkitArgs.push_back(nullptr);
    const int rc = wxEntry(toolkitArgc, toolkitArgs.data());
    Start().server.reset();
    return gui::ExitStatusAfterAsserts(rc);
}

COrvixApp::COrvixApp() = default;
COrvixApp::~COrvixApp() {
    ftp::SetFtpLogWriter({});
    stopSweep_ = true;
    if (sweep_.joinable()) sweep_.join();
    if (entries_.joinable()) entries_.join();
}

bool COrvixApp::OnInit() {
    notifier_ = std::make_unique<orv::WxNotifierInstallation>();
    try {
        res::RegisterStringTable(OrvixStringTable());
        archives::RegisterFileTypeTests();
        std::setlocale(LC_ALL, "");
        std::setlocale(LC_NUMERIC, "C");  // numbers in files and settings use the C locale
        plat::Profile& profile = plat::AppProfile();
        CommandLineInfo cl = AnalyseCommandLine(Start().args);
        instance_ = std::move(Start().server);

        ctx_ = std::make_unique<AppContext>(profile, orv::ProgramTempFolder());
        ctx_->settings = ReadAppSettings(profile, DefaultUnitIndex(plat::LocaleUsesUsMeasurement()));
        ctx_->frame.trayStart = cl.trayStart;
        OpenFtpLog();
        if (ctx_->settings.ftpLogClear) ftpLog_->Clear();
        ftp::SetFtpLogWriter([this](const std::string& line) { AppendFtpLog(line); });

        // The splash closes itself on a click or a key (and is then deleted by the toolkit): it is
        // only watched, never owned, so that it is not deleted twice.
        wxWeakRef<wxSplashScreen> splash;
        if (ctx_->settings.showSplash)
            splash = new wxSplashScreen(SplashBitmap(), wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_NO_TIMEOUT, 0, nullptr,
                                        wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                        wxBORDER_SIMPLE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP);
        if (splash) {
            // The frame is built on this thread right after: the splash is painted first, or a
            // quick start would map it and take it down again before it ever showed.
            auto painted = std::make_shared<bool>(false);
            splash->GetSplashWindow()->Bind(wxEVT_PAINT, [painted](wxPaintEvent& event) {
                *painted = true;
                event.Skip();
            });
            const wxLongLong until = wxGetLocalTimeMillis() + 500;
            while (splash && !*painted && wxGetLocalTimeMillis() < until) {
                wxYield();
                if (!*painted) wxMilliSleep(5);
            }
        }

        ctx_->units.LoadUnitNames();
        ctx_->units.unitIndex = ctx_->settings.unitIndex;
        const std::time_t now = std::time(nullptr);
        ctx_->frame.daylight = DaylightFlag(now);
        plat::MonetarySeparators seps = plat::LocaleMonetarySeparators();
        ctx_->defaults = InitProcessDefaults(profile, {seps.decimal, seps.thousands}, now, plat::HomeFolder());
        ctx_->frame.folderMode = ctx_->defaults.folderMode;
        // A picture opened by the start path comes before the first idle: it reads the options then.
        photo::RegisterImageViewer(
            ctx_->viewers, {[ctx = ctx_.get()] {
                                EnsureGeneralOptions(*ctx);
                                return img::MakeImagingSettings(ctx->options, ctx->state);
                            },
                            [ctx = ctx_.get()] {
                                EnsureGeneralOptions(*ctx);
                                return ctx->options.wrap != 0;
                            },
                            // The picked colour is the "foreground color" the options keep.
                            [ctx = ctx_.get()](uint32_t c) { ctx->frame.foregroundColor = int(c); }, ViewerServices(),
                            [ctx = ctx_.get()] { return ctx->defaults.notifyChange != 0; }});
        preview::RegisterPreviewViewer(
            ctx_->viewers, {[this](const std::string& p, const std::string& d, uint16_t mode, uint16_t code) {
                                if (frame_) frame_->OpenInViewer(p, d, mode, code, true);
                            },
                            [this](int kind) {
                                if (frame_) frame_->SetContextToolBar(kind);
                            },
                            [ctx = ctx_.get()] { return ctx->options.soundOff != 0; },
                            [this](const std::string& path, int pageSet) {
                                if (!frame_) return;
                                auto files = std::make_unique<orv::FileDropList>();
                                files->Add(path);
                                frame_->RunPrintSheet(std::move(files), pageSet);
                            },
                            {},
                            // A sound or video keeps the media bar while its window is active.
                            [](wxWindow* view, int kind) {
                                for (wxWindow* w = view; w; w = w->GetParent())
                                    if (auto* frame = dynamic_cast<ViewerChildFrame*>(w)) {
                                        frame->contextKind = kind == kContextMedia ? kind : -1;
                                        return;
                                    }
                            },
                            // Status texts of sounds and videos go to the viewer's own bar.
                            [](wxWindow* view, int part, const std::string& text) {
                                for (wxWindow* w = view; w; w = w->GetParent())
                                    if (auto* frame = dynamic_cast<ViewerChildFrame*>(w)) {
                                        frame->SetViewerStatusText(part, orv::gui::ToolkitText(text));
                                        return;
                                    }
                            },
                            [ctx = ctx_.get()] { return ctx->options.resizeAviWindow != 0; },
                            [ctx = ctx_.get()](bool off) { ctx->options.soundOff = off ? 1 : 0; }});
        RegisterPrintPictureMakers();
        // An enhanced metafile printed from the list asks the picture's size as Copy does.
        output::gui::SetAreaSizeQuestion(&preview::DefineAreaSize);
        // HTML and XML with the HTML-printing option print as the web engine lays them out.
        output::RegisterHtmlPrinter([](const output::HtmlPrintRequest& r) {
            return preview::RenderHtmlToPdf(r.html, r.pdf, r.a4, r.landscape, r.cancelled);
        });
        RegisterHexViewer();
        // Program files' icons, bitmaps, cursors and dialogs: the plain context toolbar while a
        // view of it has the focus; dialog look-alikes over the main frame.
        orv::docviewers::RegisterResourceViewer(ctx_->viewers, {[this](wxWindow*) {
                                                                    if (frame_)
                                                                        frame_->SetContextToolBar(kContextPlain);
                                                                },
                                                                [this]() -> wxWindow* { return frame_; }});
        InstallPlaceholderViews(ctx_->viewers);
        // RTF, text opened as RTF, and the text of Word and the other older word-processor files:
        // the editable RTF window.
        RegisterRtfViewer();
        RegisterDocumentClassifier(&docviewers::DocumentCodeForViewer);
        filters_ = std::make_unique<orv::OpeningFilterDatabase>(orv::OpeningFilterDatabase::DefaultFolders(), true);
        filters_->LoadOpeningFilters();
        // The network folder's name, and the editor's source types the frame writes at close.
        ctx_->defaults.networkFolderName = InitNetworkFolderName();
        sourceTypes_ = std::make_unique<orv::SourceTypeTable>(orv::EditorProgram::Orvix);
        {
            orv::RegistryRoot root(profile);
            sourceTypes_->LoadSourceTypeSettings(root.Key());
        }
        ctx_->sourceTypes = sourceTypes_.get();
        ctx_->saveSourceTypes = [this] {
            orv::RegistryRoot root(ctx_->profile);
            return sourceTypes_->SaveSourceTypeSettings(root.Key());
        };
        RegisterSourceViewer();

        loops_ = std::make_unique<NestedLoopWatch>();
        frame_ = new CMainFrame(*ctx_);
        // The journeys read which command each key or menu item reached.
        if (const char* hook = std::getenv(kTestHookVariable); hook && *hook)
            frame_->onCommand = [this](int command) {
                TestHook("command " + std::to_string(command));
                return false;
            };
        SetTopWindow(frame_);
        if (!cl.trayStart) {
            std::error_code ec;
            ctx_->frame.startPath = MakeHandOverPath(cl.fileName, std::filesystem::current_path(ec));
        }
        frame_->OnStartup(kShowNormal);
        if (splash) splash->Destroy();
        // What killed instances left in their temporary folders goes once the window is up,
        // on a worker: such a folder can hold an archive's worth of files.
        if (const std::filesystem::path& own = orv::ProgramTempFolder(); !own.empty())
            sweep_ = std::thread(
                [base = own.parent_path(), this] { archives::RemoveOrphanedTempFolders(base, &stopSweep_); });

        Bind(wxEVT_IDLE, &COrvixApp::OnIdle, this);
        Bind(wxEVT_END_SESSION, &COrvixApp::OnEndSession, this);
        // SIGTERM (a logout without a session manager, `kill`) ends the program like Exit:
        // the handler runs from the event loop, not inside the signal.
        // The handler is called while the loop is idle, where a window's deferred destruction
        // would wait for the next event; a timer runs the close as an ordinary event instead.
        // Bound to this timer's id only: events nobody handled reach the application last,
        // and another window's timer event must not end the program.
        endTimer_.SetOwner(this);
        Bind(
            wxEVT_TIMER, [this](wxTimerEvent&) { EndOnSignal(); }, endTimer_.GetId());
        SetSignalHandler(SIGTERM, [](int) {
            if (auto* app = dynamic_cast<COrvixApp*>(wxTheApp)) {
                app->endTries_ = 0;
                app->endTimer_.StartOnce(1);
            }
        });
        if (Start().mailbox)
            Start().mailbox->SetNotifier([this] {
                CallAfter([this] {
                    for (auto& f : Start().mailbox->TakeAll()) OnHandOverFrame(std::move(f));
                });
            });
        TestHook("ready");
        return true;
    } catch (const std::bad_alloc&) {
        // Nothing can run without the shared record and the frame.
        wxMessageBox(orv::gui::ToolkitText(LoadResourceText(483)), Text(ids::kProduct), wxOK | wxICON_ERROR);
        return false;
    }
}

void COrvixApp::OpenFtpLog() {
    if (!ctx_) return;
    if (!ftpLog_) ftpLog_ = std::make_unique<FtpLog>();
    ftpLog_->Open(FtpLogPath(ctx_->profile));
    ctx_->ftpLog = ftpLog_.get();
}

void COrvixApp::AppendFtpLog(const std::string& text) {
    if (ftpLog_ && ctx_ && ctx_->settings.ftpLog) ftpLog_->Append(text);
}

int COrvixApp::OnExit() {
    ftp::SetFtpLogWriter({});
    stopSweep_ = true;
    if (sweep_.joinable()) sweep_.join();
    if (Start().mailbox) Start().mailbox->SetNotifier(nullptr);
    loops_.reset();
    instance_.reset();
    output::gui::CancelPrintJobAndWait();
    orv::RemoveProgramTempFolder();
    notifier_.reset();
    return wxApp::OnExit();
}

void COrvixApp::OnHandOverFrame(std::vector<uint8_t> bytes) {
    HandOverRequest request;
    HandOverResult r = DecodeHandOver(bytes, request);
    if (r != HandOverResult::Ok) {
        TestHook("handover rejected " + std::to_string(static_cast<int>(r)));
        return;
    }
    if (!frame_) return;
    frame_->OnHandOver(request);
    TestHook(request.kind == HandOverKind::OpenPath ? "handover open " + EscapeLine(request.path) : "handover raise");
}

// Whether the journeys' hook file is set (read once).
static bool TestHookWanted() {
    static const bool wanted = [] {
        const char* hook = std::getenv(kTestHookVariable);
        return hook && *hook;
    }();
    return wanted;
}

namespace {

// The kind of an open viewer window as the journeys name it.
std::string ViewerWindowKind(ViewerChildFrame* child) {
    if (child->contextKind == kContextArchive) return "Archive";
    return ViewerKindName(child->Document().Kind());
}

// The viewer window `w` lies in, or null.
ViewerChildFrame* ViewerWindowOf(wxWindow* w) {
    for (; w; w = w->GetParent())
        if (auto* child = dynamic_cast<ViewerChildFrame*>(w)) return child;
    return nullptr;
}

std::string ClassNameOf(const wxWindow& w) {
    const char* raw = typeid(w).name();
    int status = 0;
    char* name = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : raw;
    std::free(name);
    return out;
}

// Which window has the keyboard focus: "focus viewer <kind>" (an HTML window's page as "<kind>
// page"), else "focus window <class>" of the focused window, "focus none" without one.
std::string FocusLine(CMainFrame& frame) {
    if (ViewerChildFrame* v = frame.ActiveViewer(); v && HoldsToolkitFocus(v)) {
        std::string line = "focus viewer " + ViewerWindowKind(v);
        if (auto* html = dynamic_cast<CHtmlChildWnd*>(v))
            line += HoldsToolkitFocus(html->HtmlView()) ? " page" : " source";
        return line;
    }
    wxWindow* focus = wxWindow::FindFocus();
    return focus ? "focus window " + ClassNameOf(*focus) : std::string("focus none");
}

// Every open viewer window, in the order of its tab: "docs <kind>:<changed 0|1>[:<split>] ...",
// the split of a two-pane window as its orientation and the pane shown alone (F, S) or both (B).
std::string DocumentsLine(CMainFrame& frame) {
    std::string line = "docs";
    wxWindow* client = frame.GetClientWindow();
    if (!client) return line;
    for (wxWindow* w : client->GetChildren()) {
        auto* child = dynamic_cast<ViewerChildFrame*>(w);
        if (!child) continue;
        line += " " + ViewerWindowKind(child) + ":" + (child->Document().IsModified() ? "1" : "0");
        if (auto* split = dynamic_cast<CSplitFrame*>(child))
            line += std::string(":") + (split->IsStacked() ? "h" : "v") +
                    (split->FirstHidden()    ? "S"
                     : split->SecondHidden() ? "F"
                                             : "B");
    }
    return line;
}

// The modal dialogs and messages, as "dialog <kind or frame> <class> <title>".
struct ModalDialogReport : wxModalDialogHook {
    std::function<void(const std::string&)> report;
    int Enter(wxDialog* dialog) override {
        ViewerChildFrame* owner = ViewerWindowOf(dialog->GetParent());
        report("dialog " + (owner ? ViewerWindowKind(owner) : std::string("frame")) + " " + ClassNameOf(*dialog) + " " +
               orv::gui::TextFromToolkit(dialog->GetTitle()));
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

}  // namespace

void COrvixApp::OnIdle(wxIdleEvent& e) {
    e.Skip();
    ReportActiveViewer();
    ReportTreeFolder();
    ReportFocusAndDocuments();
    if (firstIdleDone_ || !ctx_) return;
    firstIdleDone_ = true;
    // The general options are read once the start path has been handled (or earlier, when the
    // start path opened a picture, which follows them).
    EnsureGeneralOptions(*ctx_);
    // The album type and the file managers' actions, once (files already there stay as they are),
    // on a worker: the window does not wait for the files or the MIME database.
    entries_ = std::thread([folder = orv::GetModuleFolder()] {
        orv::RegisterShellExtension(folder);
        orv::shellext::InstallFileManagerEntries(folder);
    });
    if (TestHookWanted()) {
        auto* modal = new ModalDialogReport;  // for the whole run
        modal->report = [this](const std::string& line) { TestHook(line); };
        modal->Register();
    }
    TestHook("idle");
    // Benchmarks of the start time end the program as soon as the first frame is up, and are
    // told of that moment on the standard output.
    if (const char* q = std::getenv(kQuitAtFirstIdleVariable); q && *q == '1') {
        static constexpr char kLine[] = "first frame\n";
        (void)!::write(STDOUT_FILENO, kLine, sizeof kLine - 1);
        ExitMainLoop();
    }
}

// The journeys read which viewer kind shows which file: "viewer <kind> <shown path>" (the
// archive view as "viewer Archive"), each time the active viewer window changes.
void COrvixApp::ReportActiveViewer() {
    if (!TestHookWanted() || !frame_) return;
    std::string line;
    if (ViewerChildFrame* child = frame_->ActiveViewer()) {
        const ViewerDocument& doc = child->Document();
        const char* kind = child->contextKind == kContextArchive ? "Archive" : ViewerKindName(doc.Kind());
        line = std::string("viewer ") + kind + " " +
               EscapeLine((doc.displayPath.empty() ? doc.path : doc.displayPath).string());
    }
    if (line == lastViewerLine_) return;
    lastViewerLine_ = line;
    if (!line.empty()) TestHook(line);
}

// The journeys read the folder tree's selection: "tree <path>", each time it changes.
void COrvixApp::ReportTreeFolder() {
    if (!TestHookWanted() || !frame_) return;
    ITreePane* pane = frame_->TreePane();
    IFolderTree* tree = pane ? pane->FolderTree() : nullptr;
    const std::string path = tree ? tree->SelectedFolderPath() : std::string();
    if (path.empty() || path == lastTreeLine_) return;
    lastTreeLine_ = path;
    TestHook("tree " + EscapeLine(path));
}

// The journeys read where the keyboard focus is and the state of every open document, each time
// they change.
void COrvixApp::ReportFocusAndDocuments() {
    if (!TestHookWanted() || !frame_) return;
    if (std::string line = FocusLine(*frame_); line != lastFocusLine_) {
        lastFocusLine_ = line;
        TestHook(line);
    }
    if (std::string line = DocumentsLine(*frame_); line != lastDocsLine_) {
        lastDocsLine_ = line;
        TestHook(line);
    }
    // The rows selected in the first list: "selected <path>|<path>...".
    if (auto* pane = dynamic_cast<CListPane*>(frame_->ListPane(1))) {
        std::string line = "selected ";
        for (const std::string& path : pane->List().SelectedFilePaths()) line += EscapeLine(path) + "|";
        if (line != lastSelectedLine_) {
            lastSelectedLine_ = line;
            TestHook(line);
        }
    }
}

// The journeys read the entries of every menu that opens: "menu <label>|<label>|...", the
// labels without their mnemonics and keys.
int COrvixApp::FilterEvent(wxEvent& event) {
    if (TestHookWanted() && event.GetEventType() == wxEVT_MENU_OPEN)
        if (wxMenu* menu = static_cast<wxMenuEvent&>(event).GetMenu()) {
            std::string line = "menu ";
            for (wxMenuItem* item : menu->GetMenuItems())
                if (!item->IsSeparator()) line += orv::gui::TextFromToolkit(item->GetItemLabelText()) + "|";
            TestHook(line);
        }
    // And every dialog that shows without a modal loop of its own (a find dialog), with the
    // viewer it belongs to: "dialog <kind or frame> <class> <title>" (a dialog made over a view
    // has the main frame for its parent: the frame there).
    if (TestHookWanted() && event.GetEventType() == wxEVT_SHOW && static_cast<wxShowEvent&>(event).IsShown())
        if (auto* dialog = dynamic_cast<wxDialog*>(event.GetEventObject()); dialog && !dialog->IsModal()) {
            ViewerChildFrame* owner = ViewerWindowOf(dialog->GetParent());
            TestHook("dialog " + (owner ? ViewerWindowKind(owner) : std::string("frame")) + " " + ClassNameOf(*dialog) +
                     " " + orv::gui::TextFromToolkit(dialog->GetTitle()));
        }
    return wxApp::FilterEvent(event);
}

void COrvixApp::OnEndSession(wxCloseEvent& e) {
    e.Skip();
    EndByRequest(true);
}

void COrvixApp::EndOnSignal() {
    // A menu or dialog closed now ends its loop when control returns to it: the end waits for
    // that, a few tries at most (a window that keeps asking does not keep the program alive).
    constexpr int kMaxTries = 100;
    if (loops_ && loops_->CloseAll() && ++endTries_ < kMaxTries) {
        endTimer_.StartOnce(20);
        return;
    }
    EndByRequest(false);
}

void COrvixApp::EndByRequest(bool sessionEnds) {
    if (!ctx_ || !frame_) return;
    if (sessionEnds) ctx_->frame.systemShutdown = true;
    frame_->RequestExit();
    frame_->Close(true);
}

bool COrvixApp::AskFileName(std::filesystem::path& fileName, unsigned titleId, long extraStyle, int& filterIndex) {
    const wxString wildcard = orv::gui::ToolkitText(SaveAsWildcard(LoadResourceText(562)));
    // The proposed file's folder and name, each given as such (a name alone starts where the
    // toolkit starts). The toolkit counts the filters from 0, the old dialog from 1.
    orv::gui::FileChoice choice{Text(titleId),
                                fileName.parent_path(),
                                fileName.filename(),
                                wildcard,
                                wxFD_SAVE | wxFD_OVERWRITE_PROMPT | extraStyle,
                                filterIndex};
    const std::optional<std::filesystem::path> chosen = orv::gui::ChooseFile(frame_, choice);
    if (!chosen) return false;
    const std::optional<std::filesystem::path> path =
        SaveNameWithExtension(frame_, *chosen, SaveAsDefaultExtension(filterIndex));
    if (!path) return false;
    fileName = *path;
    filterIndex = choice.filterIndex;
    return true;
}

void COrvixApp::SaveRichTextOptions() {
    if (!ctx_) return;
    ctx_->settings.unitIndex = ctx_->units.unitIndex;
    orv::app::SaveRichTextOptions(ctx_->profile, ctx_->settings);
}

void COrvixApp::TestHook(const std::string& line) const {
    const char* file = std::getenv(kTestHookVariable);
    if (!file || !*file) return;
    int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

// Send via E-mail, Publish and Update ZIP of the viewers.
DocumentServices COrvixApp::ViewerServices() {
    return MakeViewerDocumentServices([this]() -> CMainFrame* { return frame_; });
}

// The source and HTML editor: the program's source types, search history and document options.
void COrvixApp::RegisterSourceViewer() {
    searchHistory_ = std::make_unique<orv::SearchHistoryMap>();
    orv::SourceViewerOptions o;
    o.sourceTypes = sourceTypes_.get();
    o.profile = &ctx_->profile;
    o.history = searchHistory_.get();
    // The Syntax/Hex font of the preferences, as the hex viewer takes it.
    o.editorFont = [this] { return sourceTypes_ ? sourceTypes_->LogFont : orv::DefaultEditorLogFont(); };
    o.documentOptions = [ctx = ctx_.get()] {
        return orv::EditDocumentOptions{ctx->defaults.notifyChange != 0, ctx->defaults.autoReload != 0,
                                        ctx->defaults.rememberPos != 0};
    };
    o.reloadPage = [](wxWindow* page) {
        if (auto* html = dynamic_cast<preview::CMyView*>(page)) html->Reload();
    };
    o.findInPage = [](wxWindow* page, const std::string& text) {
        auto* html = dynamic_cast<preview::CMyView*>(page);
        return html && html->FindEditorSelection(text);
    };
    o.addToFileHistory = [this](const std::string& path) { AddToFileHistory(path); };
    o.buildFileTypeMenu = [this](wxMenu* menu) {
        if (frame_) frame_->BuildFileTypeMenu(menu);
    };
    o.openFile = [this](const std::string& path) {
        if (!frame_) return;
        ctx_->state.scratchPath = ctx_->state.currentPath = path;
        frame_->OpenCurrentFile();
    };
    o.setStatusText = [](wxWindow* view, int pane, const std::string& text) {
        for (wxWindow* w = view; w; w = w->GetParent())
            if (auto* f = dynamic_cast<ViewerChildFrame*>(w)) {
                f->SetViewerStatusText(pane, orv::gui::ShownText(text));
                return;
            }
    };
    o.services = ViewerServices();
    o.openInHex = [this](const std::filesystem::path& file, const std::filesystem::path& display) {
        if (frame_) frame_->OpenFileInViewer(file.string(), display.string(), 0, 502);
    };
    orv::RegisterSourceViewer(ctx_->viewers, std::move(o));
}

void COrvixApp::RegisterRtfViewer() {
    orv::docviewers::RtfViewerOptions o;
    AppContext* ctx = ctx_.get();
    o.notifyChange = [ctx] { return ctx->defaults.notifyChange != 0; };
    o.autoReload = [ctx] { return ctx->defaults.autoReload != 0; };
    o.readOnly = [ctx] { return ctx->options.readOnly != 0; };
    o.flashUntilActive = [this] {
        if (frame_) frame_->FlashUntilActive();
    };
    o.askSaveName = [this](std::filesystem::path& name, int& filter) { return AskFileName(name, 61441, 0, filter); };
    auto frameOf = [](wxWindow* w) -> ViewerChildFrame* {
        for (; w; w = w->GetParent())
            if (auto* f = dynamic_cast<ViewerChildFrame*>(w)) return f;
        return nullptr;
    };
    o.host.setStatusText = [frameOf](wxWindow* view, int pane, const wxString& text) {
        if (ViewerChildFrame* f = frameOf(view)) f->SetViewerStatusText(pane, text);
    };
    o.host.focused = [this](wxWindow*) {
        if (frame_) frame_->SetContextToolBar(kContextText);
    };
    o.host.openDocument = [](const std::filesystem::path& file) {
        std::string error;
        if (!plat::shell::LaunchDefaultApp(file, &error)) orv::NotifyWarning(error);
    };
    o.host.openInHex = [this](const std::filesystem::path& file, const std::filesystem::path& display) {
        if (frame_) frame_->OpenFileInViewer(file.string(), display.string(), 0, 502);
    };
    o.host.wordWrap = [ctx] { return ctx->profile.GetInt("APP", "RTF Word Wrap", ctx->settings.rtfWordWrap); };
    o.host.setWordWrap = [ctx](int mode) {
        ctx->settings.rtfWordWrap = mode;
        ctx->profile.WriteInt("APP", "RTF Word Wrap", mode);
    };
    o.host.printMargin = [ctx] {
        const Rect& m = ctx->settings.printMargin;
        return std::array<int32_t, 4>{m.left, m.top, m.right, m.bottom};
    };
    o.host.units = &ctx->units;
    o.host.addPrinterObserver = [ctx](std::function<void()> onChange) {
        return ctx->printerObservers.Add(std::move(onChange));
    };
    o.host.removePrinterObserver = [ctx](uint64_t id) { ctx->printerObservers.Remove(id); };
    o.host.printerChanged = [this] { BroadcastPrinterChange(); };
    o.services = ViewerServices();
    orv::docviewers::RegisterRtfViewer(ctx_->viewers, std::move(o));
}

void COrvixApp::RegisterHexViewer() {
    orv::docviewers::HexViewerOptions o;
    AppContext* ctx = ctx_.get();
    o.notifyChange = [ctx] { return ctx->defaults.notifyChange != 0; };
    o.autoReload = [ctx] { return ctx->defaults.autoReload != 0; };
    o.readOnly = [ctx] { return ctx->options.readOnly != 0; };
    o.flashUntilActive = [this] {
        if (frame_) frame_->FlashUntilActive();
    };
    o.editorFont = [this] { return sourceTypes_ ? sourceTypes_->LogFont : orv::DefaultEditorLogFont(); };
    // The frame that holds a view: its status panes and file icon.
    auto frameOf = [](wxWindow* w) -> ViewerChildFrame* {
        for (; w; w = w->GetParent())
            if (auto* f = dynamic_cast<ViewerChildFrame*>(w)) return f;
        return nullptr;
    };
    o.host.setStatusText = [frameOf](wxWindow* view, int pane, const wxString& text) {
        if (ViewerChildFrame* f = frameOf(view)) f->SetViewerStatusText(pane, text);
    };
    o.host.setStatusIcon = [frameOf](wxWindow* view, const std::filesystem::path&) {
        if (ViewerChildFrame* f = frameOf(view); f && !f->StatusIcon().IsOk())
            f->SetStatusIcon(wxArtProvider::GetBitmapBundle(wxART_NORMAL_FILE, wxART_MENU));
    };
    o.host.focused = [this](wxWindow*) {
        if (frame_) frame_->SetContextToolBar(kContextText);
    };
    o.host.openDocument = [](const std::filesystem::path& file) {
        std::string error;
        if (!plat::shell::LaunchDefaultApp(file, &error)) orv::NotifyWarning(error);
    };
    o.services = ViewerServices();
    orv::docviewers::RegisterHexViewer(ctx_->viewers, std::move(o));
}

}  // namespace orv::app
