// Helpers of the image library tests: BMP files in and out, outside tools, test pictures.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/Notifier.h"
#include "imaging/DibImage.h"
#include "imaging/PackedDib.h"

namespace orv::test {

// A whole BMP file (file header + packed DIB) read into a block; null when it cannot be read.
img::PackedDib ReadBmpForTest(const std::filesystem::path& path);
// Writes a packed DIB as a BMP file with its 14-byte file header.
void WriteBmpForTest(const std::filesystem::path& path, const img::PackedDib& dib);

// Runs a tool and returns its standard output, or nullopt when it failed.
std::optional<std::string> Run(const std::vector<std::string>& argv);
// The picture of a file as 8-bit RGB bytes, decoded by ImageMagick.
std::string DecodeRgb(const std::filesystem::path& path);

// A picture of the given depth with distinct, deterministic content (indexed depths get a
// palette of spread colours; 16 bits 5-5-5; 32 bits with the fourth byte 0).
img::PackedDib MakeTestDib(int bitCount, int width, int height, unsigned seed = 1);

// A placeable Windows metafile: its box `units` square at `unitsPerInch`, then the records
// (each its function and parameters, 16 bits each) and the end record.
std::string PlaceableMetafile(int units, int unitsPerInch, const std::vector<std::vector<int>>& records);

// A notifier that records instead of printing, installed for the life of the object.
class RecordingNotifierScope : public orv::Notifier {
public:
    RecordingNotifierScope() { orv::SetNotifier(this); }
    ~RecordingNotifierScope() override { orv::SetNotifier(nullptr); }
    void Show(orv::NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
    void AskAsync(orv::Question q, orv::AnswerCallback reply) override { reply({q.fallback, {}}); }
    std::vector<std::string> shown;
};

// The image as RGB bytes, rows from the top (indexed depths through the colour table).
std::string ImageRgb(img::CDibImage& image);

}  // namespace orv::test
