/*
 * Holds a metafile as raw bytes beside its header and parses them again at each play. Bytes from
 * memory, a file or an archive pass the header checks of Metafile and the record checks of
 * WmfFile::Parse before the members are assigned, so refused input leaves the old picture in
 * place. Archive loading also admits enhanced metafiles, which skip those checks and are
 * recognised from their bytes when played. The header's box and units give GetSize its result,
 * which AlignRect places in the target that Play draws into.
 */
#include "imaging/formats/MetaFile.h"

#include <cstring>

#include "common/ByteReader.h"
#include "common/ByteWriter.h"
#include "imaging/formats/EmfFile.h"
#include "imaging/formats/MappedFile.h"

namespace img {

namespace {

// The metafile inside the bytes: after the placeable header when there is one, checked as
// ReadWmf checks it. Empty when the bytes are not a metafile this class reads.
std::span<const uint8_t> Metafile(std::span<const uint8_t> bytes, bool* placeable = nullptr) {
    if (bytes.size() < 4) return {};
    const bool hasHeader = orv::LoadU32LE(bytes.data()) == kPlaceableMagic;
    if (placeable) *placeable = hasHeader;
    const size_t start = hasHeader ? kPlaceableHeaderSize : 0;
    if (bytes.size() < start + kWmfHeaderSize) return {};
    const std::span<const uint8_t> meta = bytes.subspan(start);
    const uint16_t type = orv::LoadU16LE(meta.data());
    if (type != 1 && type != 2) return {};
    // The size in words must lie within the file before anything is taken.
    const uint64_t size = uint64_t(orv::LoadU32LE(meta.data() + 6)) * 2;
    // The size was doubled in 64 bits because a 32-bit word count could wrap. A count of 100 words
    // keeps 200 bytes, and whatever follows them is dropped.
    if (size < kWmfHeaderSize || size > meta.size()) return {};
    return meta.first(size_t(size));
}

// An enhanced metafile's header record: type 1 and the " EMF" signature at byte 40.
bool IsEnhancedHeader(std::span<const uint8_t> b) {
    return b.size() >= 44 && orv::LoadU32LE(b.data()) == 1 && std::memcmp(b.data() + 40, " EMF", 4) == 0;
}

}  // namespace

void PlaceableMetafileHeader::Parse(std::span<const uint8_t> b) {
    *this = {};
    // Short input leaves every field zero, which GetSize reports as 0 x 0.
    if (b.size() < kPlaceableHeaderSize) return;
    orv::ByteReader r(b);
    key = r.U32LE();
    handle = r.U16LE();
    left = r.I16LE(), top = r.I16LE(), right = r.I16LE(), bottom = r.I16LE();
    unitsPerInch = r.U16LE();
    reserved = r.U32LE();
    checksum = r.U16LE();
}

void PlaceableMetafileHeader::Write(orv::ByteWriter& w) const {
    w.U32LE(key);
    w.U16LE(handle);
    for (int16_t v : {left, top, right, bottom}) w.U16LE(uint16_t(v));
    w.U16LE(unitsPerInch);
    w.U32LE(reserved);
    w.U16LE(checksum);
}

bool IsWmfBytes(std::span<const uint8_t> bytes) { return !Metafile(bytes).empty(); }

// Judges by the first 40 bytes at most: the type must be 1 or 2, while the size field and the
// records are left to ReadWmf. A plain metafile needs just its own header, so a short read can
// still pass. The file position is not restored.
bool IsWmfFile(std::FILE* file) {
    if (!file || std::fseek(file, 0, SEEK_SET) != 0) return false;
    uint8_t head[kPlaceableHeaderSize + kWmfHeaderSize];
    const size_t n = std::fread(head, 1, sizeof head, file);
    if (n < 4) return false;
    const bool placeable = orv::LoadU32LE(head) == kPlaceableMagic;
    const size_t start = placeable ? kPlaceableHeaderSize : 0;
    if (n < start + kWmfHeaderSize) return false;
    const uint16_t type = orv::LoadU16LE(head + start);
    return type == 1 || type == 2;
}

bool CMetaFile::ReadWmf(std::span<const uint8_t> bytes) {
    bool placeable = false;
    const std::span<const uint8_t> meta = Metafile(bytes, &placeable);
    if (meta.empty()) return false;
    WmfFile check;
    if (check.Parse(meta) != DecodeResult::Ok) return false;
    // Cleared first, so a plain metafile does not inherit the box and units of the picture before
    // it.
    header_ = {};
    if (placeable) header_.Parse(bytes);
    // The placeable header is not stored here; it lives on in header_ alone.
    bytes_.assign(meta.begin(), meta.end());
    return true;
}

bool CMetaFile::ReadWmf(std::FILE* file) {
    if (!file || std::fseek(file, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(file);
    // ftell gives -1 on failure, which is refused together with an empty file.
    if (size <= 0 || std::fseek(file, 0, SEEK_SET) != 0) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return false;
    return ReadWmf(bytes);
}

bool CMetaFile::LoadWmfFile(const std::filesystem::path& path) {
    MappedFile file;
    // The mapping ends with this call, which is fine because ReadWmf copies the bytes it keeps.
    return file.Open(path) && ReadWmf(file.Bytes());
}

bool CMetaFile::LoadFromBytes(std::span<const uint8_t> metafile) {
    const std::span<const uint8_t> meta = Metafile(metafile);
    WmfFile parsed;
    if (meta.empty() || parsed.Parse(meta) != DecodeResult::Ok) return false;
    const WmfBox window = parsed.WindowBox();
    // Saved before the reset below, which would otherwise clear the units that must survive.
    const uint16_t units = header_.unitsPerInch;
    header_ = {};
    header_.unitsPerInch = units;
    // The window is moved to the origin: one from 100 to 1100 across gives a right of 1000.
    header_.right = int16_t(window.right - window.left);
    header_.bottom = int16_t(window.bottom - window.top);
    bytes_.assign(meta.begin(), meta.end());
    return true;
}

MetaSize CMetaFile::GetSize() const {
    const int w = header_.right - header_.left, h = header_.bottom - header_.top;
    if (w < 0 || h < 0) return {};
    // An inch is 254 tenths of a millimetre, so a box 2880 wide at 1440 units per inch gives 508.
    // The 16-bit edges keep the product well within an int.
    if (header_.unitsPerInch != 0) return {w * 254 / header_.unitsPerInch, h * 254 / header_.unitsPerInch};
    if (header_.right != 0 && header_.bottom != 0) return {w, h};
    return {};
}

void CMetaFile::AlignRect(MetaRect& r, MetaSize size, int alignment) {
    const int cx = size.cx, cy = size.cy;
    if (alignment == 11) {
        if (cx <= 0 || cy <= 0) return;
        const int64_t w = r.right - r.left, h = r.bottom - r.top;
        // Compares the two aspect ratios by cross-multiplying, which avoids fractions. A 200 x 100
        // size in a target 400 wide and 100 high gives 40000 > 20000, so the height is filled, the
        // width becomes 200 and the picture spans 100 to 300.
        if (w * cy > h * cx) {
            const int nw = int(int64_t(cx) * h / cy);
            r.left = int((int64_t(r.left) + r.right - nw) / 2);
            r.right = r.left + nw;
        } else {
            const int nh = int(int64_t(cy) * w / cx);
            r.top = int((int64_t(r.top) + r.bottom - nh) / 2);
            r.bottom = r.top + nh;
        }
        return;
    }
    // Alignment 10 also returns here, and the untouched rectangle is what fills the target.
    if (alignment < 1 || alignment > 9) return;
    const MetaRect bounds = r;
    // Alignment 6 gives row 1 and column 2, the middle right.
    const int row = (alignment - 1) / 3, column = (alignment - 1) % 3;
    if (row == 0) {
        r.bottom = r.top + cy;
    } else if (row == 1) {
        // The top must be worked out while the bottom is still the target's own.
        r.top = (r.top + r.bottom - cy) / 2;
        r.bottom = r.top + cy;
    } else {
        r.top = r.bottom - cy;
    }
    if (column == 0) {
        r.right = r.left + cx;
    } else if (column == 1) {
        r.left = (r.left + r.right - cx) / 2;
        r.right = r.left + cx;
    } else {
        r.left = r.right - cx;
    }
    // A size larger than the target is cut back: 300 wide centred in 0 to 200 gives -50 to 250,
    // then 0 to 200 again.
    r.left = std::max(r.left, bounds.left);
    r.top = std::max(r.top, bounds.top);
    r.right = std::min(r.right, bounds.right);
    r.bottom = std::min(r.bottom, bounds.bottom);
}

MetaRect CMetaFile::PlayRect(const MetaRect& target, int alignment) const {
    MetaRect r = target;
    const MetaSize size = GetSize();
    // Without a known size the whole target is used; alignments 1 to 9 would shrink it to nothing.
    if (size.cx != 0 || size.cy != 0) AlignRect(r, size, alignment);
    return r;
}

void CMetaFile::Play(cairo_t* cr, const MetaRect& target, int alignment) const {
    if (IsEmpty()) return;
    if (IsEnhanced()) {
        EmfFile emf;
        if (emf.Parse(bytes_) != DecodeResult::Ok) return;
        const MetaRect r = PlayRect(target, alignment);
        CairoGdiCanvas canvas(cr);
        PlayEmf(canvas, emf, r.left, r.top, r.right - r.left, r.bottom - r.top);
        return;
    }
    WmfFile file;
    if (file.Parse(bytes_) != DecodeResult::Ok) return;
    const MetaRect r = PlayRect(target, alignment);
    WmfBox frame;
    // A box without positive width and height is not passed on; PlayWmf then gets a default frame.
    if (header_.right > header_.left && header_.bottom > header_.top)
        frame = {header_.left, header_.top, header_.right, header_.bottom};
    PlayWmf(cr, file, frame, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void CMetaFile::Clear() {
    header_ = {};
    bytes_.clear();
}

bool CMetaFile::IsEnhanced() const { return IsEnhancedHeader(bytes_); }

void CMetaFile::Serialize(orv::ByteWriter& out) const {
    header_.Write(out);
    out.U32LE(uint32_t(bytes_.size()));
    out.Bytes(bytes_.data(), bytes_.size());
}

bool CMetaFile::Serialize(orv::ByteReader& in) {
    if (!in.Has(kPlaceableHeaderSize + 4)) return false;
    PlaceableMetafileHeader header;
    header.Parse(in.Bytes(kPlaceableHeaderSize));
    const uint32_t count = in.U32LE();
    // The count is checked against what the archive still holds before anything is copied.
    if (!in.Has(count)) {
        in.Fail();
        return false;
    }
    const std::span<const uint8_t> bytes = in.Bytes(count);
    // Enhanced metafiles are kept as they are; Windows metafiles must read.
    if (count != 0 && !IsEnhancedHeader(bytes)) {
        WmfFile check;
        const std::span<const uint8_t> meta = Metafile(bytes);
        // The sizes must be equal, so stored bytes that begin with a placeable header or run past
        // the declared size are refused. A count of 0 skips this and loads an empty picture.
        if (meta.size() != bytes.size() || check.Parse(meta) != DecodeResult::Ok) return false;
    }
    header_ = header;
    bytes_.assign(bytes.begin(), bytes.end());
    return true;
}

}  // namespace img
