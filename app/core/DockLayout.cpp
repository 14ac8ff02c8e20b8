/*
 * Checks saved docking and window-placement data and turns it into values the frame can use.
 * ParseDockLayout splits a layout text into panes and dock sizes and rejects the whole text at the
 * first bad entry. MergeDockLayout parses both the saved and the current text that way, lays the
 * saved position, size and visibility over the current panes, and writes a new text in the same
 * format. The rectangle functions do the same kind of check for the main window's placement.
 * Nothing here keeps state between calls; a refused input comes back as nullopt or false.
 */
#include "app/core/DockLayout.h"

#include <algorithm>
#include <charconv>
#include <climits>

namespace orv::app {
namespace {

// Splits at every `sep` not escaped by a backslash (the docking manager escapes ';' and '|' in
// captions that way). The pieces keep their escapes.
std::vector<std::string_view> SplitUnescaped(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\') {
            // Skipping the escaped character keeps it from ending a piece: "a\|b|c" split at '|'
            // gives "a\|b" and "c".
            ++i;  // the escaped character
            continue;
        }
        if (s[i] == sep) {
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    // The remainder is added even when empty, so a text ending in the separator yields a last
    // empty piece. ParseDockLayout relies on that to tell a complete text from a cut-off one.
    out.push_back(s.substr(std::min(start, s.size())));
    return out;
}

// Accepts a value only when the whole text is one number that fits: "12px", an empty text and an
// overflowing number all fail. The plus sign is removed first because from_chars does not take
// one.
bool ToInt(std::string_view s, long long& out) {
    if (s.empty()) return false;
    if (s.front() == '+') s.remove_prefix(1);
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

struct Range {
    const char* key;
    long long lo, hi;
    bool allowMinusOne;  // "-1": not set, the docking manager chooses
};

// The fields the docking manager writes, with the values it can lay out. Sizes of 0 or below
// and proportions of 0 or below divide by zero or give negative rectangles in its layout.
constexpr Range kRanges[] = {
    {"state", 0, UINT_MAX, false},
    {"dir", 1, 5, false},
    {"layer", 0, 50, false},
    {"row", 0, 100, false},
    {"pos", 0, 10000, false},
    {"prop", 1, 100000000, false},
    {"bestw", 1, 20000, true},
    {"besth", 1, 20000, true},
    {"minw", 1, 20000, true},
    {"minh", 1, 20000, true},
    {"maxw", 1, 20000, true},
    {"maxh", 1, 20000, true},
    {"floatx", -100000, 100000, false},
    {"floaty", -100000, 100000, false},
    {"floatw", 1, 20000, true},
    {"floath", 1, 20000, true},
};

// Null means the key has no range, and ParseDockLayout then keeps its value unchecked; "caption"
// is such a key.
const Range* RangeOf(std::string_view key) {
    for (const Range& r : kRanges)
        if (key == r.key) return &r;
    return nullptr;
}

bool ValueFits(const Range& r, std::string_view value) {
    long long v = 0;
    if (!ToInt(value, v)) return false;
    // With allowMinusOne, -1 passes although it lies below lo; 0 still fails for "bestw", whose
    // range starts at 1.
    return (r.allowMinusOne && v == -1) || (v >= r.lo && v <= r.hi);
}

// "dock_size(4,0,0)=282"
std::optional<DockSizeEntry> ParseDockSize(std::string_view entry) {
    constexpr std::string_view kHead = "dock_size(";
    // The caller has already matched this prefix, so the removal cannot run past the entry's end.
    entry.remove_prefix(kHead.size());
    const size_t close = entry.find(")=");
    if (close == std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> nums = SplitUnescaped(entry.substr(0, close), ',');
    if (nums.size() != 3) return std::nullopt;
    long long dir = 0, layer = 0, row = 0, size = 0;
    // For "4,0,0)=282" close is 5, so the size is read from position 7, just after ")=".
    if (!ToInt(nums[0], dir) || !ToInt(nums[1], layer) || !ToInt(nums[2], row) || !ToInt(entry.substr(close + 2), size))
        return std::nullopt;
    // A dock size may be 0 here, unlike the pane widths and heights, which start at 1.
    if (dir < 1 || dir > 5 || layer < 0 || layer > 50 || row < 0 || row > 100 || size < 0 || size > 20000)
        return std::nullopt;
    return DockSizeEntry{int(dir), int(layer), int(row), int(size)};
}

// A missing field and one that is no number are treated alike: both give the fallback.
long long FieldOr(const DockPaneEntry& e, std::string_view key, long long fallback) {
    auto it = e.fields.find(key);
    long long v = 0;
    return it != e.fields.end() && ToInt(it->second, v) ? v : fallback;
}

// True when a floating pane's title strip lies on a display (or the docking manager places it).
bool FloatReachable(const DockPaneEntry& e, const std::vector<Rect>& displays) {
    const long long x = FieldOr(e, "floatx", -1), y = FieldOr(e, "floaty", -1);
    if (x == -1 && y == -1) return true;
    long long w = FieldOr(e, "floatw", -1);
    if (w <= 0) w = FieldOr(e, "bestw", 300);
    for (const Rect& d : displays) {
        const long long overlap = std::min<long long>(x + w, d.right) - std::max<long long>(x, d.left);
        // At least 40 pixels of the pane's width and the top 20 of its height must be on one
        // display. A pane at x 1900 and 300 wide on a display ending at 1920 overlaps by only 20,
        // so it does not count as reachable.
        if (overlap >= 40 && y >= d.top && y + 20 <= d.bottom) return true;
    }
    return false;
}

}  // namespace

std::optional<DockLayoutText> ParseDockLayout(std::string_view text,
                                              const std::set<std::string, std::less<>>& knownPanes) {
    std::vector<std::string_view> parts = SplitUnescaped(text, '|');
    // "layout2", the entries, and an empty piece after the final '|' (a cut-off text has none).
    if (parts.size() < 3 || parts.front() != "layout2" || !parts.back().empty()) return std::nullopt;
    DockLayoutText out;
    std::set<std::string, std::less<>> seen;
    // The loop leaves out the first piece, "layout2", and the empty last one.
    for (size_t i = 1; i + 1 < parts.size(); ++i) {
        std::string_view entry = parts[i];
        if (entry.substr(0, 10) == "dock_size(") {
            std::optional<DockSizeEntry> s = ParseDockSize(entry);
            if (!s) return std::nullopt;
            out.sizes.push_back(*s);
            continue;
        }
        DockPaneEntry pane;
        bool first = true;
        for (std::string_view field : SplitUnescaped(entry, ';')) {
            const size_t eq = field.find('=');
            if (eq == std::string_view::npos) return std::nullopt;
            std::string_view key = field.substr(0, eq), value = field.substr(eq + 1);
            if (first) {
                // The name must be the first field, and insert reports false for a name already
                // seen, so a pane listed twice rejects the text.
                if (key != "name" || !knownPanes.count(value) || !seen.insert(std::string(value)).second)
                    return std::nullopt;
                pane.name = std::string(value);
                first = false;
                continue;
            }
            // Fields another version added are passed over; known ones must hold usable values.
            if (const Range* r = RangeOf(key); r && !ValueFits(*r, value)) return std::nullopt;
            pane.fields[std::string(key)] = std::string(value);
        }
        if (first) return std::nullopt;
        out.panes.push_back(std::move(pane));
    }
    // A text holding nothing but dock sizes is refused too.
    if (out.panes.empty()) return std::nullopt;
    return out;
}

std::optional<std::string> MergeDockLayout(std::string_view saved, std::string_view current,
                                           const std::set<std::string, std::less<>>& knownPanes,
                                           const std::vector<Rect>& displays) {
    std::optional<DockLayoutText> from = ParseDockLayout(saved, knownPanes);
    if (!from) return std::nullopt;
    std::set<std::string, std::less<>> all = knownPanes;
    std::optional<DockLayoutText> own = ParseDockLayout(current, all);
    if (!own) return std::nullopt;
    auto savedPane = [&](const std::string& name) -> const DockPaneEntry* {
        for (const DockPaneEntry& p : from->panes)
            if (p.name == name) return &p;
        return nullptr;
    };
    for (const DockPaneEntry& p : from->panes)
        if (p.name != kDockCentrePane && FieldOr(p, "dir", 4) == 5) return std::nullopt;  // a second centre

    // Fields are written in this order, and a field not listed here is dropped from the result,
    // including unknown ones the parser let through.
    static constexpr const char* kOrder[] = {"caption", "state",  "dir",    "layer",  "row",   "pos",
                                             "prop",    "bestw",  "besth",  "minw",   "minh",  "maxw",
                                             "maxh",    "floatx", "floaty", "floatw", "floath"};
    // Caption and minimum and maximum sizes are absent, so they stay the frame's own; "state" is
    // merged bit by bit below.
    static constexpr const char* kFromSaved[] = {"dir",   "layer",  "row",    "pos",    "prop",  "bestw",
                                                 "besth", "floatx", "floaty", "floatw", "floath"};
    std::string out = "layout2|";
    for (const DockPaneEntry& mine : own->panes) {
        DockPaneEntry merged = mine;
        const DockPaneEntry* theirs = mine.name == kDockCentrePane ? nullptr : savedPane(mine.name);
        if (theirs) {
            for (const char* key : kFromSaved)
                if (auto it = theirs->fields.find(key); it != theirs->fields.end()) merged.fields[key] = it->second;
            const unsigned ownState = static_cast<unsigned>(FieldOr(mine, "state", 0));
            const unsigned theirState = static_cast<unsigned>(FieldOr(*theirs, "state", 0));
            // Both bits are cleared first so that the saved text alone decides them. With an own
            // state of 66 (floatable, hidden) and a saved state of 1 (floating) this gives 64,
            // then 65 if the floating position is reachable; otherwise the pane stays docked at
            // 64.
            unsigned state = ownState & ~(kDockStateFloating | kDockStateHidden);
            if (theirState & kDockStateHidden) state |= kDockStateHidden;
            if ((theirState & kDockStateFloating) && (ownState & kDockStateFloatable) &&
                FloatReachable(*theirs, displays))
                state |= kDockStateFloating;
            merged.fields["state"] = std::to_string(state);
        }
        // Names and captions still carry their escapes from the split, so they can be joined again
        // as they are.
        out += "name=" + merged.name;
        for (const char* key : kOrder)
            if (auto it = merged.fields.find(key); it != merged.fields.end())
                out += ";" + std::string(key) + "=" + it->second;
        out += "|";
    }
    // The sizes of the docks: the saved ones, the frame's own for docks the saved text does not size.
    std::vector<DockSizeEntry> sizes = from->sizes;
    // A dock is identified by direction, layer and row together; when both texts size the same
    // one, the saved size wins.
    for (const DockSizeEntry& s : own->sizes) {
        bool have = std::any_of(sizes.begin(), sizes.end(), [&](const DockSizeEntry& t) {
            return t.dir == s.dir && t.layer == s.layer && t.row == s.row;
        });
        if (!have) sizes.push_back(s);
    }
    for (const DockSizeEntry& s : sizes)
        out += "dock_size(" + std::to_string(s.dir) + "," + std::to_string(s.layer) + "," + std::to_string(s.row) +
               ")=" + std::to_string(s.size) + "|";
    return out;
}

std::optional<Rect> UsablePlacementRect(const Rect& r, const std::vector<Rect>& displays) {
    constexpr int kFar = 1000000;  // beyond any screen; keeps the arithmetic below in range
    // This comes before any width or overlap is computed, since extreme coordinates could overflow
    // int there.
    for (int v : {r.left, r.top, r.right, r.bottom})
        if (v < -kFar || v > kFar) return std::nullopt;
    if (r.Width() < kMinFrameWidth || r.Height() < kMinFrameHeight) return std::nullopt;
    // The title strip (the top 30 pixels) must be reachable on some display.
    bool reachable = false;
    for (const Rect& d : displays) {
        const int overlap = std::min(r.right, d.right) - std::max(r.left, d.left);
        // A window from x 1850 to 2850 on a display ending at 1920 overlaps by 70 pixels, less
        // than the 100 needed.
        if (overlap >= 100 && r.top >= d.top && r.top + 30 <= d.bottom) reachable = true;
    }
    if (!reachable) return std::nullopt;
    std::optional<Rect> fit = FitRectToDisplays(r, displays);
    // The size is checked again because fitting to a small display may have shrunk the rectangle
    // below the minimum.
    if (!fit || fit->Width() < kMinFrameWidth || fit->Height() < kMinFrameHeight) return std::nullopt;
    return fit;
}

Rect DefaultNormalRect(const Rect& area) {
    // The outer min keeps the window inside a small area: 1920 gives 1440, 500 gives 400 rather
    // than 375, and 360 gives 360.
    const int w = std::min(area.Width(), std::max(kMinFrameWidth, area.Width() * 3 / 4));
    const int h = std::min(area.Height(), std::max(kMinFrameHeight, area.Height() * 3 / 4));
    const int left = area.left + (area.Width() - w) / 2;
    const int top = area.top + (area.Height() - h) / 2;
    return {left, top, left + w, top + h};
}

// Applies the same coordinate and minimum-size limits as UsablePlacementRect but ignores the
// displays, so a rectangle saved now can still be refused at a later start.
bool IsSaveablePlacementRect(const Rect& r) {
    constexpr int kFar = 1000000;
    for (int v : {r.left, r.top, r.right, r.bottom})
        if (v < -kFar || v > kFar) return false;
    return r.Width() >= kMinFrameWidth && r.Height() >= kMinFrameHeight;
}

}  // namespace orv::app
