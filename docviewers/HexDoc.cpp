#include "docviewers/HexDoc.h"

#include <cstring>

#include "common/FileChangeMonitor.h"
#include "docviewers/DocFileWatcher.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "docviewers/HexLayout.h"

namespace orv::docviewers {

std::string FormatHexText(std::string format, const std::vector<std::string>& args) {
    size_t at = 0;
    for (const std::string& a : args) {
        at = format.find("%s", at);
        if (at == std::string::npos) break;
        format.replace(at, 2, a);
        at += a.size();
    }
    return format;
}

// Watches the file on the monitor's thread and hands every report to the UI thread.
class COrvixHexDoc::Watcher : public DocFileWatcher<HexDocOwner, COrvixHexDoc> {
    using DocFileWatcher::DocFileWatcher;
};

COrvixHexDoc::COrvixHexDoc(HexDocOwner& owner) : owner_(owner), alive_(std::make_shared<bool>(true)) {}

COrvixHexDoc::~COrvixHexDoc() {
    alive_.reset();
    watcher_.reset();
}

bool COrvixHexDoc::Open(const std::filesystem::path& file) {
    HexOpenResult why = HexOpenResult::Ok;
    int err = 0;
    auto source = HexByteSource::Open(file, &why, &err);
    if (!source) {
        const std::string shown = (displayPath.empty() ? file : displayPath).string();
        if (why == HexOpenResult::NotRegular)
            owner_.GetNotifier().Show(NoticeKind::Error, FormatHexText(LoadResourceText(47100), {shown}));
        else
            owner_.GetNotifier().Show(NoticeKind::Error,
                                      FormatHexText(LoadResourceText(47101), {shown, std::strerror(err)}));
        return false;
    }
    StopWatching();
    data_ = HexPieceTable(std::move(source));
    path = file;
    if (displayPath.empty()) displayPath = file;
    if (openMode == orv::app::kOpenFtpDownload && secondPath.empty()) secondPath = owner_.RemoteOrigin(file);
    modified_ = false;
    changedOnDisk_ = false;
    StartWatching();
    return true;
}

bool COrvixHexDoc::Reload() {
    auto source = HexByteSource::Open(path);
    if (!source) return false;
    data_ = HexPieceTable(std::move(source));
    modified_ = false;
    changedOnDisk_ = false;
    StopWatching();
    StartWatching();
    if (onDataReplaced) onDataReplaced();
    return true;
}

void COrvixHexDoc::StartWatching() {
    if (!owner_.NotifyChange() || path.empty()) return;
    if (!watcher_) watcher_ = std::make_unique<Watcher>(owner_, alive_, *this);
    watcher_->AddFile(path);
    watcher_->Start();
}

void COrvixHexDoc::StopWatching() {
    if (!watcher_) return;
    watcher_->Stop();
    watcher_->RemoveFile(path);
}

size_t COrvixHexDoc::GetBytes(uint64_t offset, uint8_t* out, size_t count, bool* unreadable) const {
    bool missing = false;
    const size_t n = data_.GetBytes(offset, out, count, &missing);
    if (missing) changedOnDisk_ = true;
    if (unreadable) *unreadable = missing;
    return n;
}

std::string COrvixHexDoc::Title() const {
    return ShortenPathTitle((displayPath.empty() ? path : displayPath).string());
}

bool COrvixHexDoc::SaveAs(const std::filesystem::path& target) {
    if (target.empty()) return false;
    const bool watching = watcher_ != nullptr;
    StopWatching();
    HexSaveResult r = SaveHexPieces(data_, target);
    bool reopened = false;
    if (r.ok) {
        // The saved file becomes the document's bytes (the old descriptor shows the old file).
        if (auto source = HexByteSource::Open(target)) {
            data_ = HexPieceTable(std::move(source));
            reopened = true;
        }
        path = target;
        displayPath = target;
        modified_ = false;
        changedOnDisk_ = false;
        owner_.AddToFileHistory(target);
    }
    if (watching || owner_.NotifyChange()) StartWatching();
    if (!r.ok) {
        std::string text = FormatHexText(LoadResourceText(30199), {target.string()});
        if (r.missingBytes)
            text += "\n\n" + FormatHexText(LoadResourceText(47102), {target.string()});
        else if (!r.error.empty())
            text += "\n\n" + r.error;
        owner_.GetNotifier().Show(NoticeKind::Error, text);
        return false;
    }
    if (reopened && onDataReplaced) onDataReplaced();
    return true;
}

void COrvixHexDoc::OnFileChanged(int flags) {
    if (!owner_.NotifyChange()) return;
    owner_.Beep();
    owner_.FlashUntilActive();
    const std::string shown = path.string();
    if (flags & (1 | CFileChangeMonitor::kSizeChanged | CFileChangeMonitor::kNewer)) {
        changedOnDisk_ = true;
        // Unsaved edits are never dropped without a question, "Auto Reload" or not.
        if (owner_.AutoReload() && !modified_) {
            Reload();
            return;
        }
        if (asking_) return;  // one question at a time; it reloads the latest state anyway
        asking_ = true;
        const std::string text = FormatHexText(LoadResourceText(modified_ ? 47105 : 4178), {shown});
        owner_.GetNotifier().AskAsync(
            Question::Confirm(NoticeKind::Question, text, NoticeButtons::YesNo, NoticeAnswer::No),
            [alive = std::weak_ptr<bool>(alive_), this](Answer a) {
                if (!alive.lock()) return;
                asking_ = false;
                if (a.button == NoticeAnswer::Yes) Reload();
            });
        return;
    }
    if ((flags & CFileChangeMonitor::kUnopenable) && !owner_.AutoReload()) {
        changedOnDisk_ = true;
        owner_.GetNotifier().Show(NoticeKind::Information, FormatHexText(LoadResourceText(4189), {shown}));
    }
}

bool COrvixHexDoc::SaveForCommand() { return !modified_ || Save(); }

bool COrvixHexDoc::CanPublish() const {
    return openMode == orv::app::kOpenFtpDownload && !secondPath.empty() && owner_.CanPublishFiles();
}

bool COrvixHexDoc::Publish() {
    if (!CanPublish()) return false;
    // The file goes up only as saved: a failed or refused save stops here.
    if (!SaveForCommand()) return false;
    return owner_.PublishFile(path, secondPath.string());
}

bool COrvixHexDoc::SendViaEmail() {
    if (!CanSendViaEmail()) return false;
    if (!SaveForCommand()) return false;
    return owner_.MailFiles({path});
}

bool COrvixHexDoc::CanUpdateZip() const {
    return openMode == orv::app::kOpenArchiveCopy && !displayPath.empty() && !secondPath.empty() &&
           owner_.CanUpdateZipItems();
}

bool COrvixHexDoc::UpdateZip() {
    if (!CanUpdateZip()) return false;
    if (!SaveForCommand()) return false;
    return owner_.UpdateZipItem(path, displayPath.string(), secondPath);
}

}  // namespace orv::docviewers
