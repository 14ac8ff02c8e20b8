/*
 * Builds, converts, loads and sorts colour palettes, which move between two forms: the fixed
 * 256-slot LogPalette record and the Palette object holding a vector of entries. The creators fill
 * a record first and then derive the object from it through Palette::FromLog, while
 * CopyPaletteEntries goes the other way. Functions that return a new record get it from
 * AllocPaletteBlock, which has already reported a failed allocation, so they just pass the null
 * on. Sorting works on such a new record and leaves the source palette as it was.
 */
#include "imaging/Palette.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "imaging/ImagingTexts.h"

namespace img {

// The order matters: a colour's position here becomes its palette index in CreateVgaPalette and,
// offset by 216, in HalftonePalette.
const std::array<PaletteEntry, 16> kStandardColors = {{
    {0, 0, 0, 0},
    {128, 0, 0, 0},
    {0, 128, 0, 0},
    {128, 128, 0, 0},
    {0, 0, 128, 0},
    {128, 0, 128, 0},
    {0, 128, 128, 0},
    {192, 192, 192, 0},
    {128, 128, 128, 0},
    {255, 0, 0, 0},
    {0, 255, 0, 0},
    {255, 255, 0, 0},
    {0, 0, 255, 0},
    {255, 0, 255, 0},
    {0, 255, 255, 0},
    {255, 255, 255, 0},
}};

// The count is capped because palPalEntry has 256 slots while palNumEntries can hold up to 65535;
// an uncapped count would read past the array.
Palette Palette::FromLog(const LogPalette& log) {
    size_t n = std::min<size_t>(log.palNumEntries, 256);
    return Palette(std::vector<PaletteEntry>(log.palPalEntry.begin(), log.palPalEntry.begin() + n));
}

// Trims the request to what exists: start 250 and count 10 on a 256-entry palette copy 6 entries.
// A start outside the palette or a count of zero or less copies nothing and returns 0.
int Palette::GetEntries(int start, int count, PaletteEntry* out) const {
    if (start < 0 || count <= 0 || start >= GetEntryCount()) return 0;
    int n = std::min(count, GetEntryCount() - start);
    std::copy_n(entries_.begin() + start, n, out);
    return n;
}

int Palette::GetNearestIndex(uint32_t c) const { return GetNearestIndex(RedOf(c), GreenOf(c), BlueOf(c)); }

// The largest possible distance is 3 x 255 x 255 = 195075, so the sum fits an int and the first
// entry always replaces the starting value. The strict comparison keeps the lowest index on ties.
// An empty palette also gives 0, which is then no valid index for operator[].
int Palette::GetNearestIndex(uint8_t r, uint8_t g, uint8_t b) const {
    int best = 0;
    int bestDist = 0x7fffffff;
    for (size_t i = 0; i < entries_.size(); ++i) {
        int dr = int(entries_[i].peRed) - r, dg = int(entries_[i].peGreen) - g, db = int(entries_[i].peBlue) - b;
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = int(i);
            if (d == 0) break;
        }
    }
    return best;
}

std::unique_ptr<LogPalette> AllocPaletteBlock() {
    std::unique_ptr<LogPalette> p(new (std::nothrow) LogPalette());
    if (!p) orv::NotifyError(LoadResourceText(kTextOutOfMemory));
    return p;
}

// The stored count is capped at 256 so that later users of the record stay inside its array. When
// the block is refused, out is left untouched.
bool ReadLogPaletteBlock(const orv::GlobalBlock& block, LogPalette& out) {
    if (block.IsNull() || block.Size() < 4 + 256 * 4) return false;
    const uint8_t* p = block.Data();
    out.palVersion = uint16_t(p[0] | (p[1] << 8));
    out.palNumEntries = uint16_t(std::min(p[2] | (p[3] << 8), 256));
    for (size_t i = 0; i < 256; ++i) out.palPalEntry[i] = {p[4 + 4 * i], p[5 + 4 * i], p[6 + 4 * i], p[7 + 4 * i]};
    return true;
}

// A block of any other size, a null one included, is replaced, so its old contents are gone even
// when the allocation fails. The fields take 4 + 256 x 4 = 1028 bytes; the last four bytes of the
// block are not written here.
bool WriteLogPaletteBlock(const LogPalette& palette, orv::GlobalBlock& block) {
    if (block.Size() != 1032) {
        block = orv::GlobalBlock::Alloc(1032);
        if (block.IsNull()) return false;
    }
    uint8_t* p = block.Data();
    p[0] = uint8_t(palette.palVersion);
    p[1] = uint8_t(palette.palVersion >> 8);
    p[2] = uint8_t(palette.palNumEntries);
    p[3] = uint8_t(palette.palNumEntries >> 8);
    for (size_t i = 0; i < 256; ++i) {
        const PaletteEntry& e = palette.palPalEntry[i];
        p[4 + 4 * i] = e.peRed;
        p[5 + 4 * i] = e.peGreen;
        p[6 + 4 * i] = e.peBlue;
        p[7 + 4 * i] = e.peFlags;
    }
    return true;
}

// Treats the index as three base-6 digits, red highest. Index 37 is 1, 0, 1 and gives {204, 255,
// 204}; index 0 is white and 215 is black. The index must not be negative.
PaletteEntry ColorCubeEntry(int index) {
    static constexpr uint8_t levels[6] = {255, 204, 153, 102, 51, 0};
    return PaletteEntry{levels[(index / 36) % 6], levels[(index / 6) % 6], levels[index % 6], 0};
}

// Built once, on the first call, and shared by reference afterwards. The parts add up to 216 + 16
// + 24 = 256 entries.
const Palette& HalftonePalette() {
    static const Palette halftone = [] {
        std::vector<PaletteEntry> e;
        e.reserve(256);
        for (int i = 0; i < 216; ++i) e.push_back(ColorCubeEntry(i));
        for (const auto& s : kStandardColors) e.push_back(s);
        for (int i = 1; i <= 24; ++i) {
            // Runs from 10 (255 / 25) to 244 (6120 / 25), leaving out pure black and white, which
            // the cube already holds.
            uint8_t v = uint8_t(i * 255 / 25);
            e.push_back({v, v, v, 0});
        }
        return Palette(std::move(e));
    }();
    return halftone;
}

// The record is both output and source of the returned palette, so callers that only want the
// record can ignore the result. Slots past the sixteenth keep their contents.
PaletteHandle CreateVgaPalette(LogPalette* record) {
    if (!record) return std::nullopt;
    record->palVersion = kPaletteVersion;
    record->palNumEntries = 16;
    std::copy(kStandardColors.begin(), kStandardColors.end(), record->palPalEntry.begin());
    return Palette::FromLog(*record);
}

PaletteHandle CreateBlackWhitePalette(LogPalette* record) {
    if (!record) return std::nullopt;
    record->palVersion = kPaletteVersion;
    record->palNumEntries = 2;
    record->palPalEntry[0] = {0, 0, 0, 0};
    record->palPalEntry[1] = {255, 255, 255, 0};
    return Palette::FromLog(*record);
}

void FillColorCubePalette(LogPalette* record) {
    if (!record) return;
    record->palVersion = kPaletteVersion;
    record->palNumEntries = 216;
    for (int i = 0; i < 216; ++i) record->palPalEntry[i] = ColorCubeEntry(i);
}

PaletteHandle CreateColorCubePalette(LogPalette* record) {
    if (!record) return std::nullopt;
    FillColorCubePalette(record);
    return Palette::FromLog(*record);
}

Palette CreateColorCubePaletteObject() {
    LogPalette rec;
    FillColorCubePalette(&rec);
    return Palette::FromLog(rec);
}

// Replaces each standard colour with its nearest cube colour. Dark red {128, 0, 0} becomes {153,
// 0, 0}, since 153 is 25 away and 102 is 26; light grey 192 becomes 204.
PaletteHandle CreateVgaPaletteMatched(LogPalette* record) {
    if (!record) return std::nullopt;
    Palette cube = CreateColorCubePaletteObject();
    record->palVersion = kPaletteVersion;
    record->palNumEntries = 16;
    for (int i = 0; i < 16; ++i) {
        const auto& s = kStandardColors[i];
        record->palPalEntry[i] = cube[cube.GetNearestIndex(s.peRed, s.peGreen, s.peBlue)];
    }
    return Palette::FromLog(*record);
}

// A negative count is treated as 0, and a large one is cut to the palette's size and the record's
// 256 slots. The number actually copied becomes palNumEntries.
void CopyPaletteEntries(const Palette* palette, LogPalette* record, int count) {
    if (!palette || !record) return;
    count = std::clamp(count, 0, std::min(palette->GetEntryCount(), 256));
    int copied = palette->GetEntries(0, count, record->palPalEntry.data());
    record->palVersion = kPaletteVersion;
    record->palNumEntries = uint16_t(copied);
}

std::unique_ptr<LogPalette> CreateLogPaletteFromHandle(const Palette* palette, int count) {
    if (!palette) return nullptr;
    auto rec = AllocPaletteBlock();
    if (rec) CopyPaletteEntries(palette, rec.get(), count);
    return rec;
}

namespace {
std::unique_ptr<LogPalette> HalftoneRecord() {
    auto rec = AllocPaletteBlock();
    if (rec) CopyPaletteEntries(&HalftonePalette(), rec.get(), 256);
    return rec;
}
}  // namespace

// Kind 4 gives the 16 standard colours, kind 1 black and white, and other values the halftone
// palette.
std::unique_ptr<LogPalette> CreateLogPaletteByKind(int kind) {
    if (kind != 4 && kind != 1) return HalftoneRecord();
    auto rec = AllocPaletteBlock();
    if (!rec) return nullptr;
    if (kind == 4)
        CreateVgaPalette(rec.get());
    else
        CreateBlackWhitePalette(rec.get());
    return rec;
}

// Count 1 yields two entries, black and white. Other counts except 16 take the cube's leading
// entries: 100 keeps the first 100, 256 is cut to 216, and a negative count gives an empty
// palette.
std::unique_ptr<LogPalette> CreateLogPaletteByCount(int count) {
    auto rec = AllocPaletteBlock();
    if (!rec) return nullptr;
    if (count == 16) {
        CreateVgaPaletteMatched(rec.get());
    } else if (count == 1) {
        CreateBlackWhitePalette(rec.get());
    } else {
        FillColorCubePalette(rec.get());
        rec->palNumEntries = uint16_t(std::clamp(count, 0, 216));
    }
    return rec;
}

// With a record given, shared stays untouched; without one, both its record and its palette object
// are replaced. The entries are copied out before pal is moved from.
void BuildDisplayPalette(LogPalette* record, int displayPaletteType, SharedDisplayPalette& shared) {
    Palette pal = displayPaletteType == 1 ? CreateColorCubePaletteObject() : HalftonePalette();
    LogPalette* target = record ? record : &shared.paletteBlock;
    target->palVersion = kPaletteVersion;
    target->palNumEntries = 256;
    int n = pal.GetEntryCount();
    if (n == 0) return;
    pal.GetEntries(0, std::min(n, 256), target->palPalEntry.data());
    if (!record) shared.hPalette = std::move(pal);
}

// Replaces only the palette object; shared.paletteBlock keeps its entries.
void RefreshHalftonePalette(SharedDisplayPalette& shared) { shared.hPalette = HalftonePalette(); }

bool LoadPaletteFile(const std::filesystem::path& path, LogPalette& paletteBlock) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        orv::NotifyError("Unable to open palette file for reading");
        return false;
    }
    paletteBlock.palVersion = kPaletteVersion;
    // Room for 256 triples. This size is what keeps the entry count, and so the index into
    // palPalEntry, within bounds; longer files are read only up to here.
    uint8_t buf[768];
    size_t got = std::fread(buf, 1, sizeof buf, f);
    // The error state has to be read before fclose, after which the stream may not be used.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        orv::NotifyError("Error during reading palette");
        return false;
    }
    // An incomplete last triple is dropped: 100 bytes give 33 entries. An empty file succeeds with
    // 0 entries. Flags and slots past n keep their earlier values.
    size_t n = got / 3;
    for (size_t i = 0; i < n; ++i) {
        paletteBlock.palPalEntry[i].peRed = buf[3 * i];
        paletteBlock.palPalEntry[i].peGreen = buf[3 * i + 1];
        paletteBlock.palPalEntry[i].peBlue = buf[3 * i + 2];
    }
    paletteBlock.palNumEntries = uint16_t(n);
    return true;
}

namespace {

struct HueKey {
    double hue;
    int lightness;
};

// Hue is in degrees from 0 up to but not including 360, with greys given 0. For {255, 0, 128} red
// is the maximum, so h is -128 / 255 x 60, about -30.1, and wraps to 329.9; the lightness is 127.
HueKey HueOf(const PaletteEntry& e) {
    int r = e.peRed, g = e.peGreen, b = e.peBlue;
    int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    int l = (mx + mn) / 2;
    int s = mx > 0 ? (mx - mn) * 255 / mx : 0;
    double h = 0;
    // s is 0 exactly when the three channels are equal, so this test also keeps d from being a
    // zero divisor.
    if (s != 0) {
        double d = mx - mn;
        if (r == mx)
            h = (g - b) / d;
        else if (g == mx)
            h = 2 + (b - r) / d;
        else
            h = 4 + (r - g) / d;
        h *= 60;
        if (h < 0) h += 360;
        if (h >= 360) h -= 360;
    }
    return {h, l};
}

int CompareByHue(const void* pa, const void* pb) {
    HueKey a = HueOf(*static_cast<const PaletteEntry*>(pa));
    HueKey b = HueOf(*static_cast<const PaletteEntry*>(pb));
    if (a.hue != b.hue) return static_cast<int>(static_cast<int>(b.hue) - a.hue);
    // Decides only between exactly equal hues, such as two greys, and asks for the lighter one
    // first.
    return b.lightness - a.lightness;
}

int CompareByLightness(const void* pa, const void* pb) {
    auto light = [](const void* p) {
        const auto* e = static_cast<const PaletteEntry*>(p);
        int mx = std::max({e->peRed, e->peGreen, e->peBlue}), mn = std::min({e->peRed, e->peGreen, e->peBlue});
        return (mx + mn) / 2.0;
    };
    return static_cast<int>(static_cast<int>(light(pb)) - light(pa));
}

// A positive result puts pb first, so higher flag bytes lead. The difference lies within -255 to
// 255 and cannot overflow.
int CompareByFlags(const void* pa, const void* pb) {
    return int(static_cast<const PaletteEntry*>(pb)->peFlags) - int(static_cast<const PaletteEntry*>(pa)->peFlags);
}

// Takes at most the first 256 entries and sorts only the filled slots. Entries change position, so
// pixel indexes made for the source palette do not fit the sorted copy.
std::unique_ptr<LogPalette> SortedCopy(const Palette* palette, int (*cmp)(const void*, const void*)) {
    if (!palette) return nullptr;
    auto rec = CreateLogPaletteFromHandle(palette, 256);
    if (!rec) return nullptr;
    std::qsort(rec->palPalEntry.data(), rec->palNumEntries, sizeof(PaletteEntry), cmp);
    return rec;
}

}  // namespace

std::unique_ptr<LogPalette> SortPaletteEntries(bool byLightness, const Palette* palette) {
    return SortedCopy(palette, byLightness ? CompareByLightness : CompareByHue);
}

std::unique_ptr<LogPalette> SortPaletteByFlags(const Palette* palette) { return SortedCopy(palette, CompareByFlags); }

}  // namespace img
