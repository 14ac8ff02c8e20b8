// Helpers of the image file tests: pictures made by outside tools, a document fake, PAM parsing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "imaging/DibImage.h"
#include "imaging/ImageOwner.h"

namespace orv::test {

// An owner document that keeps the document values.
class FakeImageDocument : public img::IImageOwner {
public:
    img::ImageDocValues values;
    img::ImageDocValues* DocValues() override { return &values; }
    void AddUndoStep(img::UndoStep) override {}
    bool Undo() override { return false; }
    void UpdateAfterUndo() override {}
};

// A deterministic colour picture as a binary PPM: flat bands (runs for RLE) and noise.
void WriteTestPpm(const std::filesystem::path& path, int width, int height, unsigned seed = 1);
// Runs /usr/bin/convert with the arguments; true when it succeeded.
bool Magick(const std::vector<std::string>& args);

// A PAM (or PNM) file: header values and the samples scaled to 8 bits.
struct Pam {
    int width = 0, height = 0, depth = 0, maxval = 0;
    std::vector<uint8_t> samples;  // width x height x depth
};
std::optional<Pam> ParsePam(const std::string& bytes);

// The picture's RGB bytes from the top row, and its mask (255 everywhere without one).
std::string PictureRgb(img::CDibImage& image);
std::string PictureMask(const img::CDibImage& image);

}  // namespace orv::test
