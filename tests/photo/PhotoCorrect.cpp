// photo_correct IN OUT COMMAND [X Y] [COMMAND [X Y]]...: runs the picture window's corrections, one
// after the other, on a picture through the document model, as the program's commands do, and
// writes the result as PNG. The journeys compare the picture the program shows or saved after
// its commands with this result.
// Commands: negative, black-and-white, blur, reduce-noise, smart-sharpen, auto-contrast,
// auto-levels, old-photo, color-cast X Y (the picture's colour at X, Y made neutral) and
// red-eye X Y (the red eye clicked at X, Y).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/PackedDib.h"
#include "imaging/Palette.h"
#include "photo/ImageDocumentModel.h"

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "photo_correct: %s\n", what);
    return 2;
}

// The colour of a pixel of a 24-bit or palette picture, blue, green, red.
bool ColourAt(img::CDibImage& image, int x, int y, uint8_t bgr[3]) {
    uint32_t v = 0;
    if (!image.GetPixel(x, y, v)) return false;
    if (image.GetBitsPerPixel() == 24) {
        bgr[0] = img::BlueOf(v);
        bgr[1] = img::GreenOf(v);
        bgr[2] = img::RedOf(v);
        return true;
    }
    if (image.GetBitsPerPixel() > 8) return false;
    const uint8_t* dib = image.GetDibHandle().Data();
    const uint8_t* entry = dib + img::GetDibHeaderSize(dib) + 4 * size_t(v);
    std::memcpy(bgr, entry, 3);  // the table's entries are blue, green, red, 0
    return true;
}

// Runs one command on the document: null, or what went wrong.
const char* RunOne(photo::ImageDocumentModel& doc, const std::string& command, int x, int y) {
    using photo::Correction;
    struct {
        const char* name;
        Correction correction;
    } const kCorrections[] = {{"negative", Correction::Negative},
                              {"black-and-white", Correction::BlackAndWhite},
                              {"blur", Correction::Blur},
                              {"reduce-noise", Correction::ReduceNoise},
                              {"smart-sharpen", Correction::SmartSharpen},
                              {"auto-contrast", Correction::AutoContrast}};
    bool ok = false, known = false;
    for (const auto& c : kCorrections)
        if (command == c.name) {
            known = true;
            ok = doc.ApplyCorrection(c.correction);
        }
    if (command == "auto-levels") {
        known = true;
        ok = doc.AutoLevels();
    } else if (command == "old-photo") {
        known = true;
        ok = doc.OldPhoto();
    } else if (command == "color-cast") {
        known = true;
        img::CDibImage& image = doc.Image();
        if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight()) return "no such pixel";
        uint8_t bgr[3];
        if (!ColourAt(image, x, y, bgr)) return "no colour at that pixel";
        ok = doc.AutoLevels(bgr);
    } else if (command == "red-eye") {
        known = true;
        ok = doc.RedEyeAt(x, y);
    }
    if (!known) return "unknown command";
    return ok ? nullptr : "the command failed";
}

bool NeedsPoint(const std::string& command) { return command == "color-cast" || command == "red-eye"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return Fail("usage: photo_correct IN OUT COMMAND [X Y] [COMMAND [X Y]]...");
    photo::ImageDocumentModel doc;
    if (!doc.Open(argv[1], photo::TypeCodeForExtension(argv[1]))) return Fail("cannot open the picture");
    for (int i = 3; i < argc;) {
        const std::string command = argv[i++];
        int x = 0, y = 0;
        if (NeedsPoint(command)) {
            if (i + 2 > argc) return Fail("a pick needs X Y");
            x = std::atoi(argv[i++]);
            y = std::atoi(argv[i++]);
        }
        if (const char* error = RunOne(doc, command, x, y)) return Fail(error);
    }
    if (doc.SaveCopyAs(argv[2], 8).empty()) return Fail("cannot write the result");
    return 0;
}
