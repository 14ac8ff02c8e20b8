#include "docviewers/resources/ResourcePicture.h"

#include "docviewers/resources/ResourceTreeModel.h"
#include "imaging/formats/BmpFile.h"
#include "platform/pe/PEResourceFile.h"

namespace orv::docviewers {

int ResourcePicture::Width() const { return type == plat::pe::kResBitmap ? img::GetDibHandleWidth(dib) : rgba.width; }
int ResourcePicture::Height() const {
    return type == plat::pe::kResBitmap ? img::GetDibHandleHeight(dib) : rgba.height;
}

PictureResult DecodeResourcePicture(uint16_t type, std::span<const uint8_t> data, ResourcePicture& out) {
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
    if (data.empty() && item->DataSize() != 0) return file.Changed() ? PictureResult::Changed : PictureResult::Damaged;
    return DecodeResourcePicture(uint16_t(selection.type), data, out);
}

}  // namespace orv::docviewers
