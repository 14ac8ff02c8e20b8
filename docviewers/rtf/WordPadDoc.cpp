/*
 * Loads one file into a formatted-text model and writes that model back as RTF or plain text, or
 * as a mailed copy. Load fills the model and the rtf_/imported_ flags for both Open and Reload,
 * and those flags later steer SaveThrough towards a name and a format. The watch on the file is
 * stopped and started again around each load or save, with path already set when it restarts.
 * Failures in Open, in writing a save and in writing the mail copy end in ShowFileError, while
 * Reload just returns false.
 */
#include "docviewers/rtf/WordPadDoc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

// Fills the first "%1", or the first "%s" when there is no "%1". It returns straight after one
// replacement, so a file name that itself contains "%s" is not expanded again.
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
    // A directory can be opened read-only and a device or pipe may have no end, so anything but a
    // regular file is refused before the first read.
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
        // The size from fstat is just a starting point: the file may grow while it is read, so the
        // limit is checked again before each append.
        if (out.size() + size_t(n) > kMaxFileBytes) {
            *err = EFBIG;
            return false;
        }
        out.append(buf, size_t(n));
    }
    return true;
}

}  // namespace

CWordPadDoc::CWordPadDoc(WordPadDocOwner& owner) : CWatchedFileDoc(owner), wordPadOwner_(owner) {}

// With writing set, text 30199 naming the file goes in front of the reason. An err of 0 leaves out
// the system's message in brackets.
void CWordPadDoc::ShowFileError(int err, bool writing, const std::filesystem::path& file) {
    std::string text = Replace1(LoadResourceText(rtf::FileErrorTextId(err, writing)), file.string());
    if (writing) text = Replace1(LoadResourceText(30199), file.string()) + "\n\n" + text;
    if (err) text += std::string("\n(") + std::strerror(err) + ")";
    owner_.GetNotifier().Show(NoticeKind::Warning, text);
}

// Everything is read into locals and moved into the members at the end, so a failed load leaves
// the current model, flags and type code as they were. That lets Open and Reload fail without
// losing the document on screen.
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
        // Drops every carriage return, so "a\r\nb" reaches ReadPlainText as "a\nb".
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        doc = rtf::ReadPlainText(text);
        imported = true;
    } else {
        std::string bytes;
        if (!ReadWholeFile(file, bytes, err)) return false;
        if (rtf::ReadRtf(bytes, doc) == rtf::RtfReadResult::Ok) {
            rtf = true;
        } else {
            // Replaces the whole document, so nothing that ReadRtf stored before giving up
            // remains.
            doc = rtf::ReadPlainText(bytes);
            // Text opened as RTF is an RTF document from then on.
            rtf = code == doc::kCodeRtf;
        }
    }
    model_ = std::move(doc);
    rtf_ = rtf;
    imported_ = imported;
    // A code set by the caller is kept; 0 is replaced by the kind actually found.
    if (typeCode == 0) typeCode = rtf ? doc::kCodeRtf : doc::kCodePlainText;
    modified_ = false;
    return true;
}

bool CWordPadDoc::Open(const std::filesystem::path& file) {
    int err = 0;
    // Loading comes before StopWatching, so when it fails the previous file keeps its path and its
    // watch.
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

bool CWordPadDoc::SaveThrough(const std::filesystem::path& given, bool saveAs) {
    // The text of an older word-processor file is never written over that file.
    const std::filesystem::path start = imported_ ? std::filesystem::path() : given;
    // An imported document passes its own path, which is used to propose a name, while start stays
    // empty so that the old file cannot become the target. DecideSave always asks for the dialog
    // in that case.
    rtf::SaveDecision d = rtf::DecideSave(imported_ ? path : given, rtf_, Title(), imported_, saveAs);
    std::filesystem::path target = start;
    int filter = d.filter;
    if (d.showDialog) {
        std::filesystem::path name = d.proposedName;
        // name and filter are both in and out, so each new round shows what the user chose last.
        for (;;) {
            if (!wordPadOwner_.AskSaveName(name, filter)) {
                // Cancelled: the file stays watched as before.
                StopWatching();
                StartWatching();
                return false;
            }
            if (!rtf::AsksDropFormatting(rtf_, filter)) break;
            // No returns to the dialog with the name kept.
            if (wordPadOwner_.AskYesNo(Replace1(LoadResourceText(65144), Title()))) break;
        }
        target = name;
    }
    if (target.empty()) return false;
    const bool writeRtf = rtf::FilterWritesRtf(filter);
    // Must run before the model is written, or the file would lack the latest edits in the view.
    // It comes after the dialog, so a cancelled save does not touch the model.
    if (syncFromView) syncFromView();
    plat::AtomicOutputFile out;
    bool ok = out.Open(target);
    if (ok && writeRtf) {
        // Made and written piece by piece; every few megabytes the disk is asked to start on
        // what has been written, so the flush at the end waits for the last pieces only.
        off_t written = 0, started = 0;
        ok = rtf::WriteRtf(model_, [&](std::string_view piece) {
            if (!out.Write(piece)) return false;
            written += off_t(piece.size());
            // With pieces of 3 MiB and then 2 MiB, the first stays below the 4 MiB step; after the
            // second, the range from 0 to 5 MiB is started and counting goes on from 5. The result
            // is ignored because this is a hint for speed and Commit decides whether the save
            // worked.
            if (written - started >= (off_t(4) << 20)) {
                (void)::sync_file_range(out.Fd(), started, written - started, SYNC_FILE_RANGE_WRITE);
                started = written;
            }
            return true;
        });
    } else if (ok) {
        ok = out.Write(rtf::WritePlainText(model_));
    }
    ok = ok && out.Commit();
    if (!ok) {
        const int err = out.ErrorNumber();
        out.Abort();
        StopWatching();
        StartWatching();  // the old file is still the document's, and still watched
        ShowFileError(err, true, target);
        return false;
    }
    // The document takes on its new name, format and type code after Commit has succeeded. From
    // here an imported document is an ordinary one, so a later save may go to its own path.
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

bool CWordPadDoc::SendViaEmail() {
    if (!CanSendViaEmail()) return false;
    if (syncFromView) syncFromView();
    // A copy named after the title, in a folder of its own inside the private temporary folder.
    std::string folder = (ProgramTempFolder() / "mail-XXXXXX").string();
    // mkdtemp writes the unique name over the X characters in place, so folder holds the real
    // directory from here on.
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
