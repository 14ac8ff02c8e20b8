// The percentage bar's arithmetic without a display: a row (or column) of segments whose lengths
// follow their unsigned values, where the border between two neighbours can be dragged to move
// value from one to the other (the pair keeps its sum). Painting edges, the mouse's border hits,
// the choice among coinciding borders, the drag steps and the captions' shortening live here;
// drawing and the mouse capture are the window's (ui/PercentageBar.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orv::ui {

// Style bits.
constexpr unsigned kPctBarVertical = 0x01;      // top to bottom (extent = client height)
constexpr unsigned kPctBarVerticalText = 0x02;  // captions turned by 90 degrees
constexpr unsigned kPctBarNoDrag = 0x04;        // the mouse does nothing
constexpr unsigned kPctBarClipText = 0x08;      // a caption that does not fit is drawn clipped
constexpr unsigned kPctBarEllipsis = 0x10;      // a caption too wide is shortened with dots

// The caption colour on a fill colour (both 0x00BBGGRR): white on dark fills, else black.
uint32_t CaptionColourOn(uint32_t fill);

struct PercentageSegment {
    uint32_t colour = 0;      // fill, 0x00BBGGRR
    uint32_t textColour = 0;  // caption colour, from the fill when the segment is made
    unsigned value = 0;
    double fraction = 0;  // share of the bar, 0..1
    std::string caption;  // a printf format with the value as its one double argument; empty: none
};

// Where a caption goes inside its segment's rectangle, and whether it fits there.
struct CaptionPlace {
    int x = 0, y = 0;
    bool fits = false;
};

class PercentageBarModel {
public:
    // Makes a segment at `index` (the count appends); false for an index out of 0..count.
    bool InsertSegment(unsigned value, std::string caption, int index, uint32_t colour);
    // Appends; the new index.
    int AddSegment(unsigned value, std::string caption, uint32_t colour);
    // Replaces the segment at `index`; false for an index out of range.
    bool SetSegment(unsigned value, std::string caption, int index, uint32_t colour);
    // The segment's value; 0 for an index out of range.
    unsigned GetSegmentValue(int index) const;
    int Count() const { return int(segments_.size()); }
    const PercentageSegment& Segment(int index) const { return segments_[size_t(index)]; }
    void SetStyle(unsigned style) { style_ = style; }
    unsigned Style() const { return style_; }
    bool Vertical() const { return (style_ & kPctBarVertical) != 0; }

    // Each fraction is the value over the sum of all values; a sum of 0 gives fractions 0.
    void UpdateFractions();

    // The far edge of each segment when painted over `extent` pixels (the last reaches the end).
    std::vector<int> PaintEdges(int extent) const;
    // Border k (between segments k and k+1) for the mouse: a running sum of truncated lengths.
    std::vector<int> BorderPositions(int extent) const;
    // The first border within 3 pixels of the coordinate along the bar; -1 for none (or NO_DRAG).
    int BorderAt(int c, int extent) const;

    // A left press at coordinate c: starts a drag of the border the mouse is on (of borders that
    // coincide because the segments between them are empty, the one the mouse lies beyond).
    // False when the press is on no border, the bar takes no drags or a drag is on.
    bool Press(int c, int extent);
    bool Dragging() const { return dragging_; }
    int DragIndex() const { return dragIndex_; }
    // One drag step to coordinate c: the two segments at the border share their values and
    // fractions anew, keeping their sums; others do not change. False when not dragging.
    bool DragTo(int c, int extent);
    // Ends the drag (a release, or a lost capture); the border's index, -1 when none was on.
    int Release();

    // The caption's text: the format with the value; empty for no caption.
    static std::string CaptionText(const PercentageSegment& segment);
    // Shortens text that is wider than `room` to a prefix and dots ("..." after a letter, ".."
    // after a dot) until it fits or nothing of it is left.
    using Measure = std::function<int(const std::string&)>;
    static std::string Ellipsize(const std::string& text, int room, const Measure& measure);
    // The centred place of a caption of cx x cy in the rectangle.
    static CaptionPlace PlaceCaption(unsigned style, int left, int top, int width, int height, int cx, int cy);

private:
    PercentageSegment Make(unsigned value, std::string caption, uint32_t colour) const;

    std::vector<PercentageSegment> segments_;
    unsigned style_ = kPctBarClipText;
    bool dragging_ = false;
    int dragIndex_ = -1;
    unsigned dragStartValue_ = 0, dragNextValue_ = 0;
    double dragStartFraction_ = 0, dragNextFraction_ = 0;
};

}  // namespace orv::ui
