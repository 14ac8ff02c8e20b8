/*
 * Keeps the layout of two-pane frames and moves it to and from the profile. ReadSplitLayout fills
 * a SplitLayoutSettings, a SplitLayoutModel works on such a set by reference, and WriteSplitLayout
 * stores the sizes a closing frame leaves. The model holds one first-pane size per orientation and
 * copies changes into the set, from which the next frame starts.
 */
#include "app/core/SplitLayout.h"

#include "platform/profile/Profile.h"

namespace orv::app {
namespace {

const char* Prefix(SplitLayoutSet set) { return set == SplitLayoutSet::Html ? "html " : "res "; }

}  // namespace

SplitLayoutSettings ReadSplitLayout(const plat::Profile& p, const std::string& section, SplitLayoutSet set) {
    const std::string pre = Prefix(set);
    SplitLayoutSettings s;
    s.orientation = p.GetInt(section, pre + "orientation", set == SplitLayoutSet::Html ? 1 : 0);
    s.openCx = p.GetInt(section, pre + "size1 x", 0);
    s.openCy = p.GetInt(section, pre + "size1 y", 0);
    s.restoreCx = p.GetInt(section, pre + "size1 x1", 0);
    s.restoreCy = p.GetInt(section, pre + "size1 y1", 0);
    return s;
}

void WriteSplitLayout(plat::Profile& p, const std::string& section, SplitLayoutSet set, PaneSize restore,
                      int orientation, PaneSize opening) {
    const std::string pre = Prefix(set);
    auto writeRestore = [&] {
        p.WriteInt(section, pre + "size1 x1", restore.cx);
        p.WriteInt(section, pre + "size1 y1", restore.cy);
    };
    if (set == SplitLayoutSet::Html) {
        writeRestore();
        p.WriteInt(section, pre + "orientation", orientation);
    } else {
        p.WriteInt(section, pre + "orientation", orientation);
        writeRestore();
    }
    p.WriteInt(section, pre + "size1 x", opening.cx);
    p.WriteInt(section, pre + "size1 y", opening.cy);
}

// The set is held by reference and must outlive the model. The other orientation's size stays
// zero, so PaneSizes uses its fallback there.
SplitLayoutModel::SplitLayoutModel(SplitLayoutSettings& set, PaneSize afterCreate)
    : set_(set), orientation_(set.orientation ? 1 : 0), afterCreate_(afterCreate) {
    sizePane_[orientation_] = {set.openCx, set.openCy};
}

std::pair<PaneSize, PaneSize> SplitLayoutModel::PaneSizes(int orientation, PaneSize client) const {
    PaneSize first = sizePane_[orientation ? 1 : 0];
    if (first.IsZero())
        first = {client.cx / 3, client.cy / 2};
    else
        return {first, {client.cx - first.cx, client.cy - first.cy}};
    // Reached with no remembered size: a client of 900 by 600 gives 300 by 300 and 600 by 300. A
    // size with one zero side counts as remembered.
    return {first, {2 * first.cx, first.cy}};
}

void SplitLayoutModel::Created() { sizePane_[orientation_] = afterCreate_; }

void SplitLayoutModel::UpdatePaneSizes(bool force, bool stacked, PaneSize first, bool bothVisible) {
    // With a pane hidden and no force, the remembered size survives and just the restore size
    // changes.
    if (force || bothVisible) {
        sizePane_[stacked ? 1 : 0] = first;
        set_.openCx = first.cx;
        set_.openCy = first.cy;
    }
    set_.restoreCx = first.cx;
    set_.restoreCy = first.cy;
}

void SplitLayoutModel::SetOrientation(int orientation) {
    orientation_ = orientation ? 1 : 0;
    set_.orientation = orientation_;
}

PaneSize SplitLayoutModel::RestoreSize(bool stacked, PaneSize first, bool bothVisible) {
    UpdatePaneSizes(false, stacked, first, bothVisible);
    return sizePane_[orientation_];
}

// The forced update overwrites the remembered size even with a pane hidden, so RestoreSize must be
// called first to get the older one.
PaneSize SplitLayoutModel::OpeningSize(bool stacked, PaneSize first, bool bothVisible) {
    UpdatePaneSizes(true, stacked, first, bothVisible);
    return sizePane_[orientation_];
}

// One pane alone is offered while the other is visible: with the first hidden, firstOnly and
// showBoth are true and secondOnly is false.
SplitCommandState SplitCommandStates(bool firstHidden, bool secondHidden) {
    return {!secondHidden, !firstHidden, firstHidden || secondHidden};
}

}  // namespace orv::app
