// One vector picture held as the bytes of a Windows metafile, with the 22-byte placeable header
// that gives its box and scale: read from files (placeable or plain), sized, aligned in a
// rectangle, played through cairo and stored in an archive.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

#include "imaging/formats/ImageFileLimits.h"
#include "imaging/formats/WmfFile.h"

namespace orv {
class ByteReader;
class ByteWriter;
}  // namespace orv

namespace img {

constexpr uint32_t kPlaceableMagic = 0x9AC6CDD7;
constexpr size_t kPlaceableHeaderSize = 22;

struct PlaceableMetafileHeader {
    uint32_t key = 0;
    uint16_t handle = 0;
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    uint16_t unitsPerInch = 0;
    uint32_t reserved = 0;
    uint16_t checksum = 0;

    // 22 bytes, little-endian.
    void Parse(std::span<const uint8_t> bytes);
    void Write(orv::ByteWriter& w) const;
};

// A rectangle in device units (right and bottom exclusive).
struct MetaRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const MetaRect&) const = default;
};
struct MetaSize {
    int cx = 0, cy = 0;
    bool operator==(const MetaSize&) const = default;
};

class CMetaFile {
public:
    CMetaFile() = default;
    CMetaFile(const CMetaFile&) = default;
    CMetaFile& operator=(const CMetaFile&) = default;

    // A Windows metafile, placeable (the 22-byte header first) or plain: its header must have
    // type 1 or 2 and its size in words must lie within the bytes; the records are checked one
    // by one. False (and nothing changed) otherwise.
    bool ReadWmf(std::span<const uint8_t> bytes);
    bool ReadWmf(std::FILE* file);
    bool LoadWmfFile(const std::filesystem::path& path);
    // A metafile offered by another program (the clipboard's "image/x-wmf"): the box becomes
    // 0, 0 and the window extent of its records; units per inch stay as they were.
    bool LoadFromBytes(std::span<const uint8_t> metafile);

    // The size in tenths of a millimetre (units per inch set), or the box in its own units, or
    // 0 x 0; a box whose right lies left of its left (or bottom above top) is empty.
    MetaSize GetSize() const;
    // Alignments 1-9: the size placed top, middle or bottom and left, centre or right, cut to
    // the rectangle; 10 fills it; 11 fits it keeping the aspect ratio (a size of 0 leaves the
    // rectangle); others change nothing.
    static void AlignRect(MetaRect& rect, MetaSize size, int alignment);
    // The rectangle the picture is played into for a target and an alignment.
    MetaRect PlayRect(const MetaRect& target, int alignment) const;
    // Plays the picture, a Windows or an enhanced metafile, into the rectangle (nothing when
    // it is empty).
    void Play(cairo_t* cr, const MetaRect& target, int alignment) const;

    void Clear();
    bool IsEmpty() const { return bytes_.empty(); }
    const PlaceableMetafileHeader& Header() const { return header_; }
    // The metafile's bytes (from its 18-byte header on).
    std::span<const uint8_t> Bytes() const { return bytes_; }
    // True when the bytes are an enhanced metafile kept from an archive.
    bool IsEnhanced() const;

    // Archive: the 22 header bytes, a 32-bit byte count, the bytes. Loading refuses counts past
    // the archive's end.
    void Serialize(orv::ByteWriter& out) const;
    bool Serialize(orv::ByteReader& in);

private:
    PlaceableMetafileHeader header_;
    std::vector<uint8_t> bytes_;
};

// The checks of ReadWmf without keeping anything, from the file's start.
bool IsWmfFile(std::FILE* file);
bool IsWmfBytes(std::span<const uint8_t> bytes);

}  // namespace img
