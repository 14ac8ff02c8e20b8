// Measurement units of the RTF editor: the seven-entry unit table, the current unit, and the
// conversions between texts such as "2.5 cm" and twips (1/1440 inch).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv::app {

struct MeasureUnit {
    int32_t twipsPerUnit;
    int32_t smallDivision;
    int32_t mediumDivision;
    int32_t largeDivision;
    int32_t minimumMove;
    int32_t abbreviationId;  // string-table id of the abbreviation
    int32_t blankBeforeAbbreviation;
    std::string abbreviation;
};

inline constexpr int kUnitCount = 7;

// The table in index order: inch sign, cm, pt, pi, in, inch, inches. A centimetre is 568 twips
// (not 567): the ruler's marks and stored documents rely on that value.
class MeasureUnits {
public:
    MeasureUnits();

    // Loads the seven abbreviations from the string table.
    void LoadUnitNames();

    int unitIndex = 1;

    int GetTwipsPerUnit() const { return GetUnitTwips(unitIndex); }
    int GetUnitTwips(int index) const;  // 0 for an index outside the table
    const std::string& GetUnitName(int index) const;
    const std::string& GetCurrentUnitName() const { return GetUnitName(unitIndex); }
    const MeasureUnit& Unit(int index) const;

    // "2.5 cm" -> 1420. The number may be followed by blanks and one abbreviation (compared
    // ignoring case, first match in index order); without one the current unit applies. False,
    // with `twips` unchanged, for an empty text, an unknown word, a text with no number, or a
    // value that is not finite or does not fit in 32 bits.
    bool TextToTwips(std::string_view text, int& twips) const;

    // Twips as a text in the current unit with at most `decimals` decimals; trailing zero
    // decimals are dropped by a digit-by-digit rounding (570 twips, 2 decimals, cm -> "1.00 cm").
    std::string TwipsToText(int twips, int decimals) const;

private:
    std::array<MeasureUnit, kUnitCount> units_;
};

// The default unit for a locale: 0 (inches) where the U.S. measurement system is used, else 1 (cm).
inline int DefaultUnitIndex(bool usMeasurement) { return usMeasurement ? 0 : 1; }

}  // namespace orv::app
