#pragma once
// A drop target for the tree and the lists: it reads the program's own item lists or another
// program's file URIs, shows the effect the target and the keys give, keeps edge scrolling and
// hover expanding going on a timer (the toolkit reports motion only when the pointer moves) and
// hands the drop to CShellActions: a move, copy, link, trash, the drop menu, or a program run.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/dnd.h>
#include <wx/timer.h>

#include "browser/DropRules.h"

namespace plat::shell {
class ShellNamespace;
}

namespace orv {

class CShellActions;

// What lies under the pointer.
struct DropSpot {
    bool valid = false;  // a place that takes drops
    std::string folder;  // the folder the items go into
    bool isTrash = false;
    std::string program;  // a program row: the dropped paths become its arguments
    bool hasChildren = false;
    bool expanded = false;
    uint64_t key = 0;  // the hovered item (the hover timing restarts when it changes)
};

// The dropped paths of a data payload: the program's own item lists (their paths), else file URIs
// (other schemes and hosts refused). `own` tells which it was.
struct DroppedItems {
    std::vector<std::string> paths;
    bool own = false;
};

// What a drop onto a spot does, given the items, the drop effect and the keys: pure, so that the
// outside rules can be checked without a drag. `effect` is the keys' effect, or move|copy when no
// key is held (the source's and the target's devices then decide).
struct DropPlan {
    enum class Kind : uint8_t { kNothing, kAction, kMenu, kRunProgram } kind = Kind::kNothing;
    DropAction action = DropAction::kNone;
    DropMenuKind menuKind = DropMenuKind::kOwn;
};
DropPlan PlanDrop(const DropSpot& spot, const DroppedItems& items, int effect, bool altHeld, bool ownRightDrag);

// A drag of another part of the program that the lists and the folder tree take into the folder
// under the pointer (remote rows of the FTP file view: a download there). The handler gets the
// received bytes and that folder and answers the effect done (kDropEffectNone: refused). Parts
// register at start-up; targets made earlier take the format at their next drag.
using ForeignDropHandler = std::function<int(const void* data, size_t size, const std::string& folder)>;
void RegisterForeignDropFormat(const wxDataFormat& format, ForeignDropHandler handler);

class CShellDropTarget : public wxDropTarget {
public:
    CShellDropTarget(wxWindow* window, CShellActions& actions, const plat::shell::ShellNamespace& ns);
    ~CShellDropTarget() override;

    std::function<DropSpot(const wxPoint& client)> spotAt;
    std::function<void(const DropSpot* spot)> highlight;  // null: clear
    std::function<void(int horizontal, int vertical)> scroll;
    std::function<void(const DropSpot& spot)> expand;
    std::function<int64_t()> clock;  // milliseconds (tests)

    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
    void OnLeave() override;
    bool OnDrop(wxCoord x, wxCoord y) override;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

    // A drop of items at a point with the keys given (the toolkit's OnData lands here; tests call
    // it directly). The effect reported to the source.
    int DropItems(const wxPoint& client, const DroppedItems& items, int effect, bool altHeld);
    // The items of the received data.
    DroppedItems ReceivedItems() const;
    // A registered format's bytes dropped at a point (OnData lands here; tests call it directly).
    int DropForeign(const wxPoint& client, const wxDataFormat& format, const void* data, size_t size);

private:
    int EffectAt(const wxPoint& client, int suggested);
    void Tick();
    int64_t Now() const;
    void TakeForeignFormats();
    bool ForeignDrag();

    wxWindow* window_;
    CShellActions& actions_;
    const plat::shell::ShellNamespace& ns_;
    wxDataObjectComposite* data_ = nullptr;
    wxCustomDataObject* privateData_ = nullptr;
    wxCustomDataObject* uriData_ = nullptr;
    std::vector<wxCustomDataObject*> foreign_;  // owned by data_, in the order registered
    bool foreignDrag_ = false;                  // the drag over us now is one of them
    wxTimer timer_;
    DragHoverTracker tracker_;
    DropSpot last_;
    wxPoint lastPoint_;
};

// wx's result for an effect and back.
wxDragResult ToDragResult(int effect);
int FromDragResult(wxDragResult result);

}  // namespace orv
