// The model of the Color Table dialog: up to 256 colours shown as 16 x 16 cells (rows left to
// right), the marks on them, the current cell, and every operation the dialog offers: clicks with
// Shift and Ctrl, adding a colour at the front, deleting the marked ones, snapping the marked ones
// to web-safe colours, selecting by web-safety, the 216 web-safe colours, and palette files.
//
// A palette file (".PAL") is headerless: red, green, blue bytes per entry, at most 256 entries.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orv::ui {

struct PalEntry {
    uint8_t red = 0, green = 0, blue = 0, flags = 0;
    bool operator==(const PalEntry&) const = default;
};

// What a click does besides marking: whether a double click may now open the colour sheet.
struct CellClick {
    bool armDoubleClick = false;
};

enum class PaletteSelect { All = 1, WebSafe = 2, NonWebSafe = 3, None = 4 };

enum class PalReadResult { Ok, OpenFailed, ReadError };

class PaletteTable {
public:
    static constexpr int kMaxEntries = 256;
    static constexpr int kColumns = 16;

    PaletteTable() = default;
    explicit PaletteTable(const std::vector<PalEntry>& entries) { SetEntries(entries); }

    int Count() const { return count_; }
    const PalEntry& Entry(int i) const { return entries_[size_t(i)]; }
    std::vector<PalEntry> Entries() const { return {entries_.begin(), entries_.begin() + count_}; }
    // Replaces the colours (at most 256 are taken); marks and the current cell stay.
    void SetEntries(const std::vector<PalEntry>& entries);
    void SetEntryColor(int i, uint8_t r, uint8_t g, uint8_t b);

    bool Marked(int i) const { return i >= 0 && i < kMaxEntries && marks_[size_t(i)]; }
    int MarkedCount() const;
    int Current() const { return current_; }
    void SetCurrent(int i) { current_ = i; }
    void ClearMarks() { marks_.fill(false); }

    // The cell under a point of the grid (cells of `pitch` pixels, 16 wide, 16 rows); -1 outside.
    static int CellAt(int x, int y, int pitch, int cellSize);

    // A click on a cell: Shift with a current cell marks the run from it; Ctrl adds the cell to
    // the marks; a plain click marks only it and arms the double click.
    CellClick Click(int index, bool shift, bool ctrl);

    // Adds a colour as entry 0; false (nothing changes) when the table is full.
    bool Add(uint8_t r, uint8_t g, uint8_t b);
    bool CanAdd() const { return count_ < kMaxEntries; }
    // Removes the marked entries, keeping the order of the others; marks cleared, no current.
    void DeleteMarked();
    // Each marked colour becomes its nearest web-safe colour; one that then stands elsewhere in
    // the table already is removed as a duplicate. Marks cleared, no current.
    void SnapMarkedToWebSafe();
    void Select(PaletteSelect how);
    // The 216 web-safe colours, white first; marks cleared, no current.
    void LoadWebSafe();
    // The entry of the table nearest to a colour (least squared distance, the first of equals);
    // -1 for an empty table.
    int Nearest(uint8_t r, uint8_t g, uint8_t b) const;

    // "index:count", or ":count" without a current entry.
    std::string IndexText() const;

    // Reading a file replaces the colours by what it holds (complete triples, at most 256);
    // marks stay, no current. A read error keeps what was read before it.
    PalReadResult ReadPalFile(const std::filesystem::path& path);
    // Writes count triples through a temporary beside the target; false with the reason in error.
    bool WritePalFile(const std::filesystem::path& path, std::string& error) const;

private:
    std::array<PalEntry, kMaxEntries> entries_{};
    std::array<bool, kMaxEntries> marks_{};
    int count_ = 0;
    int current_ = -1;
};

// The nearest web-safe colour of a colour (each channel to the nearest multiple of 51).
PalEntry NearestWebSafe(const PalEntry& c);

}  // namespace orv::ui
