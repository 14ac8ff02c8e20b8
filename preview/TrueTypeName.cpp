/*
 * Finds the full name of a font by walking the raw bytes: the table directory gives the offset of
 * the naming table, whose records are scanned for the first with id 4. The file variant maps the
 * file and hands its bytes to the same parser.
 */
#include "preview/TrueTypeName.h"

#include <algorithm>

#include "common/ByteReader.h"
#include "imaging/formats/MappedFile.h"
#include "platform/text/Utf16Text.h"

namespace orv::preview {

std::optional<std::string> ReadTrueTypeFontNameBytes(std::span<const uint8_t> bytes) {
    ByteReader r(bytes);
    r.Skip(4);
    const uint16_t tables = r.U16BE();
    if (!r.Ok() || !r.Seek(12)) return std::nullopt;
    uint32_t nameOffset = 0;
    bool found = false;
    for (uint16_t i = 0; i < std::min<uint16_t>(tables, 40); ++i) {
        const uint32_t tag = r.U32BE();
        r.Skip(4);
        const uint32_t offset = r.U32BE();
        r.Skip(4);
        if (!r.Ok()) return std::nullopt;
        if (tag == 0x6E616D65 /* name */) {
            nameOffset = offset;
            found = true;
            break;
        }
    }
    if (!found || !r.Seek(nameOffset)) return std::nullopt;
    r.Skip(2);
    const uint16_t count = r.U16BE(), storage = r.U16BE();
    if (!r.Ok()) return std::nullopt;
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t platform = r.U16BE();
        r.Skip(4);
        const uint16_t nameId = r.U16BE(), length = r.U16BE(), offset = r.U16BE();
        if (!r.Ok()) return std::nullopt;
        if (nameId != 4) continue;
        // Summed in 64 bits, so a large 32-bit table offset cannot wrap round to a place inside
        // the file.
        const uint64_t at = uint64_t(nameOffset) + storage + offset;
        const size_t n = std::min<size_t>(length, 254);
        // The start is tested first; otherwise the unsigned subtraction could wrap and let a bad
        // range through.
        if (at > bytes.size() || bytes.size() - at < n) return std::nullopt;
        const std::span<const uint8_t> text = bytes.subspan(size_t(at), n);
        // A platform 1 text starting with a zero byte is decoded as UTF-16 instead.
        if (platform == 1 && (n == 0 || text[0] != 0)) return plat::text::MacRomanToUtf8(text);
        return plat::text::Utf16ToUtf8(text, true);
    }
    return std::nullopt;
}

std::optional<std::string> ReadTrueTypeFontName(const std::filesystem::path& path) {
    img::MappedFile file;
    if (!file.Open(path)) return std::nullopt;
    return ReadTrueTypeFontNameBytes(file.Bytes());
}

}  // namespace orv::preview
