/*
 * Turns a row of toolbar bands into text and lays such text back over a live row. Writing and
 * reading share one line grammar, so a change to the format string needs the same change in
 * ParseBandLine. RestoreBands parses each line separately and reorders its own copy of the bands,
 * so a bad line costs only its own position.
 */
#include "app/core/BandState.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace orv::app {
namespace {

// Reads a number in `base` from the front of `s`; the whole field must be a number.
template <typename T>
bool ReadField(std::string_view& s, std::string_view prefix, int base, T& out, char end) {
    if (s.substr(0, prefix.size()) != prefix) return false;
    s.remove_prefix(prefix.size());
    // An `end` of '\0' takes the rest of the text; any other delimiter must be present and is
    // consumed.
    const size_t stop = end ? s.find(end) : s.size();
    if (stop == std::string_view::npos || stop == 0) return false;
    std::string_view field = s.substr(0, stop);
    auto [p, ec] = std::from_chars(field.data(), field.data() + field.size(), out, base);
    if (ec != std::errc() || p != field.data() + field.size()) return false;
    s.remove_prefix(end ? stop + 1 : stop);
    return true;
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (;;) {
        size_t nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

}  // namespace

std::string FormatBandLine(const BandInfo& b) {
    char buf[64];
    // At most 43 characters with 32-bit numbers (8 hex digits, 11 for cx, 8 hex digits), so 64
    // bytes hold it.
    std::snprintf(buf, sizeof buf, "wID=%04X,cx=%d,fStyle=%08X", static_cast<unsigned>(b.id), b.cx, b.style);
    return buf;
}

std::string FormatBandState(std::span<const BandInfo> bands) {
    std::string text;
    for (const BandInfo& b : bands) {
        if (!text.empty()) text += '\n';
        text += FormatBandLine(b);
    }
    return text;
}

std::optional<BandInfo> ParseBandLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    unsigned id = 0;
    int cx = 0;
    uint32_t style = 0;
    if (!ReadField(line, "wID=", 16, id, ',') || !ReadField(line, "cx=", 10, cx, ',') ||
        !ReadField(line, "fStyle=", 16, style, '\0'))
        return std::nullopt;
    if (id > 0xFFFF || cx < 0 || cx > kMaxBandWidth) return std::nullopt;
    return BandInfo{static_cast<int>(id), cx, style};
}

std::vector<BandInfo> RestoreBands(std::vector<BandInfo> bands, std::string_view text) {
    if (text.empty()) return bands;
    const std::vector<std::string_view> lines = Lines(text);
    // With bands 1, 2, 3 and lines naming 3 then 2, the row becomes 3, 1, 2 and then 3, 2, 1.
    for (size_t i = 0; i < bands.size() && i < lines.size(); ++i) {
        const std::optional<BandInfo> stored = ParseBandLine(lines[i]);
        if (!stored) continue;
        // Only a band not yet placed may move here (a duplicate line would undo an earlier one).
        auto it = std::find_if(bands.begin() + static_cast<std::ptrdiff_t>(i), bands.end(),
                               [&](const BandInfo& b) { return b.id == stored->id; });
        if (it == bands.end()) continue;
        // Copied first, since the erase invalidates `it`.
        BandInfo band = *it;
        bands.erase(it);
        band.cx = stored->cx;
        // Bits other than break and hidden survive and the line's bits are added: 0x5 under a
        // stored 0x8 gives 0xC.
        band.style = (band.style & ~(kBandBreak | kBandHidden)) | stored->style;
        bands.insert(bands.begin() + static_cast<std::ptrdiff_t>(i), band);
    }
    return bands;
}

}  // namespace orv::app
