// Dragging remote entries between the FTP windows, and dropping local files on them.
//
// A window that remote entries are dragged out of (the site tree, a file view) registers once as
// a drag source and gets an id. StartFtpDrag runs a drag from it: the data object offers the
// remote format of the kind ("OrvellaFTPDataFormat" for rows of a file view, the tree-item
// format for a folder of the site tree) and renders, for each request, a fresh payload naming the
// source's id, this process and its token (ftp/FtpDragPayload.h). What was dragged (the site-tree
// item of the entries' folder, their remote paths, the mouse button) stays in the registry for
// the drag's duration; a drop target finds it there by the id, so a payload from another process,
// a finished drag or a gone window finds nothing.
//
// FtpDropTarget takes local files (text/uri-list) and both remote formats and hands them to an
// IFtpDropHandler. Everything here runs on the UI thread.
#pragma once

#include <wx/dataobj.h>
#include <wx/dnd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ftp/FtpSiteTree.h"

namespace orv::ftp::gui {

enum class FtpDragKind {
    ViewRows,    // rows of a file view
    TreeFolder,  // a remote folder of the site tree
};

// The custom formats of the two kinds.
const wxDataFormat& FtpDragFormat(FtpDragKind kind);

// What a running drag carries besides its payload.
struct FtpDragRecord {
    FtpDragKind kind = FtpDragKind::ViewRows;
    SiteItemId item = 0;             // the site-tree item the entries live in (a tree drag: the folder)
    std::vector<std::string> paths;  // absolute remote paths of the dragged entries
    bool rightButton = false;        // started with the right mouse button
};

class FtpDragRegistry {
public:
    static FtpDragRegistry& Get();

    // A window becomes a drag source; it calls RemoveSource before it goes.
    uint64_t AddSource();
    void RemoveSource(uint64_t id);
    bool HasSource(uint64_t id) const { return sources_.count(id) != 0; }

    // The drag a source runs now (StartFtpDrag sets it for the drag's duration).
    void BeginDrag(uint64_t id, FtpDragRecord record);
    void EndDrag(uint64_t id);
    const FtpDragRecord* ActiveDrag(uint64_t id) const;

    uint32_t Pid() const { return pid_; }
    uint64_t Token() const { return token_; }

private:
    FtpDragRegistry();
    uint32_t pid_;
    uint64_t token_;
    uint64_t next_ = 1;
    std::map<uint64_t, std::unique_ptr<FtpDragRecord>> sources_;  // null: no drag running
};

// The data object of a remote drag: up to five formats, each answered with a fresh payload of
// the source id. A sixth format is refused; offering one twice keeps one.
class FtpDataObject : public wxDataObject {
public:
    static constexpr size_t kMaxFormats = 5;
    explicit FtpDataObject(uint64_t sourceId) : sourceId_(sourceId) {}
    bool Offer(const wxDataFormat& format);
    size_t Count() const { return formats_.size(); }

    wxDataFormat GetPreferredFormat(Direction dir = Get) const override;
    size_t GetFormatCount(Direction dir = Get) const override;
    void GetAllFormats(wxDataFormat* formats, Direction dir = Get) const override;
    size_t GetDataSize(const wxDataFormat& format) const override;
    bool GetDataHere(const wxDataFormat& format, void* buf) const override;
    bool SetData(const wxDataFormat&, size_t, const void*) override { return false; }

private:
    bool Offers(const wxDataFormat& format) const;
    uint64_t sourceId_;
    std::vector<wxDataFormat> formats_;
};

// Runs a drag of remote entries out of `from` (blocks until it ends; Escape cancels). Returns
// the toolkit's result.
wxDragResult StartFtpDrag(wxWindow* from, uint64_t sourceId, FtpDragKind kind, SiteItemId item,
                          std::vector<std::string> remotePaths, bool rightButton);

// A remote drop as the target sees it: found in the registry by the payload's id.
struct FtpRemoteDrop {
    FtpDragKind kind = FtpDragKind::ViewRows;
    uint64_t sourceId = 0;
    FtpDragRecord record;
};

class IFtpDropHandler {
public:
    virtual ~IFtpDropHandler() = default;
    // The effect a drop at (x, y) would have; wxDragNone refuses.
    virtual wxDragResult OnFtpDragOver(wxCoord x, wxCoord y, wxDragResult suggested) = 0;
    virtual void OnFtpDragEnter(wxCoord x, wxCoord y) { (void)x, (void)y; }
    virtual void OnFtpDragLeave() {}
    // Local files and folders; `menu`: ask what to do (a right-button drag, or Alt held).
    virtual bool OnFtpDropFiles(wxCoord x, wxCoord y, const std::vector<std::string>& paths, bool menu) = 0;
    virtual bool OnFtpDropRemote(wxCoord x, wxCoord y, const FtpRemoteDrop& drop, wxDragResult effect) = 0;
};

class FtpDropTarget : public wxDropTarget {
public:
    explicit FtpDropTarget(IFtpDropHandler& handler);

    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
    void OnLeave() override;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

    // What OnData does with what arrived (tests hand data in here directly).
    bool DeliverFiles(wxCoord x, wxCoord y, const std::vector<std::string>& paths, bool altDown);
    // A remote payload of `kind`'s format: refused unless this process made it for a source
    // that runs a drag of that kind now.
    bool DeliverPayload(wxCoord x, wxCoord y, FtpDragKind kind, const void* data, size_t size, wxDragResult effect);

private:
    IFtpDropHandler& handler_;
    wxDataObjectComposite* composite_;  // owned by the target
    wxFileDataObject* files_;
    wxCustomDataObject* tree_;
    wxCustomDataObject* rows_;
};

}  // namespace orv::ftp::gui
