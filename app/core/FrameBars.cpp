/*
 * Serves fixed tables of toolbar buttons with their icons and tips, and tracks which context
 * toolbar is up. A viewer kind goes through ContextKindOf to a toolbar kind, ContextToolBarButtons
 * gives that kind's buttons, and ToolLookOf finds icon and tip by command id. A bar change takes
 * two calls: Request compares without recording anything, then the caller reports Built or Failed,
 * and the next Request is judged against that record. Picture tool windows are closed through one
 * process-wide hook.
 */
#include "app/core/FrameBars.h"

namespace orv::app {
namespace {

constexpr ToolButton PushButton(int c, int i) { return {c, i, ButtonStyle::Push}; }
constexpr ToolButton CheckButton(int c, int i) { return {c, i, ButtonStyle::Check}; }
// Command 0 and image -1 are placeholders, so check the style before using either as an id or an
// index.
constexpr ToolButton kSeparatorButton{0, -1, ButtonStyle::Separator};

constexpr ToolButton kImage[] = {
    PushButton(41063, 21),  PushButton(41062, 22), PushButton(43944, 6),   kSeparatorButton,
    PushButton(43700, 73),  PushButton(10860, 87), PushButton(43677, 27),  kSeparatorButton,
    PushButton(57603, 97),  PushButton(43785, 74), PushButton(43946, 43),  PushButton(43821, 58),
    PushButton(10857, 98),  PushButton(9000, 99),  kSeparatorButton,       CheckButton(43679, 28),
    CheckButton(42802, 70), PushButton(10865, 69), PushButton(43941, 107), PushButton(10859, 106),
    PushButton(10866, 75),
};
constexpr ToolButton kText[] = {
    PushButton(41063, 21), PushButton(41062, 22), PushButton(43944, 6),  kSeparatorButton,      PushButton(57603, 97),
    PushButton(43785, 74), PushButton(43946, 43), PushButton(43821, 58), PushButton(10857, 98), PushButton(9000, 99),
    PushButton(43911, 31), PushButton(43909, 25), PushButton(43910, 32), PushButton(57607, 26), PushButton(57636, 29),
    PushButton(57640, 30), PushButton(41017, 23), PushButton(41024, 24), PushButton(43411, 28), PushButton(43661, 51),
};
constexpr ToolButton kMedia[] = {
    kSeparatorButton,      kSeparatorButton,      kSeparatorButton,      kSeparatorButton,      kSeparatorButton,
    kSeparatorButton,      kSeparatorButton,      kSeparatorButton,      kSeparatorButton,      kSeparatorButton,
    kSeparatorButton,      kSeparatorButton,      kSeparatorButton,      kSeparatorButton,      kSeparatorButton,
    PushButton(41063, 21), PushButton(41062, 22), PushButton(40999, 44), PushButton(41076, 45), PushButton(41077, 46),
    PushButton(43400, 47),
};
constexpr ToolButton kPlain[] = {PushButton(41063, 21), PushButton(41062, 22), PushButton(43944, 6)};

// Here the image comes first and the command second, the reverse of ToolButton. Both are ints, so
// swapped values would still compile.
constexpr NavButton kNav[] = {
    {46, 43385, 42910}, {48, 10834, 47934}, {45, 43865, 47935}, {22, 10880, 48370}, {57, 43547, 65481},
};

// Each button's icon (a name of the desktop's icon theme) and tool tip (a string-table text).
constexpr ToolLook kLooks[] = {
    {41063, "go-previous", 39940},
    {41062, "go-next", 39941},
    {43944, "go-up", 39942},
    {43700, "edit-select-all", 39943},
    {10860, "object-rotate-left", 39944},
    {43677, "object-rotate-right", 39945},
    {57603, "document-save", 39946},
    {43785, "document-send", 39947},
    {43946, "package-x-generic", 39948},
    {43821, "mail-send", 39949},
    {10857, "edit-undo", 39950},
    {9000, "edit-redo", 39951},
    {43679, "zoom-fit-best", 39952},
    {42802, "zoom-original", 39953},
    {10865, "edit-find", 39954},
    {43941, "document-properties", 39955},
    {10859, "applications-graphics", 39956},
    {10866, "x-office-spreadsheet", 39957},
    {43911, "edit-cut", 39958},
    {43909, "edit-copy", 39959},
    {43910, "edit-paste", 39960},
    {57607, "document-print", 39961},
    {57636, "edit-find", 39962},
    {57640, "go-down", 39963},
    {41017, "zoom-in", 39964},
    {41024, "zoom-out", 39965},
    {43411, "format-justify-fill", 39966},
    {43661, "accessories-text-editor", 39967},
    {40999, "media-playback-start", 39968},
    {41076, "media-playback-stop", 39970},
    {41077, "media-playback-pause", 39969},
    {43400, "media-playlist-repeat", 39971},
    {43385, "folder", 39972},
    {10834, "system-search", 39973},
    {43865, "network-server", 39974},
    {10880, "x-office-presentation", 39975},
    {43547, "view-fullscreen", 39976},
};

}  // namespace

// Linear search by command id; row order carries no meaning. A separator's command 0 has no row
// and gives null. A command added to a bar needs a row in kLooks too, or its lookup gives null.
const ToolLook* ToolLookOf(int command) {
    for (const ToolLook& l : kLooks)
        if (l.command == command) return &l;
    return nullptr;
}

// The spans point at constant arrays with static storage, so they stay valid for the whole run and
// need no copy.
std::span<const ToolButton> ContextToolBarButtons(int kind) {
    switch (kind) {
    case kContextImage: return kImage;
    case kContextText: return kText;
    case kContextMedia: return kMedia;
    default: return kPlain;  // 10158, 237 and any other kind
    }
}

// Never answers kContextMedia or kContextArchive: viewer kinds not named here get the plain bar,
// and those two must be asked for by their own id.
int ContextKindOf(ViewerKind k) {
    switch (k) {
    case ViewerKind::Image: return kContextImage;
    case ViewerKind::Rtf:
    case ViewerKind::Source:
    case ViewerKind::Html:
    case ViewerKind::Hex: return kContextText;
    default: return kContextPlain;
    }
}

std::span<const NavButton> NavigationButtons() { return kNav; }

// For the five navigation buttons this gives 350 in mode 0, 250 in mode 1 and 150 in mode 2. A
// mode other than 0 or 1 counts as 30 per button.
int IdealBandWidth(int buttonCount, int textLabelMode) {
    int per = textLabelMode == 0 ? 70 : textLabelMode == 1 ? 50 : 30;
    return buttonCount * per;
}

ContextToolBarState::Change ContextToolBarState::Request(int kind) const {
    Change c;
    if (kind == kind_) return c;
    c.rebuild = true;
    // Tests the kind being left, not the new one: going from 366 to 10837 sets this, going from
    // 10837 to 366 does not.
    c.destroyImageToolWindows = kind_ == kContextImage;
    return c;
}

// Kind 0 records that no bar is up but leaves lastKind_ alone, so the last real kind can still be
// read afterwards.
void ContextToolBarState::Built(int kind) {
    kind_ = kind;
    if (kind) lastKind_ = kind;
}

// If kind 366 fails to build, a second request for 366 differs from the recorded 0 and asks for a
// rebuild, this time without destroying the image tool windows.
void ContextToolBarState::Failed() { kind_ = 0; }

namespace {
// A function-local static is constructed on first use, so a hook may be registered even during
// static initialisation of another source file.
std::function<void()>& ImageToolWindowsHook() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

// There is one slot: a new hook replaces the earlier one, and an empty function clears it.
void SetImageToolWindowsHook(std::function<void()> hook) { ImageToolWindowsHook() = std::move(hook); }

void DestroyImageToolWindows() {
    // Calling an empty std::function throws, so with no hook registered this does nothing.
    if (ImageToolWindowsHook()) ImageToolWindowsHook()();
}

}  // namespace orv::app
