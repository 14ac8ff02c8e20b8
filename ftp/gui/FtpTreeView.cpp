/*
 * Shows a tree of FTP sites and their remote folders and runs one connection per open site. The
 * view mirrors the FtpSiteTree model as its observer, and turns tree events and commands into
 * model calls or into requests posted through the site's SessionLink to the session's worker
 * thread. Engine events arrive on the worker and reach the UI thread through OnUi, which drops
 * them once the view is gone. Log rows travel in a batched queue that is flushed ahead of listings
 * and closes to keep their order. After a dialog has run, the site is looked up again, because it
 * may have closed meanwhile.
 */
#include "ftp/gui/FtpTreeView.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "common/FileTypeCodes.h"
#include "common/TempFolder.h"
#include "common/GeneralOptions.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "common/gui/PathChooser.h"
#include "common/gui/UiBatchCall.h"
#include "common/Sounds.h"
#include "common/NameForDisplay.h"
#include "ftp/FtpConnection.h"
#include "ftp/FtpDownloadOpener.h"
#include "ftp/FtpSession.h"
#include "ftp/FtpSiteDialogsCore.h"
#include "ftp/FtpSiteFile.h"
#include "ftp/FtpTransferQueue.h"
#include "ftp/gui/ConfirmReplaceDlg.h"
#include "ftp/gui/FolderNameQuestion.h"
#include "ftp/gui/FtpSiteDialogs.h"
#include "platform/profile/Profile.h"
#include "platform/secrets/SecretStore.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv::ftp::gui {

namespace {
wxString U(const std::string& s) { return orv::gui::ShownText(s); }

// First id of the entries of the view's own popup menus.
constexpr int kMenuIdBase = wxID_HIGHEST + 1;

// The window shown while a site connects: its text and Cancel. `onTick` runs every 50 ms and
// closes the window when it answers true; nothing waits on the UI thread.
class ConnectWaitWindow : public wxDialog {
public:
    // The window is shown modelessly and deletes itself through Finish, so the creator must
    // allocate it with new and keep no pointer to it. Both callbacks are set after construction;
    // until then a tick finds onTick empty and does nothing.
    ConnectWaitWindow(wxWindow* parent, const wxString& title, const wxString& text)
        : wxDialog(parent, wxID_ANY, title), timer_(this) {
        SetName("FtpConnectWait");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALL, 12);
        sizer->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL | wxALIGN_CENTER, 8);
        SetSizerAndFit(sizer);
        // wxDialog's own close handling sends the Cancel button's event, so closing the window
        // from its title bar takes this path too and ends the attempt in the same way.
        Bind(
            wxEVT_BUTTON,
            [this](wxCommandEvent&) {
                if (onCancel) onCancel();
                Finish();
            },
            wxID_CANCEL);
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            // Finish clears onTick, so it must run after the call has returned and not from inside
            // the callback, which would destroy the function while it is executing.
            if (onTick && onTick()) Finish();
        });
        timer_.Start(50);
    }
    std::function<void()> onCancel;
    std::function<bool()> onTick;

private:
    // Stopping the timer and emptying onTick keeps a late tick from calling the owner again.
    // Destroy, unlike delete, puts off a top-level window's deletion until its pending events are
    // done, so this can be called from the window's own handlers.
    void Finish() {
        timer_.Stop();
        onTick = nullptr;
        Destroy();
    }
    wxTimer timer_;
};

// Ties a row of the control to the model's item. The tree control owns the object and deletes it
// with the row, while the id stays a plain value that can be looked up in the model even after the
// row has gone.
class ItemData : public wxTreeItemData {
public:
    explicit ItemData(SiteItemId id) : id(id) {}
    SiteItemId id;
};

// One factory is shared by all views, which is why SetProgressWindowFactory takes effect beyond
// the view it is called for. Sessions read it on their worker threads without a lock, so it is to
// be set before a site connects. An empty factory means no progress windows.
FtpProgressWindowFactory& ProgressWindowFactory() {
    static FtpProgressWindowFactory factory;
    return factory;
}

// Runs `f` on the UI thread while the view lives.
void OnUi(const std::weak_ptr<bool>& alive, std::function<void()> f) {
    // The check and the call both happen on the UI thread, where the view is also destroyed, so
    // the view cannot go away between them. `f` may therefore use the raw view pointer it
    // captured, but it has to look up sites by id, since a site can close while the call waits.
    if (!wxTheApp) return;
    wxTheApp->CallAfter([alive, f = std::move(f)] {
        if (alive.lock()) f();
    });
}

// How often the log takes the rows that came meanwhile: a few times a second.
constexpr std::chrono::milliseconds kLogBatchInterval{200};
}  // namespace

// The log rows on their way to the UI thread, in the order they came. A row that names the
// site's host, user or name is made there, in its place among the others (`complete`; false
// drops the row).
struct CFTPTreeView::LogQueue {
    // An entry holds either a finished row, with `complete` empty, or one whose fields are filled
    // in later on the UI thread. Both kinds share one list, so a connect row keeps its place among
    // the commands and replies around it.
    struct Entry {
        StatusRow row;
        std::function<bool(StatusRow&)> complete;
    };
    // `run` is called for a whole batch, not once per row. It is expected to fetch the rows itself
    // with Take.
    explicit LogQueue(std::function<void()> run) : call(kLogBatchInterval, std::move(run)) {}
    // Any thread.
    void Add(std::vector<Entry> more) {
        {
            std::lock_guard lock(m);
            for (Entry& e : more) entries.push_back(std::move(e));
        }
        // The request is made after the lock is released, so the batch call never runs into this
        // queue's own mutex, which Take needs as well.
        call.Request();
    }
    // Swaps the list out under the lock and hands it over whole. The `complete` callbacks then run
    // without the lock, and a worker adding rows meanwhile fills a fresh list for the next batch.
    std::vector<Entry> Take() {
        std::lock_guard lock(m);
        return std::exchange(entries, {});
    }

    std::mutex m;
    std::vector<Entry> entries;
    orv::gui::UiBatchCall call;
};

// A site's connection: the engine's session on its worker, the status it last reported (read by
// the model on the UI thread), and the engine's events brought back to the view.
class CFTPTreeView::SessionLink final : public SiteConnection, public FtpEvents {
public:
    // Constructed on the UI thread. The top-level window is looked up here, so the worker can
    // later pass it on without walking the window tree itself. The session is created last, when
    // the fields its events use are in place.
    SessionLink(CFTPTreeView& view, SiteItemId site, const FtpSettings& settings)
        : view_(&view),
          window_(wxGetTopLevelParent(&view)),
          alive_(view.alive_),
          site_(site),
          settings_(settings),
          prompt_(*this),
          log_(view.logQueue_) {
        lastActivity_ = view.Now();
        session_ = std::make_unique<FtpSession>(*this, settings_);
    }
    ~SessionLink() override {
        // The transfer queue belongs to the worker thread, so it is destroyed there and not by the
        // member destructor on the UI thread. It also goes before the disconnect, so it is no
        // longer attached when the connection ends.
        session_->Post([this](FtpConnection& c) {
            queue_.reset();
            if (c.Status() != FTP_DISCONNECTED) c.Disconnect();
        });
        // Called while the members still exist: m_, currentFolder_ and the await fields, which
        // worker callbacks use, are declared after session_ and would be destroyed before it.
        session_->Shutdown();
    }

    // SiteConnection (UI thread)
    int32_t Status() const override { return status_; }
    int32_t CancelAnswer() const override { return cancelAnswer_; }
    void SetCancelAnswer(int32_t v) override { cancelAnswer_ = v; }
    int64_t LastActivity() const override { return lastActivity_; }
    void SetLastActivity(int64_t s) override { lastActivity_ = s; }
    std::string CurrentFolder() const override {
        // The worker writes the folder as listings arrive, while the UI thread reads it here. The
        // copy is made under the lock, so the caller never holds a reference into the shared
        // string.
        std::lock_guard lock(m_);
        return currentFolder_;
    }
    void SendNoop() override {
        Post([](FtpConnection& c) { c.SendNoop(); });
    }
    void ListFolder(const std::string& path) override {
        Post([path](FtpConnection& c) { c.ListFolder(path); });
    }
    // Lists a folder the user asked to see: its listing is shown and selected when it comes,
    // whatever else the tree shows by then.
    void ListFolderToShow(const std::string& path) {
        Post([this, path](FtpConnection& c) {
            // The request is marked as awaited only when ListFolder accepts it. Otherwise the mark
            // would stay set and the next unrelated listing would take over the user's selection.
            if (c.ListFolder(path)) AwaitShow(false);
        });
    }
    // Connects; the listing of the start folder that follows the logon is shown (the server's
    // root when the start folder cannot be listed).
    void Connect(std::function<void(FtpConnection&)> connect) {
        Post([this, connect = std::move(connect)](FtpConnection& c) {
            // Set before connecting, because the logon lists the start folder by itself and that
            // listing has to find the mark already in place.
            AwaitShow(true);
            connect(c);
        });
    }
    // The connection is up and the server has greeted (or the attempt is over): what the wait
    // window waits for.
    bool ConnectDone() const { return connectDone_; }
    void StartTransfer(RemoteFolderList list) override {
        Post([this, list = std::move(list)](FtpConnection& c) mutable {
            // A new queue is made for each transfer, so nothing of an earlier transfer's state
            // carries over. The lambda is mutable because it gives its list away, which makes it
            // good for a single run.
            NewQueue(c);
            queue_->Restart(std::move(list));
        });
    }
    void Post(std::function<void(FtpConnection&)> request) override { session_->Post(std::move(request)); }
    // New settings (an FTP menu toggle, the options): the running queue goes on with them from
    // its next item, and every later queue starts with them.
    void SetSettings(const FtpSettings& settings) {
        Post([this, settings](FtpConnection&) {
            // Kept even when no queue is running, because NewQueue builds the next one from
            // settings_. The change is made on the worker, the thread that reads the field.
            settings_ = settings;
            if (queue_) queue_->SetSettings(settings);
        });
    }
    // The user's answer to the replace question `id`, brought to the worker.
    void AnswerReplace(uint64_t id, int32_t answer) {
        Post([this, id, answer](FtpConnection&) {
            // The queue may have been replaced or dropped while the user was deciding. The id goes
            // along so the queue can match the answer to its question.
            if (queue_) queue_->AnswerReplace(id, answer);
        });
    }
    // Runs a transfer-queue operation (folder transfers, searches) on the worker.
    void WithQueue(std::function<bool(FtpTransferQueue&)> op) {
        // The operation's bool result is not passed back: the caller has long since returned when
        // it runs. Progress and the end are reported through the events instead.
        Post([this, op = std::move(op)](FtpConnection& c) {
            NewQueue(c);
            op(*queue_);
        });
    }

    // FtpEvents (worker thread)
    void OnStatus(int status, const std::string&) override {
        status_ = status;
        Touch();
        // An awaited listing reaches OnTreeNotify right after the status goes back to Ready;
        // when it failed nothing comes. The check queued here runs after that.
        if (status == kFtpStatusReady && awaitShow_) {
            // The generation ties the check to one request. Say connecting sets generation 1 and
            // the start folder fails: the check finds 1, clears it and lists "/", which becomes
            // generation 2. Had the listing come, awaitShow_ would be 0; had another request
            // started, it would differ. In both cases the check returns and leaves the newer state
            // alone.
            Post([this, generation = awaitShow_](FtpConnection& c) {
                if (awaitShow_ != generation) return;
                awaitShow_ = 0;
                // The start folder could not be listed: the server's root is shown instead.
                if (awaitConnect_ && c.Status() == FTP_READY && c.ListFolder("/")) AwaitShow(false);
                // Cleared whether or not the root was listed, so the fallback is tried once per
                // connect and a failing root cannot lead to a loop.
                awaitConnect_ = false;
            });
        }
    }
    void OnCommand(const std::string& commandAndSite, const std::string& line) override {
        // A command or a reply shows that the server was reached, which is what the wait window
        // waits for. Failure and closing set the flag as well, so the window also goes away when
        // the attempt ends badly.
        connectDone_ = true;
        Touch();
        Log({MakeCommandRow(commandAndSite, line)});
    }
    void OnReply(const std::string& codeAndSite, const std::string& text) override {
        connectDone_ = true;
        Touch();
        Log(MakeReplyRows(codeAndSite, text));
    }
    void OnConnecting(const std::string&) override { LogConnect(false); }
    void OnDisconnected() override { LogKind(StatusRowKind::Disconnected); }
    // The settings are read on the UI thread, when the sound is due.
    void PlayConnectSound() override {
        OnUi(alive_, [v = view_] { v->PlayFtpSound(false); });
    }
    void PlayEndSound() override {
        OnUi(alive_, [v = view_] { v->PlayFtpSound(true); });
    }
    std::unique_ptr<ProgressSink> CreateProgressWindow(int kind, bool hidden, bool noPause) override {
        const FtpProgressWindowFactory& make = ProgressWindowFactory();
        // A null result means the transfer runs without a window. The last argument is inverted:
        // `noPause` from the engine becomes "may pause" for the factory.
        if (hidden || !make) return nullptr;
        return make(kind, window_, !noPause);
    }
    void OnOpenFile(std::unique_ptr<OpenFileRequest> request) override {
        // std::function needs a copyable callable, and a lambda holding a unique_ptr is not one.
        // The request therefore moves into a shared_ptr for the trip to the UI thread, as the
        // other records below do.
        auto shared = std::shared_ptr<OpenFileRequest>(std::move(request));
        OnUi(alive_, [v = view_, shared] {
            if (v->onOpenFile && shared) v->onOpenFile(*shared);
        });
    }
    void OnConnectFailed(const std::string& reason) override {
        connectDone_ = true;
        LogKind(StatusRowKind::ConnectFail);
        // The lambda captures the view and the site id, not `this`: closing the site can destroy
        // the link while calls like this one are still queued.
        OnUi(alive_, [v = view_, site = site_, reason] {
            // The failure row fills in its site name from the model and should stand in the log
            // before the close, so waiting rows go out first. The message is shown only while the
            // site still exists; one that was deleted or whose view has gone fails silently.
            v->FlushStatusRows();
            if (FtpSite* s = v->model_->Site(site)) {
                v->model_->SiteClosed(site);
                (void)s;
                orv::NotifyError(reason);
            }
        });
    }
    void OnConnectionReady(const std::string&) override {
        LogConnect(true);
        // The folder is read from the connection in a request of its own on the worker. The lock
        // is for the UI thread, which may call CurrentFolder at the same moment.
        Post([this](FtpConnection& c) {
            std::lock_guard lock(m_);
            currentFolder_ = c.CurrentFolder();
        });
    }
    void OnSiteClosed(uint32_t) override {
        connectDone_ = true;
        OnUi(alive_, [v = view_, site = site_] {
            v->FlushStatusRows();
            v->model_->SiteClosed(site);
        });
    }
    void OnTreeNotify(RemoteItemList items, std::unique_ptr<ListingRecord> record) override {
        {
            std::lock_guard lock(m_);
            // A listing without a record leaves the known folder unchanged, and the empty path
            // then goes to TakeListing as it is.
            currentFolder_ = record ? record->remotePath : currentFolder_;
        }
        auto shared = std::make_shared<RemoteItemList>(std::move(items));
        std::string path = record ? record->remotePath : std::string();
        // The mark is used up here on the worker and travels as a plain value. A request made
        // before the UI thread gets to this listing can then set a new mark without the two being
        // mixed up.
        const bool show = awaitShow_ != 0;
        awaitShow_ = 0;
        awaitConnect_ = false;
        OnUi(alive_, [v = view_, site = site_, shared, path, show] {
            v->FlushStatusRows();  // the listing's own rows come before it
            if (!v->model_->Site(site)) return;
            v->TakeListing(site, path, std::move(*shared), show);
        });
    }
    void OnTransferDone(std::unique_ptr<TransferDoneRecord> record) override {
        auto shared = std::shared_ptr<TransferDoneRecord>(std::move(record));
        OnUi(alive_, [v = view_, site = site_, shared] {
            v->FlushStatusRows();
            FtpSite* s = v->model_->Site(site);
            if (!s || !shared || shared->folders.empty()) return;
            // Whatever was left behind replaces the site's earlier list. Retry and Resume both
            // work from it, and it is stored before any question is asked so that it survives a
            // No.
            s->retryList = std::move(shared->folders);
            if (shared->flag == 0) {
                // The user cancelled: what was left is kept for Resume, and nothing is said
                // unless entries had failed before the cancel.
                if (s->connection) s->connection->SetCancelAnswer(1);
                if (!HasFailedEntries(*s->retryList)) return;
            }
            if (v->confirm) {
                // With the hook set, the question is answered at once and on this thread.
                // Otherwise the notifier answers later, possibly when the view is gone, which is
                // why that path goes through OnUi again with its own weak pointer.
                if (v->confirm(LoadResourceText(10305))) v->Retry(site);
                return;
            }
            // The end of the queue asks through the program's notifier: a typed question.
            std::weak_ptr<bool> alive = v->alive_;
            orv::GetNotifier().AskAsync(orv::Question::Confirm(orv::NoticeKind::Question, LoadResourceText(10305),
                                                               orv::NoticeButtons::YesNo, orv::NoticeAnswer::No),
                                        [v, site, alive](orv::Answer a) {
                                            if (a.button == orv::NoticeAnswer::Yes)
                                                OnUi(alive, [v, site] { v->Retry(site); });
                                        });
        });
    }
    void OnSearchFolder(std::unique_ptr<SearchFolderRecord> record) override {
        auto shared = std::shared_ptr<SearchFolderRecord>(std::move(record));
        OnUi(alive_, [v = view_, site = site_, shared] {
            // Matches are dropped when the find window has closed or now belongs to another site,
            // as the search may still be running on the worker at that point.
            if (v->findDlg_ && v->findSite_ == site) v->findDlg_->AddMatches(shared->folder, shared->items);
        });
    }
    void OnSearchDone(uint32_t, bool) override {
        OnUi(alive_, [v = view_, site = site_] {
            v->FlushStatusRows();
            if (v->findDlg_ && v->findSite_ == site) v->findDlg_->SearchDone();
            FtpSite* s = v->model_->Site(site);
            if (!s || !s->connection) return;
            // The site's own listing filter comes back, and the folder is listed again.
            std::string folder = s->connection->CurrentFolder();
            // The search put its own masks and dates on the connection. The filter is posted
            // before ListFolder, and the worker has to take them in that order, or the folder
            // would be listed with the search's filter still on.
            s->connection->Post([p = s->namePattern, i = s->includeMasks, e = s->excludeMasks](FtpConnection& c) {
                c.SetFilter(p, i, e, 0, 0);
            });
            if (!folder.empty()) s->connection->ListFolder(folder);
        });
    }
    // Returns without waiting for the user. The dialog runs later on the UI thread and its result
    // goes back with the question's id through AnswerPassword. An empty optional tells the
    // connection that the user cancelled.
    bool AskPassword(const FtpPasswordQuestion& q) override {
        OnUi(alive_, [v = view_, site = site_, q] {
            FtpSite* s = v->model_->Site(site);
            std::optional<FtpPasswordAnswer> answer;
            if (s && s->connection) {
                CFtpPasswordDlg dlg(v, q.mode == FtpPasswordMode::Firewall, q.user, q.saveDefault, v->noKeyringReason_);
                // The answer is read while the dialog object still exists. Any way of closing it
                // other than OK leaves `answer` empty.
                if (dlg.ShowModal() == wxID_OK) answer = FtpPasswordAnswer{dlg.Password(), dlg.Save()};
                s = v->model_->Site(site);  // the dialog ran a loop: the site may be gone
            }
            if (!s || !s->connection) return;
            const bool firewall = q.mode == FtpPasswordMode::Firewall;
            if (answer) {
                // A typed password lasts the run; with Save ticked it also goes to the keyring.
                (firewall ? s->firewallPassword : s->password) = answer->password;
                // A non-empty reason means there is no keyring, so the save flag is left as it was
                // and the password lasts for this run only.
                if (answer->save && v->noKeyringReason_.empty()) {
                    (firewall ? s->saveFirewallPassword : s->savePassword) = 1;
                    PendingSecret p{site, firewall, SiteSecretKey(*s, firewall), SiteSecretLabel(*s, firewall),
                                    answer->password};
                    // The site file and the secret go to the saver together, so the new save flag
                    // and the keyring entry belong to the same save.
                    v->saver_->Save(WriteSiteData(*v->model_), {p});
                }
            }
            s->connection->Post([id = q.id, answer](FtpConnection& c) { c.AnswerPassword(id, answer); });
        });
        return true;
    }

private:
    // The replace question of a download or an upload onto an existing file: the Confirm File
    // Replace dialog on the UI thread (or the view's hook); the answer goes back to the worker.
    class Prompt final : public ReplacePrompt {
    public:
        // Keeps a reference to the link that contains it, so the two share one lifetime. Ask
        // returns at once, and the answer reaches the queue later through AnswerReplace.
        explicit Prompt(SessionLink& link) : link_(link) {}
        void Ask(const ReplaceQuestion& question) override { link_.AskReplace(question); }

    private:
        SessionLink& link_;
    };
    // A row opened with Open goes to the file's associated program; with Edit to the editor
    // program, TextavoX (a binary file reaches Open instead, in the engine). A row opened with a
    // viewer's kind comes to the program's viewer (OnOpenFile). A program that cannot be started
    // is said.
    class Opener final : public DownloadOpener {
    public:
        bool OpenWithDefaultProgram(const std::string& path, const std::string& remoteFolder) override {
            return Said(desktop_.OpenWithDefaultProgram(path, remoteFolder), path);
        }
        bool OpenInEditor(const std::string& path, const std::string& remoteFolder) override {
            return Said(desktop_.OpenInEditor(path, remoteFolder), path);
        }

    private:
        // Passes the result through unchanged, so the engine still learns whether the program
        // started. The path is made displayable first, because a downloaded file's name may hold
        // bytes that are not plain text.
        static bool Said(bool started, const std::string& path) {
            if (!started) NotifyError("Cannot open " + NameForDisplay(path));
            return started;
        }
        DesktopDownloadOpener desktop_;
    };

    // Worker thread: the question goes to the UI thread, its answer comes back to the worker.
    void AskReplace(const ReplaceQuestion& question) {
        OnUi(alive_, [v = view_, site = site_, question] {
            FtpSite* s = v->model_->Site(site);
            if (!s || !s->connection) return;
            // Cancel is the value in place until the hook or the dialog gives another one.
            int32_t answer = REPLACE_CANCEL;
            if (v->askReplace) {
                answer = v->askReplace(question);
            } else {
                CFtpConfirmReplaceDlg dlg(wxGetTopLevelParent(v), question);
                answer = dlg.Ask();
            }
            s = v->model_->Site(site);  // the dialog ran a loop: the site may be gone
            // The site may have been closed and connected again during the dialog, in which case
            // this is a new link. The question's id is what keeps an old answer apart from the new
            // queue's questions.
            if (auto* link = s ? dynamic_cast<SessionLink*>(s->connection.get()) : nullptr)
                link->AnswerReplace(question.id, answer);
        });
    }

    // The old queue goes first: its destructor takes its reply handlers off the connection, and
    // would take the new queue's with them (every transfer after the first would stall).
    void NewQueue(FtpConnection& c) {
        queue_.reset();
        // The replace prompt and the opener are set on each new queue, since neither carries over
        // from the one just destroyed. Both are members of the link and declared before queue_, so
        // they outlive it.
        queue_ = std::make_unique<FtpTransferQueue>(c, *this, settings_);
        queue_->SetReplacePrompt(&prompt_);
        queue_->SetDownloadOpener(&opener_);
    }
    // Log rows go to the view's hook on the UI thread, in batches.
    void Log(std::vector<StatusRow> rows) {
        std::vector<LogQueue::Entry> entries;
        entries.reserve(rows.size());
        // An empty `complete` marks the row as finished, so it passes through TakeStatusRows
        // unchanged.
        for (StatusRow& row : rows) entries.push_back({std::move(row), nullptr});
        log_->Add(std::move(entries));
    }
    // Connect rows name the site's host, port and user (read on the UI thread).
    void LogConnect(bool connected) {
        std::vector<LogQueue::Entry> entry(1);
        entry[0].complete = [v = view_, site = site_, connected](StatusRow& row) {
            const FtpSite* s = v->model_->Site(site);
            if (!s) return false;
            const std::string host = s->host.empty() ? s->address : s->host;
            const std::string user = s->anonymous || s->user.empty() ? std::string("anonymous") : s->user;
            row = MakeConnectRow(connected, host, s->port ? s->port : 21, user, s->name);
            return true;
        };
        log_->Add(std::move(entry));
    }
    void LogKind(StatusRowKind kind) {
        std::vector<LogQueue::Entry> entry(1);
        entry[0].row.kind = kind;
        // Unlike a connect row, this one is kept when its site has gone, with an empty site name,
        // so the log still shows the disconnect or failure.
        entry[0].complete = [v = view_, site = site_](StatusRow& row) {
            const FtpSite* s = v->model_->Site(site);
            row.site = s ? s->name : std::string();
            return true;
        };
        log_->Add(std::move(entry));
    }
    // Once the view is gone its clock is too, so the last time is simply stored again.
    void Touch() { lastActivity_ = alive_.lock() ? view_->Now() : int64_t(lastActivity_); }
    // Worker thread: the next listing is one to show.
    void AwaitShow(bool connect) {
        // The count starts at 1 and grows by one per request, so 0 is free to mean that no listing
        // is awaited.
        awaitShow_ = ++awaitGeneration_;
        awaitConnect_ = connect;
    }

    CFTPTreeView* view_;
    wxWindow* window_;  // the view's top-level window: the progress window's parent
    std::weak_ptr<bool> alive_;
    SiteItemId site_;
    FtpSettings settings_;  // worker thread only, once the session runs
    Prompt prompt_;
    // Shared with the view, so a worker can still add rows while the view is being destroyed.
    // Those rows then stay in the queue and are never delivered.
    std::shared_ptr<LogQueue> log_;
    Opener opener_;
    std::unique_ptr<FtpSession> session_;
    std::unique_ptr<FtpTransferQueue> queue_;  // worker thread only
    // The fields below that both threads touch are atomic: the worker's events write them and the
    // model polls them from the view's timer, with no lock between.
    std::atomic<int32_t> status_{1};
    std::atomic<int32_t> cancelAnswer_{0};
    std::atomic<int64_t> lastActivity_{0};
    mutable std::mutex m_;
    std::string currentFolder_;
    std::atomic<bool> connectDone_{false};
    // Worker thread only: the awaited listing to show (its generation, 0 for none), and whether
    // it is the start folder of the connect.
    uint64_t awaitShow_ = 0;
    uint64_t awaitGeneration_ = 0;
    bool awaitConnect_ = false;
};

// ---- the view ----

CFTPTreeView::CFTPTreeView(wxWindow* parent, plat::Profile& profile, FtpTreeViewOptions options)
    : wxPanel(parent, wxID_ANY), profile_(profile), options_(std::move(options)), alive_(std::make_shared<bool>(true)) {
    // Made before any site can connect, since every SessionLink copies this pointer in its
    // constructor. The batch callback holds only a weak reference to the view's life, because
    // links may keep the queue longer than the view exists.
    logQueue_ = std::make_shared<LogQueue>([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) TakeStatusRows();
    });
    if (options_.siteFile.empty()) options_.siteFile = SiteFilePath();
    if (options_.zipPassword.empty())
        options_.zipPassword = profile_.GetString("FTP", "Site File Password", kDefaultSiteFileZipPassword);
    secrets_ = options_.secrets;
    // With no store supplied, the view makes the desktop keyring and ownSecrets_ keeps it.
    // secrets_ is a plain pointer in both cases, so a store passed in the options stays the
    // caller's to keep alive.
    if (!secrets_) {
        ownSecrets_ = std::shared_ptr<plat::SecretStore>(plat::MakeDesktopKeyring());
        secrets_ = ownSecrets_.get();
    }
    model_ = std::make_unique<FtpSiteTree>(LoadResourceText(65525), LoadResourceText(65526));
    tree_ = new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS | wxTR_SINGLE);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(tree_, 1, wxEXPAND);
    SetSizer(sizer);

    // The root, then the sites of the site file.
    wxTreeItemId root = tree_->AddRoot(U(model_->Caption(model_->Root())), -1, -1, new ItemData(model_->Root()));
    // The root is entered by hand because it exists in the model before the observer is set.
    // Without this entry OnItemInserted would find no parent for the first sites and skip them.
    items_[model_->Root()] = root;
    // Set before loading, so the tree fills through the same OnItemInserted calls as later
    // changes. loading_ keeps these insertions from writing back the file that is being read.
    model_->SetObserver(this);
    loading_ = true;
    SiteFileLoad load = LoadSiteFile(options_.siteFile, *model_, options_.zipPassword);
    loading_ = false;
    tree_->Expand(root);

    std::weak_ptr<bool> alive = alive_;
    // Created after the load, with copies of the path and the password. The result callback hops
    // to the UI thread, as it looks up sites in the model.
    saver_ = std::make_unique<FtpSiteSaver>(
        options_.siteFile, secrets_, options_.zipPassword, [this, alive](SiteSaveResult r) {
            OnUi(alive, [this, r = std::move(r)] {
                // Stored means the keyring now holds the password, so the site no longer counts as
                // carrying an old one. Dropped clears the same flag, because the file has given
                // the password up too; otherwise each later save would collect it again.
                for (const PendingSecret& p : r.stored)
                    if (FtpSite* s = model_->Site(p.siteItem))
                        (p.firewall ? s->legacyFirewallPassword : s->legacyPassword) = false;
                if (!r.dropped.empty()) {
                    for (const PendingSecret& p : r.dropped)
                        if (FtpSite* s = model_->Site(p.siteItem))
                            (p.firewall ? s->legacyFirewallPassword : s->legacyPassword) = false;
                    // Many sites can lose their passwords in one save or over several. The flag
                    // limits the warning to one for the life of the view.
                    if (!legacyNoticeShown_) {
                        legacyNoticeShown_ = true;
                        orv::NotifyWarning(LoadResourceText(10302));
                    }
                }
                if (!r.ok) {
                    std::string text = LoadResourceText(10300);
                    size_t at = text.find("%s");
                    // The text is used as it is when the placeholder is missing, so a changed
                    // resource string costs the detail but not the message.
                    if (at != std::string::npos) text.replace(at, 2, r.error);
                    orv::NotifyError(text);
                }
            });
        });
    // Whether a keyring answers: asked once, on a worker (it may take the time limit).
    std::thread([secrets = secrets_, keep = ownSecrets_, alive, this] {
        plat::SecretAnswer a = secrets->Probe();
        OnUi(alive, [this, a] {
            keyringProbed_ = true;
            noKeyringReason_ =
                a.result == plat::SecretResult::Ok ? std::string() : LoadResourceText(10303) + " (" + a.reason + ")";
            // Older passwords move to the keyring, or without one are dropped from the file, now.
            for (auto& [item, path] : model_->AllSites())
                if (FtpSite* s = model_->Site(item); s && (s->legacyPassword || s->legacyFirewallPassword)) {
                    // One save covers the whole model, as ScheduleSave collects the old passwords
                    // of all sites. The first site found is therefore enough to stop the loop.
                    ScheduleSave();
                    break;
                }
        });
    }).detach();

    tree_->Bind(wxEVT_TREE_SEL_CHANGING, &CFTPTreeView::OnSelChanging, this);
    tree_->Bind(wxEVT_TREE_SEL_CHANGED, &CFTPTreeView::OnSelChanged, this);
    tree_->Bind(wxEVT_TREE_ITEM_ACTIVATED, &CFTPTreeView::OnActivated, this);
    tree_->Bind(wxEVT_TREE_ITEM_MENU, &CFTPTreeView::OnContextMenu, this);
    tree_->Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &CFTPTreeView::OnBeginLabelEdit, this);
    tree_->Bind(wxEVT_TREE_END_LABEL_EDIT, &CFTPTreeView::OnEndLabelEdit, this);
    tree_->Bind(wxEVT_TREE_KEY_DOWN, &CFTPTreeView::OnKey, this);
    tree_->Bind(wxEVT_TREE_BEGIN_DRAG, [this](wxTreeEvent& e) { OnBeginDrag(e, false); });
    tree_->Bind(wxEVT_TREE_BEGIN_RDRAG, [this](wxTreeEvent& e) { OnBeginDrag(e, true); });
    // The id marks drags that began in this tree. DropTreeItemOnRemoteFolder compares it, because
    // another tree's item ids could match unrelated items here.
    dragSourceId_ = FtpDragRegistry::Get().AddSource();
    dropTarget_ = new FtpDropTarget(*this);
    // The tree control takes ownership of the drop target and deletes it, so dropTarget_ must not
    // be deleted by the view.
    tree_->SetDropTarget(dropTarget_);
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(); });
    // Ticks ten times a second. Keep-alive and the opening of a waiting find window are driven
    // from here, so their timing is no finer than that.
    timer_.Start(100);
    (void)load;
}

// The order matters. The life mark goes first, so calls still queued by workers do nothing. The
// saver then writes what waits, from data it was already given. The observer comes off before the
// model goes, so its teardown is not mirrored into the control.
CFTPTreeView::~CFTPTreeView() {
    timer_.Stop();
    FtpDragRegistry::Get().RemoveSource(dragSourceId_);
    if (findDlg_) findDlg_->Destroy();
    *alive_ = false;
    alive_.reset();
    saver_.reset();  // writes what still waits
    model_->SetObserver(nullptr);
    model_.reset();  // closes every session
}

// Runs on the UI thread for one batch. Each unfinished row is completed in its turn, which keeps
// the arrival order, and a false answer drops just that row. The rows have left the queue by then,
// so without an onStatusRows hook they are discarded.
void CFTPTreeView::TakeStatusRows() {
    std::vector<StatusRow> rows;
    for (LogQueue::Entry& e : logQueue_->Take()) {
        if (e.complete && !e.complete(e.row)) continue;
        rows.push_back(std::move(e.row));
    }
    if (!rows.empty() && onStatusRows) onStatusRows(std::move(rows));
}

// Delivers waiting rows now instead of at the end of the batch interval. Events that change the
// tree call it first, so the log does not lag behind what the tree shows.
void CFTPTreeView::FlushStatusRows() { logQueue_->call.RunPending(); }

// Whole seconds since start_, from a steady clock that a change of the system time does not move.
// The options can supply another clock, and then the value is whatever it returns.
int64_t CFTPTreeView::Now() const {
    if (options_.clock) return options_.clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_).count();
}

// An item the control does not hold gives an invalid id, so callers test IsOk before using it.
wxTreeItemId CFTPTreeView::TreeItemOf(SiteItemId item) const {
    auto it = items_.find(item);
    return it == items_.end() ? wxTreeItemId() : it->second;
}

// Answers 0, the value used here for "no item", for an invalid id or a row without data.
SiteItemId CFTPTreeView::ItemOf(const wxTreeItemId& id) const {
    if (!id.IsOk()) return 0;
    auto* d = static_cast<ItemData*>(tree_->GetItemData(id));
    return d ? d->id : 0;
}

// The selection wins. When nothing is selected, as after the selected row was deleted, the folder
// on show in the list stands in, so commands still have something to act on.
SiteItemId CFTPTreeView::CurrentItem() const {
    SiteItemId sel = ItemOf(tree_->GetSelection());
    return sel ? sel : currentItem_;
}

void CFTPTreeView::Select(SiteItemId item) {
    wxTreeItemId id = TreeItemOf(item);
    if (id.IsOk()) tree_->SelectItem(id);
}

// ---- mirroring the model ----

void CFTPTreeView::Build(SiteItemId item, const wxTreeItemId& parent, size_t index) {
    // The parent row is inserted and entered in items_ before its children, since each child needs
    // the id of the row above it. Children go in at their model index, which keeps both orders the
    // same.
    wxTreeItemId id = tree_->InsertItem(parent, index, U(model_->Caption(item)), -1, -1, new ItemData(item));
    items_[item] = id;
    tree_->SetItemBold(id, model_->IsBold(item));
    tree_->SetItemHasChildren(id, model_->HasChildrenMark(item));
    const auto& children = model_->Children(item);
    for (size_t k = 0; k < children.size(); ++k) Build(children[k], id, k);
}

// An item whose parent has no row is left out. Remote folders come and go with listings and do not
// schedule a save; sites and site folders added after loading do.
void CFTPTreeView::OnItemInserted(SiteItemId item, size_t index) {
    wxTreeItemId parent = TreeItemOf(model_->Parent(item));
    if (!parent.IsOk()) return;
    Build(item, parent, index);
    tree_->SetItemHasChildren(parent, true);
    if (!loading_ && model_->Kind(item) != FTP_ITEM_REMOTE_FOLDER) ScheduleSave();
}

// Called while the model still holds the subtree, because the walk reads its children. All ids
// that point into the subtree are cleared before the control deletes the rows, as deleting may
// raise selection events that look items up in items_.
void CFTPTreeView::OnItemDeleting(SiteItemId item) {
    wxTreeItemId id = TreeItemOf(item);
    // Forget the subtree's items before the control lets them go.
    bool shownGoes = false;
    std::vector<SiteItemId> stack{item};
    while (!stack.empty()) {
        SiteItemId x = stack.back();
        stack.pop_back();
        if (x == currentItem_) {
            currentItem_ = 0;
            shownGoes = true;
        }
        if (x == previousItem_) previousItem_ = 0;
        if (x == oldSelection_) oldSelection_ = 0;
        // The find window searches over this site's connection, so it closes with the site.
        // Clearing the pointer at once lets OpenFind open another.
        if (x == findSite_ && findDlg_) {
            findDlg_->Destroy();
            findDlg_ = nullptr;
        }
        items_.erase(x);
        for (SiteItemId c : model_->Children(x)) stack.push_back(c);
    }
    if (id.IsOk()) tree_->Delete(id);
    // The folder on show went (its site closed, or it was deleted): the list empties.
    if (shownGoes && targetView_) targetView_(0, {}, nullptr);
}

// The caption, bold state and expander are taken afresh from the model, so it need not say which
// of them changed.
void CFTPTreeView::OnItemChanged(SiteItemId item) {
    wxTreeItemId id = TreeItemOf(item);
    if (!id.IsOk()) return;
    tree_->SetItemText(id, U(model_->Caption(item)));
    tree_->SetItemBold(id, model_->IsBold(item));
    tree_->SetItemHasChildren(id, model_->HasChildrenMark(item));
}

void CFTPTreeView::OnItemExpand(SiteItemId item) {
    wxTreeItemId id = TreeItemOf(item);
    if (id.IsOk() && tree_->ItemHasChildren(id)) tree_->Expand(id);
}

void CFTPTreeView::ScheduleSave() {
    // Hands over a full snapshot of the model, so several changes can share one later write. While
    // the site file is being loaded saver_ does not exist yet, and the call does nothing.
    if (saver_ && model_) saver_->Save(WriteSiteData(*model_), CollectLegacySecrets(*model_));
}

void CFTPTreeView::FlushSave() {
    // Makes the saver write what still waits now, for callers that need the file to be up to date.
    if (saver_) saver_->Flush();
}

// ---- events ----

void CFTPTreeView::OnTimer() {
    // Read on each tick, so a changed option counts from the next tick without a reconnect.
    const bool keepAlive = profile_.GetInt("Connection", "Keep Alive", 1) != 0;
    TimerOutcome out = model_->OnSiteTimer(Now(), keepAlive);
    // The model names the sites whose find window is due. Opening it here, after OnSiteTimer has
    // returned, keeps window code out of the model's loop over its sites.
    for (SiteItemId site : out.openFind) OpenFind(site);
}

void CFTPTreeView::OnSelChanging(wxTreeEvent& e) {
    SiteItemId item = ItemOf(e.GetItem());
    // The veto comes before the control moves the selection, so OnSelChanged does not run for a
    // refused item. A change to "no item" is let through.
    if (item && !model_->AllowSelectionChange(item)) e.Veto();
}

void CFTPTreeView::OnSelChanged(wxTreeEvent& e) {
    SiteItemId item = ItemOf(e.GetItem());
    SiteItemId old = ItemOf(e.GetOldItem());
    oldSelection_ = old;
    const bool cacheOn = profile_.GetInt("Directory", "Cache", 1) != 0;
    SelectionOutcome out = model_->OnSelectionChanged(item, old, cacheOn);
    // A cached listing is shown straight away. For other outcomes nothing is shown here, and a
    // listing that arrives later comes in through TakeListing.
    if (out.kind == SelectionOutcome::ShowCached) ShowInList(item, out.remotePath, out.listing);
}

// The count goes up even when the same folder is shown again; TakeListing compares it to see
// whether selecting a row has already shown the listing.
void CFTPTreeView::ShowInList(SiteItemId folder, const std::string& path, SharedListing listing) {
    ++showCount_;
    previousItem_ = currentItem_;
    currentItem_ = folder;
    if (targetView_) targetView_(folder, path, std::move(listing));
}

void CFTPTreeView::OnActivated(wxTreeEvent& e) {
    SiteItemId item = ItemOf(e.GetItem());
    // Activating a site connects it or goes to its server root. Other items have no action of
    // their own here.
    if (!item || model_->Kind(item) != FTP_ITEM_SITE) return;
    FtpSite* site = model_->Site(item);
    // A connected site is not connected again: its server root is shown instead.
    if (site && site->connection) {
        if (SiteItemId root = model_->ServerRoot(item)) Select(root);
        return;
    }
    if (site && CanConnectSite(*site)) ConnectSite(item);
}

void CFTPTreeView::OnKey(wxTreeEvent& e) {
    const wxKeyEvent& key = e.GetKeyEvent();
    const int code = key.GetKeyCode();
    // Both delete keys count, and Shift picks the second delete command, although RunCommand
    // treats the two alike. With Alt held the key is left to the control.
    if (!key.AltDown() && (code == WXK_DELETE || code == WXK_NUMPAD_DELETE)) {
        RunCommand(key.ShiftDown() ? CMD_FTP_SHIFT_DELETE : CMD_FTP_DELETE);
        return;
    }
    // Every other key is the control's own: arrows, Home and End, typing a caption's start.
    e.Skip();
}

void CFTPTreeView::OnBeginLabelEdit(wxTreeEvent& e) {
    SiteItemId item = ItemOf(e.GetItem());
    if (!model_->CanEditLabel(item)) {
        e.Veto();
        return;
    }
    // A server's folder is edited from its name's bytes (the toolkit's file-name text), not from
    // its shown text; the shown text comes back when the edit ends.
    if (model_->Kind(item) == FTP_ITEM_REMOTE_FOLDER)
        tree_->SetItemText(e.GetItem(), orv::gui::ToolkitFileName(model_->Caption(item)));
}

// Each way out vetoes the control's own change, so a caption is written only through OnItemChanged
// and the row cannot differ from the model. A remote folder gets its shown text back first, even
// when the edit was cancelled, because OnBeginLabelEdit replaced it.
void CFTPTreeView::OnEndLabelEdit(wxTreeEvent& e) {
    SiteItemId item = ItemOf(e.GetItem());
    const bool remote = item && model_->Kind(item) == FTP_ITEM_REMOTE_FOLDER;
    if (remote) tree_->SetItemText(e.GetItem(), U(model_->Caption(item)));
    if (e.IsEditCancelled() || e.GetLabel().empty() || !item) {
        e.Veto();
        return;
    }
    // A server's folder name typed around its toolkit text keeps its bytes; a site's or a site
    // folder's caption is text.
    const std::string text =
        remote ? orv::gui::PathFromToolkit(e.GetLabel()).native() : orv::gui::TextFromToolkit(e.GetLabel());
    if (remote) {
        e.Veto();  // the caption follows with the next listing
        FtpSite* site = model_->GetItemSite(item);
        auto paths = RenameRemoteFolderPaths(model_->GetRemotePath(item), text);
        if (site && site->Ready() && paths) {
            // The new path is noted before the rename is sent. When the parent folder is listed
            // again, TakeListing uses it to put the selection on the folder under its new name.
            renamedSite_ = model_->GetSiteItem(item);
            renamedPath_ = paths->second;
            site->connection->Post([p = *paths](FtpConnection& c) { c.RenameFolder(p.first, p.second); });
        }
        return;
    }
    e.Veto();  // the model sets the caption (and refuses folder names with "/")
    if (model_->SetCaption(item, text)) ScheduleSave();
}

namespace {

// The site tree's context menu: a command with its text, or a separator; Directory Caching, a
// check item, follows.
struct MenuEntry {
    // A command of 0 marks a separator, and its text is null.
    int command;
    const char* text;
};
constexpr MenuEntry kMenuEntries[] = {
    {CMD_FTP_CONNECT, "&Connect"},
    {CMD_FTP_DISCONNECT, "&Disconnect"},
    {CMD_FTP_REFRESH, "&Refresh"},
    {0, nullptr},
    {CMD_FTP_NEW_FOLDER, "&New Folder"},
    {CMD_FTP_RENAME, "Re&name"},
    {CMD_FTP_DELETE, "De&lete"},
    {CMD_FTP_MOVE_TO, "&Move to..."},
    {CMD_FTP_CHMOD, "CHMOD Command..."},
    {CMD_FTP_QUOTE, "&QUOTE Command..."},
    {CMD_FTP_HELP, "Send &HELP Command"},
    {0, nullptr},
    {CMD_FTP_UPLOAD_FILES, "Upload Files..."},
    {CMD_FTP_DOWNLOAD_FOLDERS, "Download Folders..."},
    {CMD_FTP_UPLOAD_FOLDERS, "Upload Folders..."},
    {CMD_FTP_REMEMBER_FOLDER, "Remember Current FTP Folder"},
    {CMD_FTP_RETRY, "Retry Transfer..."},
    {CMD_FTP_RESUME, "Resume Transfer"},
    {CMD_FTP_FIND, "&Find..."},
    {CMD_FTP_MOVE_UP, "Move &up One Level"},
    {0, nullptr},
    {CMD_FTP_STOP, "&Stop"},
};

// Every command RunCommand answers.
constexpr int kTreeCommands[] = {CMD_FTP_CONNECT,
                                 CMD_FTP_DISCONNECT,
                                 CMD_FTP_STOP_PAUSE,
                                 CMD_FTP_REFRESH,
                                 CMD_FTP_NEW_FOLDER,
                                 CMD_FTP_RENAME,
                                 CMD_FTP_DELETE,
                                 CMD_FTP_SHIFT_DELETE,
                                 CMD_FTP_MOVE_TO,
                                 CMD_FTP_QUOTE,
                                 CMD_FTP_HELP,
                                 CMD_FTP_CHMOD,
                                 CMD_FTP_REMEMBER_FOLDER,
                                 CMD_FTP_DOWNLOAD_FOLDERS,
                                 CMD_FTP_UPLOAD_FOLDERS,
                                 CMD_FTP_UPLOAD_FILES,
                                 CMD_FTP_RETRY,
                                 CMD_FTP_RESUME,
                                 CMD_FTP_FIND,
                                 CMD_FTP_MOVE_UP,
                                 CMD_FTP_EXPAND,
                                 CMD_FTP_EXPAND_ALL,
                                 CMD_FTP_COLLAPSE,
                                 CMD_FTP_CACHING,
                                 CMD_FTP_STOP};

// The gate for IsCommandEnabled and RunCommand. A new command has to be added to kTreeCommands as
// well as to the switch, or it is refused before the switch is reached.
bool IsTreeCommand(int command) {
    return std::find(std::begin(kTreeCommands), std::end(kTreeCommands), command) != std::end(kTreeCommands);
}

}  // namespace

// The span points at a constant array with static storage, so it stays valid for the whole run.
std::span<const int> FtpTreeCommands() { return kTreeCommands; }

// Lists the menu in its shown order, with 0 for the separators inside kMenuEntries. The separator
// OnContextMenu puts before Directory Caching is not included, so the list has 23 entries: 19
// commands, 3 zeros and the caching item.
std::vector<int> FtpTreeMenuCommands() {
    std::vector<int> all;
    for (const MenuEntry& e : kMenuEntries) all.push_back(e.command);
    all.push_back(CMD_FTP_CACHING);
    return all;
}

void CFTPTreeView::OnContextMenu(wxTreeEvent& e) {
    // The clicked row is selected first, because the enabled states below and the chosen command
    // both go by the selection.
    if (SiteItemId item = ItemOf(e.GetItem())) Select(item);
    // The toolkit's menus take ids below 0x7FFF only: the entries get ids of their own, mapped
    // back to the commands when one is chosen.
    std::vector<int> commands;
    wxMenu menu;
    for (const MenuEntry& en : kMenuEntries) {
        if (!en.command) {
            menu.AppendSeparator();
            continue;
        }
        // Separators take no id, so ids follow `commands` and not kMenuEntries. Connect,
        // Disconnect and Refresh get offsets 0 to 2, and New Folder, after the separator, gets 3.
        // Subtracting kMenuIdBase from the chosen id gives the index straight back.
        const int id = kMenuIdBase + static_cast<int>(commands.size());
        commands.push_back(en.command);
        menu.Append(id, en.text);
        menu.Enable(id, IsCommandEnabled(en.command));
    }
    menu.AppendSeparator();
    const int cachingId = kMenuIdBase + static_cast<int>(commands.size());
    commands.push_back(CMD_FTP_CACHING);
    menu.AppendCheckItem(cachingId, "Directory &Caching");
    menu.Check(cachingId, profile_.GetInt("Directory", "Cache", 1) != 0);
    const int chosen = GetPopupMenuSelectionFromUser(menu);
    const int index = chosen - kMenuIdBase;
    // Closing the menu without a choice gives wxID_NONE. The range test keeps any other foreign id
    // from indexing past the list.
    if (chosen != wxID_NONE && index >= 0 && index < static_cast<int>(commands.size())) RunCommand(commands[index]);
}

// ---- commands ----

bool CFTPTreeView::IsCommandEnabled(int command) const {
    if (!IsTreeCommand(command)) return false;
    FtpCommandContext ctx;
    // `current` falls back to the folder on show, while `selected` is 0 when no row is selected.
    // The model gets both, as some commands act on one and some on the other.
    ctx.current = CurrentItem();
    ctx.selected = ItemOf(tree_->GetSelection());
    ctx.findDialogOpen = findDlg_ != nullptr;
    // Requires the stopBrowsing hook to be set too, because RunCommand calls it without a test
    // when Stop is chosen.
    ctx.browsingOrLoading = browsing && stopBrowsing && browsing();
    return model_->IsCommandEnabled(command, ctx, profile_.GetInt("Directory", "Cache", 1) != 0);
}

// `value` goes in as the proposed text and comes back as the answer. The hook, when set, replaces
// the dialog altogether. False means the question was cancelled.
bool CFTPTreeView::AskText(const std::string& caption, const std::string& prompt, std::string& value,
                           FolderQuestionAnswer answer) {
    if (askText) return askText(caption, prompt, value);
    return AskFolderNameText(this, caption, prompt, value, answer);
}

bool CFTPTreeView::Confirm(const std::string& text) {
    if (confirm) return confirm(text);
    return wxMessageBox(U(text), U(LoadResourceText(65525)), wxYES_NO | wxICON_QUESTION, this) == wxYES;
}

bool CFTPTreeView::RunCommand(int command) {
    if (!IsTreeCommand(command)) return false;
    // Handled ahead of the enabled check, as the toggle is a setting and needs no site. A stored 1
    // gives `on` = false, so 0 is written and the cached listings are dropped; a stored 0 turns
    // into 1 and nothing is dropped.
    if (command == CMD_FTP_CACHING) {
        const bool on = profile_.GetInt("Directory", "Cache", 1) == 0;
        profile_.WriteInt("Directory", "Cache", on);
        if (!on) model_->DropCachedListings(CurrentItem(), CurrentItem());
        return true;
    }
    // The cases below use `site` and its connection without testing them and rely on this check. A
    // command added to the switch needs a matching rule in the model that disables it while there
    // is no site or connection.
    if (!IsCommandEnabled(command)) {
        if (command == CMD_FTP_MOVE_UP) wxBell();
        return false;
    }
    // Comes before the site lookup, since the browsing it stops is reached through a hook and not
    // through a site's connection.
    if (command == CMD_FTP_STOP) {
        stopBrowsing();
        return true;
    }
    const SiteItemId cur = CurrentItem();
    FtpSite* site = model_->GetItemSite(cur);
    const SiteItemId siteItem = model_->GetSiteItem(cur);
    const std::string remote = model_->GetRemotePath(cur);
    // Used after each dialog in the cases below. It refreshes `site` as well as testing it, so
    // `site` must not be used after a dialog until this has been called.
    auto ready = [&] {
        site = model_->GetItemSite(cur);  // a dialog ran: look again
        return site && site->Ready();
    };
    switch (command) {
    case CMD_FTP_CONNECT: return ConnectSite(cur);
    case CMD_FTP_DISCONNECT: site->connection->Post([](FtpConnection& c) { c.Disconnect(); }); return true;
    case CMD_FTP_STOP_PAUSE: site->connection->Post([](FtpConnection& c) { c.Stop(); }); return true;
    case CMD_FTP_REFRESH:
        if (remote.empty()) return false;
        // The folder on show is listed again directly. Any other one is selected, and OnSelChanged
        // then decides how its listing is shown.
        if (cur == currentItem_)
            site->connection->ListFolder(remote);
        else
            Select(cur);
        return true;
    case CMD_FTP_NEW_FOLDER: {
        std::string name = "New Folder";
        // The ready test stands last on purpose: it has to run after the dialog has closed, and a
        // cancelled or empty answer needs no lookup.
        if (!AskText("New Folder", "Folder name:", name) || name.empty() || !ready()) return false;
        site->connection->Post([name](FtpConnection& c) { c.MakeFolder(name); });
        return true;
    }
    // Only starts the edit in the tree. The rename itself happens in OnEndLabelEdit, so true here
    // does not mean that anything was renamed.
    case CMD_FTP_RENAME: tree_->EditLabel(TreeItemOf(cur)); return true;
    case CMD_FTP_DELETE:
    case CMD_FTP_SHIFT_DELETE: DeleteCurrent(); return true;
    case CMD_FTP_MOVE_TO: {
        std::string folder = "/";
        if (!AskText("Move to", "Folder:", folder) || !ready()) return false;
        if (model_->Kind(cur) != FTP_ITEM_REMOTE_FOLDER || cur == model_->ServerRoot(siteItem)) return false;
        const std::string to = MoveToTargetPath(folder, model_->Caption(cur));
        std::string from = remote;
        // Rename works on the path without its closing slash: "/pub/old/" becomes "/pub/old". The
        // length test keeps "/" from turning into an empty path.
        if (from.size() > 1 && from.back() == '/') from.pop_back();
        site->connection->Post([from, to](FtpConnection& c) { c.RenameFolder(from, to); });
        return true;
    }
    case CMD_FTP_QUOTE: {
        std::string line;
        if (!AskText(LoadResourceText(43663), LoadResourceText(43664), line, FolderQuestionAnswer::Text) ||
            line.empty() || !ready())
            return false;
        // One command line: a line break would smuggle in a second command.
        if (line.find_first_of("\r\n") != std::string::npos) return false;
        site->connection->Post([line](FtpConnection& c) { c.SendQuote(line); });
        return true;
    }
    case CMD_FTP_HELP: site->connection->Post([](FtpConnection& c) { c.SendHelp(); }); return true;
    case CMD_FTP_CHMOD: {
        std::string mode;
        bool ok = false;
        if (askPermission) {
            ok = askPermission(mode);
        } else {
            CFtpPermissionDlg dlg(this, profile_);
            ok = dlg.ShowModal() == wxID_OK;
            mode = dlg.Mode();
        }
        // The mode is checked for the hook's answer as well as the dialog's, because it goes into
        // a command line. The server root is left out, as it is for Move to.
        if (!ok || !ready() || !IsValidPermissionMode(mode) || cur == model_->ServerRoot(siteItem)) return false;
        std::string path = remote;
        if (path.size() > 1 && path.back() == '/') path.pop_back();
        site->connection->Post([mode, path](FtpConnection& c) { c.SendSiteChmod(mode, path); });
        return true;
    }
    case CMD_FTP_REMEMBER_FOLDER:
        // The folder is stored in the site's own data, so it needs a save to last beyond this run.
        RememberFolder(*site, remote);
        ScheduleSave();
        return true;
    case CMD_FTP_DOWNLOAD_FOLDERS:
    case CMD_FTP_UPLOAD_FOLDERS: {
        const bool down = command == CMD_FTP_DOWNLOAD_FOLDERS;
        const char* key = down ? "Download dir" : "Upload dir";
        // The site's own local folder is proposed first, and the last folder used for this
        // direction comes second. Downloads and uploads keep separate profile keys.
        std::string local = site->localFolder.empty() ? KeptFolder(profile_.GetString("APP", key)) : site->localFolder;
        if (!AskText(LoadResourceText(down ? 65222 : 65183), "Folder:", local) || !ready()) return false;
        if (local.empty()) {
            // OK on an emptied box: nothing is moved, and the user is told why.
            NotifyError(down ? "Download Folders: no local folder was given, nothing was downloaded."
                             : "Upload Folders: no local folder was given, nothing was uploaded.");
            return false;
        }
        // A folder that is removed at exit would be gone by the next run, so it is not remembered
        // as the next proposal.
        if (!IsRemovedAtExit(local)) profile_.WriteString("APP", key, local);
        // StartConnect stores a SessionLink as the site's connection, which is what this cast
        // rests on. A different SiteConnection would need a dynamic_cast, as in ListFolderToShow.
        auto* link = static_cast<SessionLink*>(site->connection.get());
        if (down) {
            const std::string target =
                DownloadFolderTarget(local, model_->Caption(cur), cur == model_->ServerRoot(siteItem), *site);
            link->WithQueue([remote, target](FtpTransferQueue& q) { return q.DownloadFolder(remote, target); });
        } else {
            const std::string target = UploadFolderTarget(remote, local);
            link->WithQueue([local, target](FtpTransferQueue& q) { return q.UploadFiles(local, target); });
        }
        return true;
    }
    case CMD_FTP_UPLOAD_FILES: {
        orv::gui::FileChoice choice{"Upload Files", {}, {}, "*", wxFD_OPEN | wxFD_FILE_MUST_EXIST};
        const std::optional<std::vector<std::filesystem::path>> chosen = orv::gui::ChooseFiles(this, choice);
        if (!chosen) return false;
        std::vector<std::string> paths;
        for (const std::filesystem::path& p : *chosen) paths.push_back(p.native());
        // Goes the same way as files dropped on the folder. The site is looked up there, after the
        // file dialog has closed, so nothing fetched before the dialog is used.
        return UploadDroppedFiles(cur, paths);
    }
    case CMD_FTP_RETRY: Retry(siteItem); return true;
    case CMD_FTP_RESUME:
        if (site->Ready()) {
            site->connection->SetCancelAnswer(0);
            // A copy is sent and the site keeps its list, so if the connection breaks off, the
            // same transfer can be resumed again. The cancel mark is cleared before the start, so
            // the new run does not begin as cancelled.
            site->connection->StartTransfer(CopyRemoteFolderList(*site->retryList, 0, true, true));
        } else {
            orv::NotifyWarning(LoadResourceText(10304));
        }
        return true;
    case CMD_FTP_FIND: {
        SiteItemId s = model_->GetSiteItem(ItemOf(tree_->GetSelection()));
        FtpSite* fs = model_->Site(s);
        if (!fs) return false;
        if (!fs->connection) {
            // ConnectSite only starts the connection, so the window cannot open yet. findPending
            // leaves the wish with the site, and the timer opens the window later through
            // OpenFind.
            if (ConnectSite(s)) model_->Site(s)->findPending = true;
            return true;
        }
        OpenFind(s);
        return true;
    }
    case CMD_FTP_MOVE_UP: {
        // The tree's root has no parent to go to, and the item captioned with resource 65526 is a
        // stopping point too. Both answer with the bell.
        if (!cur || cur == model_->Root() || model_->Caption(cur) == LoadResourceText(65526)) {
            wxBell();
            return false;
        }
        Select(model_->Parent(cur));
        return true;
    }
    case CMD_FTP_EXPAND: tree_->Expand(TreeItemOf(cur)); return true;
    case CMD_FTP_EXPAND_ALL: tree_->ExpandAllChildren(TreeItemOf(cur)); return true;
    case CMD_FTP_COLLAPSE: tree_->Collapse(TreeItemOf(cur)); return true;
    default: return false;
    }
}

void CFTPTreeView::DeleteCurrent() {
    // Goes by the selection alone and not by CurrentItem: with no row selected nothing is deleted,
    // even though a folder is still on show in the list.
    const SiteItemId cur = ItemOf(tree_->GetSelection());
    if (!cur || cur == model_->Root()) return;
    if (model_->Kind(cur) == FTP_ITEM_REMOTE_FOLDER) {
        FtpSite* site = model_->GetItemSite(cur);
        std::string path = model_->GetRemotePath(cur);
        if (path.size() > 1 && path.back() == '/') path.pop_back();
        // The server root is never sent for removal. The tree is not changed here; the row goes
        // when a new listing arrives without the folder.
        if (site && site->Ready() && path != "/")
            site->connection->Post([path](FtpConnection& c) { c.RemoveFolder(path); });
        return;
    }
    // Deletions last (the site file is saved at once): ask first, naming how many go.
    std::string text = LoadResourceText(10301);
    size_t at = text.find("%u");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(model_->CountSitesAndFolders(cur)));
    if (!Confirm(text)) return;
    // The model's deletion comes back through OnItemDeleting, which removes the rows and clears
    // the view's ids. The save follows, so the snapshot no longer holds the item.
    model_->DeleteItem(cur);
    ScheduleSave();
}

// Shared by drops and by the Upload Files command. True means that the upload was handed to the
// worker, not that it succeeded; failures come back later through OnTransferDone.
bool CFTPTreeView::UploadDroppedFiles(SiteItemId target, const std::vector<std::string>& localPaths) {
    FtpSite* site = model_->GetItemSite(target);
    const std::string remote = model_->GetRemotePath(target);
    if (!site || !site->Ready() || remote.empty()) return false;
    DroppedUploadPlan plan = PlanDroppedUpload(remote, localPaths);
    auto* link = static_cast<SessionLink*>(site->connection.get());
    switch (plan.kind) {
    case DroppedUploadPlan::None: return false;
    case DroppedUploadPlan::Files: {
        // One record of full local paths into the remote folder.
        RemoteFolder record;
        // All files go into one record with one remote folder, so target folder and target root
        // are the same here.
        record.targetFolder = plan.files.folder;
        record.targetRoot = record.targetFolder;
        record.items = std::move(plan.files.items);
        RemoteFolderList list;
        list.push_back(std::move(record));
        // The list is moved into the lambda and out again when it runs, which is why the lambda is
        // mutable and can be used only once.
        link->WithQueue([list = std::move(list)](FtpTransferQueue& q) mutable { return q.Upload(std::move(list)); });
        return true;
    }
    case DroppedUploadPlan::OneFolder:
        link->WithQueue([local = plan.folder, remote](FtpTransferQueue& q) { return q.UploadFiles(local, remote); });
        return true;
    case DroppedUploadPlan::Records:
        link->WithQueue(
            [list = std::move(plan.records)](FtpTransferQueue& q) mutable { return q.Restart(std::move(list)); });
        return true;
    }
    return false;
}

SiteItemId CFTPTreeView::SelectRemotePath(const std::string& remotePath) {
    // Looks in the site for which ConnectSite was last called, which need not be the selected one.
    // Without a connection it answers 0, even if the path is in the tree.
    SiteItemId item = model_->FindRemoteItem(connectItem_, remotePath);
    FtpSite* site = model_->GetItemSite(item);
    if (!item || !site || !site->connection) return 0;
    // The folder already on show is not selected again, so a lookup alone does not cause another
    // listing.
    if (item != currentItem_) Select(item);
    return item;
}

SiteItemId CFTPTreeView::LocateRemotePath(const std::string& treePath) {
    const SiteItemId item = model_->FindItemByTreePath(treePath);
    if (!item) return 0;
    FtpSite* site = model_->GetItemSite(item);
    // With a connection the item is selected; a site without one starts connecting instead. A
    // folder whose site is not connected is returned without being selected, so a non-zero answer
    // only says that the path was found.
    if (site && site->connection) {
        if (item != currentItem_) Select(item);
    } else if (model_->Kind(item) == FTP_ITEM_SITE) {
        ConnectSite(item);
    }
    return item;
}

void CFTPTreeView::DisconnectSelected() {
    const SiteItemId site = model_->GetSiteItem(ItemOf(tree_->GetSelection()));
    // Closes the site in the model directly, where the Disconnect command posts a request to the
    // engine and lets its event close the site.
    if (FtpSite* s = model_->Site(site); s && s->connection) model_->SiteClosed(site);
}

// The caller names the secrets to store with the site data, where ScheduleSave gathers the old
// ones from the model.
void CFTPTreeView::SaveSiteFile(std::vector<PendingSecret> secrets) {
    if (saver_ && model_) saver_->Save(WriteSiteData(*model_), std::move(secrets));
}

// ---- drag and drop ----

void CFTPTreeView::OnBeginDrag(wxTreeEvent& e, bool right) {
    const SiteItemId item = ItemOf(e.GetItem());
    if (!item || model_->Kind(item) != FTP_ITEM_REMOTE_FOLDER || dragging_) return;
    std::string path = model_->GetRemotePath(item);
    // Drag data carries folder paths without a closing slash: "/pub/" travels as "/pub", while "/"
    // stays as it is.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    // Refuses a second drag while StartFtpDrag has not yet returned, since tree events can still
    // arrive during a drag.
    dragging_ = true;
    StartFtpDrag(tree_, dragSourceId_, FtpDragKind::TreeFolder, item, {path}, right);
    dragging_ = false;
}

SiteItemId CFTPTreeView::ItemAt(wxCoord x, wxCoord y) const {
    int flags = 0;
    wxTreeItemId id = tree_->HitTest(wxPoint(x, y), flags);
    // Any part of a row counts, including its indent and the space right of the label, so the user
    // need not aim at the text. Empty space below the last row gives 0.
    if (!id.IsOk() || !(flags & (wxTREE_HITTEST_ONITEMLABEL | wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMINDENT |
                                 wxTREE_HITTEST_ONITEMBUTTON | wxTREE_HITTEST_ONITEMRIGHT)))
        return 0;
    return ItemOf(id);
}

void CFTPTreeView::SetDropHighlight(SiteItemId item) {
    if (item == dropHighlight_) return;
    // The previously lit item may have been deleted during the drag. It then has no row any more
    // and is skipped. Passing 0 just removes the highlight.
    if (wxTreeItemId old = TreeItemOf(dropHighlight_); old.IsOk()) tree_->SetItemDropHighlight(old, false);
    dropHighlight_ = item;
    if (wxTreeItemId now = TreeItemOf(item); now.IsOk()) tree_->SetItemDropHighlight(now, true);
}

void CFTPTreeView::OnFtpDragEnter(wxCoord x, wxCoord y) { hover_.Enter(x, y); }

void CFTPTreeView::OnFtpDragLeave() {
    SetDropHighlight(0);
    hover_.Leave();
}

wxDragResult CFTPTreeView::OnFtpDragOver(wxCoord x, wxCoord y, wxDragResult) {
    const SiteItemId item = ItemAt(x, y);
    SetDropHighlight(item);
    // Ctrl and Shift are read on each move, so the cursor follows a key that is pressed or
    // released during the drag.
    const TreeDropEffect effect =
        TreeDropEffectFor(TreeDropClass(*model_, item), wxGetKeyState(WXK_CONTROL), wxGetKeyState(WXK_SHIFT));
    const wxTreeItemId id = TreeItemOf(item);
    // Only a closed row with children can be opened by hovering, so the hover state is told of no
    // other kind.
    const bool collapsed = id.IsOk() && tree_->ItemHasChildren(id) && !tree_->IsExpanded(id);
    const wxSize size = tree_->GetClientSize();
    const uint32_t flags = DragEdgeFlags(x, y, size.x, size.y, DragHoverState::kInset, collapsed);
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count() + 1;
    // hover_ decides from the position, the edge flags and the time whether to scroll or expand on
    // this call. Having its own state between calls, it needs Enter and Leave around each drag.
    const DragHoverState::Step step = hover_.Over(x, y, flags, now);
    if (step.horizontal != DragHoverState::kNone || step.vertical != DragHoverState::kNone) {
        int vx = 0, vy = 0;
        tree_->GetViewStart(&vx, &vy);
        // Direction 0 moves one unit back and the other value one unit on: with vx at 3, 0 gives
        // 2. Below, the result is kept from falling under 0, because wxWidgets takes -1 for "leave
        // this axis unchanged".
        if (step.horizontal != DragHoverState::kNone) vx += step.horizontal == 0 ? -1 : 1;
        if (step.vertical != DragHoverState::kNone) vy += step.vertical == 0 ? -1 : 1;
        tree_->Scroll(std::max(vx, 0), std::max(vy, 0));
    }
    if (step.expand && id.IsOk()) tree_->Expand(id);
    switch (effect) {
    case TreeDropEffect::Copy: return wxDragCopy;
    case TreeDropEffect::Move: return wxDragMove;
    case TreeDropEffect::Link: return wxDragLink;
    case TreeDropEffect::None: break;
    }
    return wxDragNone;
}

bool CFTPTreeView::OnFtpDropFiles(wxCoord x, wxCoord y, const std::vector<std::string>& paths, bool menu) {
    const SiteItemId item = ItemAt(x, y);
    SetDropHighlight(0);
    if (!item || paths.empty()) return false;
    // Converted to screen coordinates because ChooseDropAction takes those and turns them back for
    // the tree's popup.
    if (menu) return ChooseDropAction(item, paths, tree_->ClientToScreen(wxPoint(x, y)));
    return UploadDroppedFiles(item, paths);
}

bool CFTPTreeView::OnFtpDropRemote(wxCoord x, wxCoord y, const FtpRemoteDrop& drop, wxDragResult) {
    const SiteItemId item = ItemAt(x, y);
    SetDropHighlight(0);
    return item && DropTreeItemOnRemoteFolder(item, drop);
}

bool CFTPTreeView::ChooseDropAction(SiteItemId target, const std::vector<std::string>& localPaths,
                                    const wxPoint& screenPoint) {
    int command = 0;
    if (chooseDropCommand) {
        command = chooseDropCommand(target);
    } else {
        wxMenu menu;
        menu.Append(kMenuIdBase, "U&pload Files...");
        menu.AppendSeparator();
        menu.Append(wxID_CANCEL, "Cancel");
        // The event loop runs while the menu is open, so the target may vanish meanwhile. That is
        // why Exists is asked again before the upload.
        if (tree_->GetPopupMenuSelectionFromUser(menu, tree_->ScreenToClient(screenPoint)) == kMenuIdBase)
            command = CMD_FTP_UPLOAD_FILES;
    }
    if (command != CMD_FTP_UPLOAD_FILES || localPaths.empty() || !model_->Exists(target)) return false;
    return UploadDroppedFiles(target, localPaths);
}

bool CFTPTreeView::DropTreeItemOnRemoteFolder(SiteItemId target, const FtpRemoteDrop& drop) {
    if (!model_->Exists(target)) return false;
    FtpSite* site = model_->GetItemSite(target);
    if (drop.kind == FtpDragKind::TreeFolder) {
        // Only this tree's own folders: another tree's item ids mean nothing here.
        if (drop.sourceId != dragSourceId_ || !model_->Exists(drop.record.item)) return false;
        auto paths = PlanTreeFolderMove(*model_, drop.record.item, target);
        if (!paths) return false;
        // Moving a folder within a site is a rename on the server, from the old full path to the
        // new one. The tree changes with a later listing.
        site->connection->Post([p = *paths](FtpConnection& c) { c.RenameFolder(p.first, p.second); });
        return true;
    }
    // Rows from the file list arrive as several paths with the folder they came from. The plan
    // gives their common target folder, or nothing when the move is refused.
    auto into = PlanRowsMove(*model_, drop.record.item, drop.record.paths, target);
    if (!into) return false;
    site->connection->Post([paths = drop.record.paths, to = *into](FtpConnection& c) { c.MoveItems(paths, to); });
    return true;
}

void CFTPTreeView::SetProgressWindowFactory(FtpProgressWindowFactory factory) {
    ProgressWindowFactory() = std::move(factory);
}

void CFTPTreeView::PlayFtpSound(bool endOfQueue) {
    // The options are read at the moment the sound is due, so a change made during a long transfer
    // counts.
    const FtpOptions options = ReadGeneralOptions(profile_).ftp;
    if (endOfQueue)
        orv::PlayEndSound(options);
    else
        orv::PlayConnectSound(options);
}

void CFTPTreeView::Retry(SiteItemId siteItem) {
    FtpSite* site = model_->Site(siteItem);
    if (!site || !site->retryList) return;
    // The list is moved out of the site so the report edits a local one: the site can be deleted
    // while the dialog is open, and a reference into it would then dangle.
    RemoteFolderList list = std::move(*site->retryList);
    bool retry = false;
    if (showReport) {
        retry = showReport(list);
    } else {
        CTransferReportDlg dlg(this, list);
        retry = dlg.ShowModal() == wxID_OK;
    }
    site = model_->Site(siteItem);
    if (!site) return;
    // The user removed every entry, so the list itself goes too and there is nothing left for
    // Retry or Resume.
    if (list.empty()) {
        site->retryList.reset();
        return;
    }
    // Put back even when the user chose Close, so removed entries stay removed. Of five entries
    // with two removed, three are there the next time.
    site->retryList = std::move(list);
    if (!retry) return;
    if (site->Ready()) {
        site->connection->SetCancelAnswer(0);
        // There are three cases from here: a ready site gets a copy of the list at once, an
        // unconnected one is connected and carries on through restartPending, and a busy one only
        // gets a notice.
        site->connection->StartTransfer(CopyRemoteFolderList(*site->retryList, 0, true, true));
    } else if (!site->connection) {
        if (ConnectSite(siteItem)) model_->Site(siteItem)->restartPending = true;
    } else {
        orv::NotifyWarning(LoadResourceText(10304));  // busy: a second connection would be wrong
    }
}

void CFTPTreeView::OpenFind(SiteItemId siteItem) {
    FtpSite* site = model_->Site(siteItem);
    // There is one find window per view. A second request is ignored while it is open, whichever
    // site it is for.
    if (findDlg_ || !site || !site->connection) return;
    CFtpFindDlg::Host host;
    host.startSearch = [this, siteItem](const std::string& pattern, const std::string& accept,
                                        const std::string& reject, std::pair<int64_t, int64_t> range,
                                        const std::string& folder, bool recursive) {
        FtpSite* s = model_->Site(siteItem);
        if (!s || !s->Ready()) return false;
        auto* link = static_cast<SessionLink*>(s->connection.get());
        // The filter is posted ahead of the search, so the worker has it in place when
        // SearchFolders starts listing. OnSearchDone puts the site's own filter back.
        link->Post([=](FtpConnection& c) { c.SetFilter(pattern, accept, reject, range.first, range.second); });
        link->WithQueue([folder, recursive](FtpTransferQueue& q) { return q.SearchFolders(folder, recursive); });
        return true;
    };
    host.stop = [this, siteItem] {
        if (FtpSite* s = model_->Site(siteItem); s && s->connection)
            s->connection->Post([](FtpConnection& c) { c.Stop(); });
    };
    // The window may close by itself, so it reports its end here. OpenFind and the search events
    // rely on these two fields to know whether a window is there.
    host.closed = [this] {
        findDlg_ = nullptr;
        findSite_ = 0;
    };
    std::string folder = site->connection->CurrentFolder();
    findDlg_ = new CFtpFindDlg(this, profile_, folder.empty() ? "/" : folder, std::move(host));
    findSite_ = siteItem;
    findDlg_->Show();
}

// True means that an attempt was started, not that the site is connected. A site that already has
// a connection is refused. Callers that need the connection leave a pending mark on the site, as
// Find and Retry do.
bool CFTPTreeView::ConnectSite(SiteItemId siteItem, const std::string& startFolder) {
    FtpSite* site = model_->Site(siteItem);
    if (!site || site->connection || !CanConnectSite(*site)) return false;
    connectItem_ = siteItem;
    // A saved password is looked up in the keyring on a worker; the login asks when none comes.
    const bool lookSite = site->savePassword && site->password.empty() && !site->anonymous;
    const bool lookFirewall = site->saveFirewallPassword && site->firewallPassword.empty();
    // The reason is also empty while the first probe has not answered yet, so a site opened right
    // at the start still tries the keyring.
    if ((lookSite || lookFirewall) && noKeyringReason_.empty()) {
        std::weak_ptr<bool> alive = alive_;
        plat::SecretKey siteKey = SiteSecretKey(*site, false), fwKey = SiteSecretKey(*site, true);
        // Keys are copied before the thread starts, as the site may not be touched off the UI
        // thread. When the keyring has nothing, the strings stay empty and StartConnect leaves the
        // site's passwords alone.
        std::thread([=, secrets = secrets_, keep = ownSecrets_] {
            std::string pw, fw;
            if (lookSite) pw = secrets->Lookup(siteKey).secret;
            if (lookFirewall) fw = secrets->Lookup(fwKey).secret;
            OnUi(alive, [=] { StartConnect(siteItem, startFolder, pw, fw); });
        }).detach();
        return true;
    }
    StartConnect(siteItem, startFolder, site->password, site->firewallPassword);
    return true;
}

void CFTPTreeView::StartConnect(SiteItemId siteItem, const std::string& startFolder, std::string password,
                                std::string firewallPassword) {
    FtpSite* site = model_->Site(siteItem);
    // Tested again because a keyring lookup may lie between ConnectSite and this call. The site
    // may have been deleted, or a second activation may already have connected it.
    if (!site || site->connection) return;
    // An empty answer does not overwrite a password the site already has, such as one typed while
    // the lookup was running.
    if (!password.empty()) site->password = password;
    if (!firewallPassword.empty()) site->firewallPassword = firewallPassword;
    auto link = std::make_unique<SessionLink>(*this, siteItem, StoredSettings());
    FtpConnectParams params;
    params.address = ConnectAddress(*site, startFolder);
    params.port = site->port ? site->port : 21;
    params.user = site->anonymous ? "anonymous" : site->user;
    params.password = site->password;
    params.account = site->account;
    params.firewallHost = site->firewallHost;
    params.firewallUser = site->firewallUser;
    params.firewallPassword = site->firewallPassword;
    params.firewallPort = site->firewallPort ? site->firewallPort : 21;
    params.firewallType = site->firewallType;
    params.passive = site->passive;
    const std::string caption = model_->Caption(siteItem);
    // The logon lists the start folder; that listing is shown and selected when it comes.
    link->Connect([params, caption, siteItem, p = site->namePattern, i = site->includeMasks,
                   e = site->excludeMasks](FtpConnection& c) {
        // Set before Connect, since the logon lists the start folder and that first listing should
        // already be filtered. A site without any masks keeps the connection's default.
        if (!p.empty() || !i.empty() || !e.empty()) c.SetFilter(p, i, e, 0, 0);
        c.SetSiteItem(siteItem);
        c.SetSiteName(caption);
        c.Connect(params);
    });
    const SessionLink* linkSeen = link.get();
    site->treeItem = siteItem;
    // The worker may already be sending events, but their UI calls wait until this function has
    // returned to the event loop. They therefore find the connection in place.
    site->connection = std::move(link);

    // The wait window stays while the engine reaches the server (until its greeting, or the
    // attempt's end); the logon and the listing go on behind it. Cancel ends the attempt.
    std::string text = LoadResourceText(65231);
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, caption);
    auto* wait = new ConnectWaitWindow(this, U(LoadResourceText(65525)), U(text));
    // Closes the site in the model, which ends the attempt. The window itself is then closed by
    // its own Cancel handler.
    wait->onCancel = [this, siteItem] { model_->SiteClosed(siteItem); };
    wait->onTick = [this, siteItem, linkSeen]() -> bool {
        FtpSite* s = model_->Site(siteItem);
        // The pointer is compared before it is used. If the site was closed, or closed and
        // connected again, it no longer matches, and the window closes without touching the old
        // link.
        if (!s || s->connection.get() != linkSeen) return true;
        return linkSeen->ConnectDone();
    };
    wait->Show();
}

void CFTPTreeView::TakeListing(SiteItemId siteItem, const std::string& path, RemoteItemList items, bool show) {
    // Applying the listing can delete and insert rows, and so change the selection, which is why
    // the selection is read only after this point.
    const SiteItemId folder = model_->ApplyListing(siteItem, path, std::move(items));
    if (!folder) return;
    // The renamed folder left the tree with the listing and came back under its new name: the
    // selection, which went with the old item, stays on it (a following Delete acts on it, not
    // on its parent).
    if (siteItem == renamedSite_ && !renamedPath_.empty()) {
        const SiteItemId renamed = model_->FindRemoteItem(siteItem, renamedPath_);
        // Acts only when the listing just applied is the one of the renamed folder's parent. Until
        // then the note is kept. For a rename to "/pub/new", a listing of "/" leaves it alone and
        // one of "/pub" uses it up.
        if (renamed && model_->Parent(renamed) == folder) {
            renamedSite_ = 0;
            renamedPath_.clear();
            // A selection the user made in the meantime wins, so the renamed folder is selected
            // only when the deletion left nothing selected.
            if (!tree_->GetSelection().IsOk()) {
                Select(renamed);
                return;
            }
        }
    }
    const SiteItemId selected = ItemOf(tree_->GetSelection());
    if (show && folder != selected) {
        // A folder the user asked for (the start folder, a typed address): the tree goes there,
        // and selecting it shows its new listing.
        const uint64_t shows = showCount_;
        const wxTreeItemId id = TreeItemOf(folder);
        if (id.IsOk()) {
            tree_->EnsureVisible(id);
            tree_->SelectItem(id);
        }
        // Selecting the row normally leads to ShowInList through OnSelChanged, and the count has
        // then changed. If it has not, for instance because the item has no row, the listing is
        // shown from here, so it appears exactly once per request.
        if (showCount_ == shows) ShowInList(folder, model_->GetRemotePath(folder), model_->Listing(folder));
        return;
    }
    // Any other listing (the folder an upload or a move went into, a late answer) only fills the
    // cache, unless it is the folder on show or the one selected.
    if (show || folder == selected || folder == currentItem_)
        ShowInList(folder, model_->GetRemotePath(folder), model_->Listing(folder));
}

FtpSettings CFTPTreeView::StoredSettings() const { return FtpSettings::FromOptions(ReadGeneralOptions(profile_)); }

void CFTPTreeView::ReloadSettings() {
    const FtpSettings settings = StoredSettings();
    model_->ForEachSite([&settings](SiteItemId, FtpSite& site) {
        // A site without a connection gives a null link and is skipped; it reads the stored
        // settings when it connects.
        if (auto* link = dynamic_cast<SessionLink*>(site.connection.get())) link->SetSettings(settings);
    });
}

// Any item of the site will do, since only its site is looked up. True means the listing was
// requested; it is shown and selected when it arrives. A busy or unconnected site, or an empty
// path, gives false.
bool CFTPTreeView::ListFolderToShow(SiteItemId anyItemOfSite, const std::string& remotePath) {
    FtpSite* site = model_->GetItemSite(anyItemOfSite);
    if (!site || !site->Ready() || remotePath.empty()) return false;
    auto* link = dynamic_cast<SessionLink*>(site->connection.get());
    if (!link) return false;
    link->ListFolderToShow(remotePath);
    return true;
}

}  // namespace orv::ftp::gui
