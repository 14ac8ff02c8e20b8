// The zoom of a picture view: magnify mode (whole-number factor up to 16) or reduce mode
// (divisor up to 16), the current scale and the steps between them, fitting to a client area, margins and the mapping
// between client and picture coordinates. No display.
#pragma once

#include <cstdint>
#include <string>

namespace photo {

class ZoomState {
public:
    static constexpr int kMaxFactor = 16;
    static constexpr int kMaxDivisor = 16;
    static constexpr double kMinScale = 1.0 / 64.0;
    static constexpr double kMaxScale = 64.0;

    double Scale() const { return scale_; }
    bool Magnifying() const { return magnify_; }
    int Factor() const { return factor_; }
    int Divisor() const { return divisor_; }
    bool FitMode() const { return fit_; }
    void SetFitMode(bool fit) { fit_ = fit; }

    // The picture's largest whole-number magnification (or its reduction) that fits the client
    // area; nothing happens for an empty client area or picture.
    void FitToWindow(int pictureW, int pictureH, int clientW, int clientH);
    // The next zoom step above (below) the current scale; at the last step nothing changes.
    void ZoomInStep();
    void ZoomOutStep();
    // A scale of our own (100 % is 1.0), kept inside the limits.
    void SetScale(double scale);
    // Wheel zoom: each notch multiplies or divides by the step; never reaches zero.
    void WheelZoom(int notches, double stepFactor = 1.25);

    // The picture's size on the screen, and the margins centring it in the client area.
    int ScaledWidth(int pictureW) const;
    int ScaledHeight(int pictureH) const;
    static int Margin(int client, int scaled) { return scaled < client ? (client - scaled) / 2 : 0; }

private:
    void SetStep(bool magnify, int n);

    double scale_ = 1.0;
    bool magnify_ = true;
    int factor_ = 1;
    int divisor_ = 1;
    bool fit_ = false;
};

// The scroll messages one wheel event sends: lines (or pages when linesPerNotch is -1). Positive
// counts scroll up, negative down.
struct WheelScroll {
    int count = 0;
    bool pages = false;
};
WheelScroll WheelToScroll(int delta, int linesPerNotch);

// The status texts of a picture view.
std::string ZoomStatusText(double scale, int pageIndex, int pageCount);  // "100.00% (1/1)"
std::string SizeStatusText(int width, int height);                       // "640 x 480"

}  // namespace photo
