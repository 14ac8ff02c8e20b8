// Clipboard files (.clp) in the 3.1 layout (id 50000) and the NT layouts (50001, 50002): the
// format table, and what the file holds for a viewer: a metafile, a picture or text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "imaging/PackedDib.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

struct ClpEntry {
    uint32_t format = 0;
    uint32_t length = 0;
    uint32_t offset = 0;
};

enum class ClpContentKind { None, Metafile, Enhanced, Picture, Text };

struct ClpContent {
    ClpContentKind kind = ClpContentKind::None;
    // A metafile picture's mapping mode and extents (Metafile), and the metafile's bytes
    // (Metafile: from its 18-byte header on; Enhanced: the whole enhanced metafile).
    int mapMode = 0, xExt = 0, yExt = 0;
    std::vector<uint8_t> metafile;
    // A DIB, or a bitmap made into a 24-bit DIB with the file's palette (Picture).
    PackedDib picture;
    // The text in UTF-8, read from the Western code page up to its first NUL (Text).
    std::string text;
};

// True when the bytes start with a clipboard file's id.
bool IsClpFile(std::span<const uint8_t> bytes);

// The entries whose whole record lies in the file, in file order; a count past the end reads
// the entries there are.
std::vector<ClpEntry> ReadClpEntries(std::span<const uint8_t> bytes);

// What a viewer shows, by the entries in file order, whatever the layout: a metafile picture
// (3) or an enhanced metafile (14) ends the scan; a DIB (8) or text (1) is taken at once; a
// bitmap (2) is made with the palette (9) read so far and the scan goes on, and a bitmap made
// wins over whatever follows it. Entries whose data lies outside the file, damaged DIBs,
// palettes of more than 256 entries and pictures beyond the limits are passed over.
DecodeResult ReadClpFile(std::span<const uint8_t> bytes, ClpContent& out, const DecodeLimits& limits = {});

// The text in a new file of the program's private folder ("clp*.txt"); empty on failure. The
// caller removes it when done.
std::filesystem::path WriteClpTextFile(const std::string& text);

}  // namespace img
