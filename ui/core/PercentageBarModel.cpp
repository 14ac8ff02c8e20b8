/*
 * Keeps a bar of segments whose fractions follow their values, and lets the border between two
 * neighbours be dragged. Inserting or replacing a segment recomputes the fractions, which painting
 * and border hits then scale to an extent in pixels. A drag runs from Press through DragTo steps
 * to Release: Press saves the pair's values and fractions, and each step works from that saved
 * state, not from the step before. The static functions at the end build, shorten and place
 * caption text without touching the bar.
 */
#include "ui/core/PercentageBarModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orv::ui {

namespace {

// A border at 50 answers to coordinates 47 to 53. BorderAt and Press share this reach, so they
// agree on what counts as a hit.
constexpr int kBorderReach = 3;

// The value a drag gives, clamped into 0..sum: arithmetic in doubles may land a hair outside.
unsigned ClampedValue(double v, unsigned sum) {
    // Written as a negation so that NaN also gives 0.
    if (!(v > 0)) return 0;
    if (v >= double(sum)) return sum;
    return unsigned(v);
}

}  // namespace

uint32_t CaptionColourOn(uint32_t fill) {
    const double r = fill & 0xFF, g = (fill >> 8) & 0xFF, b = (fill >> 16) & 0xFF;
    // Pure green weighs 0.6 * 255 = 153 and gets black text; pure red weighs 76.5 and gets white.
    return 0.3 * r + 0.6 * g + 0.11 * b < 128 ? 0xFFFFFFu : 0u;
}

// The fraction stays 0 here, because it depends on the other segments; callers run UpdateFractions
// once the segment is in place.
PercentageSegment PercentageBarModel::Make(unsigned value, std::string caption, uint32_t colour) const {
    PercentageSegment s;
    s.colour = colour;
    s.textColour = CaptionColourOn(colour);
    s.value = value;
    s.caption = std::move(caption);
    return s;
}

bool PercentageBarModel::InsertSegment(unsigned value, std::string caption, int index, uint32_t colour) {
    if (index < 0 || index > Count()) return false;
    segments_.insert(segments_.begin() + index, Make(value, std::move(caption), colour));
    UpdateFractions();
    return true;
}

int PercentageBarModel::AddSegment(unsigned value, std::string caption, uint32_t colour) {
    return InsertSegment(value, std::move(caption), Count(), colour) ? Count() - 1 : -1;
}

bool PercentageBarModel::SetSegment(unsigned value, std::string caption, int index, uint32_t colour) {
    if (index < 0 || index >= Count()) return false;
    segments_[size_t(index)] = Make(value, std::move(caption), colour);
    UpdateFractions();
    return true;
}

unsigned PercentageBarModel::GetSegmentValue(int index) const {
    return index >= 0 && index < Count() ? segments_[size_t(index)].value : 0;
}

void PercentageBarModel::UpdateFractions() {
    double sum = 0;
    // Summed as a double, so large unsigned values cannot wrap. Values 1 and 3 give fractions 0.25
    // and 0.75.
    for (const PercentageSegment& s : segments_) sum += s.value;
    for (PercentageSegment& s : segments_) s.fraction = sum > 0 ? s.value / sum : 0.0;
}

std::vector<int> PercentageBarModel::PaintEdges(int extent) const {
    std::vector<int> edges(segments_.size());
    double cum = 0;
    for (size_t i = 0; i < segments_.size(); ++i) {
        // The last edge is set, not computed, so rounding leaves no gap at the end. When the sum
        // is 0, the other edges are 0 and the last segment fills the bar.
        if (i + 1 == segments_.size()) {
            edges[i] = extent;
            break;
        }
        cum += segments_[i].fraction;
        const double e = extent * cum;
        const int whole = int(e);
        // Rounds to the nearest pixel with an exact half going down: 50.5 becomes 50.
        edges[i] = whole + (e - whole > 0.5 ? 1 : 0);
    }
    return edges;
}

std::vector<int> PercentageBarModel::BorderPositions(int extent) const {
    std::vector<int> borders;
    int p = 0;
    for (int k = 0; k + 1 < Count(); ++k) {
        // Each length is truncated before it is added, unlike in PaintEdges. Three equal segments
        // over 100 pixels have borders at 33 and 66 here, but painted edges at 33 and 67.
        p += int(extent * segments_[size_t(k)].fraction);
        borders.push_back(p);
    }
    return borders;
}

int PercentageBarModel::BorderAt(int c, int extent) const {
    if (style_ & kPctBarNoDrag) return -1;
    const std::vector<int> borders = BorderPositions(extent);
    for (size_t k = 0; k < borders.size(); ++k)
        if (c >= borders[k] - kBorderReach && c <= borders[k] + kBorderReach) return int(k);
    return -1;
}

bool PercentageBarModel::Press(int c, int extent) {
    if ((style_ & kPctBarNoDrag) || dragging_) return false;
    const std::vector<int> borders = BorderPositions(extent);
    // A later hit overwrites the saved state of an earlier one. With values 5, 0, 5 over 100
    // pixels both borders lie at 50: a press at 52 passes border 0 and takes border 1, a press at
    // 49 stays with border 0.
    for (size_t k = 0; k < borders.size(); ++k) {
        if (c < borders[k] - kBorderReach || c > borders[k] + kBorderReach) continue;
        dragging_ = true;
        dragIndex_ = int(k);
        dragStartValue_ = segments_[k].value;
        dragStartFraction_ = segments_[k].fraction;
        dragNextValue_ = segments_[k + 1].value;
        dragNextFraction_ = segments_[k + 1].fraction;
        // Of borders that coincide (empty segments between them) the one the mouse lies beyond
        // is taken.
        if (!(segments_[k + 1].value == 0 && c > borders[k])) break;
    }
    return dragging_;
}

bool PercentageBarModel::DragTo(int c, int extent) {
    if (!dragging_ || extent <= 0) return false;
    const int d = dragIndex_;
    if (d < 0 || d + 1 >= Count()) return false;
    if (d == 0 && c < 0) c = 0;
    if (d == Count() - 2 && c > extent) c = extent;
    const double pos = double(c) / extent;
    double before = 0;
    for (int i = 0; i < d; ++i) before += segments_[size_t(i)].fraction;
    // How far the border has moved since the press, as a share of the bar. With values 25 and 75
    // over 200 pixels, a drag to 100 gives 0.5 - 0 - 0.25 = 0.25, and the values become 50 and 50.
    const double delta = pos - before - dragStartFraction_;
    PercentageSegment& a = segments_[size_t(d)];
    PercentageSegment& b = segments_[size_t(d + 1)];
    const unsigned pair = dragStartValue_ + dragNextValue_;
    if (delta > dragNextFraction_) {
        a.fraction = dragStartFraction_ + dragNextFraction_;
        a.value = pair;
        b.fraction = 0;
        b.value = 0;
    } else if (delta < -dragStartFraction_) {
        a.fraction = 0;
        a.value = 0;
        b.fraction = dragStartFraction_ + dragNextFraction_;
        b.value = pair;
    } else {
        a.fraction = dragStartFraction_ + delta;
        double v;
        // The value moves in proportion to the saved fraction. An empty segment has no such ratio,
        // so the sum of the whole bar turns the movement into a value instead.
        if (dragStartFraction_ != 0) {
            v = dragStartValue_ + std::trunc(dragStartValue_ * delta / dragStartFraction_);
        } else {
            double sum = 0;
            for (const PercentageSegment& s : segments_) sum += s.value;
            v = std::trunc(delta * sum);
        }
        a.value = ClampedValue(v, pair);
        b.fraction = dragNextFraction_ - delta;
        // Taken as the remainder, so truncation loses nothing from the pair; the clamp above keeps
        // it from going below 0.
        b.value = pair - a.value;
    }
    return true;
}

int PercentageBarModel::Release() {
    if (!dragging_) return -1;
    dragging_ = false;
    // The index stays set after the drag; only the flag says whether one is on.
    return dragIndex_;
}

std::string PercentageBarModel::CaptionText(const PercentageSegment& segment) {
    if (segment.caption.empty()) return {};
    // The caption is the program's own format text, never the user's.
    const int n = std::snprintf(nullptr, 0, segment.caption.c_str(), double(segment.value));
    if (n <= 0) return {};
    // The first call only measured the text. One extra byte holds the terminator that the second
    // call writes, and the resize drops it again.
    std::string text(size_t(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), segment.caption.c_str(), double(segment.value));
    text.resize(size_t(n));
    return text;
}

std::string PercentageBarModel::Ellipsize(const std::string& text, int room, const Measure& measure) {
    std::string shown = text;
    size_t n = text.size();
    int cx = measure(shown);
    while (n != 0 && cx > room) {
        // One character less (never half of one).
        do --n;
        while (n != 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80);
        shown = text.substr(0, n);
        // The dots are part of what is measured. A prefix ending in a dot gets two more, so three
        // are shown either way; with no letters left, "..." is returned even if it is too wide.
        shown += (n != 0 && text[n - 1] == '.') ? ".." : "...";
        cx = measure(shown);
    }
    return shown;
}

CaptionPlace PercentageBarModel::PlaceCaption(unsigned style, int left, int top, int width, int height, int cx,
                                              int cy) {
    CaptionPlace p;
    const int bottom = top + height;
    if (style & kPctBarVerticalText) {
        p.x = left + (width - cy) / 2;
        // Turned text runs upwards from its lower end, so cx is measured along the height. With
        // height 100 and cx 40 it starts 30 above the bottom and ends 30 below the top.
        p.y = bottom + (cx - height) / 2;
        p.fits = p.x > left + 1 && p.y < bottom;
    } else {
        p.x = left + (width - cx) / 2;
        p.y = top + (height - cy) / 2;
        // Needs at least 2 pixels before the caption: in a width of 50, a cx of 46 fits and 47
        // does not.
        p.fits = p.x > left + 1 && p.y > top + 1;
    }
    return p;
}

}  // namespace orv::ui
