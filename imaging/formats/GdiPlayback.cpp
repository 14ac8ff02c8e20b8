/*
 * Helpers for drawing on a GdiCanvas: text conversion and aligned text, an outline for the area
 * around a shape, and clipping. The caller keeps the list of clip shapes, while GdiClipState
 * counts the clips it has pushed, so that PopAll takes off just that many. Apply relies on this to
 * replace the pushed clips with those of a given list.
 */
#include "imaging/formats/GdiPlayback.h"

namespace img {

std::string Latin1ToUtf8(std::span<const uint8_t> bytes) {
    std::string out;
    for (uint8_t c : bytes) {
        if (c == 0) break;
        if (c < 0x80) {
            out += char(c);
        } else {
            // 0xE9 becomes the two bytes 0xC3 0xA9.
            out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void DrawAlignedText(GdiCanvas& canvas, const GdiFont& font, GdiColor color, std::optional<GdiColor> background,
                     uint32_t textAlign, GdiPoint at, const std::string& text) {
    if (text.empty()) return;
    const uint32_t h = textAlign & 6, v = textAlign & 24;
    canvas.SetFont(font);
    canvas.SetTextColor(color);
    // Centre is 6, which contains the bit for right (2), so the masked value is compared whole.
    canvas.SetTextAlign(h == 6 ? GdiTextAlign::Center : h == 2 ? GdiTextAlign::Right : GdiTextAlign::Left);
    canvas.SetTextBase(v == 24 ? GdiTextBase::Baseline : v == 8 ? GdiTextBase::Bottom : GdiTextBase::Top);
    canvas.SetTextBackground(background);
    canvas.Text(at.x, at.y, text);
    canvas.SetTextBackground(std::nullopt);
}

std::vector<GdiPoint> OutsideOf(const std::vector<GdiPoint>& inner, double x, double y, double w, double h) {
    const double m = 1e5;
    std::vector<GdiPoint> out{
        {x - m, y - m}, {x + w + m, y - m}, {x + w + m, y + h + m}, {x - m, y + h + m}, {x - m, y - m}};
    if (inner.empty()) return out;
    out.insert(out.end(), inner.begin(), inner.end());
    out.push_back(inner.front());
    // Back to the outer corner: the link to the inner outline is walked both ways and encloses no
    // area.
    out.push_back({x - m, y - m});
    return out;
}

void GdiClipState::Add(GdiCanvas& canvas, std::vector<GdiClip>& clips, GdiClip shape) {
    if (shape.points.size() < 3 || clips.size() >= kMaxShapes) return;
    clips.push_back(std::move(shape));
    canvas.PushClip(clips.back().points, clips.back().winding);
    ++pushed_;
}

void GdiClipState::Apply(GdiCanvas& canvas, const std::vector<GdiClip>& clips) {
    PopAll(canvas);
    for (const GdiClip& c : clips) {
        canvas.PushClip(c.points, c.winding);
        ++pushed_;
    }
}

void GdiClipState::PopAll(GdiCanvas& canvas) {
    for (; pushed_ > 0; --pushed_) canvas.PopClip();
}

}  // namespace img
