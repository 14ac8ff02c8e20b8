// The arithmetic of the Resize and Thumbnail dialog: a width and a height each in pixels,
// percent, inches or centimetres, a resolution that links pixels to the physical units, and a
// constraint that makes one side follow the other. Edits are taken or refused; a refused edit
// leaves every value as it was (the dialog beeps and shows the previous text again).
#pragma once

#include <cstdint>
#include <string>

#include "batch/ResizeSettings.h"

namespace batch {

enum ResizeConstraint : int { kConstraintNone = 0, kConstraintWidth = 1, kConstraintHeight = 2 };

class ResizeModel {
public:
    // The original picture, its file size in bytes, the resolution in pixels per inch and the
    // size flag (0: only the texts and units are edited, no size is computed).
    ResizeModel(int64_t originalWidth, int64_t originalHeight, uint64_t fileSize, int resolutionPpi, int sizeFlag);

    // Takes the texts, units, resolution and choices of the settings and computes the sizes
    // from them (the dialog's opening). Without the size flag the height unit becomes the width
    // unit.
    void Open(const ResizeSettings& s);
    // Writes the texts, units, resolution and choices back (the dialog's OK).
    void Store(ResizeSettings& s) const;

    // The user typed a new text. False when the edit is refused: the side is the constrained
    // one, or the text is no positive number, or the size would pass the largest side.
    bool EditWidth(const std::string& text);
    bool EditHeight(const std::string& text);
    void EditResolution(const std::string& text);
    // The width unit changes both sides' units; the height unit only its own.
    void ChangeWidthUnit(int unit);
    void ChangeHeightUnit(int unit);
    void ChangeResolutionUnit(int unit);
    // False when the side that now leads cannot be applied: the constraint stays as it was.
    bool ChangeConstraint(int constraint);

    // The estimated output size in bytes (0 when unknown) and its text (empty for 0).
    uint64_t EstimatedSize() const;
    std::string EstimateText() const;
    std::string OriginalSizeText() const;

    const std::string& WidthText() const { return widthText_; }
    const std::string& HeightText() const { return heightText_; }
    const std::string& ResolutionText() const { return resolutionText_; }
    int WidthUnit() const { return widthUnit_; }
    int HeightUnit() const { return heightUnit_; }
    int ResolutionUnit() const { return resolutionUnit_; }
    int Constraint() const { return constraint_; }
    int Resolution() const { return resolution_; }
    double DotsPerCm() const { return dotsPerCm_; }
    int64_t Width() const { return side_[0].pixels; }
    int64_t Height() const { return side_[1].pixels; }
    double WidthPercent() const { return side_[0].percent; }
    double HeightPercent() const { return side_[1].percent; }
    double WidthInches() const { return side_[0].inches; }
    double HeightInches() const { return side_[1].inches; }
    int64_t OriginalWidth() const { return side_[0].original; }
    int64_t OriginalHeight() const { return side_[1].original; }
    int SizeFlag() const { return sizeFlag_; }

    int quality = 1;
    int sharpen = 0;
    double sharpenRadius = 1.5;

private:
    struct Side {
        int64_t original = 0;
        int64_t pixels = 0;
        double inches = 0, cm = 0;          // current physical size
        double baseInches = 0, baseCm = 0;  // the original's
        double percent = 100;
    };
    double R() const { return resolution_ > 0 ? resolution_ : 1; }
    std::string& TextOf(int i) { return i == 0 ? widthText_ : heightText_; }
    int UnitOf(int i) const { return i == 0 ? widthUnit_ : heightUnit_; }
    // Applies number n in the side's unit; false when it gives no usable size.
    bool ApplyValue(int i, double n);
    void ApplyPercent(int i, double percent);
    void DerivePhysical(Side& s);
    void DerivePixelsFromInches(Side& s);
    // The side's text in a unit ("%d" of the pixels, else two decimals).
    std::string TextInUnit(int i, int unit) const;
    bool EditSide(int i, const std::string& text, bool follow);
    void FormatResolution();

    Side side_[2];
    uint64_t fileSize_ = 0;
    int resolution_ = 96;
    double dotsPerCm_ = 96 / 2.54;
    int sizeFlag_ = 1;
    int widthUnit_ = 0, heightUnit_ = 0, resolutionUnit_ = 0, constraint_ = 0;
    std::string widthText_, heightText_, resolutionText_;
};

}  // namespace batch
