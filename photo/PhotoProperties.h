// The photo information of a picture file as a message box ("Photo Properties"): the EXIF of a
// JPEG, else the camera decoder's record of a JPEG, TIFF or camera raw file, else a record of the
// picture's size alone; a file with neither and no size is an unknown file type. Shown through the
// notifier, so these work from any code that has a path.
#pragma once

#include <filesystem>
#include <string>

#include "imaging/formats/ExifReader.h"

namespace photo {

constexpr unsigned kTextUnknownFileType = 65065;       // "Unknown file type!"
constexpr unsigned kTextPhotoPropertiesTitle = 65066;  // "Photo Properties"

// The report of the record with the file type, in an information box titled "Photo Properties".
void ShowPhotoPropertiesBox(const img::ExifInfo& record, int fileTypeCode);

// What ShowPhotoProperties shows: the report, or "Unknown file type!" (known false).
struct PhotoPropertiesReport {
    bool known = false;
    std::string text;
};
PhotoPropertiesReport MakePhotoPropertiesReport(const std::filesystem::path& path, int fileTypeCode, int width,
                                                int height, const img::PhotoIdentifier& identify = {});
void ShowPhotoProperties(const std::filesystem::path& path, int fileTypeCode, int width, int height,
                         const img::PhotoIdentifier& identify = {});

}  // namespace photo
