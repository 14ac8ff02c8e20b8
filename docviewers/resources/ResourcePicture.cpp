/*
 * Gets from a dialog control or a tree selection to a decoded picture, in three layers.
 * LoadStaticControlPicture turns a control into a selection, LoadSelectedPicture fetches the bytes
 * of a selection, and DecodeResourcePicture decodes them. Each clears the caller's picture first,
 * so nothing of an earlier one survives. The loaders ask whether the file changed only after a
 * lookup or read has failed, to tell Changed from Missing or Damaged.
 */
#include "docviewers/resources/ResourcePicture.h"

#include <algorithm>
#include <cstdlib>

#include "common/ByteReader.h"
#include "docviewers/resources/DialogTemplate.h"
#include "docviewers/resources/ResourceTreeModel.h"
#include "imaging/formats/BmpFile.h"
#include "platform/pe/PEResourceFile.h"

namespace orv::docviewers {

// Only one of dib and rgba is filled, and type tells which, so it must be set before the size is
// asked for.
int ResourcePicture::Width() const { return type == plat::pe::kResBitmap ? img::GetDibHandleWidth(dib) : rgba.width; }
int ResourcePicture::Height() const {
    return type == plat::pe::kResBitmap ? img::GetDibHandleHeight(dib) : rgba.height;
}

PictureResult DecodeResourcePicture(uint16_t type, std::span<const uint8_t> data, ResourcePicture& out) {
    // After a failure the type, and for a cursor the hot spot, may already be set; only the
    // returned result tells whether there is a picture.
    out = ResourcePicture{};
    out.type = type;
    if (type == plat::pe::kResBitmap) {
        // A bitmap resource is a DIB without the file header; one starting "BM" is not one.
        if (img::IsBmpSignature(data)) return PictureResult::Damaged;
        img::BmpReader reader;
        if (reader.Open(data) != img::DecodeResult::Ok || reader.Decode(out.dib) != img::DecodeResult::Ok)
            return PictureResult::Damaged;
        return PictureResult::Ok;
    }
    if (type != plat::pe::kResIcon && type != plat::pe::kResCursor) return PictureResult::Missing;
    preview::IconImage image;
    // A cursor has two little-endian words before its image: 10 00 08 00 is the hot spot 16, 8.
    // They must be cut off, since the rest is decoded just like an icon.
    if (type == plat::pe::kResCursor) {
        if (data.size() < 4) return PictureResult::Damaged;
        out.hotX = data[0] | (data[1] << 8);
        out.hotY = data[2] | (data[3] << 8);
        data = data.subspan(4);
    }
    image.bytes.assign(data.begin(), data.end());
    if (!preview::AdjustIconImage(image)) return PictureResult::Damaged;
    std::optional<preview::RgbaImage> rgba = preview::DecodeIconImage(image);
    if (!rgba) return PictureResult::Damaged;
    out.rgba = std::move(*rgba);
    return PictureResult::Ok;
}

PictureResult LoadSelectedPicture(const plat::pe::PEResourceFile& file, const ResourceSelection& selection,
                                  ResourcePicture& out) {
    out = ResourcePicture{};
    std::unique_ptr<plat::pe::ResourceItem> item = FindSelectedResource(file, selection);
    if (!item) return file.Changed() ? PictureResult::Changed : PictureResult::Missing;
    const std::span<const uint8_t> data = item->Data();
    // No bytes although the item states a size means the read failed. An item whose stated size is
    // zero goes on to the decoder.
    if (data.empty() && item->DataSize() != 0) return file.Changed() ? PictureResult::Changed : PictureResult::Damaged;
    // The cast loses nothing: FindSelectedResource has already refused types above 0xFFFF.
    return DecodeResourcePicture(uint16_t(selection.type), data, out);
}

PictureResult LoadStaticControlPicture(const plat::pe::PEResourceFile& file, const DialogItemTemplate& item,
                                       ResourcePicture& out) {
    out = ResourcePicture{};
    if (ControlKindOf(item) != DialogControlKind::StaticIcon || item.title.Empty()) return PictureResult::Missing;
    ResourceSelection named;
    if (item.title.isOrdinal)
        named.id = item.title.ordinal;
    else
        named.name = item.title.text;
    if ((item.style & 0x1F) == 0xE) {  // a bitmap
        named.type = plat::pe::kResBitmap;
        return LoadSelectedPicture(file, named, out);
    }
    // An icon: the group's directory, six bytes and fourteen an entry; each entry names an icon
    // resource by its id in the last two bytes.
    named.type = 14;  // RT_GROUP_ICON
    std::unique_ptr<plat::pe::ResourceItem> group = FindSelectedResource(file, named);
    if (!group) return file.Changed() ? PictureResult::Changed : PictureResult::Missing;
    orv::ByteReader in(group->Data());
    // Skips the reserved and type words, leaving the count as the last of the six header bytes. An
    // entry is then read as 1 + 5 + 2 + 4 + 2 = 14 bytes.
    in.Skip(4);
    const uint16_t count = in.U16LE();
    int best = -1, bestScore = 0;
    for (uint16_t i = 0; i < count && in.Ok(); ++i) {
        const uint8_t w = in.U8();
        const int width = w ? w : 256;  // 0 stands for 256
        in.Skip(5);
        const int bits = in.U16LE();
        in.Skip(4);
        const uint16_t id = in.U16LE();
        // An entry cut short is dropped, but the whole ones before it still compete.
        if (!in.Ok()) break;
        // Nearest to 32 pixels first, then the deeper colours.
        const int score = 100000 - std::abs(width - 32) * 100 + std::min(bits, 64);
        if (best < 0 || score > bestScore) best = id, bestScore = score;
    }
    // Ids are never negative, so -1 means that no whole entry was read.
    if (best < 0) return PictureResult::Damaged;
    return LoadSelectedPicture(file, ResourceSelection{plat::pe::kResIcon, uint32_t(best), ""}, out);
}

}  // namespace orv::docviewers
