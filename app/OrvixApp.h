// COrvixApp: the application object of Orvix. A start either hands its path to the running
// instance and ends, or becomes the running instance: it reads the settings and start-up
// defaults, makes the main frame and opens the start path.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "app/core/AppContext.h"
#include "app/core/DocumentServices.h"
#include "app/core/FtpLog.h"
#include "app/core/HandOver.h"
#include "app/MainFrame.h"

namespace plat {
class InstanceServer;
}
namespace orv {
class WxNotifierInstallation;
}
namespace orv {
class OpeningFilterDatabase;
class SourceTypeTable;
class SearchHistoryMap;
}  // namespace orv

namespace orv::app {

class CMainFrame;
class NestedLoopWatch;

// The raw argument vector as the process got it (file names are bytes, not always UTF-8);
// main() records it before the toolkit starts.
void SetRawArguments(int argc, char** argv);

// Hands over to a running instance or runs the program; main() calls it.
int RunOrvix(int argc, char** argv);

// The environment variable that makes the running instance log what reaches it (tests).
inline constexpr const char kTestHookVariable[] = "ORVIX_TEST_HOOK_FILE";
// Set to 1, the program ends at its first idle pass, once the main frame is shown (start-time
// benchmarks).
inline constexpr const char kQuitAtFirstIdleVariable[] = "ORVIX_QUIT_AT_FIRST_IDLE";

class COrvixApp : public wxApp {
public:
    COrvixApp();
    ~COrvixApp() override;

    bool OnInit() override;
    int OnExit() override;

    AppContext& Context() { return *ctx_; }
    CMainFrame* MainFrame() { return frame_; }
    // Closes the main frame as the Exit command does (settings saved); `sessionEnds` marks the
    // end of the user's session, when nothing may refuse.
    void EndByRequest(bool sessionEnds);

    // The RTF editor's Save As dialog: `fileName` in and out (the dialog starts in its folder,
    // with its name), title from the string table, extra dialog styles, the caller's filter
    // index in and out (0 RTF... of text 562). False on cancel.
    bool AskFileName(std::filesystem::path& fileName, unsigned titleId, long extraStyle, int& filterIndex);
    // The application keeps no recent-file list, so nothing is recorded.
    void AddToFileHistory(const std::string& path) { (void)path; }
    // Tells the registered windows that the printer changed.
    void BroadcastPrinterChange() {
        if (ctx_) ctx_->printerObservers.Broadcast();
    }
    // The opening filters of this run (null before start-up made them).
    const orv::OpeningFilterDatabase* Filters() const { return filters_.get(); }
    orv::OpeningFilterDatabase* Filters() { return filters_.get(); }
    // Writes the RTF editor's unit, margins and selection options.
    void SaveRichTextOptions();

    // The FTP log: (re)started on the file the options name (after they change too), and one
    // line of the FTP client while the "Log" option is on.
    void OpenFtpLog();
    void AppendFtpLog(const std::string& text);

private:
    // Hands the start over to a running instance. True when it took it (this process ends).
    void OnHandOverFrame(std::vector<uint8_t> frame);
    void OnIdle(wxIdleEvent& e);
    void OnEndSession(wxCloseEvent& e);
    // A termination signal: open popup menus and modal dialogs are closed first (their loops
    // would outlive the frame), then the program ends as by Exit.
    void EndOnSignal();
    void TestHook(const std::string& line) const;
    // The hex viewer over the program's options, frame and status panes.
    DocumentServices ViewerServices();
    void RegisterHexViewer();
    void RegisterRtfViewer();
    void RegisterSourceViewer();

    std::unique_ptr<orv::WxNotifierInstallation> notifier_;  // messages and questions of core code
    std::unique_ptr<AppContext> ctx_;
    std::unique_ptr<FtpLog> ftpLog_;
    // The opening filters: loaded at start and published, so every file gets its type code.
    std::unique_ptr<orv::OpeningFilterDatabase> filters_;
    // The text editor's source types: read at start, written when the frame closes.
    std::unique_ptr<orv::SourceTypeTable> sourceTypes_;
    std::unique_ptr<orv::SearchHistoryMap> searchHistory_;
    std::unique_ptr<plat::InstanceServer> instance_;
    wxWeakRef<CMainFrame> frame_;  // cleared when the frame is destroyed
    bool firstIdleDone_ = false;
    void ReportActiveViewer();
    void ReportTreeFolder();
    void ReportFocusAndDocuments();
    int FilterEvent(wxEvent& event) override;
    std::string lastViewerLine_;
    std::string lastTreeLine_;
    std::string lastFocusLine_;
    std::string lastDocsLine_;
    std::string lastSelectedLine_;
    wxTimer endTimer_;
    std::unique_ptr<NestedLoopWatch> loops_;
    int endTries_ = 0;
    // The removal of the temporary folders killed instances left (stopped at exit).
    std::thread sweep_;
    std::atomic<bool> stopSweep_{false};
    // The album type and the file managers' entries, written once the window is up (the first
    // start of a user also updates the MIME database); waited for when the application object goes.
    std::thread entries_;
};

}  // namespace orv::app
