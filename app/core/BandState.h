// The saved state of a row of toolbar bands: one line per band, in band order, "wID=%04X,cx=%d,
// fStyle=%08X" (the band's id in upper-case hexadecimal, its width, its style flags), lines
// joined by "\n". Restoring moves each stored band to its stored position and gives it the
// stored width, break and hidden flags.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

inline constexpr uint32_t kBandBreak = 0x1;   // the band starts a new row
inline constexpr uint32_t kBandHidden = 0x8;  // the band is hidden
inline constexpr const char kBandStateKey[] = "RebarStateInfo";
// The widest band a stored line may name; wider ones (and negative ones) are not a band's width.
inline constexpr int kMaxBandWidth = 1 << 16;

struct BandInfo {
    int id = 0;
    int cx = 0;
    uint32_t style = 0;
    bool operator==(const BandInfo&) const = default;
};

std::string FormatBandLine(const BandInfo& b);
std::string FormatBandState(std::span<const BandInfo> bands);
// One line; nullopt when it does not have the format, or its width is out of range.
std::optional<BandInfo> ParseBandLine(std::string_view line);

// The bands after restoring `text` over them. For each position, the stored line names the band
// that moves there; a position whose line is missing or malformed, names an id no band has, or
// names a band already placed before it, keeps the band it has. An empty text changes nothing.
std::vector<BandInfo> RestoreBands(std::vector<BandInfo> bands, std::string_view text);

}  // namespace orv::app
