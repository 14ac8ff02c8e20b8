#include "app/PrintPictures.h"

#include <optional>

#include "imaging/formats/MappedFile.h"
#include "output/PrintJob.h"
#include "preview/AnimationFrames.h"
#include "preview/IconResource.h"
#include "preview/gui/PreviewView.h"

namespace orv::app {
namespace {

// A picture of the preview as the print job takes it (nothing for no picture).
img::PackedDib PrintableDib(const std::optional<preview::RgbaImage>& picture) {
    return picture ? output::PackedDibFromRgba(picture->width, picture->height, picture->pixels) : img::PackedDib{};
}

}  // namespace

void RegisterPrintPictureMakers() {
    // Icons and cursors print as pictures: an icon by the largest image of its file.
    output::RegisterPrintPictureMaker(1, [](const std::filesystem::path& path) -> img::PackedDib {
        std::optional<preview::IconResource> icon = preview::ReadIconFromIcoFile(path);
        return icon ? PrintableDib(preview::LargestIconPicture(*icon)) : img::PackedDib{};
    });
    // A cursor prints its first image on white.
    output::RegisterPrintPictureMaker(2, [](const std::filesystem::path& path) -> img::PackedDib {
        img::MappedFile f;
        if (!f.Open(path)) return {};
        std::optional<preview::CursorPicture> cursor = preview::ReadCursorBytes(f.Bytes());
        if (!cursor) return {};
        return output::PackedDibFromRgba(cursor->image.width, cursor->image.height, cursor->image.pixels);
    });
    // A program file prints its icon: the largest image of its first icon. One whose icon cannot
    // be read is said to be damaged (a program without an icon is no picture).
    output::RegisterPrintPictureMaker(5, [](const std::filesystem::path& path) -> img::PackedDib {
        bool damaged = false;
        std::optional<preview::RgbaImage> picture = preview::ProgramIconPictureOfFile(path, &damaged);
        if (damaged) throw output::PictureFileDamaged{};
        return PrintableDib(picture);
    });
    // A video prints the frame chosen in the preview's "Enter Frame" (else the first).
    output::RegisterPrintPictureMaker(100, [](const std::filesystem::path& path) -> img::PackedDib {
        return PrintableDib(preview::VideoFramePictureOfFile(path, preview::TakePrintFrame(path)));
    });
    // An animation prints the frame chosen in the preview's "Enter Frame" (else the first).
    output::RegisterPrintPictureMaker(101, [](const std::filesystem::path& path) -> img::PackedDib {
        return PrintableDib(preview::FliFramePictureOfFile(path, preview::TakePrintFrame(path)));
    });
    // An animated GIF printed from the preview prints the frame entered there; printed from
    // the list (nothing entered), the file's first picture.
    output::RegisterPrintPictureMaker(202, [](const std::filesystem::path& path) -> img::PackedDib {
        const std::optional<int> chosen = preview::TakeChosenPrintFrame(path);
        if (!chosen) return {};
        return PrintableDib(preview::GifFramePicture(path, *chosen, nullptr));
    });
}

}  // namespace orv::app
