#include "app/ViewerDocumentServices.h"

#include <wx/app.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <memory>

#include "app/MainFrame.h"
#include "archives/ZipEntryUpdate.h"
#include "archives/ZipRun.h"
#include "archives/gui/UiRoundTrip.h"
#include "common/gui/ShellProgress.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "common/WorkerPool.h"
#include "ftp/gui/FtpPublish.h"

namespace orv::app {

namespace {

constexpr unsigned kNoMailProgram = 40020;    // no xdg-email
constexpr unsigned kZipUpdated = 40021;       // "Zip '%s' successfully"
constexpr unsigned kZipFailed = 40022;        // "Failed to zip '%s'" and the reason
constexpr unsigned kZipNotZip = 40023;        // another archive kind
constexpr unsigned kZipNoEntryName = 40024;   // "Missing update filename of the item in the ZIP"
constexpr unsigned kZipNoArchive = 40025;     // "Missing ZIP filename"
constexpr unsigned kPublishNoTree = 40026;    // no FTP site tree
constexpr unsigned kPublishNoFolder = 40027;  // the folder is gone from the tree
constexpr unsigned kPublishNotReady = 40028;  // the site is not connected
constexpr unsigned kPublishNoFile = 40029;    // the file to upload is gone
constexpr unsigned kPublishBusy = 40031;      // the site is busy
constexpr unsigned kZipUnsafeName = 40650;    // an entry name that steps out of its folder
constexpr unsigned kZipUpdateTitle = 40651;   // "Update '%s' of '%s'"
constexpr unsigned kZipCancelling = 40652;    // "Cancelling zip..."
constexpr unsigned kZipLine1 = 40653;         // "Zip..."

std::string TextWith(unsigned id, const std::string& a, const std::string& b = {}) {
    std::string text = LoadResourceText(id);
    for (const std::string* value : {&a, &b})
        if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, *value);
    return text;
}

// Says how an update ended (on the UI thread).
void ReportZipUpdate(archives::ZipUpdateResult result, const std::filesystem::path& archive, const std::string& why) {
    Notifier& n = GetNotifier();
    switch (result) {
    case archives::ZipUpdateResult::Updated:
        n.Show(NoticeKind::Information, TextWith(kZipUpdated, archive.string()));
        break;
    case archives::ZipUpdateResult::NotZip: n.Show(NoticeKind::Warning, TextWith(kZipNotZip, archive.string())); break;
    case archives::ZipUpdateResult::MissingEntryName:
        n.Show(NoticeKind::Warning, LoadResourceText(kZipNoEntryName));
        break;
    case archives::ZipUpdateResult::MissingArchive: n.Show(NoticeKind::Warning, LoadResourceText(kZipNoArchive)); break;
    case archives::ZipUpdateResult::UnsafeEntryName:
        n.Show(NoticeKind::Error, TextWith(kZipUnsafeName, archive.string(), why));
        break;
    case archives::ZipUpdateResult::Cancelled: break;  // the user stopped it: the archive is as it was
    case archives::ZipUpdateResult::CannotReadFile:
    case archives::ZipUpdateResult::Failed:
        n.Show(NoticeKind::Error, TextWith(kZipFailed, archive.string(), why));
        break;
    }
}

// The progress window of one update, on the UI thread: the worker's percentages move its bar,
// and its Cancel button reaches the worker through the sink's flag (a timer looks at the button
// while the worker is between reports).
struct ZipUpdateWindow {
    ShellProgressDialog dialog;
    archives::gui::WindowTokenPtr token = std::make_shared<archives::gui::WindowToken>();
    std::shared_ptr<archives::gui::PostedProgress> progress;
    wxTimer timer;

    ZipUpdateWindow(const std::string& entry, const std::filesystem::path& archive) {
        dialog.SetTitle(TextWith(kZipUpdateTitle, entry, archive.string()));
        dialog.SetCancelMsg(LoadResourceText(kZipCancelling));
        dialog.SetLine(1, LoadResourceText(kZipLine1), false);
        dialog.SetPathLine(2, archive);
        progress = std::make_shared<archives::gui::PostedProgress>(
            token, [this](const archives::gui::PostedProgress::Snapshot& snap) {
                // The engine says a percentage; a range of 0 shows an empty bar.
                dialog.SetProgress(uint64_t(std::max<int64_t>(snap.pos, 0)), uint64_t(std::max<int64_t>(snap.high, 0)));
                LookAtCancel();
            });
        timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { LookAtCancel(); });
    }
    void LookAtCancel() {
        if (dialog.HasUserCancelled()) progress->Cancel();
    }
    void Start() {
        dialog.StartModal(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
        timer.Start(100);
    }
    void Stop() {
        timer.Stop();
        token.reset();  // reports still on their way show nothing
        dialog.Stop();
    }
};

// Rewriting an archive can take a while: it runs on a worker while the window stays live behind
// its progress window, and its outcome is said on the UI thread once it is done.
class ZipUpdateJob : public CWorkerJob {
public:
    ZipUpdateJob(std::filesystem::path file, std::string entry, std::filesystem::path archive,
                 std::shared_ptr<ZipUpdateWindow> window, std::function<void(bool)> done)
        : file_(std::move(file)),
          entry_(std::move(entry)),
          archive_(std::move(archive)),
          window_(std::move(window)),
          progress_(window_->progress),
          done_(std::move(done)) {}
    void Run(int) override {
        std::string why;
        const archives::ZipUpdateResult result =
            archives::UpdateZipEntry(file_, entry_, archive_, &why, progress_.get());
        Done([result, archive = archive_, why, done = std::move(done_)] {
            ReportZipUpdate(result, archive, why);
            if (done) done(result == archives::ZipUpdateResult::Updated);
        });
    }
    void Discard() override {
        Done([done = std::move(done_)] {
            if (done) done(false);
        });
    }

private:
    void Done(std::function<void()> report) {
        // The window is let go on the UI thread, where it was made.
        if (wxTheApp)
            wxTheApp->CallAfter([report = std::move(report), window = std::move(window_)] {
                window->Stop();
                report();
            });
    }

    std::filesystem::path file_;
    std::string entry_;
    std::filesystem::path archive_;
    std::shared_ptr<ZipUpdateWindow> window_;
    std::shared_ptr<archives::gui::PostedProgress> progress_;
    std::function<void(bool)> done_;
};

bool Publish(const std::filesystem::path& file, const std::string& treePath) {
    switch (ftp::gui::PublishToRemoteFolder(file, treePath)) {
    case ftp::gui::PublishResult::Started: return true;
    case ftp::gui::PublishResult::NoTree: NotifyWarning(LoadResourceText(kPublishNoTree)); break;
    case ftp::gui::PublishResult::NoFolder: NotifyWarning(TextWith(kPublishNoFolder, treePath)); break;
    case ftp::gui::PublishResult::NotConnected: NotifyWarning(TextWith(kPublishNotReady, treePath)); break;
    case ftp::gui::PublishResult::Busy: NotifyWarning(TextWith(kPublishBusy, treePath)); break;
    case ftp::gui::PublishResult::NoFile: NotifyError(TextWith(kPublishNoFile, file.string())); break;
    }
    return false;
}

}  // namespace

DocumentServices MakeViewerDocumentServices(std::function<CMainFrame*()> frame) {
    DocumentServices s;
    s.mailFiles = [frame](const std::vector<std::filesystem::path>& files) {
        if (!archives::MailAvailable()) {
            NotifyWarning(LoadResourceText(kNoMailProgram));
            return false;
        }
        CMainFrame* f = frame ? frame() : nullptr;
        return f && f->MailFiles(files);
    };
    // One update at a time, in the order asked: two of the same archive never overlap.
    auto updates = std::make_shared<CWorkerPool>();
    updates->Start(1);
    s.updateZip = [updates](const std::filesystem::path& file, const std::string& entry,
                            const std::filesystem::path& archive, std::function<void(bool)> done) {
        auto window = std::make_shared<ZipUpdateWindow>(entry, archive);
        window->Start();
        if (updates->PostJob(std::make_unique<ZipUpdateJob>(file, entry, archive, window, std::move(done))))
            return true;
        window->Stop();
        return false;
    };
    s.publish = Publish;
    s.remoteOrigin = [](const std::filesystem::path& file) { return ftp::gui::RemoteOriginOf(file); };
    return s;
}

}  // namespace orv::app
