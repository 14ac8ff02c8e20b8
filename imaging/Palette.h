// Palettes as plain data. A LogPalette is the 1032-byte logical palette record (version 0x300,
// entry count, 256 entries of red, green, blue, flags); a Palette is the drawable palette object
// made from one. Nearest-colour lookup is by squared RGB distance, the lowest index winning ties.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "common/GlobalBlock.h"

namespace img {

struct PaletteEntry {
    uint8_t peRed = 0;
    uint8_t peGreen = 0;
    uint8_t peBlue = 0;
    uint8_t peFlags = 0;
    bool operator==(const PaletteEntry&) const = default;
};

constexpr uint16_t kPaletteVersion = 0x300;

struct LogPalette {
    uint16_t palVersion = kPaletteVersion;
    uint16_t palNumEntries = 0;
    std::array<PaletteEntry, 256> palPalEntry{};
};

// A COLORREF: 0x00BBGGRR, red in the low byte.
constexpr uint32_t MakeRgb(uint8_t r, uint8_t g, uint8_t b) { return r | (uint32_t(g) << 8) | (uint32_t(b) << 16); }
constexpr uint8_t RedOf(uint32_t c) { return uint8_t(c); }
constexpr uint8_t GreenOf(uint32_t c) { return uint8_t(c >> 8); }
constexpr uint8_t BlueOf(uint32_t c) { return uint8_t(c >> 16); }

class Palette {
public:
    Palette() = default;
    explicit Palette(std::vector<PaletteEntry> entries) : entries_(std::move(entries)) {}
    // The palette of a record's first palNumEntries entries (at most 256).
    static Palette FromLog(const LogPalette& log);

    int GetEntryCount() const { return static_cast<int>(entries_.size()); }
    const std::vector<PaletteEntry>& Entries() const { return entries_; }
    const PaletteEntry& operator[](size_t i) const { return entries_[i]; }
    // Copies up to count entries from start; returns how many were copied.
    int GetEntries(int start, int count, PaletteEntry* out) const;
    // Index of the entry nearest to a COLORREF; 0 for an empty palette.
    int GetNearestIndex(uint32_t colorref) const;
    int GetNearestIndex(uint8_t r, uint8_t g, uint8_t b) const;

    bool operator==(const Palette&) const = default;

private:
    std::vector<PaletteEntry> entries_;
};

// A palette handle: a palette or none.
using PaletteHandle = std::optional<Palette>;

// A new zeroed 256-entry record; null (after "Out of memory", text 483) when memory is short.
std::unique_ptr<LogPalette> AllocPaletteBlock();

// The record in its 1032-byte block form (the shared state's palette block): version and count
// as little-endian 16-bit values, then red, green, blue, flags per entry. Reading refuses a
// block shorter than 1028 bytes; writing makes the block 1032 bytes.
bool ReadLogPaletteBlock(const orv::GlobalBlock& block, LogPalette& out);
bool WriteLogPaletteBlock(const LogPalette& palette, orv::GlobalBlock& block);

// The 16 standard colours, black and white, and the 216-colour cube (red slowest, 255 down to 0).
extern const std::array<PaletteEntry, 16> kStandardColors;
PaletteEntry ColorCubeEntry(int index);
// The fixed 256-entry display palette that stands in for the system's halftone palette: the
// 216-colour cube, the 16 standard colours, then 24 greys between black and white.
const Palette& HalftonePalette();

PaletteHandle CreateVgaPalette(LogPalette* record);
PaletteHandle CreateBlackWhitePalette(LogPalette* record);
PaletteHandle CreateVgaPaletteMatched(LogPalette* record);
PaletteHandle CreateColorCubePalette(LogPalette* record);
void FillColorCubePalette(LogPalette* record);
Palette CreateColorCubePaletteObject();
void CopyPaletteEntries(const Palette* palette, LogPalette* record, int count);
std::unique_ptr<LogPalette> CreateLogPaletteFromHandle(const Palette* palette, int count);
std::unique_ptr<LogPalette> CreateLogPaletteByKind(int kind);
std::unique_ptr<LogPalette> CreateLogPaletteByCount(int count);

// The display palette kept in the program's shared state: the palette object and its record.
struct SharedDisplayPalette {
    PaletteHandle hPalette;
    LogPalette paletteBlock;
};

// Builds the display palette (cube when displayPaletteType is 1, else the halftone palette) into
// record, or into the shared palette when record is null.
void BuildDisplayPalette(LogPalette* record, int displayPaletteType, SharedDisplayPalette& shared);
void RefreshHalftonePalette(SharedDisplayPalette& shared);
// Reads a headerless .PAL file of red, green, blue triples (at most 256) into paletteBlock.
bool LoadPaletteFile(const std::filesystem::path& path, LogPalette& paletteBlock);

// Sorted copies of a palette's entries (hue high to low then light to dark; lightness light to
// dark; flags byte high to low). Null for a null palette. Equal keys end in no defined order.
std::unique_ptr<LogPalette> SortPaletteEntries(bool byLightness, const Palette* palette);
std::unique_ptr<LogPalette> SortPaletteByFlags(const Palette* palette);

}  // namespace img
