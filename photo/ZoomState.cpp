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
    } else if (s > 0) {
        divisor_ = std::clamp(int(std::lround(1.0 / s)), 1, 1 << 20);
    } else {
        return;
    }
    scale_ = std::clamp(s, kMinScale, kMaxScale);
    fit_ = true;
}

void ZoomState::ZoomInStep() {
    if (!magnify_ && divisor_ > 1) {
        divisor_ = std::min(divisor_ - 1, kMaxDivisor);
        scale_ = divisor_ > 0 ? 1.0 / divisor_ : 1.0;
        return;
    }
    if (!magnify_) factor_ = 1;
    magnify_ = true;
    factor_ = std::min(factor_ + 1, kMaxFactor);
    scale_ = factor_;
}

void ZoomState::ZoomOutStep() {
    if (magnify_ && factor_ > 1) {
        factor_ = std::max(factor_ - 1, 1);
        scale_ = factor_;
        return;
    }
    if (magnify_) divisor_ = 1;
    magnify_ = false;
    divisor_ = std::min(divisor_ + 1, kMaxDivisor);
    scale_ = divisor_ > 0 ? 1.0 / divisor_ : 1.0;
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
