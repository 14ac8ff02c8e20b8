/*
 * Builds the palettes for indexed pictures and moves them between palette files, the custom byte
 * block and the LogPalette record. Both builders follow one path: they choose a source by palette
 * type, cut it to the allowed count, stamp the version and, for a masked picture, add the matte
 * colour. BuildSavePalette can derive colours from the picture and takes a loaded palette from the
 * custom block, while BuildEditPalette reads the remembered file again. The block and its path
 * change together in LoadPalFileIntoCustom, and only after a successful read.
 */
#include "batch/SavePalette.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "imaging/DibImage.h"
#include "imaging/DibPalette.h"
#include "platform/fs/AtomicWrite.h"

namespace batch {

void CustomPalette::EnsureBlock() {
    if (hasBlock) return;
    block.fill(0);
    hasBlock = true;
}

// The header fields are assembled from little-endian bytes, so the host's byte order does not
// matter. Without a block the output record is left untouched.
bool CustomPalette::ToLogPalette(img::LogPalette& out) const {
    if (!hasBlock) return false;
    out.palVersion = uint16_t(block[0] | (block[1] << 8));
    // The block can state more entries than it holds, so a count of 768 becomes 256 here.
    out.palNumEntries = uint16_t(std::min(256, block[2] | (block[3] << 8)));
    for (size_t i = 0; i < 256; ++i) {
        // Entries are four bytes each after a four-byte header: entry 10 starts at byte 44, and
        // the last one ends at byte 1027, before the four spare bytes.
        const uint8_t* e = &block[4 + 4 * i];
        out.palPalEntry[i] = img::PaletteEntry{e[0], e[1], e[2], e[3]};
    }
    return true;
}

void CustomPalette::FromLogPalette(const img::LogPalette& p) {
    EnsureBlock();
    block[0] = uint8_t(p.palVersion);
    block[1] = uint8_t(p.palVersion >> 8);
    block[2] = uint8_t(p.palNumEntries);
    block[3] = uint8_t(p.palNumEntries >> 8);
    for (size_t i = 0; i < 256; ++i) {
        const img::PaletteEntry& e = p.palPalEntry[i];
        uint8_t* o = &block[4 + 4 * i];
        o[0] = e.peRed, o[1] = e.peGreen, o[2] = e.peBlue, o[3] = e.peFlags;
    }
}

std::string FileResultText(FileResult r) {
    switch (r) {
    case FileResult::CannotOpen: return "Unable to open file for reading";
    case FileResult::ReadError: return "Error during reading";
    case FileResult::CannotWrite: return "Unable to open file for writing";
    default: return {};
    }
}

FileResult ReadPalFile(const std::filesystem::path& path, img::LogPalette& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return FileResult::CannotOpen;
    uint8_t buf[3 * kMaxPalFileColors];
    const size_t got = std::fread(buf, 1, sizeof buf, f);
    // The error state has to be read before fclose, after which the stream is no longer valid.
    const bool failed = std::ferror(f) != 0;  // a folder opens but does not read
    std::fclose(f);
    if (failed) return FileResult::ReadError;
    // The division drops an incomplete colour: 10 bytes give 3 colours and the last byte is
    // ignored. An empty file is Ok with a count of 0.
    const size_t n = got / 3;
    for (size_t i = 0; i < 256; ++i) {
        img::PaletteEntry& e = out.palPalEntry[i];
        e = i < n ? img::PaletteEntry{buf[3 * i], buf[3 * i + 1], buf[3 * i + 2], 0} : img::PaletteEntry{};
    }
    out.palNumEntries = uint16_t(n);
    return FileResult::Ok;
}

FileResult LoadPalFileIntoCustom(const std::filesystem::path& path, CustomPalette& custom) {
    img::LogPalette pal;
    custom.ToLogPalette(pal);
    // A palette file carries no version, so the block's earlier one is kept across the load;
    // without a block it is 0.
    const uint16_t version = custom.hasBlock ? pal.palVersion : 0;
    FileResult r = ReadPalFile(path, pal);
    // Returning before anything is stored leaves the previous block and path in force after a
    // failed read.
    if (r != FileResult::Ok) return r;
    pal.palVersion = version;
    custom.FromLogPalette(pal);
    custom.loadedPath = path;
    return r;
}

FileResult WritePalFile(const std::filesystem::path& path, const img::LogPalette& palette, int count) {
    // The clamp also covers the record's own count, which may exceed the 256 entries that exist.
    const int n = std::clamp(count < 0 ? int(palette.palNumEntries) : count, 0, 256);
    std::string bytes;
    bytes.reserve(size_t(n) * 3);
    for (int i = 0; i < n; ++i) {
        const img::PaletteEntry& e = palette.palPalEntry[size_t(i)];
        bytes += char(e.peRed);
        bytes += char(e.peGreen);
        bytes += char(e.peBlue);
    }
    return plat::WriteFileAtomically(path, bytes) ? FileResult::Ok : FileResult::CannotWrite;
}

namespace {

// The library's fixed palette makers take a kind: 1 black and white, 4 the 16 VGA colours,
// anything else the 256-colour display palette. The count picks the kind that has enough.
std::unique_ptr<img::LogPalette> WindowsPalette(int n) {
    return img::CreateLogPaletteByKind(n <= 2 ? 1 : n <= 16 ? 4 : 0);
}

// Only ever shortens: 16 entries cut to 15 keep 15, while 16 entries with n = 200 stay at 16.
// Clearing the rest leaves no stale colours behind the count.
void CutTo(img::LogPalette& pal, int n) {
    const int keep = std::clamp(std::min(int(pal.palNumEntries), n), 0, 256);
    pal.palNumEntries = uint16_t(keep);
    for (size_t i = size_t(keep); i < 256; ++i) pal.palPalEntry[i] = {};
}

bool FixedPalette(int kind, int n, img::LogPalette& out) {
    std::unique_ptr<img::LogPalette> made =
        kind == kPaletteWindows ? WindowsPalette(n) : img::CreateLogPaletteByCount(n);
    // The output is assigned only after this test, so a failed maker leaves it as the caller set
    // it.
    if (!made || made->palNumEntries == 0) return false;
    out = *made;
    CutTo(out, n);
    return true;
}

int SaveCount(const OptimizeSettings& s) { return std::clamp(s.colorCount, 1, 256); }

}  // namespace

PaletteFailure BuildSavePalette(const OptimizeSettings& s, img::CDibImage& image, const CustomPalette& custom,
                                img::LogPalette& out) {
    const int full = SaveCount(s);
    // A masked picture gives up one slot for the matte: 16 colours become 15 plus the matte. With
    // a limit of 1 the single slot stays, and the matte later replaces that colour.
    const int n = image.HasMask() ? std::max(1, full - 1) : full;
    out = img::LogPalette{};
    switch (s.paletteType) {
    case kPaletteWindows:
    case kPaletteWebSafe:
        if (!FixedPalette(s.paletteType, n, out)) return PaletteFailure::CannotCreate;
        break;
    case kPaletteAdaptive:
    case kPalettePerceptual:
        // A picture of at most n colours keeps them exactly (the collection stops, answering 0,
        // when it reaches its maximum, so it is asked for one more).
        if (image.CollectExactPalette(out, n + 1) <= 0) {
            // The record is cleared again so that nothing the exact collection may have written
            // reaches the second attempt.
            out = img::LogPalette{};
            if (!img::CreateDibPalette(image.GetDibHandle(), &out, s.paletteType, n, 0) || out.palNumEntries == 0)
                return PaletteFailure::CannotCreate;
            CutTo(out, n);
        }
        break;
    case kPaletteLoadFile:
    case kPaletteLoaded:
        if (!custom.ToLogPalette(out) || out.palNumEntries == 0) return PaletteFailure::CannotCreate;
        out.palVersion = img::kPaletteVersion;
        CutTo(out, n);
        break;
    default: return PaletteFailure::CannotCreate;
    }
    out.palVersion = img::kPaletteVersion;
    // The full count is passed, not n, because the slot held back above is the one the matte
    // fills.
    if (image.HasMask()) AddMatteColorToPalette(&image, s.matteColor, full, out);
    return PaletteFailure::None;
}

PaletteFailure BuildEditPalette(const OptimizeSettings& s, img::CDibImage* image, const CustomPalette& custom,
                                img::LogPalette& out) {
    // The picture may be null here; it then counts as unmasked and no matte is added.
    const bool masked = image && image->HasMask();
    const int full = SaveCount(s);
    const int n = masked ? std::max(1, full - 1) : full;
    out = img::LogPalette{};
    switch (s.paletteType) {
    case kPaletteWindows:
    case kPaletteWebSafe:
        if (!FixedPalette(s.paletteType, n, out)) return PaletteFailure::CannotCreate;
        break;
    case kPaletteLoadFile:
        if (!custom.ToLogPalette(out)) return PaletteFailure::Beep;
        CutTo(out, n);
        break;
    case kPaletteLoaded:
        // The empty path is tested first, so the file is read only when one has been remembered.
        if (custom.loadedPath.empty() || ReadPalFile(custom.loadedPath, out) != FileResult::Ok ||
            out.palNumEntries == 0)
            return PaletteFailure::CannotCreate;
        CutTo(out, n);
        break;
    default: return PaletteFailure::Beep;  // adaptive and perceptual need the conversion itself
    }
    out.palVersion = img::kPaletteVersion;
    if (masked) AddMatteColorToPalette(image, s.matteColor, full, out);
    return PaletteFailure::None;
}

// With a target of 16 and 10 colours, a new matte goes to index 10, the count becomes 11 and up to
// 5 blended colours may follow. With 15 colours the matte takes the last slot and no blending
// colours are asked for.
void AddMatteColorToPalette(img::CDibImage* image, int32_t matteColor, int target, img::LogPalette& pal) {
    const uint32_t color = MatteOrWhite(matteColor);
    const int t = std::clamp(target, 1, 256);
    const img::PaletteEntry matte{img::RedOf(color), img::GreenOf(color), img::BlueOf(color), 0};
    int count = std::min<int>(pal.palNumEntries, 256);
    // Only red, green and blue are compared, so an entry with different flags still counts as the
    // matte.
    const bool present =
        std::any_of(pal.palPalEntry.begin(), pal.palPalEntry.begin() + count, [&](const img::PaletteEntry& e) {
            return e.peRed == matte.peRed && e.peGreen == matte.peGreen && e.peBlue == matte.peBlue;
        });
    // As t is at most 256, a count below it is also a valid index for the new entry.
    if (count < t) {
        if (!present) pal.palPalEntry[size_t(count++)] = matte;
        pal.palNumEntries = uint16_t(count);
        if (image && count < t) image->AddFlattenedMaskColors(color, pal, t - count);
    } else if (!present && count > 0) {
        // With no room left, the last colour in use is sacrificed to the matte.
        pal.palPalEntry[size_t(count - 1)] = matte;
    }
}

}  // namespace batch
