#include "imaging/formats/Jpeg2000File.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/ByteReader.h"
#include "imaging/formats/MappedFile.h"

namespace img {

namespace {

void Quiet(const char*, void*) {}

// OpenJPEG tells of each tile of a picture of several that it decoded ("Tile 3/6 has been
// decoded."); the tile numbers count from 1.
void NoteTile(const char* message, void* user) {
    unsigned tile = 0, tiles = 0;
    if (std::sscanf(message, "Tile %u/%u has been decoded", &tile, &tiles) != 2 || tile == 0) return;
    auto* decoded = static_cast<std::vector<bool>*>(user);
    if (tile <= decoded->size()) (*decoded)[tile - 1] = true;
}

constexpr uint8_t kJp2Signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};

bool IsJ2kCodestream(std::span<const uint8_t> first) {
    return first.size() >= 4 && first[0] == 0xFF && first[1] == 0x4F && first[2] == 0xFF && first[3] == 0x51;
}

// OpenJPEG's stream callbacks over the bytes.
OPJ_SIZE_T ReadBytes(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* s = static_cast<Jpeg2000Reader::Source*>(user);
    const size_t left = s->bytes.size() - s->at;
    if (left == 0) return OPJ_SIZE_T(-1);
    const size_t take = std::min<size_t>(n, left);
    std::memcpy(buffer, s->bytes.data() + s->at, take);
    s->at += take;
    return take;
}

OPJ_OFF_T SkipBytes(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<Jpeg2000Reader::Source*>(user);
    if (n < 0) {
        if (uint64_t(-n) > s->at) return -1;
        s->at -= size_t(-n);
        return n;
    }
    const size_t take = std::min<uint64_t>(uint64_t(n), s->bytes.size() - s->at);
    s->at += take;
    return OPJ_OFF_T(take);
}

OPJ_BOOL SeekBytes(OPJ_OFF_T to, void* user) {
    auto* s = static_cast<Jpeg2000Reader::Source*>(user);
    if (to < 0 || uint64_t(to) > s->bytes.size()) return OPJ_FALSE;
    s->at = size_t(to);
    return OPJ_TRUE;
}

// The codestream: the bytes themselves, or the contents of a JP2 file's "jp2c" box.
std::span<const uint8_t> Codestream(std::span<const uint8_t> bytes) {
    if (IsJ2kCodestream(bytes)) return bytes;
    orv::ByteReader in(bytes);
    while (in.Ok() && !in.AtEnd()) {
        const uint64_t start = in.Pos();
        uint64_t length = in.U32BE();
        const uint32_t type = in.U32BE();
        if (length == 1) length = in.U64BE();
        if (!in.Ok()) break;
        const uint64_t header = in.Pos() - start;
        const uint64_t left = bytes.size() - start;
        if (length == 0) length = left;  // the last box runs to the end
        if (length < header || length > left) return bytes.subspan(in.Pos());
        if (type == 0x6A703263) return bytes.subspan(in.Pos(), size_t(length - header));  // "jp2c"
        in.Seek(size_t(start + length));
    }
    return {};
}

// Every tile has at least one tile-part (an SOT marker segment of 12 bytes and an SOD of 2), so
// a codestream shorter than that many is cut short. OpenJPEG sets up every tile from the SIZ
// marker before reading any: a few hundred bytes can declare tens of thousands.
bool TilesFit(std::span<const uint8_t> bytes) {
    const std::span<const uint8_t> code = Codestream(bytes);
    orv::ByteReader in(code);
    if (in.U16BE() != 0xFF4F || in.U16BE() != 0xFF51) return true;  // OpenJPEG judges it
    in.Skip(4);                                                     // Lsiz, Rsiz
    const uint64_t xsiz = in.U32BE(), ysiz = in.U32BE(), xo = in.U32BE(), yo = in.U32BE();
    const uint64_t xt = in.U32BE(), yt = in.U32BE(), xto = in.U32BE(), yto = in.U32BE();
    if (!in.Ok() || xt == 0 || yt == 0 || xsiz <= xto || ysiz <= yto || xsiz <= xo || ysiz <= yo) return true;
    const uint64_t tiles = ((xsiz - xto + xt - 1) / xt) * ((ysiz - yto + yt - 1) / yt);
    return tiles <= code.size() / 14;
}

// What the tile-parts of a codestream reach. OpenJPEG decodes a codestream whose tile-parts end
// early (a file cut and padded, or cut at a tile-part's end) without an error, the missing
// code-blocks flat grey; it answers true as well when tiles have no tile-part at all, or when
// every tile-part names a tile that holds nothing of the picture (outside it, or of zero size
// in every component), and nothing was decoded.
struct TileParts {
    bool endsWithEoc = false;   // the tile-parts lead to the end-of-codestream marker
    bool shaped = false;        // the SIZ marker was read: the counts below are known
    uint64_t tiles = 0;         // tiles that hold part of the picture
    uint64_t named = 0;         // of them, those a tile-part names
    bool partsMissing = false;  // a tile has fewer tile-parts than one of them says it has
    std::vector<bool> holds;    // by tile index: the tile holds part of the picture
    std::vector<bool> hasData;  // by tile index: bytes of coded data follow one of its SOD markers
};

// The main header's marker segments are stepped over by their lengths, then each tile-part by
// its Psot (0: the last one, running to the end, which must then be the marker).
TileParts WalkTileParts(std::span<const uint8_t> bytes) {
    TileParts out;
    const std::span<const uint8_t> code = Codestream(bytes);
    constexpr uint16_t kSot = 0xFF90, kEoc = 0xFFD9, kSiz = 0xFF51, kPpm = 0xFF60, kPpt = 0xFF61, kSod = 0xFF93;
    // Packet headers kept in the main or a tile-part header: a tile of empty packets then has no
    // byte behind its SOD marker.
    bool packedHeaders = false;
    orv::ByteReader in(code);
    if (in.U16BE() != 0xFF4F) {
        out.endsWithEoc = true;  // not a codestream OpenJPEG would have read
        return out;
    }
    // The tiles that hold part of the picture, by the SIZ marker's grid and components.
    std::vector<bool>& holds = out.holds;
    std::vector<bool> named;
    std::vector<uint16_t> partsSeen;
    std::vector<uint8_t> partsSaid;  // TNsot, 0 where no tile-part said
    uint64_t across = 0;
    uint16_t marker = in.U16BE();
    while (in.Ok() && marker != kSot) {
        if ((marker >> 8) != 0xFF) return out;
        const size_t segment = in.Pos();
        const uint16_t length = in.U16BE();
        if (length < 2 || !in.Skip(length - 2u)) return out;
        packedHeaders |= marker == kPpm;
        if (marker == kSiz && !out.shaped && length >= 4 && TilesFit(bytes)) {
            orv::ByteReader siz(code.subspan(segment + 4, length - 4u));  // behind Lsiz and Rsiz
            const uint64_t xsiz = siz.U32BE(), ysiz = siz.U32BE(), xo = siz.U32BE(), yo = siz.U32BE();
            const uint64_t xt = siz.U32BE(), yt = siz.U32BE(), xto = siz.U32BE(), yto = siz.U32BE();
            const uint16_t components = siz.U16BE();
            std::vector<std::pair<uint8_t, uint8_t>> steps;
            for (uint16_t c = 0; c < components && siz.Ok(); ++c) {
                siz.Skip(1);
                const uint8_t dx = siz.U8(), dy = siz.U8();
                steps.emplace_back(dx, dy);
            }
            // Components of the same sampling count once; a grid of tiles times samplings past a
            // few million checks is not worked out (the tiles are then not counted).
            std::sort(steps.begin(), steps.end());
            steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
            const uint64_t cols = xt ? (xsiz - std::min(xsiz, xto) + xt - 1) / xt : 0;
            const uint64_t rowsOfTiles = yt ? (ysiz - std::min(ysiz, yto) + yt - 1) / yt : 0;
            if (siz.Ok() && xt && yt && xsiz > xto && ysiz > yto && xsiz > xo && ysiz > yo && !steps.empty() &&
                cols * rowsOfTiles <= (uint64_t(1) << 22) / steps.size()) {
                across = cols;
                holds.assign(size_t(cols * rowsOfTiles), false);
                named.assign(holds.size(), false);
                out.hasData.assign(holds.size(), false);
                partsSeen.assign(holds.size(), 0);
                partsSaid.assign(holds.size(), 0);
                const auto up = [](uint64_t v, uint64_t d) { return (v + d - 1) / d; };
                for (uint64_t t = 0; t < holds.size(); ++t) {
                    const uint64_t x0 = std::max(xto + (t % across) * xt, xo),
                                   x1 = std::min(xto + (t % across + 1) * xt, xsiz);
                    const uint64_t y0 = std::max(yto + (t / across) * yt, yo),
                                   y1 = std::min(yto + (t / across + 1) * yt, ysiz);
                    bool any = false;
                    for (size_t c = 0; c < steps.size() && !any; ++c) {
                        const uint64_t dx = steps[c].first, dy = steps[c].second;
                        any = dx && dy && x0 < x1 && y0 < y1 && up(x1, dx) > up(x0, dx) && up(y1, dy) > up(y0, dy);
                    }
                    holds[size_t(t)] = any;
                    out.tiles += any;
                }
                out.shaped = true;
            }
        }
        marker = in.U16BE();
    }
    const auto name = [&](uint16_t tile) {
        if (tile < holds.size() && holds[tile] && !named[tile]) named[tile] = true, ++out.named;
    };
    // Whether coded bytes (or packet headers) follow the tile-part's SOD marker before `end` (its
    // end, or where the codestream stops): its header's marker segments are stepped over to find it.
    const auto holdsData = [&](size_t start, size_t end) {
        orv::ByteReader part(code.subspan(start + 12, end - std::min(end, start + 12)));
        for (bool packed = packedHeaders;;) {
            const uint16_t m = part.U16BE();
            if (!part.Ok() || (m >> 8) != 0xFF) return false;
            if (m == kSod) return packed || !part.AtEnd();
            packed |= m == kPpt;
            const uint16_t length = part.U16BE();
            if (length < 2 || !part.Skip(length - 2u)) return false;
        }
    };
    const auto count = [&](uint16_t tile, uint8_t tnsot, size_t start, size_t end) {
        name(tile);
        if (tile >= partsSeen.size()) return;
        ++partsSeen[tile];
        if (tnsot) partsSaid[tile] = std::max(partsSaid[tile], tnsot);
        if (end > start + 12 && holdsData(start, end)) out.hasData[tile] = true;
    };
    const auto finish = [&] {
        for (size_t t = 0; t < holds.size(); ++t)
            if (holds[t] && named[t] && partsSaid[t] > partsSeen[t]) out.partsMissing = true;
        return out;
    };
    while (in.Ok() && marker == kSot) {
        const size_t start = in.Pos() - 2;
        in.Skip(2);  // Lsot
        const uint16_t tile = in.U16BE();
        const uint32_t psot = in.U32BE();
        in.Skip(1);  // TPsot
        const uint8_t tnsot = in.U8();
        if (!in.Ok()) return finish();
        if (psot == 0) {
            const bool eoc = code.size() - start >= 14 && orv::LoadU16BE(code.data() + code.size() - 2) == kEoc;
            count(tile, tnsot, start, eoc ? code.size() - 2 : code.size());
            out.endsWithEoc = eoc;
            return finish();
        }
        count(tile, tnsot, start, size_t(std::min<uint64_t>(uint64_t(start) + psot, code.size())));
        if (psot < 14 || !in.Seek(start) || !in.Skip(psot)) return finish();
        marker = in.U16BE();
    }
    out.endsWithEoc = in.Ok() && marker == kEoc;
    return finish();
}

// One component brought to the picture grid: grid column x (row y) of the picture holds the
// component's sample floor((x0 + x) / dx) - its own x0, as JPEG 2000 places a sampled
// component's samples on the reference grid; each sample scaled from its precision to 8 bits.
class ComponentOnGrid {
public:
    ComponentOnGrid(const opj_image_t& image, const opj_image_comp_t& c, uint32_t w, uint32_t h) : c_(c) {
        columns_.resize(w);
        rows_.resize(h);
        for (uint32_t x = 0; x < w; ++x) columns_[x] = Index(image.x0 + x, c.dx, c.x0, c.w);
        for (uint32_t y = 0; y < h; ++y) rows_[y] = size_t(Index(image.y0 + y, c.dy, c.y0, c.h)) * c.w;
        offset_ = c.sgnd ? int64_t(1) << (c.prec - 1) : 0;
    }
    // The sample at its own precision, unsigned.
    int64_t Raw(uint32_t x, uint32_t y) const { return int64_t(c_.data[rows_[y] + columns_[x]]) + offset_; }
    uint8_t At(uint32_t x, uint32_t y) const { return To8(Raw(x, y)); }
    uint8_t To8(int64_t v) const {
        if (c_.prec > 8)
            v >>= (c_.prec - 8);
        else if (c_.prec < 8)
            v = v * 255 / ((int64_t(1) << c_.prec) - 1);
        return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    const opj_image_comp_t& Comp() const { return c_; }

private:
    static uint32_t Index(uint64_t at, uint32_t step, uint32_t first, uint32_t count) {
        const uint64_t i = step ? at / step : at;
        return uint32_t(std::min<uint64_t>(i > first ? i - first : 0, count - 1));
    }
    const opj_image_comp_t& c_;
    std::vector<uint32_t> columns_;
    std::vector<size_t> rows_;
    int64_t offset_ = 0;
};

// Which components the picture shows: the colour ones (one grey, or the first three) and an
// opacity one. A JP2 file names its opacity channel; a bare codestream says nothing, and its
// second of two components or fourth of four is taken as opacity, as JPEG 2000 tools write them.
struct ComponentRoles {
    std::vector<uint32_t> colour;
    int alpha = -1;
    bool ycc = false;  // the three colour components are luma and two chroma
};

ComponentRoles RolesOf(const opj_image_t& image) {
    ComponentRoles roles;
    for (uint32_t i = 0; i < image.numcomps; ++i) {
        if (image.comps[i].alpha && roles.alpha < 0)
            roles.alpha = int(i);
        else if (!image.comps[i].alpha)
            roles.colour.push_back(i);
    }
    if (roles.alpha < 0 && image.color_space != OPJ_CLRSPC_CMYK && (image.numcomps == 2 || image.numcomps == 4)) {
        roles.alpha = int(image.numcomps - 1);
        roles.colour.pop_back();
    }
    if (roles.colour.empty()) {
        // Every component named opacity: the first is shown as the picture's grey.
        roles.colour.push_back(0);
        if (roles.alpha == 0) roles.alpha = image.numcomps > 1 ? 1 : -1;
    }
    if (roles.colour.size() > 3) roles.colour.resize(3);
    if (roles.colour.size() == 2) roles.colour.resize(1);
    // Luma and chroma: so said (sYCC), or a codestream that says nothing whose second and third
    // components are sampled more coarsely than its first (chroma subsampling has no other use).
    if (roles.colour.size() == 3) {
        const opj_image_comp_t& y = image.comps[roles.colour[0]];
        const opj_image_comp_t& cb = image.comps[roles.colour[1]];
        const opj_image_comp_t& cr = image.comps[roles.colour[2]];
        roles.ycc =
            image.color_space == OPJ_CLRSPC_SYCC || (image.color_space == OPJ_CLRSPC_UNSPECIFIED && y.dx == 1 &&
                                                     y.dy == 1 && (cb.dx > 1 || cb.dy > 1 || cr.dx > 1 || cr.dy > 1));
    }
    return roles;
}

}  // namespace

bool IsJpeg2000Signature(std::span<const uint8_t> first) {
    return (first.size() >= 12 && std::memcmp(first.data(), kJp2Signature, 12) == 0) || IsJ2kCodestream(first);
}

Jpeg2000Reader::~Jpeg2000Reader() { Close(); }

void Jpeg2000Reader::Close() {
    if (image_) opj_image_destroy(static_cast<opj_image_t*>(image_));
    if (codec_) opj_destroy_codec(static_cast<opj_codec_t*>(codec_));
    if (stream_) opj_stream_destroy(static_cast<opj_stream_t*>(stream_));
    image_ = codec_ = stream_ = nullptr;
    opened_ = false;
}

DecodeResult Jpeg2000Reader::Open(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
    Close();
    width_ = height_ = 0;
    if (!IsJpeg2000Signature(bytes)) return bytes.size() < 12 ? DecodeResult::Truncated : DecodeResult::Unsupported;
    if (!TilesFit(bytes)) return DecodeResult::Truncated;
    source_ = Source{bytes, 0};
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    if (!stream) return DecodeResult::TooLarge;
    stream_ = stream;
    opj_stream_set_user_data(stream, &source_, nullptr);
    opj_stream_set_user_data_length(stream, bytes.size());
    opj_stream_set_read_function(stream, ReadBytes);
    opj_stream_set_skip_function(stream, SkipBytes);
    opj_stream_set_seek_function(stream, SeekBytes);
    opj_codec_t* codec = opj_create_decompress(IsJ2kCodestream(bytes) ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    if (!codec) return DecodeResult::TooLarge;
    codec_ = codec;
    decodedTiles_.clear();
    opj_set_info_handler(codec, NoteTile, &decodedTiles_);
    opj_set_warning_handler(codec, Quiet, nullptr);
    opj_set_error_handler(codec, Quiet, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    opj_image_t* image = nullptr;
    // Not strict: a codestream cut inside or behind a tile gives the tiles before the cut.
    const bool read = opj_setup_decoder(codec, &params) && opj_decoder_set_strict_mode(codec, OPJ_FALSE) &&
                      opj_read_header(stream, codec, &image);
    image_ = image;
    if (!read || !image || image->numcomps == 0)
        return source_.at >= bytes.size() ? DecodeResult::Truncated : DecodeResult::Damaged;
    if (image->x1 <= image->x0 || image->y1 <= image->y0) return DecodeResult::Damaged;
    // Every component is brought to the picture grid by its own sampling. When each one the
    // picture shows holds a single sample for all of it (sampled more coarsely than the picture
    // is wide and high), nothing of the picture is there: no picture.
    const ComponentRoles roles = RolesOf(*image);
    bool varies = image->x1 - image->x0 == 1 && image->y1 - image->y0 == 1;
    for (uint32_t i = 0; i < image->numcomps; ++i) {
        const opj_image_comp_t& c = image->comps[i];
        const bool shown =
            int(i) == roles.alpha || std::find(roles.colour.begin(), roles.colour.end(), i) != roles.colour.end();
        if (shown && (c.dx <= image->x1 - image->x0 || c.dy <= image->y1 - image->y0)) varies = true;
    }
    if (!varies) return DecodeResult::Damaged;
    width_ = int(std::min<uint32_t>(image->x1 - image->x0, INT32_MAX));
    height_ = int(std::min<uint32_t>(image->y1 - image->y0, INT32_MAX));
    // The decoder holds every component at its precision before we reduce it: the size, the
    // components and their bits are checked together before it starts.
    uint32_t precision = 0;
    for (uint32_t i = 0; i < image->numcomps; ++i) precision = std::max(precision, image->comps[i].prec);
    if (!limits.Allows(int64_t(image->x1) - image->x0, int64_t(image->y1) - image->y0, image->numcomps,
                       std::max<uint32_t>(precision, 8)))
        return DecodeResult::TooLarge;
    opened_ = true;
    return DecodeResult::Ok;
}

DecodeResult Jpeg2000Reader::Decode(PackedDib& out, std::vector<uint8_t>* opacity) {
    out = {};
    if (opacity) opacity->clear();
    if (!opened_) return DecodeResult::Damaged;
    opened_ = false;  // the stream is used up
    auto* stream = static_cast<opj_stream_t*>(stream_);
    auto* codec = static_cast<opj_codec_t*>(codec_);
    auto* image = static_cast<opj_image_t*>(image_);
    // A picture of which no tile can be decoded is no picture.
    const TileParts parts = WalkTileParts(source_.bytes);
    const DecodeResult nothing = parts.endsWithEoc ? DecodeResult::Damaged : DecodeResult::Truncated;
    if (parts.shaped && parts.named == 0) return nothing;
    decodedTiles_.assign(parts.holds.size(), false);
    if (!opj_decode(codec, stream, image) || !opj_end_decompress(codec, stream))
        return source_.at >= source_.bytes.size() ? DecodeResult::Truncated : DecodeResult::Damaged;
    // The tiles decoded: those OpenJPEG says it decoded (it says nothing of a picture's only
    // tile, which it decodes whenever it answers true) and of which coded bytes were there.
    uint64_t decoded = 0;
    for (size_t t = 0; t < parts.holds.size(); ++t)
        decoded += parts.holds[t] && parts.hasData[t] && (parts.holds.size() == 1 || decodedTiles_[t]);
    if (parts.shaped && decoded == 0) return nothing;
    for (uint32_t i = 0; i < image->numcomps; ++i) {
        const opj_image_comp_t& c = image->comps[i];
        if (!c.data || c.w == 0 || c.h == 0 || c.prec == 0 || c.prec > 31) return DecodeResult::Damaged;
    }
    const uint32_t w = image->x1 - image->x0, h = image->y1 - image->y0;
    // What the tile-parts hold is shown; a codestream that ends early, or lacks tiles, says so.
    // Tiles or tile-parts left out of a codestream that is ended are damage.
    const DecodeResult whole =
        !parts.endsWithEoc ? DecodeResult::Truncated
        : parts.shaped && (parts.named < parts.tiles || decoded < parts.tiles || parts.partsMissing)
            ? DecodeResult::Damaged
            : DecodeResult::Ok;
    PackedDib dib = CreateEmptyDib(int(w), int(h), 24);
    if (dib.IsNull()) return DecodeResult::TooLarge;
    uint8_t* p = dib.Data();
    const ComponentRoles roles = RolesOf(*image);
    std::vector<ComponentOnGrid> colour;
    for (uint32_t i : roles.colour) colour.emplace_back(*image, image->comps[i], w, h);
    const bool rgb = colour.size() == 3;
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = GetDibPixelAddressTopDown(p, 0, int(y));
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t r = colour[0].At(x, y), g = r, b = r;
            if (rgb && roles.ycc) {
                // Luma and centred chroma at their precisions, to red, green and blue (ITU-R
                // BT.601, as sYCC is defined).
                const int64_t half1 = int64_t(1) << (colour[1].Comp().prec - 1);
                const int64_t half2 = int64_t(1) << (colour[2].Comp().prec - 1);
                const double luma = double(colour[0].Raw(x, y));
                const double cb = double(colour[1].Raw(x, y) - half1), cr = double(colour[2].Raw(x, y) - half2);
                r = colour[0].To8(int64_t(luma + 1.402 * cr));
                g = colour[0].To8(int64_t(luma - 0.344136 * cb - 0.714136 * cr));
                b = colour[0].To8(int64_t(luma + 1.772 * cb));
            } else if (rgb) {
                g = colour[1].At(x, y);
                b = colour[2].At(x, y);
            }
            row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
        }
    }
    if (opacity && roles.alpha >= 0) {
        const ComponentOnGrid alpha(*image, image->comps[roles.alpha], w, h);
        opacity->resize(size_t(w) * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) (*opacity)[size_t(y) * w + x] = alpha.At(x, y);
    }
    out = std::move(dib);
    return whole;
}

PackedDib ReadJpeg2000File(const std::filesystem::path& path) {
    MappedFile file;
    if (!file.Open(path)) return {};
    Jpeg2000Reader reader;
    PackedDib dib;
    if (reader.Open(file.Bytes()) == DecodeResult::Ok) reader.Decode(dib);
    return dib;
}

}  // namespace img
