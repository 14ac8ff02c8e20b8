#include "photo/ZoomState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace photo {

void ZoomState::FitToWindow(int w, int h, int cw, int ch) {
    if (cw < 1 || ch < 1 || w < 1 || h < 1) return;
    double s = std::min(double(cw) / w, double(ch) / h);
    if (s > 1) s = std::floor(s);  // fitting magnifies only by whole steps
    if (s >= 1) {
        magnify_ = true;
        factor_ = std::clamp(int(s), 1, kMaxFactor);
    } else if (s > 0) {
        magnify_ = false;
        divisor_ = std::clamp(int(std::lround(1.0 / s)), 1, 1 << 20);
    } else {
        return;
    }
    scale_ = std::clamp(s, kMinScale, kMaxScale);
    fit_ = true;
}

namespace {
// Two scales closer than this (relative) are the same step: a fit of 500 / 1000 is the 50 % step.
constexpr double kSameStep = 1e-6;
}  // namespace

// The steps are the reductions 1/16 ... 1/2, 100 % and the magnifications 2 ... 16. A step
// goes to the nearest of them above (or below) the current scale, whatever set that scale
// (a fit, the wheel, a step), so Zoom In from a fitted 15 % gives 1/6 and not 200 %.
void ZoomState::SetStep(bool magnify, int n) {
    magnify_ = magnify;
    if (magnify) {
        factor_ = n;
        scale_ = n;
    } else {
        divisor_ = n;
        scale_ = 1.0 / n;
    }
}

void ZoomState::ZoomInStep() {
    const double above = scale_ * (1 + kSameStep);
    for (int d = kMaxDivisor; d >= 2; --d)
        if (1.0 / d > above) return SetStep(false, d);
    for (int f = 1; f <= kMaxFactor; ++f)
        if (f > above) return SetStep(true, f);
    // At the largest step (or beyond it): the scale stays.
}

void ZoomState::ZoomOutStep() {
    const double below = scale_ * (1 - kSameStep);
    for (int f = kMaxFactor; f >= 1; --f)
        if (f < below) return SetStep(true, f);
    for (int d = 2; d <= kMaxDivisor; ++d)
        if (1.0 / d < below) return SetStep(false, d);
    // At the smallest step (or below it, a fit of a huge picture): the scale stays.
}

void ZoomState::SetScale(double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) return;
    scale_ = std::clamp(scale, kMinScale, kMaxScale);
    if (scale_ >= 1) {
        magnify_ = true;
        factor_ = std::clamp(int(scale_), 1, kMaxFactor);
    } else {
        magnify_ = false;
        divisor_ = std::clamp(int(std::lround(1.0 / scale_)), 1, kMaxDivisor);
    }
}

void ZoomState::WheelZoom(int notches, double stepFactor) {
    if (notches == 0 || !(stepFactor > 1)) return;
    double s = scale_ * std::pow(stepFactor, std::clamp(notches, -100, 100));
    SetScale(std::clamp(s, kMinScale, kMaxScale));
}

int ZoomState::ScaledWidth(int w) const { return std::max(0, int(w * scale_)); }
int ZoomState::ScaledHeight(int h) const { return std::max(0, int(h * scale_)); }

WheelScroll WheelToScroll(int delta, int linesPerNotch) {
    WheelScroll r;
    if (delta == 0) return r;
    if (linesPerNotch == -1) {
        r.pages = true;
        r.count = delta / 120;
    } else {
        r.count = int((int64_t(delta) * linesPerNotch) / 120);
    }
    return r;
}

std::string ZoomStatusText(double scale, int pageIndex, int pageCount) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f%% (%u/%u)", scale * 100.0, unsigned(pageIndex + 1), unsigned(pageCount));
    return buf;
}

std::string SizeStatusText(int width, int height) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u x %u", unsigned(width), unsigned(height));
    return buf;
}

}  // namespace photo
