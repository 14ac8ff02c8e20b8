#include "filelist/gui/ShellDropTarget.h"

#include <chrono>

#include <wx/utils.h>
#include <wx/window.h>

#include "common/FileDropList.h"
#include "filelist/ListClipboard.h"
#include "filelist/ShellIdListBlock.h"
#include "filelist/gui/ShellActions.h"
#include "filelist/gui/ShellIdListDataObject.h"
#include "platform/shell/ShellNamespace.h"

namespace orv {

namespace {

struct ForeignFormat {
    wxDataFormat format;
    ForeignDropHandler drop;
};
std::vector<ForeignFormat>& ForeignFormats() {
    static std::vector<ForeignFormat> formats;
    return formats;
}

bool SameDevice(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    const auto da = MountDeviceOfPath(a), db = MountDeviceOfPath(b);
    return da && db && *da == *db;
}

}  // namespace

void RegisterForeignDropFormat(const wxDataFormat& format, ForeignDropHandler handler) {
    for (ForeignFormat& f : ForeignFormats())
        if (f.format == format) {
            f.drop = std::move(handler);
            return;
        }
    ForeignFormats().push_back({format, std::move(handler)});
}

wxDragResult ToDragResult(int effect) {
    switch (effect & ~kDropEffectScroll) {
    case kDropEffectCopy: return wxDragCopy;
    case kDropEffectMove: return wxDragMove;
    case kDropEffectLink: return wxDragLink;
    default: return wxDragNone;
    }
}

int FromDragResult(wxDragResult result) {
    switch (result) {
    case wxDragCopy: return kDropEffectCopy;
    case wxDragMove: return kDropEffectMove;
    case wxDragLink: return kDropEffectLink;
    default: return kDropEffectNone;
    }
}

DropPlan PlanDrop(const DropSpot& spot, const DroppedItems& items, int effect, bool altHeld, bool ownRightDrag) {
    DropPlan plan;
    if (!spot.valid || items.paths.empty()) return plan;
    if (!spot.program.empty()) {
        plan.kind = DropPlan::Kind::kRunProgram;
        return plan;
    }
    if (spot.folder.empty() && !spot.isTrash) return plan;
    const bool fromOutside = !items.own;
    if (ShowsDropMenu(items.own && ownRightDrag, altHeld)) {
        plan.kind = DropPlan::Kind::kMenu;
        plan.menuKind = DropMenuKindFor(spot.isTrash, fromOutside);
        return plan;
    }
    const bool same = !spot.isTrash && SameDevice(items.paths.front(), spot.folder);
    // No key held: the devices decide, for other programs' files too (move on one device).
    if (effect == (kDropEffectMove | kDropEffectCopy))
        effect = DropEffectFor(same ? kDropSameDevice : kDropOtherDevice, false, false);
    plan.action = DropActionFor(effect, spot.isTrash, fromOutside, same);
    // A folder never goes into itself or below itself.
    if (plan.action == DropAction::kMove || plan.action == DropAction::kCopy) {
        for (const auto& p : items.paths) {
            if (spot.folder == p || spot.folder.rfind(p + "/", 0) == 0) {
                plan.action = DropAction::kNone;
                break;
            }
        }
    }
    plan.kind = plan.action == DropAction::kNone ? DropPlan::Kind::kNothing : DropPlan::Kind::kAction;
    return plan;
}

CShellDropTarget::CShellDropTarget(wxWindow* window, CShellActions& actions, const plat::shell::ShellNamespace& ns)
    : window_(window), actions_(actions), ns_(ns), timer_() {
    data_ = new wxDataObjectComposite;
    privateData_ = new wxCustomDataObject(PrivateDragFormat());
    uriData_ = new wxCustomDataObject(wxDataFormat(kUriListType));
    data_->Add(privateData_, true);
    data_->Add(uriData_);
    TakeForeignFormats();
    SetDataObject(data_);
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
}

CShellDropTarget::~CShellDropTarget() { timer_.Stop(); }

int64_t CShellDropTarget::Now() const {
    if (clock) return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int CShellDropTarget::EffectAt(const wxPoint& client, int suggested) {
    DropSpot spot = spotAt ? spotAt(client) : DropSpot{};
    if (spot.key != last_.key || spot.valid != last_.valid) tracker_.Reset();
    last_ = spot;
    lastPoint_ = client;
    if (highlight) highlight(spot.valid ? &spot : nullptr);
    const wxSize size = window_->GetClientSize();
    const auto step =
        tracker_.Update(DragZone(client.x, client.y, size.x, size.y, spot.hasChildren, spot.expanded), Now());
    if (step.horizontal || step.vertical) {
        if (scroll) scroll(step.horizontal, step.vertical);
    }
    if (step.expand && spot.valid && expand) expand(spot);
    if (!spot.valid) return kDropEffectNone;
    // Another part's entries are copied into a folder (never into the trash or a program).
    if (foreignDrag_)
        return spot.folder.empty() || spot.isTrash || !spot.program.empty() ? kDropEffectNone : kDropEffectCopy;
    if (spot.isTrash) return kDropEffectMove;
    if (!spot.program.empty()) return kDropEffectCopy;
    const wxMouseState m = wxGetMouseState();
    const OwnDrag& own = CurrentOwnDrag();
    int code = kDropOtherDevice;
    if (own.active)
        code = SameDevice(own.firstPath, spot.folder) ? kDropSameDevice : kDropOtherDevice;
    else if (suggested == kDropEffectMove)
        code = kDropSameDevice;
    return DropEffectFor(code, m.ControlDown(), m.ShiftDown()) | step.effectExtra;
}

void CShellDropTarget::TakeForeignFormats() {
    const auto& formats = ForeignFormats();
    for (size_t k = foreign_.size(); k < formats.size(); ++k) {
        foreign_.push_back(new wxCustomDataObject(formats[k].format));
        data_->Add(foreign_.back());
    }
}

bool CShellDropTarget::ForeignDrag() {
    if (foreign_.empty()) return false;
    const wxDataFormat format = GetMatchingPair();
    for (const wxCustomDataObject* f : foreign_)
        if (f->GetFormat() == format) return true;
    return false;
}

wxDragResult CShellDropTarget::OnEnter(wxCoord x, wxCoord y, wxDragResult def) {
    TakeForeignFormats();
    foreignDrag_ = ForeignDrag();
    tracker_.Reset();
    last_ = {};
    timer_.Start(100);
    return OnDragOver(x, y, def);
}

wxDragResult CShellDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult def) {
    return ToDragResult(EffectAt(wxPoint(x, y), FromDragResult(def)));
}

void CShellDropTarget::Tick() {
    // No motion: the last point goes on counting for scrolling and expanding.
    if (!last_.valid && !tracker_.Active()) return;
    EffectAt(lastPoint_, kDropEffectNone);
}

void CShellDropTarget::OnLeave() {
    foreignDrag_ = false;
    timer_.Stop();
    tracker_.Reset();
    last_ = {};
    if (highlight) highlight(nullptr);
}

bool CShellDropTarget::OnDrop(wxCoord x, wxCoord y) {
    const DropSpot spot = spotAt ? spotAt(wxPoint(x, y)) : DropSpot{};
    return spot.valid;
}

DroppedItems CShellDropTarget::ReceivedItems() const {
    DroppedItems items;
    const wxDataFormat format = data_->GetReceivedFormat();
    if (format == PrivateDragFormat()) {
        const auto* bytes = static_cast<const uint8_t*>(privateData_->GetData());
        if (const auto lists = ReadShellIdListBlock({bytes, privateData_->GetSize()})) {
            for (const auto& id : *lists) {
                const std::string path = ns_.PathOf(id);
                if (!path.empty()) items.paths.push_back(path);
            }
            items.own = true;
        }
    } else if (format == wxDataFormat(kUriListType)) {
        const std::string text(static_cast<const char*>(uriData_->GetData()), uriData_->GetSize());
        // The list outlives the loop: its paths are a member of it.
        const FileDropList list = FileDropList::FromUriList(text);
        for (const auto& p : list.Paths()) items.paths.push_back(p.string());
        items.own = CurrentOwnDrag().active;
    }
    return items;
}

wxDragResult CShellDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult def) {
    timer_.Stop();
    if (!GetData()) {
        OnLeave();
        return wxDragNone;
    }
    const wxDataFormat received = data_->GetReceivedFormat();
    for (const wxCustomDataObject* f : foreign_)
        if (f->GetFormat() == received)
            return ToDragResult(DropForeign(wxPoint(x, y), received, f->GetData(), f->GetSize()));
    const DroppedItems items = ReceivedItems();
    const wxMouseState m = wxGetMouseState();
    int effect = FromDragResult(def);
    if (m.ControlDown() && m.ShiftDown())
        effect = kDropEffectLink;
    else if (m.ControlDown())
        effect = kDropEffectCopy;
    else if (m.ShiftDown())
        effect = kDropEffectMove;
    else
        effect = kDropEffectMove | kDropEffectCopy;  // no key: the rules decide
    const int done = DropItems(wxPoint(x, y), items, effect, m.AltDown());
    return ToDragResult(done);
}

int CShellDropTarget::DropForeign(const wxPoint& client, const wxDataFormat& format, const void* data, size_t size) {
    const DropSpot spot = spotAt ? spotAt(client) : DropSpot{};
    if (highlight) highlight(nullptr);
    tracker_.Reset();
    if (!spot.valid || spot.folder.empty() || spot.isTrash || !spot.program.empty()) return kDropEffectNone;
    for (const ForeignFormat& f : ForeignFormats())
        if (f.format == format && f.drop) return f.drop(data, size, spot.folder);
    return kDropEffectNone;
}

int CShellDropTarget::DropItems(const wxPoint& client, const DroppedItems& items, int effect, bool altHeld) {
    const DropSpot spot = spotAt ? spotAt(client) : DropSpot{};
    if (highlight) highlight(nullptr);
    tracker_.Reset();
    const DropPlan plan = PlanDrop(spot, items, effect, altHeld, CurrentOwnDrag().rightButton);
    switch (plan.kind) {
    case DropPlan::Kind::kNothing: return kDropEffectNone;
    case DropPlan::Kind::kRunProgram:
        return actions_.RunProgramWith(spot.program, items.paths) ? kDropEffectCopy : kDropEffectNone;
    case DropPlan::Kind::kMenu: {
        const int choice = actions_.TrackDropMenu(plan.menuKind, window_->ClientToScreen(client));
        const DropAction action = DropMenuAction(plan.menuKind, choice);
        // The menu's copy into the items' own folder takes a new name.
        return actions_.PerformDrop(action, items.paths, spot.folder, true);
    }
    case DropPlan::Kind::kAction: return actions_.PerformDrop(plan.action, items.paths, spot.folder);
    }
    return kDropEffectNone;
}

}  // namespace orv
