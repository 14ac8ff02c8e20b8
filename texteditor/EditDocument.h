// The decisions of an editor document: opening, saving, closing and reloading its file, the
// reaction to changes of the file on disk, and the document commands that save first (Publish,
// Update ZIP, opening in the separate editor). Windows, message boxes, the change monitor and
// the other programs are reached through EditDocumentOwner, so the rules run headless.
//
// Rules that keep text safe:
//  - only a missing file opens as an empty document; a file that exists but cannot be read
//    fails the open (a later save would otherwise write an empty file over it);
//  - a reload reads into a fresh store and swaps it in only when the whole read succeeded;
//  - a modified document is always asked before it is reloaded, "Auto Reload" or not;
//  - a command that saves first stops when the save fails or is cancelled.
// Every question goes out asynchronously and only one is open at a time: changes reported
// while one is open are merged and looked at after its answer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/CaptionMarker.h"
#include "common/Notifier.h"
#include "texteditor/TextBuffer.h"

namespace orv {

struct RememberedPosition;
struct RegistryKeyHandle;

// String-table texts of the document.
constexpr unsigned IDS_FILE_CHANGED_RELOAD = 4178;   // "%s ... modified outside ... reload it ?"
constexpr unsigned IDS_FILE_DELETED = 4189;          // "%s ... deleted or renamed."
constexpr unsigned IDS_FILE_CANNOT_SAVE = 30199;     // "File %s cannot be saved."
constexpr unsigned IDS_FILE_DOES_NOT_EXIST = 8700;   // "File does not exist."
constexpr unsigned IDS_FILE_CANNOT_OPEN = 8701;      // "File %s cannot be opened.\n%s"
constexpr unsigned IDS_FILE_RELOAD_FAILED = 8702;    // "File %s cannot be read again ... kept.\n%s"
constexpr unsigned IDS_FILE_TEMP_KEPT = 8703;        // "The text was written to %s."
constexpr unsigned IDS_SAVE_CHANGES = 8704;          // "Save changes to %s?"
constexpr unsigned IDS_UTF16_READ_ONLY = 8705;       // "%s begins as UTF-16 text, but %s. ... read-only ..."
constexpr unsigned IDS_UTF16_ODD_LENGTH = 8706;      // "its length is an odd number of bytes"
constexpr unsigned IDS_UTF16_HALF_CHARACTER = 8707;  // "it holds half of a character"

// Bits of a change report (the file change monitor's).
constexpr int kFileSizeChanged = 2;
constexpr int kFileNewer = 4;
constexpr int kFileGone = 8;

// Open modes of a document: extracted from a ZIP archive, downloaded from an FTP site.
constexpr int kDocOpenFromZip = 2;
constexpr int kDocOpenFromFtp = 4;

struct EditDocumentOptions {
    bool notifyChange = false;  // react to changes of the file on disk (it is watched either way)
    bool autoReload = false;    // reload unmodified documents without asking; silent on deletion
    bool rememberPos = false;   // write the caret position on closing
};

// What the document needs of its windows and of the program.
class EditDocumentOwner {
public:
    virtual ~EditDocumentOwner() = default;
    // Messages and questions (answered later, exactly once).
    virtual void ShowMessage(NoticeKind kind, const std::string& text) = 0;
    virtual void Ask(Question question, AnswerCallback reply) = 0;
    // The change monitor.
    virtual void StartWatching(const std::string& path) = 0;
    virtual void StopWatching(const std::string& path) = 0;
    // The first view: its caret, remembered across a reload, or cleared.
    virtual bool QueryCaret(TextPos& caret) = 0;  // false when there is no view
    virtual void SaveCaret() = 0;
    virtual void RestoreCaret() = 0;
    virtual void RedrawViews() = 0;
    // The views take the source type of a new name (before a save under another extension).
    virtual void ApplySourceType(const std::string& path) = 0;
    // A drag out of a view is running: a reload waits for it (DragEnded is then called).
    virtual bool DragInProgress() = 0;
    // Beep, bring the document's frame forward and ask for the user's attention.
    virtual void DrawAttention() = 0;
    virtual void RefreshHtmlPane() = 0;
    virtual void AddToFileHistory(const std::string& path) = 0;
    // The document was saved under another name (a first save, Save As): it is known by it now.
    virtual void Renamed(const std::string& path) { (void)path; }
    virtual void WriteRememberedPosition(const std::string& path, const RememberedPosition& pos) = 0;
    // The name for Save As (a file that is read-only on disk); empty when cancelled.
    virtual std::string AskSaveAsPath(const std::string& current) = 0;
    // The services of the commands that save first.
    virtual void UploadToFtp(const std::string& remote, const std::string& path) = 0;
    virtual void UpdateZipItem(const std::string& path, const std::string& entry, const std::string& archive) = 0;
    virtual void OpenInEditor(const std::string& path) = 0;
    virtual void MailFiles(const std::vector<std::string>& paths) = 0;
};

class EditDocument {
public:
    EditDocument(CCrystalTextBuffer& buffer, EditDocumentOwner& owner, EditDocumentOptions options = {});

    // Opens a file: a missing file gives an empty document under its name; a file that cannot
    // be read (or is no regular file) gives false and a message, and the buffer is untouched.
    bool Open(const std::string& path);
    // Writes the text under `path` (the current path when empty); on success the document
    // takes that name. A failure says so and keeps the old name and the watch on it.
    bool Save(const std::string& path = {});
    // The Save command: Save As when the file on disk may not be written. False when it failed
    // or was cancelled.
    bool SaveCommand();
    void Close();

    // Reload (43064): asks first when modified; `done` (optional) hears whether it reloaded.
    void Reload(std::function<void(bool)> done = {});
    // A report of the change monitor, on the UI thread.
    void OnWatchedFileChanged(int flags);
    // The drag that held a reload back has ended.
    void DragEnded();

    // Commands.
    void SendViaEmail();
    void ToggleReadOnly() { m_buffer.SetWriteProtected(!m_buffer.IsWriteProtected()); }
    bool CanPublish() const;
    void Publish();
    bool CanUpdateZip() const;
    void UpdateZip();
    void OpenInTextavo();

    const std::string& Path() const { return m_path; }
    bool IsModified() const { return m_buffer.IsModified(); }
    bool QuestionOpen() const { return m_questionOpen; }
    EditDocumentOptions& Options() { return m_options; }

    std::string secondPath;   // entry in the archive, or the remote location
    std::string archivePath;  // the ZIP archive
    int typeCode = 0;
    int openMode = 0;

private:
    void DoReload(const std::function<void(bool)>& done);
    void AskReloadAfterChange(int flags);
    void HandleChange(int flags);
    void QuestionAnswered();
    void Watch();
    void Unwatch();

    CCrystalTextBuffer& m_buffer;
    EditDocumentOwner& m_owner;
    EditDocumentOptions m_options;
    std::string m_path;
    bool m_questionOpen = false;
    int m_pendingFlags = 0;  // reports that came in while a question was open
    bool m_reloadWaitsForDrag = false;
    bool m_closed = false;
};

// Keeps the remembered caret positions (the "Remembered" subkey of `keyPath`) from growing
// without end: when more than `cap` are kept, the `drop` oldest go. Only values of the
// remembered kind (binary, 4 to 12 bytes, the time first) take part; a time later than
// `now` + 1000 seconds is never picked. Returns how many were deleted.
int PruneRememberedPositions(RegistryKeyHandle* root, const std::string& keyPath, uint32_t now, size_t cap = 100,
                             size_t drop = 10);

// A path shortened for a title: "/first/.../last parts" within `maxChars` characters, never
// shorter than the file name itself.
std::string AbbreviatePathTitle(const std::string& path, size_t maxChars = 60);

}  // namespace orv
