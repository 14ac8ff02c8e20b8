// The rules of the numeric edit: one floating-point number in a range, read and written in the
// C locale ("," is taken as the decimal point on input), a spin step, and a count of decimals
// shown that grows to the most precise value seen.
#pragma once

#include <cfloat>
#include <optional>
#include <string>
#include <string_view>

namespace orv::ui {

enum NumValidity {
    kNumValid = 0,       // a number within the range
    kNumOutOfRange = 1,  // a number above the maximum or below the minimum (or not a number at all: NaN)
    kNumNotNumber = 2,   // nothing could be read, or characters follow the number
    kNumLoneSign = 3,    // exactly "+" or "-": a number being typed
};

class NumEditModel {
public:
    void SetRange(float minimum, float maximum) {
        minimum_ = minimum;
        maximum_ = maximum;
    }
    void SetDelta(float delta) { delta_ = delta; }
    float Minimum() const { return minimum_; }
    float Maximum() const { return maximum_; }
    float Delta() const { return delta_; }
    int Decimals() const { return decimals_; }

    int IsValid(std::string_view text) const;
    // The number of a valid text; the minimum for any other.
    float GetValue(std::string_view text) const;
    // The text showing the value with the decimals reached (which the value may raise);
    // nullopt, decimals unchanged, when the value is out of range.
    std::optional<std::string> Format(float value);
    // Raises the decimals to those of the value's shortest form (six significant digits) and
    // returns the count used to show it.
    int ConstructFormat(float value);
    // The text `steps` spin steps away from the text's value, clamped to the range.
    std::optional<std::string> ChangeBy(std::string_view text, int steps);

    // A change the user made (keystroke or paste) from `before` to `after`: nullopt keeps it;
    // otherwise the text to put back (the last good value), selected whole.
    std::optional<std::string> CheckEdit(std::string_view before, std::string_view after);

private:
    int decimals_ = 0;
    float delta_ = 1.0f;
    float minimum_ = -FLT_MAX;
    float maximum_ = FLT_MAX;
};

}  // namespace orv::ui
