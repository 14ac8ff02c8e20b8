// The main frame's bars as data: the context toolbar of each viewer kind, the navigation
// toolbar's buttons, and the rule that decides when the context toolbar is rebuilt.
#pragma once

#include <functional>

#include <span>
#include <cstdint>

#include "app/core/Viewers.h"

namespace orv::app {

enum class ButtonStyle : uint8_t { Push = 0, Separator = 1, Check = 2 };

struct ToolButton {
    int command;  // 0 for a separator
    int image;    // index into the 16-pixel strip; -1 for a separator
    ButtonStyle style;
};

// Context toolbar kinds (also the ids of their toolbar resources).
inline constexpr int kContextImage = 366;
inline constexpr int kContextText = 10837;
inline constexpr int kContextMedia = 10836;
inline constexpr int kContextArchive = 10158;
inline constexpr int kContextPlain = 237;
inline constexpr int kMediaSliderId = 43032;

// The buttons of a kind; every unknown kind gets the plain three-button bar.
std::span<const ToolButton> ContextToolBarButtons(int kind);
// The context toolbar a viewer kind shows (a window may ask for another: the archive view, media).
int ContextKindOf(ViewerKind k);

struct NavButton {
    int image;
    int command;
    unsigned labelId;  // string-table id
};
std::span<const NavButton> NavigationButtons();

// How a bar button looks: an icon of the desktop's icon theme, by name, and its tool tip text.
struct ToolLook {
    int command;
    const char* iconName;
    unsigned tipId;  // string-table text
};
// Null for a command no bar shows.
const ToolLook* ToolLookOf(int command);

// Width the navigation band asks for: buttons x 70 with labels right of the icons (mode 0),
// x 50 with labels below (1), x 30 without labels (2).
int IdealBandWidth(int buttonCount, int textLabelMode);

// The image editor's tool windows (crop dialog, histogram window and the like) are made by the
// picture windows; they register how their windows go, and the main frame calls it when it
// closes and when its context toolbar leaves the picture kind.
void SetImageToolWindowsHook(std::function<void()> hook);
void DestroyImageToolWindows();

// The context toolbar's recorded kinds and what a request for a new kind must do.
class ContextToolBarState {
public:
    struct Change {
        bool rebuild = false;                  // false: same kind asked again, nothing to do
        bool destroyImageToolWindows = false;  // leaving the image kind
    };
    // First half of SetContextToolBar: whether anything changes.
    Change Request(int kind) const;
    // Second half: the new bar of `kind` was made (or kind is 0), or making it failed. After a
    // failure no bar exists, so the recorded kind becomes 0 and the next request builds again.
    void Built(int kind);
    void Failed();

    int kind() const { return kind_; }
    int lastKind() const { return lastKind_; }

private:
    int kind_ = 0;
    int lastKind_ = 0;  // the last kind built; never reset
};

// BuildTemplateMenu's index check: 0-6 the templates, 7 the frame's own menu.
inline bool IsTemplateMenuIndex(int index) { return index >= 0 && index <= 7; }

}  // namespace orv::app
