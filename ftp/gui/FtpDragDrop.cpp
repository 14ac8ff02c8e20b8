/*
 * Carries remote entries from one FTP window to another inside this process, and takes local files
 * dropped on those windows. What travels through the toolkit is a small stamp of source id, pid
 * and token; the paths and the rest of the record wait in the registry singleton, where the
 * receiver finds them by the id. StartFtpDrag stores the record, blocks in DoDragDrop and then
 * clears the record, so a drop has to be delivered before that call returns. On the receiving side
 * OnData chooses a branch by the received format, and the two Deliver methods check the content
 * before the handler sees it.
 */
#include "ftp/gui/FtpDragDrop.h"

#include <sys/random.h>
#include <unistd.h>

#include <wx/utils.h>

#include <chrono>
#include <cstring>

#include "common/gui/ShownText.h"
#include "ftp/FtpDragPayload.h"

namespace orv::ftp::gui {

const wxDataFormat& FtpDragFormat(FtpDragKind kind) {
    static const wxDataFormat rows("OrvellaFTPDataFormat");
    static const wxDataFormat tree("OrvellaFTPTreeItemFormat");
    return kind == FtpDragKind::TreeFolder ? tree : rows;
}

// ---- the registry ----

FtpDragRegistry& FtpDragRegistry::Get() {
    static FtpDragRegistry registry;
    return registry;
}

FtpDragRegistry::FtpDragRegistry() : pid_(uint32_t(::getpid())), token_(0) {
    // A token no other process can guess: a payload with our pid from anywhere else is refused.
    if (::getrandom(&token_, sizeof token_, 0) != ssize_t(sizeof token_))
        token_ = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ (uint64_t(pid_) << 32);
    // Whichever way the token was made, it is never 0 once the constructor ends.
    if (token_ == 0) token_ = 1;
}

uint64_t FtpDragRegistry::AddSource() {
    // Ids count up from 1 and are not handed out again, so the id of a removed source cannot come
    // to mean a later window.
    const uint64_t id = next_++;
    sources_.emplace(id, nullptr);
    return id;
}

void FtpDragRegistry::RemoveSource(uint64_t id) { sources_.erase(id); }

// An id that is not registered is ignored, so no entry appears for a window that has gone. A
// second call for the same id replaces the record and frees the earlier one.
void FtpDragRegistry::BeginDrag(uint64_t id, FtpDragRecord record) {
    auto it = sources_.find(id);
    if (it != sources_.end()) it->second = std::make_unique<FtpDragRecord>(std::move(record));
}

void FtpDragRegistry::EndDrag(uint64_t id) {
    auto it = sources_.find(id);
    if (it != sources_.end()) it->second.reset();
}

// Null covers both an unknown id and a source with no drag running. The registry keeps ownership,
// and the pointer ends with EndDrag, RemoveSource or the next BeginDrag of the id, so copy what
// must last longer.
const FtpDragRecord* FtpDragRegistry::ActiveDrag(uint64_t id) const {
    auto it = sources_.find(id);
    return it == sources_.end() ? nullptr : it->second.get();
}

// ---- the data object ----

bool FtpDataObject::Offers(const wxDataFormat& format) const {
    for (const wxDataFormat& f : formats_)
        if (f == format) return true;
    return false;
}

bool FtpDataObject::Offer(const wxDataFormat& format) {
    // Tested before the limit: with five formats held, offering one of them again still returns
    // true.
    if (Offers(format)) return true;
    if (formats_.size() >= kMaxFormats) return false;
    formats_.push_back(format);
    return true;
}

wxDataFormat FtpDataObject::GetPreferredFormat(Direction) const {
    return formats_.empty() ? wxDataFormat() : formats_.front();
}

size_t FtpDataObject::GetFormatCount(Direction dir) const { return dir == Get ? formats_.size() : 0; }

void FtpDataObject::GetAllFormats(wxDataFormat* formats, Direction dir) const {
    if (dir != Get) return;
    for (size_t k = 0; k < formats_.size(); ++k) formats[k] = formats_[k];
}

// The toolkit sizes its buffer by this value, so it must match the length that GetDataHere copies.
size_t FtpDataObject::GetDataSize(const wxDataFormat& format) const { return Offers(format) ? kFtpDragPayloadSize : 0; }

bool FtpDataObject::GetDataHere(const wxDataFormat& format, void* buf) const {
    if (!buf || !Offers(format)) return false;
    const FtpDragRegistry& reg = FtpDragRegistry::Get();
    const std::vector<uint8_t> block = EncodeFtpDragPayload({sourceId_, reg.Pid(), reg.Token()});
    std::memcpy(buf, block.data(), block.size());
    return true;
}

wxDragResult StartFtpDrag(wxWindow* from, uint64_t sourceId, FtpDragKind kind, SiteItemId item,
                          std::vector<std::string> remotePaths, bool rightButton) {
    FtpDragRegistry& reg = FtpDragRegistry::Get();
    if (!from || !reg.HasSource(sourceId) || remotePaths.empty()) return wxDragNone;
    FtpDataObject data(sourceId);
    data.Offer(FtpDragFormat(kind));
    // The record has to be in place before DoDragDrop, because a drop on one of this program's
    // windows is delivered while that call is still running.
    reg.BeginDrag(sourceId, FtpDragRecord{kind, item, std::move(remotePaths), rightButton});
    wxDropSource source(data, from);
    const wxDragResult result = source.DoDragDrop(wxDrag_CopyOnly);
    // The source may have gone while the drag ran its own loop; EndDrag of a gone id does nothing.
    reg.EndDrag(sourceId);
    return result;
}

// ---- the drop target ----

FtpDropTarget::FtpDropTarget(IFtpDropHandler& handler) : handler_(handler) {
    // The composite owns the three objects added to it, and SetDataObject passes the composite to
    // the base class, which deletes it. The members are kept for reading the data and must not be
    // deleted here.
    composite_ = new wxDataObjectComposite;
    files_ = new wxFileDataObject;
    tree_ = new wxCustomDataObject(FtpDragFormat(FtpDragKind::TreeFolder));
    rows_ = new wxCustomDataObject(FtpDragFormat(FtpDragKind::ViewRows));
    // The order the formats are tried in: local files, a tree folder, rows of a file view.
    composite_->Add(files_, true);
    composite_->Add(tree_);
    composite_->Add(rows_);
    SetDataObject(composite_);
}

wxDragResult FtpDropTarget::OnEnter(wxCoord x, wxCoord y, wxDragResult def) {
    handler_.OnFtpDragEnter(x, y);
    return handler_.OnFtpDragOver(x, y, def);
}

wxDragResult FtpDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult def) {
    return handler_.OnFtpDragOver(x, y, def);
}

void FtpDropTarget::OnLeave() { handler_.OnFtpDragLeave(); }

wxDragResult FtpDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult def) {
    bool done = false;
    if (GetData()) {
        const wxDataFormat received = composite_->GetReceivedFormat();
        if (received == FtpDragFormat(FtpDragKind::TreeFolder)) {
            done = DeliverPayload(x, y, FtpDragKind::TreeFolder, tree_->GetData(), tree_->GetSize(), def);
        } else if (received == FtpDragFormat(FtpDragKind::ViewRows)) {
            done = DeliverPayload(x, y, FtpDragKind::ViewRows, rows_->GetData(), rows_->GetSize(), def);
        } else {
            std::vector<std::string> paths;
            for (const wxString& f : files_->GetFilenames()) paths.push_back(orv::gui::PathFromToolkit(f).native());
            done = DeliverFiles(x, y, paths, wxGetKeyState(WXK_ALT));
        }
    }
    // Told after each drop, accepted or refused, so the handler can undo in one place what it set
    // up on entering.
    handler_.OnFtpDragLeave();
    return done ? def : wxDragNone;
}

bool FtpDropTarget::DeliverFiles(wxCoord x, wxCoord y, const std::vector<std::string>& paths, bool altDown) {
    if (paths.empty()) return false;
    return handler_.OnFtpDropFiles(x, y, paths, altDown);
}

bool FtpDropTarget::DeliverPayload(wxCoord x, wxCoord y, FtpDragKind kind, const void* data, size_t size,
                                   wxDragResult effect) {
    const FtpDragRegistry& reg = FtpDragRegistry::Get();
    const FtpDragDecoded d = AcceptFtpDragPayload(static_cast<const uint8_t*>(data), size, reg.Pid(), reg.Token());
    if (d.error != FtpDragPayloadError::None) return false;
    const FtpDragRecord* record = reg.ActiveDrag(d.stamp.id);
    // Only the drag that runs now, and only under its own kind's format.
    if (!record || record->kind != kind) return false;
    FtpRemoteDrop drop;
    drop.kind = kind;
    drop.sourceId = d.stamp.id;
    // A copy, so the handler's drop does not depend on how long the registry keeps the record.
    drop.record = *record;
    return handler_.OnFtpDropRemote(x, y, drop, effect);
}

}  // namespace orv::ftp::gui
