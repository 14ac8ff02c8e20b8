// TextavoX, the text and HTML editor program. A start first offers its file to the running
// editor (which opens it in a new tab) and ends; otherwise it becomes the running editor.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <wx/app.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "app/core/CommandLine.h"
#include "app/core/HandOver.h"
#include "app/core/InstanceHandOver.h"
#include "common/ResourceText.h"
#include "common/gui/ToolkitAsserts.h"
#include "common/gui/ToolkitStart.h"
#include "common/gui/WxNotifier.h"
#include "editorapp/core/EditorContext.h"
#include "editorapp/EditorFrame.h"
#include "editorapp/TextavoTexts.h"
#include "imaging/formats/OpeningFilters.h"
#include "platform/instance/SingleInstance.h"
#include "platform/profile/Profile.h"

namespace orv::textavo {
namespace {

struct StartState {
    app::CommandLineInfo commandLine;
    std::filesystem::path workingFolder;
    std::shared_ptr<app::HandOverMailbox> mailbox = std::make_shared<app::HandOverMailbox>();
    std::unique_ptr<plat::InstanceServer> server;
};
StartState* g_start = nullptr;

// Ends the dialogs whose loops run on top of the program's own now: the program's modal dialogs
// as if cancelled, the toolkit's own (print, messages, file choosers) as if their window were
// closed. True while such a loop still runs: it ends only once control has come back to it.
bool CloseModalLoops() {
    bool open = false;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(w); dialog && dialog->IsModal()) {
            dialog->EndModal(wxID_CANCEL);
            open = true;
        }
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next) g_object_ref(l->data);
    for (GList* l = tops; l; l = l->next)
        if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
            gtk_window_get_modal(GTK_WINDOW(l->data))) {
            gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_DELETE_EVENT);
            open = true;
        }
    g_list_free_full(tops, g_object_unref);
    // Called from the program's own loop, one dispatch deep; more is a nested loop still running.
    return open || g_main_depth() > 1;
}

class CTextavoApp : public wxApp {
public:
    bool OnInit() override {
        // The font library reads its configuration on a thread of its own once the font map
        // exists: begun here, the reading goes on while the settings and filters load. Not
        // earlier: the toolkit's start changes the environment (G_FILENAME_ENCODING,
        // DESKTOP_STARTUP_ID), which a thread reading it at the same time may find freed.
        pango_cairo_font_map_get_default();
        SetAppName(kProgramName);
        notifier_ = std::make_unique<WxNotifierInstallation>();
        plat::Profile& profile = plat::OpenAppProfile(kProfileFileName);
        ctx_ = std::make_unique<EditorContext>(profile);
        ctx_->trayStart = g_start && g_start->commandLine.trayStart;
        // The file-type codes of the opening filters decide source or HTML.
        filters_ = std::make_unique<OpeningFilterDatabase>(OpeningFilterDatabase::DefaultFolders(), true);
        filters_->LoadOpeningFilters();
        const wxSize ppi = wxScreenDC().GetPPI();
        ctx_->LoadFont(ppi.y > 0 ? ppi.y : 96);
        ctx_->recent.Load(profile);
        // Printer-aware windows hear of the printer as the program starts.
        ctx_->BroadcastPrinterChange();
        endTimer_.SetOwner(this);
        Bind(
            wxEVT_TIMER, [this](wxTimerEvent&) { EndOnSignal(); }, endTimer_.GetId());
        RegisterEditorViewers(*ctx_, [this] { return frame_.get(); });

        frame_ = new CMainFrame(*ctx_);
        SetTopWindow(frame_);
        frame_->ShowForStart();
        // Benchmarks of the start time end the program as soon as the first frame is up, and are
        // told of that moment on the standard output.
        if (const char* q = std::getenv("ORVIX_QUIT_AT_FIRST_IDLE"); q && *q == '1')
            Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
                e.Skip();
                if (!firstIdleReported_) {
                    firstIdleReported_ = true;
                    static constexpr char kLine[] = "first frame\n";
                    (void)!::write(STDOUT_FILENO, kLine, sizeof kLine - 1);
                }
                ExitMainLoop();
            });
        if (g_start) {
            g_start->mailbox->SetNotifier([this] { CallAfter([this] { DrainHandOvers(); }); });
            if (!g_start->commandLine.trayStart) {
                const std::string path = app::MakeHandOverPath(g_start->commandLine.fileName, g_start->workingFolder);
                if (!path.empty())
                    CallAfter([this, path] {
                        if (frame_) frame_->OpenRequestedFile(path);
                    });
            }
        }
        return true;
    }

    int OnExit() override {
        if (g_start) g_start->mailbox->SetNotifier({});
        ctx_.reset();
        filters_.reset();
        notifier_.reset();
        return wxApp::OnExit();
    }

    // The end of the session: the settings are written, nothing is asked.
    void EndSession() {
        if (frame_) frame_->EndSession();
    }

    // SIGTERM: a dialog open now (File > Print File...'s print dialog, a question) runs a loop of
    // its own above windows the end destroys. It is closed first, and the end waits until control
    // is back in the program's own loop, a few tries at most.
    void EndOnSignal() {
        constexpr int kMaxTries = 100;
        if (CloseModalLoops() && ++endTries_ < kMaxTries) {
            endTimer_.StartOnce(20);
            return;
        }
        EndSession();
    }

private:
    void DrainHandOvers() {
        if (!g_start) return;
        // Every start's path waits in its own frame: three quick starts open three files.
        for (const std::vector<uint8_t>& bytes : g_start->mailbox->TakeAll()) {
            app::HandOverRequest request;
            if (app::DecodeHandOver(bytes, request) != app::HandOverResult::Ok || !frame_) continue;
            frame_->HandOver(request.path);
        }
    }

    std::unique_ptr<WxNotifierInstallation> notifier_;
    std::unique_ptr<EditorContext> ctx_;
    std::unique_ptr<OpeningFilterDatabase> filters_;
    wxWeakRef<CMainFrame> frame_;
    bool firstIdleReported_ = false;
    wxTimer endTimer_;
    int endTries_ = 0;
};

}  // namespace
}  // namespace orv::textavo

wxIMPLEMENT_APP_NO_MAIN(orv::textavo::CTextavoApp);

int main(int argc, char** argv) {
    using namespace orv;
    // SIGTERM (the session ends) is taken by one thread, which asks the window to close.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    // The toolkit sees no arguments: a file name such as "--display" is the editor's, not its.
    int toolkitArgc = 1;
    char* toolkitArgvStore[] = {argv[0], nullptr};
    char** toolkitArgv = toolkitArgvStore;
    gui::SkipGlAtToolkitStart(toolkitArgc, toolkitArgv);

    res::RegisterStringTable(TextavoStringTable());
    static textavo::StartState start;
    std::vector<std::string> args(argv + 1, argv + argc);
    start.commandLine = app::AnalyseCommandLine(args);
    std::error_code ec;
    start.workingFolder = std::filesystem::current_path(ec);
    app::InstanceStart claimed =
        app::ClaimOrHandOver(start.commandLine, start.workingFolder, true, start.mailbox, textavo::kInstanceName);
    if (!claimed.message.empty()) std::fprintf(stderr, "%s\n", claimed.message.c_str());
    if (claimed.handedOver) return 0;
    start.server = std::move(claimed.server);
    textavo::g_start = &start;

    std::thread([term] {
        int sig = 0;
        if (sigwait(&term, &sig) != 0) return;
        if (auto* app = dynamic_cast<textavo::CTextavoApp*>(wxTheApp))
            app->CallAfter([app] { app->EndOnSignal(); });
        else
            std::_Exit(0);
    }).detach();

    gui::LogToolkitAssertions("TextavoX");
    const int rc = wxEntry(toolkitArgc, toolkitArgv);
    start.server.reset();
    return gui::ExitStatusAfterAsserts(rc);
}
