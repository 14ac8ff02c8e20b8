/*
 * Opens, reloads and saves the file behind a hex view. Each successful open lays a new
 * HexPieceTable over a fresh HexByteSource, so replacing data_ also drops the user's edits. Open
 * and Reload get the new source before they touch any state, so a failure leaves the current bytes
 * and edits in place.
 */
#include "docviewers/HexDoc.h"

#include <cstring>

#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "docviewers/HexLayout.h"

namespace orv::docviewers {

COrvixHexDoc::COrvixHexDoc(HexDocOwner& owner) : CWatchedFileDoc(owner) {}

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
    // Watching stops before path changes and starts again once the path and the flags describe the
    // new file.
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

size_t COrvixHexDoc::GetBytes(uint64_t offset, uint8_t* out, size_t count, bool* unreadable) const {
    bool missing = false;
    const size_t n = data_.GetBytes(offset, out, count, &missing);
    // The flag is mutable so that this const read can record the loss. Only a successful open,
    // reload or save lowers it.
    if (missing) changedOnDisk_ = true;
    if (unreadable) *unreadable = missing;
    return n;
}

bool COrvixHexDoc::SaveAs(const std::filesystem::path& target) {
    if (target.empty()) return false;
    // Watching is off while the target is replaced. It starts again on both outcomes, before any
    // failure message.
    StopWatching();
    HexSaveResult r = SaveHexPieces(data_, target);
    // Stays false when the saved file cannot be opened again: path and flags still change, but
    // data_ keeps the old table and the views are not told.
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
    StartWatching();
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

bool COrvixHexDoc::SendViaEmail() {
    if (!CanSendViaEmail()) return false;
    // The mail takes the file at path, not the bytes in data_, so a false answer here ends the
    // command.
    if (!SaveForCommand()) return false;
    return owner_.MailFiles({path});
}

}  // namespace orv::docviewers
