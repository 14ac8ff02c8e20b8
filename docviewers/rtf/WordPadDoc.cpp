#include "docviewers/rtf/WordPadDoc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/FileChangeMonitor.h"
#include "docviewers/DocFileWatcher.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "common/TempFolder.h"
#include "docviewers/HexLayout.h"
#include "docviewers/rtf/RtfReader.h"
#include "docviewers/rtf/WordPadRules.h"
#include "docviewers/textsearch/DocumentText.h"
#include "platform/fs/AtomicOutputFile.h"
#include "platform/fs/UniqueFd.h"

namespace orv::docviewers {

namespace {

constexpr size_t kMaxFileBytes = size_t(1) << 30;

std::string Replace1(std::string text, const std::string& value) {
    for (const char* key : {"%1", "%s"}) {
        const size_t at = text.find(key);
        if (at != std::string::npos) return text.replace(at, 2, value);
    }
    return text;
}

// The whole file; false with errno in *err.
bool ReadWholeFile(const std::filesystem::path& file, std::string& out, int* err) {
    plat::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        *err = errno;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *err = EISDIR;
        return false;
    }
    if (size_t(st.st_size) > kMaxFileBytes) {
        *err = EFBIG;
        return false;
    }
    out.clear();
    out.reserve(size_t(st.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *err = errno;
            return false;
        }
        if (n == 0) break;
        if (out.size() + size_t(n) > kMaxFileBytes) {
            *err = EFBIG;
            return false;
        }
        out.append(buf, size_t(n));
    }
    return true;
}

}  // namespace

// Watches the file on the monitor's thread and hands every report to the UI thread.
class CWordPadDoc::Watcher : public DocFileWatcher<WordPadDocOwner, CWordPadDoc> {
    using DocFileWatcher::DocFileWatcher;
};

CWordPadDoc::CWordPadDoc(WordPadDocOwner& owner) : owner_(owner), alive_(std::make_shared<bool>(true)) {}

CWordPadDoc::~CWordPadDoc() {
    alive_.reset();
    watcher_.reset();
}

std::string CWordPadDoc::Title() const { return ShortenPathTitle((displayPath.empty() ? path : displayPath).string()); }

void CWordPadDoc::ShowFileError(int err, bool writing, const std::filesystem::path& file) {
    std::string text = Replace1(LoadResourceText(rtf::FileErrorTextId(err, writing)), file.string());
    if (writing) text = Replace1(LoadResourceText(30199), file.string()) + "\n\n" + text;
    if (err) text += std::string("\n(") + std::strerror(err) + ")";
    owner_.GetNotifier().Show(NoticeKind::Warning, text);
}

bool CWordPadDoc::Load(const std::filesystem::path& file, std::string* error, int* err) {
    (void)error;
    const uint16_t code = typeCode;
    rtf::Document doc;
    bool rtf = false, imported = false;
    if (code >= doc::kCodeAmiPro && code <= doc::kCodeWorks) {
        std::string text;
        if (doc::ImportDocumentText(file, text) != doc::TextResult::Ok) {
            *err = EIO;
            return false;
        }
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        doc = rtf::ReadPlainText(text);
        imported = true;
    } else {
        std::string bytes;
        if (!ReadWholeFile(file, bytes, err)) return false;
        if (rtf::ReadRtf(bytes, doc) == rtf::RtfReadResult::Ok) {
            rtf = true;
        } else {
            doc = rtf::ReadPlainText(bytes);
            // Text opened as RTF is an RTF document from then on.
            rtf = code == doc::kCodeRtf;
        }
    }
    model_ = std::move(doc);
    rtf_ = rtf;
    imported_ = imported;
    if (typeCode == 0) typeCode = rtf ? doc::kCodeRtf : doc::kCodePlainText;
    modified_ = false;
    return true;
}

bool CWordPadDoc::Open(const std::filesystem::path& file) {
    int err = 0;
    if (!Load(file, nullptr, &err)) {
        ShowFileError(err, false, displayPath.empty() ? file : displayPath);
        return false;
    }
    StopWatching();
    path = file;
    if (displayPath.empty()) displayPath = file;
    if (openMode == orv::app::kOpenFtpDownload && secondPath.empty()) secondPath = owner_.RemoteOrigin(file);
    StartWatching();
    if (onModelReplaced) onModelReplaced();
    return true;
}

bool CWordPadDoc::Reload() {
    int err = 0;
    if (path.empty() || !Load(path, nullptr, &err)) return false;
    StopWatching();
    StartWatching();
    if (onModelReplaced) onModelReplaced();
    return true;
}

void CWordPadDoc::StartWatching() {
    if (!owner_.NotifyChange() || path.empty()) return;
    if (!watcher_) watcher_ = std::make_unique<Watcher>(owner_, alive_, *this);
    watcher_->AddFile(path);
    watcher_->Start();
}

void CWordPadDoc::StopWatching() {
    if (!watcher_) return;
    watcher_->Stop();
    watcher_->RemoveFile(path);
}

bool CWordPadDoc::DoSave(const std::filesystem::path& given) {
    // The text of an older word-processor file is never written over that file.
    const std::filesystem::path start = imported_ ? std::filesystem::path() : given;
    std::string title = Title();
    if (imported_) title = std::filesystem::path(path).replace_extension().string();
    rtf::SaveDecision d = rtf::DecideSave(start, rtf_, title);
    std::filesystem::path target = start;
    int filter = d.filter;
    if (d.showDialog) {
        std::string name = d.proposedName;
        for (;;) {
            if (!owner_.AskSaveName(name, filter)) {
                // Cancelled: the file stays watched as before.
                StopWatching();
                StartWatching();
                return false;
            }
            if (!rtf::AsksDropFormatting(rtf_, filter)) break;
            // No returns to the dialog with the name kept.
            if (owner_.AskYesNo(Replace1(LoadResourceText(65144), Title()))) break;
        }
        target = name;
    }
    if (target.empty()) return false;
    const bool writeRtf = rtf::FilterWritesRtf(filter);
    if (syncFromView) syncFromView();
    const std::string bytes = writeRtf ? rtf::WriteRtf(model_) : rtf::WritePlainText(model_);
    plat::AtomicOutputFile out;
    const bool ok = out.Open(target) && out.Write(bytes) && out.Commit();
    if (!ok) {
        const int err = out.ErrorNumber();
        out.Abort();
        StopWatching();
        StartWatching();  // the old file is still the document's, and still watched
        ShowFileError(err, true, target);
        return false;
    }
    StopWatching();
    path = target;
    displayPath = target;
    rtf_ = writeRtf;
    imported_ = false;
    typeCode = writeRtf ? doc::kCodeRtf : doc::kCodePlainText;
    modified_ = false;
    owner_.AddToFileHistory(target);
    StartWatching();
    return true;
}

void CWordPadDoc::OnFileChanged(int flags) {
    if (!owner_.NotifyChange()) return;
    owner_.Beep();
    owner_.FlashUntilActive();
    const std::string shown = path.string();
    if (flags & (1 | CFileChangeMonitor::kSizeChanged | CFileChangeMonitor::kNewer)) {
        // Unsaved edits are never dropped without a question, "Auto Reload" or not.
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
                if (!alive.lock()) return;
                asking_ = false;
                if (a.button == NoticeAnswer::Yes) Reload();
            });
        return;
    }
    if ((flags & CFileChangeMonitor::kUnopenable) && !owner_.AutoReload())
        owner_.GetNotifier().Show(NoticeKind::Information, FormatHexText(LoadResourceText(4189), {shown}));
}

bool CWordPadDoc::SaveForCommand() { return !modified_ || Save(); }

bool CWordPadDoc::CanPublish() const {
    return openMode == orv::app::kOpenFtpDownload && !secondPath.empty() && owner_.CanPublishFiles();
}

bool CWordPadDoc::Publish() {
    if (!CanPublish()) return false;
    // The file goes up only as saved: a failed or cancelled save stops here.
    if (!SaveForCommand()) return false;
    return owner_.PublishFile(path, secondPath.string());
}

bool CWordPadDoc::CanUpdateZip() const {
    return openMode == orv::app::kOpenArchiveCopy && !displayPath.empty() && !secondPath.empty() &&
           owner_.CanUpdateZipItems();
}

bool CWordPadDoc::UpdateZip() {
    if (!CanUpdateZip()) return false;
    if (!SaveForCommand()) return false;
    return owner_.UpdateZipItem(path, displayPath.string(), secondPath);
}

bool CWordPadDoc::SendViaEmail() {
    if (!CanSendViaEmail()) return false;
    if (syncFromView) syncFromView();
    // A copy named after the title, in a folder of its own inside the private temporary folder.
    std::string folder = (ProgramTempFolder() / "mail-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return false;
    const std::filesystem::path copy =
        std::filesystem::path(folder) /
        rtf::MailCopyName((displayPath.empty() ? path : displayPath).filename().string(), rtf_);
    plat::AtomicOutputFile out;
    if (!(out.Open(copy) && out.Write(rtf_ ? rtf::WriteRtf(model_) : rtf::WritePlainText(model_)) && out.Commit())) {
        ShowFileError(out.ErrorNumber(), true, copy);
        return false;
    }
    return owner_.MailFiles({copy});
}

}  // namespace orv::docviewers
