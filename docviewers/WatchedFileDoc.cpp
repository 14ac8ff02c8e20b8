/*
 * Ties a document to its file on disk. StartWatching sets up a watcher whose reports reach
 * OnFileChanged on the UI thread, which then reloads, asks or just informs, depending on the
 * owner's options and on unsaved edits. Publish and UpdateZip save first and then hand the file to
 * the owner. The alive_ token lets a call that comes late find out that the document is gone.
 */
#include "docviewers/WatchedFileDoc.h"

#include "common/FileChangeMonitor.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "docviewers/DocFileWatcher.h"
#include "docviewers/HexLayout.h"

namespace orv::docviewers {

std::string FormatHexText(std::string format, const std::vector<std::string>& args) {
    size_t at = 0;
    for (const std::string& a : args) {
        at = format.find("%s", at);
        // Arguments beyond the last placeholder are dropped; placeholders without an argument stay
        // in the text.
        if (at == std::string::npos) break;
        format.replace(at, 2, a);
        // Going on after the inserted text keeps a "%s" inside an argument from counting as a
        // placeholder: "%s of %s" with "a%s" and "b" gives "a%s of b".
        at += a.size();
    }
    return format;
}

// Watches the file on the monitor's thread and hands every report to the UI thread.
class CWatchedFileDoc::Watcher : public DocFileWatcher<HexDocOwner, CWatchedFileDoc> {
    using DocFileWatcher::DocFileWatcher;
};

CWatchedFileDoc::CWatchedFileDoc(HexDocOwner& owner) : owner_(owner), alive_(std::make_shared<bool>(true)) {}

CWatchedFileDoc::~CWatchedFileDoc() {
    // The token goes first, so a report still queued while the watcher is taken down finds it
    // expired.
    alive_.reset();
    watcher_.reset();
}

std::string CWatchedFileDoc::Title() const {
    return ShortenPathTitle((displayPath.empty() ? path : displayPath).string());
}

// Watched whatever "Notify Change" says now: it is read when the file changes, so turning it on
// later covers the documents already open.
void CWatchedFileDoc::StartWatching() {
    if (path.empty()) return;
    if (!watcher_) watcher_ = std::make_unique<Watcher>(owner_, alive_, *this);
    watcher_->AddFile(path);
    watcher_->Start();
}

void CWatchedFileDoc::StopWatching() {
    if (!watcher_) return;
    watcher_->Stop();
    watcher_->RemoveFile(path);
}

void CWatchedFileDoc::OnFileChanged(int flags) {
    // With "Notify Change" off the report is dropped here, even when "Auto Reload" is on.
    if (!owner_.NotifyChange()) return;
    owner_.Beep();
    owner_.FlashUntilActive();
    const std::string shown = path.string();
    if (flags & (1 | CFileChangeMonitor::kSizeChanged | CFileChangeMonitor::kNewer)) {
        NoteChangedOnDisk();
        if (owner_.AutoReload() && !modified_) {
            Reload();
            return;
        }
        if (asking_) return;  // one question at a time; its reload reads the latest state
        asking_ = true;
        const std::string text = FormatHexText(LoadResourceText(modified_ ? 47105 : 4178), {shown});
        owner_.GetNotifier().AskAsync(
            Question::Confirm(NoticeKind::Question, text, NoticeButtons::YesNo, NoticeAnswer::No),
            [alive = std::weak_ptr<bool>(alive_), this](Answer a) {
                // The answer may come after the document has closed, so the token is checked
                // before any member is touched.
                if (!alive.lock()) return;
                asking_ = false;
                if (a.button == NoticeAnswer::Yes) Reload();
            });
        return;
    }
    if ((flags & CFileChangeMonitor::kUnopenable) && !owner_.AutoReload()) {
        NoteChangedOnDisk();
        owner_.GetNotifier().Show(NoticeKind::Information, FormatHexText(LoadResourceText(4189), {shown}));
    }
}

bool CWatchedFileDoc::CanPublish() const {
    return openMode == orv::app::kOpenFtpDownload && !secondPath.empty() && owner_.CanPublishFiles();
}

bool CWatchedFileDoc::Publish() {
    if (!CanPublish()) return false;
    if (!SaveForCommand()) return false;
    return owner_.PublishFile(path, secondPath.string());
}

bool CWatchedFileDoc::CanUpdateZip() const {
    return openMode == orv::app::kOpenArchiveCopy && !displayPath.empty() && !secondPath.empty() &&
           owner_.CanUpdateZipItems();
}

bool CWatchedFileDoc::UpdateZip() {
    if (!CanUpdateZip()) return false;
    if (!SaveForCommand()) return false;
    // For an archive copy displayPath is the name of the entry and secondPath the archive.
    return owner_.UpdateZipItem(path, displayPath.string(), secondPath);
}

}  // namespace orv::docviewers
