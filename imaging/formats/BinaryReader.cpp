// The byte source of the DICOM, DCX and PNM readers over the bounds-checked byte reader.
#include "imaging/formats/BinaryReader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace img {

// Serves bytes, integers, lines and seeks from one view of memory, which is either the caller's
// own or a stream copied into `owned`. Both attach functions reset the reader first, so it can be
// bound again. Byte, integer and line reads all pass through ReaderRead, which clips them to what
// remains and raises `atEnd`; a reset or a successful seek lowers it.
void ReaderInit(BinaryReader& reader) {
    reader.bytes = orv::ByteReader();
    reader.owned.clear();
    reader.atEnd = false;
}

int ReaderAttachFile(std::FILE* stream, BinaryReader& reader) {
    ReaderInit(reader);
    if (!stream) return 0;
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stream)) > 0) data.insert(data.end(), chunk, chunk + n);
    // fread returns 0 both at the end and on an error; ferror tells them apart. On an error the
    // reader stays empty.
    if (std::ferror(stream)) return 0;
    reader.owned = std::move(data);
    // The view is made after the move so that it points into `owned`, not the local vector.
    reader.bytes = orv::ByteReader(reader.owned.data(), reader.owned.size());
    return 1;
}

void ReaderAttachMemory(BinaryReader& reader, std::span<const uint8_t> block) {
    ReaderInit(reader);
    reader.bytes = orv::ByteReader(block);
}

void ReaderClose(BinaryReader&) {}

uint32_t ReaderGetSize(const BinaryReader& reader) {
    return uint32_t(std::min<size_t>(reader.bytes.Size(), UINT32_MAX));
}

bool ReaderAtEnd(const BinaryReader& reader) { return reader.atEnd; }

size_t ReaderRead(BinaryReader& reader, size_t count, void* destination) {
    const size_t n = std::min(count, reader.bytes.Remaining());
    if (n > 0) reader.bytes.CopyTo(destination, n);
    // Reading exactly up to the end leaves the flag down; only asking for more raises it.
    if (n < count) reader.atEnd = true;
    return n;
}

int ReaderGetByte(BinaryReader& reader) {
    uint8_t b = 0;
    return ReaderRead(reader, 1, &b) == 1 ? int(b) : -1;
}

namespace {

// Up to `size` bytes of a value; the count read (missing bytes stay 0).
size_t ReadValue(BinaryReader& reader, uint8_t* out, size_t size) {
    std::memset(out, 0, size);
    return ReaderRead(reader, size, out);
}

}  // namespace

uint16_t ReaderGetU16LE(BinaryReader& reader) {
    uint8_t b[2];
    // A stored 0xFFFF looks the same as the sentinel; ReaderAtEnd tells them apart.
    return ReadValue(reader, b, 2) == 0 ? 0xFFFF : orv::LoadU16LE(b);
}

uint16_t ReaderGetU16BE(BinaryReader& reader) {
    uint8_t b[2];
    // With only the byte 0x12 left this gives 0x1200, while the little-endian read gives 0x0012.
    return ReadValue(reader, b, 2) == 0 ? 0xFFFF : orv::LoadU16BE(b);
}

uint32_t ReaderGetU32LE(BinaryReader& reader) {
    uint8_t b[4];
    return ReadValue(reader, b, 4) == 0 ? 0xFFFFFFFFu : orv::LoadU32LE(b);
}

uint32_t ReaderGetU32BE(BinaryReader& reader) {
    uint8_t b[4];
    return ReadValue(reader, b, 4) == 0 ? 0xFFFFFFFFu : orv::LoadU32BE(b);
}

char* ReaderGetLine(BinaryReader& reader, char* buffer) {
    size_t stored = 0;
    while (stored < kReaderLineMax) {
        const int c = ReaderGetByte(reader);
        // The buffer has no NUL on this path.
        if (c < 0) return nullptr;
        if (c == '\r' || c == '\n') break;
        buffer[stored++] = char(c);
    }
    buffer[stored] = '\0';
    return buffer;
}

int64_t ReaderSeek(BinaryReader& reader, int64_t offset, int origin) {
    int64_t base = 0;
    if (origin == 1)
        base = int64_t(reader.bytes.Pos());
    else if (origin == 2)
        base = int64_t(reader.bytes.Size());
    else if (origin != 0)
        return -1;
    // Only a positive offset can overflow, because the base is never negative.
    if ((offset > 0 && base > INT64_MAX - offset)) return -1;
    const int64_t target = base + offset;
    if (target < 0 || uint64_t(target) > reader.bytes.Size()) return -1;
    reader.bytes.Seek(size_t(target));
    reader.atEnd = false;
    return target;
}

int64_t ReaderTell(const BinaryReader& reader) { return int64_t(reader.bytes.Pos()); }

void SwapBytes16(void* buffer, size_t length) {
    auto* p = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i + 2 <= length; i += 2) std::swap(p[i], p[i + 1]);
}

void SwapBytes32(void* buffer, size_t length) {
    auto* p = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i + 4 <= length; i += 4) {
        std::swap(p[i], p[i + 3]);
        std::swap(p[i + 1], p[i + 2]);
    }
}

}  // namespace img
