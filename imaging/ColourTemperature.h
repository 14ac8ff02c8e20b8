// Colour temperature and linear red, green, blue: the daylight colour of a temperature (the photo
// editor's temperature tool) and the temperature whose colour has a given blue-to-red balance.
#pragma once

namespace img {

// Linear sRGB of daylight at `kelvin`, scaled so that the largest component is 1. A temperature
// that is not above 0 or not finite, or a colour with no positive component, gives (1, 1, 1).
void TemperatureToRgb(double kelvin, double rgb[3]);
// The same function under the name the photo editor uses.
inline void ColourTemperatureToRgb(double kelvin, double rgb[3]) { TemperatureToRgb(kelvin, rgb); }

// The temperature (2,000-12,000 K, by bisection to 10 K) whose daylight colour has the blue-to-red
// ratio of `rgb`, and the green factor that remains: (test green / test red) / (green / red).
void RgbToTemperature(const double rgb[3], double* kelvin, double* greenFactor);

}  // namespace img
