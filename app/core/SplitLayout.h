// The two-pane split frame's layout rules, apart from any window: the remembered first-pane
// size per orientation, the sizes a frame opens with, which panes show, and the layout set that
// the next frame of the same kind (HTML editor, resource viewer) starts from.
#pragma once

#include <array>
#include <string>
#include <utility>

namespace plat {
class Profile;
}

namespace orv::app {

struct PaneSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const PaneSize&) const = default;
    bool IsZero() const { return cx == 0 && cy == 0; }
};

// Orientation 0: panes side by side; 1: stacked.
inline constexpr int kSideBySide = 0;
inline constexpr int kStacked = 1;

// The layout a kind of split frame hands on to the next frame of its kind.
struct SplitLayoutSettings {
    int orientation = 0;
    int openCx = 0, openCy = 0;        // first-pane size the next frame creates its panes with
    int restoreCx = 0, restoreCy = 0;  // first-pane size it remembers once they exist
};

enum class SplitLayoutSet { Html = 2, Resource = 3 };

// Reads a set from section `section` ("html ..." or "res ..." keys); defaults orientation 1 for
// HTML, 0 for resources, sizes 0.
SplitLayoutSettings ReadSplitLayout(const plat::Profile& p, const std::string& section, SplitLayoutSet set);
// Writes what a closing frame leaves, in the order each frame kind writes it.
void WriteSplitLayout(plat::Profile& p, const std::string& section, SplitLayoutSet set, PaneSize restore,
                      int orientation, PaneSize opening);

// Split commands.
inline constexpr int kCmdShowBothViews = 4011;
inline constexpr int kCmdFirstViewOnly = 4012;
inline constexpr int kCmdSecondViewOnly = 4013;
inline constexpr int kCmdToggleOrientation = 4014;

class SplitLayoutModel {
public:
    // The frame's starting values: orientation and the opening size of that orientation, the
    // size it remembers once its panes exist, and the set it keeps up to date.
    SplitLayoutModel(SplitLayoutSettings& set, PaneSize afterCreate);

    int Orientation() const { return orientation_; }
    PaneSize Remembered(int orientation) const { return sizePane_[orientation ? 1 : 0]; }

    // First and second pane sizes for an orientation in a client area: the remembered size and
    // the rest, else a third of the width and half the height.
    std::pair<PaneSize, PaneSize> PaneSizes(int orientation, PaneSize client) const;

    // Once the panes exist: the size after creation becomes the remembered one.
    void Created();

    // Records the first pane's current size (`first`); `visible` when both panes show. The
    // remembered size and the set's opening size change when forced or both show; the set's
    // restore size always.
    void UpdatePaneSizes(bool force, bool stacked, PaneSize first, bool bothVisible);
    // After the splitter toggled: the new orientation, also in the set.
    void SetOrientation(int orientation);

    // The restore and opening sizes a closing frame writes.
    PaneSize RestoreSize(bool stacked, PaneSize first, bool bothVisible);
    PaneSize OpeningSize(bool stacked, PaneSize first, bool bothVisible);

private:
    SplitLayoutSettings& set_;
    int orientation_;
    std::array<PaneSize, 2> sizePane_{};
    PaneSize afterCreate_;
};

// Which split commands are enabled for the panes' state.
struct SplitCommandState {
    bool firstOnly, secondOnly, showBoth;
};
SplitCommandState SplitCommandStates(bool firstHidden, bool secondHidden);

}  // namespace orv::app
