/*
 * Turns a picture file into report text and shows it through the notifier.
 * MakePhotoPropertiesReport tries its sources in order and returns at the first that succeeds,
 * without showing anything; ShowPhotoProperties displays that text, while ShowPhotoPropertiesBox
 * formats a record its caller already holds.
 */
#include "photo/PhotoProperties.h"

#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "imaging/formats/RawDecoder.h"

namespace photo {

void ShowPhotoPropertiesBox(const img::ExifInfo& record, int fileTypeCode) {
    orv::GetNotifier().Show(orv::NoticeKind::Information, img::FormatPhotoInfo(record, fileTypeCode),
                            LoadResourceText(kTextPhotoPropertiesTitle));
}

PhotoPropertiesReport MakePhotoPropertiesReport(const std::filesystem::path& path, int fileTypeCode, int width,
                                                int height, const img::PhotoIdentifier& given) {
    // A failed EXIF read falls through, and the next test accepts 203 too, so the decoder gets its
    // turn.
    if (fileTypeCode == 203) {
        if (auto record = img::ReadExifInfo(path)) return {true, img::FormatPhotoInfo(*record, fileTypeCode)};
    }
    if (fileTypeCode == 203 || fileTypeCode == 208 || fileTypeCode == 219) {
        img::ExifInfo record;
        // A given identifier replaces the decoder altogether; when it fails, RawDecoder is not
        // tried.
        const bool found = given ? given(path, record) : img::RawDecoder().Identify(path, &record);
        if (found) return {true, img::FormatPhotoInfo(record, fileTypeCode)};
    }
    if (width == 0 && height == 0) return {false, LoadResourceText(kTextUnknownFileType)};
    // A record of the size alone: no flash, an unknown encoding, the file type.
    img::ExifInfo record;
    record.width = width;
    record.height = height;
    return {true, img::FormatPhotoInfo(record, fileTypeCode)};
}

void ShowPhotoProperties(const std::filesystem::path& path, int fileTypeCode, int width, int height,
                         const img::PhotoIdentifier& identify) {
    const PhotoPropertiesReport report = MakePhotoPropertiesReport(path, fileTypeCode, width, height, identify);
    orv::GetNotifier().Show(orv::NoticeKind::Information, report.text, LoadResourceText(kTextPhotoPropertiesTitle));
}

}  // namespace photo
