// Blurs along lines, arcs and rays of a 24-bit picture, pixels and mask together: a motion blur
// along a straight line at an angle, a spin blur along arcs about the picture's centre and a zoom
// blur along rays from it.
//
// Each output pixel is the mean (integer division) of samples of the picture taken while it is
// being rewritten, rows from the top and left to right, so samples on pixels already done read
// their new values. With a mask, the mask byte becomes the mean of the samples' mask bytes. A
// pixel that takes no sample keeps its value; a spin-blur pixel none of whose sample positions
// lies inside takes the picture's background colour (ImagingSettings::editorBackgroundColor).
//
// The effect frame of Effects.h: 24-bit pictures only; a cancel or a failed allocation leaves the
// picture as it was and answers false.
#pragma once

namespace orv {
class ProgressSink;
}

namespace img {

class CDibImage;

// Up to `length` samples from the pixel along the angle (degrees; 0 to the right, 90 down),
// stopping at the picture's edge. Lengths below 2 leave the picture as it is.
bool MotionBlur(CDibImage& image, int angle, int length, orv::ProgressSink* progress = nullptr);
// Samples along the arc through the pixel about the centre, spanning `angle` degrees (its size
// up to 360), fewer near the centre.
bool SpinBlur(CDibImage& image, int angle, orv::ProgressSink* progress = nullptr);
// Up to `samples` samples outwards along the ray from the centre through the pixel, at scales
// 1, 1.02, 1.04 ..., stopping at the picture's edge. Fewer than 2 samples leave the picture as it is.
bool ZoomBlur(CDibImage& image, int samples, orv::ProgressSink* progress = nullptr);

}  // namespace img
