/*
 * Converts optimize settings and a custom palette to a flat byte script and back, and moves that
 * script to and from disk. Saving runs From, SerializeOptimizeScript and an atomic write; loading
 * runs a bounded read, ParseOptimizeScript and ApplyTo. Writer and parser must handle the fields
 * in the same order, because the bytes carry no field names. The parser checks lengths only, so a
 * parsed script can still hold out-of-range settings until ApplyTo limits them.
 */
#include "batch/OptimizeScript.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/ByteReader.h"
#include "common/ByteWriter.h"
#include "platform/fs/AtomicWrite.h"

namespace batch {

OptimizeScript OptimizeScript::From(const OptimizeSettings& s, const CustomPalette& custom) {
    OptimizeScript o;
    // Without a block the optional stays empty, which is written as length 0 and leaves the
    // receiver's block alone when the script is applied.
    if (custom.hasBlock) o.paletteBlock = custom.block;
    o.palettePath = custom.loadedPath.string();
    o.nameMask = s.nameMask;
    o.addColors = s.addColors;
    o.quality = s.quality;
    o.colorCountIndex = s.colorCountIndex;
    o.paletteType = s.paletteType;
    o.dithering = s.dithering;
    o.indexMode = s.indexMode;
    o.formatIndex = s.formatIndex;
    o.transparency = s.transparency;
    o.interlace = s.interlace;
    o.optimized = s.optimized;
    o.matteColor = s.matteColor;
    o.progressive = s.progressive;
    return o;
}

void OptimizeScript::ApplyTo(OptimizeSettings& s, CustomPalette& custom) const {
    if (paletteBlock) {
        custom.hasBlock = true;
        custom.block = *paletteBlock;
    }
    if (!palettePath.empty()) custom.loadedPath = palettePath;
    if (!nameMask.empty()) s.nameMask = nameMask;
    // Numeric choices are clamped and flags are folded to 0 or 1, so a stored quality of 250
    // becomes 100 and an interlace of 7 becomes 1.
    s.addColors = std::clamp(addColors, 0, 3);
    s.quality = std::clamp(quality, 0, 100);
    s.colorCountIndex = std::clamp(colorCountIndex, 0, 8);
    s.paletteType = std::clamp(paletteType, 0, int32_t(kPaletteLoaded));
    s.dithering = dithering ? 1 : 0;
    s.indexMode = indexMode ? 1 : 0;
    s.formatIndex = std::clamp(formatIndex, 0, kFormatChoices - 1);
    s.transparency = transparency ? 1 : 0;
    s.interlace = interlace ? 1 : 0;
    s.optimized = optimized ? 1 : 0;
    // kNoMatte is -1 and has to bypass the mask, which would turn it into 0xFFFFFF, a real colour.
    s.matteColor = matteColor == kNoMatte ? kNoMatte : matteColor & 0xFFFFFF;
    s.progressive = progressive ? 1 : 0;
    // Index 4 gives 1 << 4 = 16 colours. For index 0 the count comes from colorsUsed of the
    // receiving settings, since the script does not store it.
    s.colorCount = s.colorCountIndex == 0 ? std::min(s.colorsUsed, 256) : 1 << s.colorCountIndex;
    // The format rules run first because they can change indexMode, on which the bit depth
    // depends. A GIF script with indexMode 0 is switched to 1 here and so gets an indexed depth
    // instead of 24.
    s.ApplyFormatRules();
    s.UpdateDerivedSettings();
}

std::vector<uint8_t> SerializeOptimizeScript(const OptimizeScript& o) {
    orv::ByteWriter w;
    if (o.paletteBlock) {
        w.U32LE(uint32_t(kPaletteBlockSize));
        w.Bytes(o.paletteBlock->data(), o.paletteBlock->size());
    } else {
        w.U32LE(0);
    }
    w.U32LE(uint32_t(o.palettePath.size()));
    w.Text(o.palettePath);
    w.U32LE(uint32_t(o.nameMask.size()));
    w.Text(o.nameMask);
    for (int32_t v : {o.addColors, o.quality, o.colorCountIndex, o.paletteType, o.dithering, o.indexMode, o.formatIndex,
                      o.transparency, o.interlace, o.optimized, o.matteColor, o.progressive})
        w.I32LE(v);
    return w.Take();
}

namespace {

bool ReadText(orv::ByteReader& r, std::string& out) {
    const uint32_t n = r.U32LE();
    // The length is tested against the limit and the remaining bytes before any text is copied. A
    // length of 0 passes and gives an empty string.
    if (!r.Ok() || n > kMaxScriptText || !r.Has(n)) return false;
    auto bytes = r.Bytes(n);
    out.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return r.Ok();
}

}  // namespace

std::optional<OptimizeScript> ParseOptimizeScript(std::span<const uint8_t> bytes) {
    orv::ByteReader r(bytes);
    OptimizeScript o;
    const uint32_t p = r.U32LE();
    if (!r.Ok() || (p != 0 && p != kPaletteBlockSize)) return std::nullopt;
    if (p) {
        std::array<uint8_t, kPaletteBlockSize> block{};
        if (!r.CopyTo(block.data(), block.size())) return std::nullopt;
        o.paletteBlock = block;
    }
    if (!ReadText(r, o.palettePath) || !ReadText(r, o.nameMask)) return std::nullopt;
    // The values are read without a check after each one; the Ok test below the loop covers all
    // twelve. Bytes after the last value are not looked at.
    for (int32_t* v : {&o.addColors, &o.quality, &o.colorCountIndex, &o.paletteType, &o.dithering, &o.indexMode,
                       &o.formatIndex, &o.transparency, &o.interlace, &o.optimized, &o.matteColor, &o.progressive})
        *v = r.I32LE();
    if (!r.Ok()) return std::nullopt;
    return o;
}

FileResult SaveOptimizeScriptFile(const std::filesystem::path& path, const OptimizeSettings& s,
                                  const CustomPalette& custom) {
    std::vector<uint8_t> bytes = SerializeOptimizeScript(OptimizeScript::From(s, custom));
    // The view only borrows the vector's memory, so bytes has to stay alive until the write
    // returns.
    std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return plat::WriteFileAtomically(path, view) ? FileResult::Ok : FileResult::CannotWrite;
}

FileResult LoadOptimizeScriptFile(const std::filesystem::path& path, OptimizeSettings& s, CustomPalette& custom) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return FileResult::CannotOpen;
    // The largest script: the block and two texts at their limits, and the settings.
    constexpr size_t kLargest = 4 + kPaletteBlockSize + 2 * (4 + kMaxScriptText) + 48;
    // A full script takes 4 + 1032 + 2 * (4 + 4096) + 48 = 9284 bytes, the 48 being twelve 4-byte
    // integers. Reading stops at that size however long the file is.
    std::vector<uint8_t> bytes(kLargest);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    // The error state has to be read before fclose ends the stream. A short read alone is no
    // error, because a script may be smaller than the buffer.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return FileResult::ReadError;
    bytes.resize(got);
    std::optional<OptimizeScript> script = ParseOptimizeScript(bytes);
    if (!script) return FileResult::ReadError;
    script->ApplyTo(s, custom);
    return FileResult::Ok;
}

}  // namespace batch
