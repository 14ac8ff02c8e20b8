/*
 * Ties one text buffer to its file: opening, saving, reloading, reacting to changes made outside,
 * and handing the saved file on. Text moves through m_buffer; messages, questions, file watching
 * and caret handling go through m_owner. Questions are answered in callbacks, so m_questionOpen,
 * m_pendingFlags and m_reloadWaitsForDrag carry unfinished work from one call to the next. Save()
 * and Reload() stop the watch before they touch the file and start it again afterwards. Two free
 * functions shorten a path for a title and prune stored positions.
 */
#include "texteditor/EditDocument.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string_view>

#include <algorithm>

#include "common/ResourceText.h"
#include "texteditor/RegistryAccess.h"
#include "texteditor/SourceTypes.h"

namespace orv {

namespace {

// The string's "%s" places filled in order.
std::string FormatText(unsigned id, std::initializer_list<std::string_view> args) {
    std::string text = LoadResourceText(id);
    size_t from = 0;
    for (std::string_view arg : args) {
        size_t at = text.find("%s", from);
        if (at == std::string::npos) break;
        text.replace(at, 2, arg);
        // The search goes on behind the inserted text, so a "%s" inside a file name is not taken
        // for a place to fill. Arguments left over are dropped, and places left over stay as they
        // are.
        from = at + arg.size();
    }
    return text;
}

// Why a text that begins as UTF-16 was opened read-only, when it was.
void TellOfUtf16Damage(EditDocumentOwner& owner, const CCrystalTextBuffer& buffer, const std::string& path) {
    const Utf16Damage damage = buffer.QueryUtf16Damage();
    if (damage == Utf16Damage::NotDamaged) return;
    const std::string why =
        LoadResourceText(damage == Utf16Damage::OddLength ? IDS_UTF16_ODD_LENGTH : IDS_UTF16_HALF_CHARACTER);
    owner.ShowMessage(NoticeKind::Warning, FormatText(IDS_UTF16_READ_ONLY, {path, why}));
}

// Compares without regard to case, byte by byte, so "a.HTM" and "b.htm" match. The casts matter
// because tolower() is undefined for negative char values.
bool SameExtension(const std::string& a, const std::string& b) {
    std::string x = ExtensionOfPath(a), y = ExtensionOfPath(b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(x[i])) != std::tolower(static_cast<unsigned char>(y[i])))
            return false;
    return true;
}

}  // namespace

EditDocument::EditDocument(CCrystalTextBuffer& buffer, EditDocumentOwner& owner, EditDocumentOptions options)
    : m_buffer(buffer), m_owner(owner), m_options(options) {}

// Watched whatever "Notify Change" says now: it is read when the file changes, so turning it on
// later covers the documents already open.
void EditDocument::Watch() {
    if (!m_path.empty()) m_owner.StartWatching(m_path);
}

void EditDocument::Unwatch() {
    if (!m_path.empty()) m_owner.StopWatching(m_path);
}

bool EditDocument::Open(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Kept at once, since later library calls may overwrite errno.
        const int err = errno;
        if (err != ENOENT) {
            m_owner.ShowMessage(NoticeKind::Error, FormatText(IDS_FILE_CANNOT_OPEN, {path, std::strerror(err)}));
            return false;
        }
        // Only a file that does not exist yet starts as an empty document under its name.
        m_buffer.ClearAll();
        m_buffer.StartEmpty(LINE_END_CRLF);
        // There is no file to watch yet; the first successful Save() starts the watch.
        m_path = path;
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        // A folder, FIFO or device: reading would fail or wait for a writer forever.
        m_owner.ShowMessage(NoticeKind::Error,
                            FormatText(IDS_FILE_CANNOT_OPEN,
                                       {path, S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file"}));
        return false;
    }
    if (!m_buffer.ReplaceFromTextFile(path, -1)) {
        m_owner.ShowMessage(NoticeKind::Error, FormatText(IDS_FILE_CANNOT_OPEN, {path, m_buffer.QueryLastFileError()}));
        return false;
    }
    // Set only after the text has loaded, so a failed open leaves the document's former name in
    // place.
    m_path = path;
    Watch();
    TellOfUtf16Damage(m_owner, m_buffer, path);
    return true;
}

// An empty argument means the current path; with neither there is nothing to write and the result
// is false.
bool EditDocument::Save(const std::string& pathIn) {
    const std::string path = pathIn.empty() ? m_path : pathIn;
    if (path.empty()) return false;
    // Compared while m_path still holds the old name. A document without a name skips this.
    if (!m_path.empty() && !SameExtension(m_path, path)) m_owner.ApplySourceType(path);
    // Stops the watch on the old path, so the write below is not taken for a change from outside.
    // A failed write resumes it on that same path.
    Unwatch();
    if (!m_buffer.WriteTextFile(path, -1, true)) {
        Watch();
        std::string text = FormatText(IDS_FILE_CANNOT_SAVE, {path});
        if (!m_buffer.QueryLastFileError().empty()) text += "\n" + m_buffer.QueryLastFileError();
        if (!m_buffer.QueryKeptTempFile().empty())
            text += "\n" + FormatText(IDS_FILE_TEMP_KEPT, {m_buffer.QueryKeptTempFile()});
        m_owner.ShowMessage(NoticeKind::Error, text);
        return false;
    }
    // Must be worked out before m_path takes the new name, and Watch() must come after that,
    // because it uses m_path.
    const bool renamed = path != m_path;
    m_path = path;
    Watch();
    if (renamed) m_owner.Renamed(path);
    m_owner.AddToFileHistory(path);
    m_owner.RefreshHtmlPane();
    return true;
}

// Asks for a path when there is no name or when the file exists but cannot be written. A named
// file that does not exist goes straight to Save(), which creates it. False, also after an empty
// answer, stops the callers that need a saved file.
bool EditDocument::SaveCommand() {
    if (m_path.empty() || (::access(m_path.c_str(), F_OK) == 0 && ::access(m_path.c_str(), W_OK) != 0)) {
        const std::string target = m_owner.AskSaveAsPath(m_path);
        if (target.empty()) return false;
        return Save(target);
    }
    return Save();
}

void EditDocument::Close() {
    if (m_closed) return;
    // Set first: from here on watch reports, drag ends and pending flags are ignored, and a second
    // Close() does nothing.
    m_closed = true;
    Unwatch();
    if (m_options.rememberPos && !m_path.empty()) {
        TextPos caret;
        if (m_owner.QueryCaret(caret)) {
            RememberedPosition pos;
            pos.time = static_cast<uint32_t>(std::time(nullptr));
            pos.charIndex = caret.x;
            pos.line = caret.y;
            m_owner.WriteRememberedPosition(m_path, pos);
        }
    }
}

// Loads the file again without asking; callers settle the matter of unsaved text first. When
// given, done is called exactly once on each path, with false when a drag postpones the reload, so
// the caller can finish its own work at once.
void EditDocument::DoReload(const std::function<void(bool)>& done) {
    if (m_owner.DragInProgress()) {
        // The drag may move text out of this buffer when it ends; reload after it.
        m_reloadWaitsForDrag = true;
        if (done) done(false);
        return;
    }
    // Taken before the text is replaced and put back only on success, when the old position has to
    // be found in new text.
    m_owner.SaveCaret();
    const bool ok = m_buffer.ReplaceFromTextFile(m_path, -1);
    if (ok) {
        m_buffer.SetModifiedState(false);
        m_owner.RestoreCaret();
        TellOfUtf16Damage(m_owner, m_buffer, m_path);
    } else {
        // The text stays as it was (still unsaved when it was modified).
        m_owner.ShowMessage(NoticeKind::Error,
                            FormatText(IDS_FILE_RELOAD_FAILED, {m_path, m_buffer.QueryLastFileError()}));
    }
    m_owner.RedrawViews();
    if (done) done(ok);
}

// Reload on request. It refuses while a question is open, so two questions never stand at once.
void EditDocument::Reload(std::function<void(bool)> done) {
    if (m_path.empty() || m_questionOpen) {
        if (done) done(false);
        return;
    }
    struct stat st {};
    if (::stat(m_path.c_str(), &st) != 0) {
        m_owner.ShowMessage(NoticeKind::Information, LoadResourceText(IDS_FILE_DOES_NOT_EXIST));
        if (done) done(false);
        return;
    }
    Unwatch();
    // Balances the Unwatch() above, so each way out from here has to go through it. It holds a
    // copy of done because the answer may come after Reload() has returned.
    auto finish = [this, done](bool reloaded) {
        Watch();
        m_owner.RefreshHtmlPane();
        if (done) done(reloaded);
    };
    if (!m_buffer.IsModified()) {
        DoReload(finish);
        return;
    }
    m_questionOpen = true;
    m_owner.Ask(Question::Confirm(NoticeKind::Question, FormatText(IDS_SAVE_CHANGES, {m_path}),
                                  NoticeButtons::YesNoCancel, NoticeAnswer::Cancel),
                [this, finish](Answer answer) {
                    m_questionOpen = false;
                    bool go = answer.button == NoticeAnswer::No;
                    // A failed save leaves go false, so the unsaved text is not replaced by the
                    // file.
                    if (answer.button == NoticeAnswer::Yes) go = Save();
                    if (go)
                        DoReload(finish);
                    else
                        finish(false);
                    // Comes last, so reports held back during the question are handled after the
                    // reload and with the watch running again.
                    QuestionAnswered();
                });
}

void EditDocument::OnWatchedFileChanged(int flags) {
    if (!m_options.notifyChange || m_closed) return;
    if (m_questionOpen) {
        // Reports are merged bit by bit, so several changes during one question lead to one
        // follow-up.
        m_pendingFlags |= flags;
        return;
    }
    HandleChange(flags);
}

void EditDocument::HandleChange(int flags) {
    m_owner.DrawAttention();
    // A change to the content goes before a deletion: when both are reported, only the reload is
    // dealt with.
    if (flags & (1 | kFileSizeChanged | kFileNewer)) {
        // "Auto Reload" takes a change in silence only while nothing would be lost.
        if (m_options.autoReload && !m_buffer.IsModified()) {
            DoReload({});
            return;
        }
        AskReloadAfterChange(flags);
        return;
    }
    if ((flags & kFileGone) && !m_options.autoReload)
        m_owner.ShowMessage(NoticeKind::Information, FormatText(IDS_FILE_DELETED, {m_path}));
}

void EditDocument::AskReloadAfterChange(int /*flags*/) {
    // Set before asking, so that watch reports arriving from now on are collected rather than
    // opening another question.
    m_questionOpen = true;
    m_owner.Ask(Question::Confirm(NoticeKind::Question, FormatText(IDS_FILE_CHANGED_RELOAD, {m_path}),
                                  NoticeButtons::YesNo, NoticeAnswer::No),
                [this](Answer answer) {
                    m_questionOpen = false;
                    if (answer.button == NoticeAnswer::Yes && !m_closed) {
                        // Reports that came while the question was open are answered by this reload.
                        m_pendingFlags &= ~(1 | kFileSizeChanged | kFileNewer);
                        DoReload({});
                    }
                    // After No the collected flags are still complete, so a change reported during
                    // the question is asked about again. After Yes only other flags, such as
                    // kFileGone, are left.
                    QuestionAnswered();
                });
}

void EditDocument::QuestionAnswered() {
    if (m_closed || m_questionOpen) return;
    const int flags = m_pendingFlags;
    // Cleared before handling, because HandleChange() may open a new question that collects flags
    // afresh.
    m_pendingFlags = 0;
    if (flags) HandleChange(flags);
}

void EditDocument::DragEnded() {
    if (!m_reloadWaitsForDrag || m_closed) return;
    // Cleared first, since DoReload() sets it again if another drag is in progress. The modified
    // state is tested anew because the drag itself may have changed the text.
    m_reloadWaitsForDrag = false;
    if (m_options.autoReload && !m_buffer.IsModified())
        DoReload({});
    else
        AskReloadAfterChange(kFileNewer);
}

void EditDocument::SendViaEmail() {
    std::vector<std::string> paths;
    if (!m_path.empty()) paths.push_back(m_path);
    m_owner.MailFiles(paths);
}

bool EditDocument::CanPublish() const { return !secondPath.empty() && openMode == kDocOpenFromFtp; }

void EditDocument::Publish() {
    if (!CanPublish() || !SaveCommand()) return;
    // m_path is read after SaveCommand(), which may have moved the document to another path.
    m_owner.UploadToFtp(secondPath, m_path);
}

bool EditDocument::CanUpdateZip() const {
    return !secondPath.empty() && !archivePath.empty() && openMode == kDocOpenFromZip;
}

void EditDocument::UpdateZip() {
    if (!CanUpdateZip() || !SaveCommand()) return;
    m_owner.UpdateZipItem(m_path, secondPath, archivePath);
}

void EditDocument::OpenInTextavo() {
    if (m_path.empty() || !SaveCommand()) return;
    m_owner.OpenInEditor(m_path);
}

// Lengths are in bytes. With maxChars 20, "/home/me/docs/work/a.txt" (24) gets the head
// "/home/..." (9). Adding "/a.txt" makes 15 and "/work/a.txt" makes 20, while "/docs" would make
// 25, so the result is "/home/.../work/a.txt".
std::string AbbreviatePathTitle(const std::string& path, size_t maxChars) {
    if (path.size() <= maxChars) return path;
    const size_t lastSlash = path.rfind('/');
    if (lastSlash == std::string::npos) return path;
    // The head is the first folder ("/home"), then "/..." and as many tail parts as fit.
    const size_t headEnd = path.find('/', 1);
    const std::string head = path.substr(0, headEnd) + "/...";
    size_t tailStart = lastSlash;
    // When even the last part does not fit behind the head, the bare file name is returned,
    // whatever its length.
    if (head.size() + (path.size() - tailStart) > maxChars) return path.substr(lastSlash + 1);
    for (;;) {
        if (tailStart == 0) break;
        const size_t prev = path.rfind('/', tailStart - 1);
        // Stops at the end of the first folder, which the head already shows.
        if (prev == std::string::npos || prev <= headEnd) break;
        if (head.size() + (path.size() - prev) > maxChars) break;
        tailStart = prev;
    }
    return head + path.substr(tailStart);
}

// Deletes up to drop of the oldest entries once there are more than cap, and returns how many
// went. With cap 100 and drop 20, 101 entries shrink to 81, so pruning is not needed again at the
// next new entry.
int PruneRememberedPositions(HREGKEY root, const std::string& keyPath, uint32_t now, size_t cap, size_t drop) {
    RegistryKey key;
    if (!key.Open(root, (keyPath + "\\Remembered").c_str(), KEY_READ_WRITE)) return 0;
    struct Entry {
        std::string name;
        uint32_t time;
    };
    std::vector<Entry> entries;
    std::string name;
    RegistryValue v;
    for (bool more = key.FirstValue(name, v); more; more = key.NextValue(name, v)) {
        // Values of another type or size are neither counted nor deleted.
        if (v.type != REG_BINARY || v.data.size() < 4 || v.data.size() > 12) continue;
        // The first four bytes are the time, lowest byte first: E8 03 00 00 gives 1000.
        const uint32_t time =
            uint32_t(v.data[0]) | uint32_t(v.data[1]) << 8 | uint32_t(v.data[2]) << 16 | uint32_t(v.data[3]) << 24;
        entries.push_back({name, time});
    }
    // The scan is over before anything is deleted, so deletions cannot disturb the enumeration.
    key.EndValueScan();
    if (entries.size() <= cap) return 0;
    // Times in the future beyond the slack are taken as damaged and left alone.
    const uint64_t limit = uint64_t(now) + 1000;
    // These entries did count towards cap above. The limit is a 64-bit sum, so a time near the
    // 32-bit maximum does not wrap to a small one.
    std::erase_if(entries, [limit](const Entry& e) { return e.time >= limit; });
    // Oldest first; entries with equal times keep the order of the scan.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
    int deleted = 0;
    for (size_t i = 0; i < entries.size() && i < drop; ++i)
        if (key.DeleteEntry(nullptr, entries[i].name.c_str())) ++deleted;
    return deleted;
}

}  // namespace orv
