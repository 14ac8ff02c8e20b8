// Layered picture files of version 1 ("8BPS") read with their layers: every layer of an RGB or
// grey file at 8 bits becomes a layer of a LayeredImage with its place, opacity, blend mode,
// visibility and layer mask, and the layers are flattened by the library's own merge onto the
// editor's background colour. Files without layers, and indexed, CMYK and the other modes, give
// the composite PsdReader reads.
//
// The read stops at the first problem with its reason and no picture: a wrong signature or
// version, more than 100 layers or 30 channels a layer, rectangles turned inside out or beyond
// the limits, lengths past the end of their section or of the file, PackBits runs past a row,
// compressed channels other than PackBits, and 16-bit files with layers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "imaging/ImageOwner.h"
#include "imaging/LayeredImage.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

class CDibImage;

constexpr int kPsdMaxLayers = 100;
constexpr int kPsdMaxLayerChannels = 30;

// The layer mode of a blend key ("norm", "mul ", ...); Normal for keys not known.
int PsdBlendKeyMode(std::string_view key);

// The file's layers, bottom first in the file and top first in the image. Ok with a null image
// when the picture is the file's composite (no layers, or a mode whose layers are not read).
DecodeResult ReadPsdLayers(std::span<const uint8_t> bytes, std::unique_ptr<LayeredImage>& image,
                           const ImagingSettings& settings = {}, const DecodeLimits& limits = {});

// The flattened picture (24-bit, or 8-bit grey for grey files), or null with the reason.
std::unique_ptr<CDibImage> LoadLayeredPsd(std::span<const uint8_t> bytes, DecodeResult& result,
                                          const ImagingSettings& settings = {}, const DecodeLimits& limits = {});
std::unique_ptr<CDibImage> LoadLayeredPsd(const std::filesystem::path& path, DecodeResult& result,
                                          const ImagingSettings& settings = {}, const DecodeLimits& limits = {});

}  // namespace img
