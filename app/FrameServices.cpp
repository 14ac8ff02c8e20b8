// The frame's service commands: About, the update and support pages, the FTP log and Slideshow.
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <unistd.h>

#include "app/AboutDialog.h"
#include "app/MainFrame.h"
#include "app/core/AppContext.h"
#include "app/core/FtpLog.h"
#include "app/core/ServicePages.h"
#include "app/core/SlideshowChoice.h"
#include "common/LogFile.h"
#include "common/Process.h"
#include "common/ResourceText.h"
#include "common/UserFolders.h"
#include "ftp/gui/FtpSiteDialogs.h"

#include <thread>
#include "common/gui/ShownText.h"

namespace orv::app {

namespace {

constexpr unsigned kNoFilesForSlideshow = 48417;   // "Please select files for Slideshow."
constexpr unsigned kSeePreviousSlideshow = 48418;  // "Do you want to see the previous Slideshow? "
constexpr unsigned kSlideshowNotStarted = 40657;   // "The slideshow program could not be started:\n%s"
constexpr unsigned kProductName = 57344;

wxString W(const std::string& s) { return orv::gui::ShownText(s); }

// Walks up the parents from the focused window, so a focused child counts as being inside its
// pane. With no focused window or a null ancestor the answer is false.
bool HasFocusInside(wxWindow* ancestor) {
    for (wxWindow* w = wxWindow::FindFocus(); w && ancestor; w = w->GetParent())
        if (w == ancestor) return true;
    return false;
}

}  // namespace

void CMainFrame::ShowAboutBox() {
    CAboutDialog dlg(this);
    ShowModal(dlg);
}

void CMainFrame::ShowFtpLog() {
    const std::filesystem::path path = FtpLogPath(ctx_.profile);
    // Only a file with something in it: a FIFO or a device named as the log would block the read.
    std::error_code ec;
    // On failure file_size returns the largest value, not 0, so the closing ec test catches a file
    // that vanished after the first check.
    if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) == 0 || ec) return;
    if (::access(path.c_str(), R_OK) != 0) return;
    ftp::gui::CFtpLogDlg dlg(this, path, [this, path] {
        // When the open log object is for this same path, it does the clearing itself; otherwise a
        // temporary CLogFile truncates the file.
        if (ctx_.ftpLog && ctx_.ftpLog->Path() == path)
            ctx_.ftpLog->Clear();
        else
            CLogFile(path, 0, true).Truncate();
    });
    ShowModal(dlg);
}

void CMainFrame::OpenServicePage(unsigned urlText) {
    const std::string url = ServicePageUrl(urlText);
    if (!url.empty()) wxLaunchDefaultBrowser(W(url));
}

// Collects the facts about focus, rows and settings first, then lets ChooseSlideshow decide. If
// its step is AskPrevious, the same facts go in a second time with the user's answer, so both
// decisions rest on one snapshot, taken before a question box can move the focus.
void CMainFrame::RunSlideshowCommand() {
    SlideshowInputs in;
    IListPane* focused = nullptr;
    // A pane that is not a wxWindow casts to null, which HasFocusInside answers with false.
    for (IListPane* p : {list1_, list2_})
        if (p && HasFocusInside(dynamic_cast<wxWindow*>(p))) focused = p;
    in.focusInList = focused != nullptr;
    in.focusedListHasRows = focused && focused->HasListItems() > 0;
    const std::filesystem::path settings =
        slideshowSettingsFile.empty() ? GetUserDataFolder() / "glvss.ini" : slideshowSettingsFile;
    std::error_code ec;
    in.settingsFileExists = std::filesystem::is_regular_file(settings, ec);
    in.list1HasRows = list1_ && list1_->HasListItems() > 0;
    in.list2Visible = list2_ && IsListPaneVisible(2);
    in.list2HasRows = list2_ && list2_->HasListItems() > 0;

    SlideshowStep step = ChooseSlideshow(in);
    if (step == SlideshowStep::AskPrevious) {
        const wxString question = W(LoadResourceText(kSeePreviousSlideshow));
        // A set askPreviousSlideshow replaces the box and must answer with wxYES or wxNO; any
        // other value counts as Cancel.
        const int answer = askPreviousSlideshow ? askPreviousSlideshow(question)
                                                : wxMessageBox(question, W(LoadResourceText(kProductName)),
                                                               wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
        step = ChooseSlideshow(in, answer == wxYES  ? PreviousAnswer::Yes
                                   : answer == wxNO ? PreviousAnswer::No
                                                    : PreviousAnswer::Cancel);
    }
    switch (step) {
    // These three steps use the pointer unchecked: a step may name only a list that the inputs
    // reported as having rows, which implies a non-null pointer.
    case SlideshowStep::FocusedList: focused->StartSlideshow(); break;
    case SlideshowStep::List1: list1_->StartSlideshow(); break;
    case SlideshowStep::List2: list2_->StartSlideshow(); break;
    case SlideshowStep::NoFiles: ShowMessage(W(LoadResourceText(kNoFilesForSlideshow)), wxICON_ERROR); break;
    case SlideshowStep::RunPrevious: {
        // The slideshow program gets the settings file as it stands; the frame stays live while
        // it runs, and the child is reaped off the UI thread.
        SpawnOptions options;
        options.workingFolder = settings.parent_path();
        options.searchPath = false;
        options.newSession = true;
        std::string why;
        auto pid = SpawnProcess({(GetModuleFolder() / "glvss").string(), settings.string()}, options, &why);
        if (!pid) {
            std::string text = LoadResourceText(kSlideshowNotStarted);
            // Only the first %s gives way to the reason; a text without one is shown unchanged.
            if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, why);
            ShowMessage(W(text), wxICON_ERROR);
            break;
        }
        // The thread waits on its own copy of the process id and touches nothing of the frame, so
        // it may outlast this call and the window.
        std::thread([p = *pid] { WaitProcess(p); }).detach();
        break;
    }
    case SlideshowStep::AskPrevious:
    case SlideshowStep::Nothing: break;
    }
}

}  // namespace orv::app
