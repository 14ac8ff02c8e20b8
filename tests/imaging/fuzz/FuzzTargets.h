// One entry per reader of outside bytes in the image library (and the settings file): run by
// the libFuzzer programs (a separate clang build, see tests/imaging/CMakeLists.txt) and by the
// replay test over the saved corpus.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv::imaging::fuzz {

int FuzzBmp(const uint8_t* data, size_t size);  // BMP files and packed DIBs
int FuzzGif(const uint8_t* data, size_t size);
int FuzzJpeg(const uint8_t* data, size_t size);  // pixels, markers and EXIF of a JPEG
int FuzzExif(const uint8_t* data, size_t size);  // an APP1 EXIF payload alone
int FuzzPng(const uint8_t* data, size_t size);
int FuzzTiff(const uint8_t* data, size_t size);
int FuzzNative(const uint8_t* data, size_t size);  // the ".qvl" file
int FuzzWbmp(const uint8_t* data, size_t size);
int FuzzPcx(const uint8_t* data, size_t size);
int FuzzTga(const uint8_t* data, size_t size);
// The drawings go the program's routes: a file by its path, drawn into a window-sized surface as
// the preview draws it, and metafiles opened as pictures with the viewer's limits.
int FuzzWmf(const uint8_t* data, size_t size);         // Windows metafiles
int FuzzCgm(const uint8_t* data, size_t size);         // CGM drawings
int FuzzEmf(const uint8_t* data, size_t size);         // enhanced metafiles
int FuzzClp(const uint8_t* data, size_t size);         // clipboard files: drawing, picture
int FuzzWpg(const uint8_t* data, size_t size);         // WPG drawings
int FuzzPsp(const uint8_t* data, size_t size);         // block-structured paint program files
int FuzzPsd(const uint8_t* data, size_t size);         // layered picture files, the composite
int FuzzLayeredPsd(const uint8_t* data, size_t size);  // layered picture files, layers flattened
int FuzzPhotoCd(const uint8_t* data, size_t size);
int FuzzJpeg2000(const uint8_t* data, size_t size);
int FuzzPnm(const uint8_t* data, size_t size);    // Netpbm files, every page
int FuzzDicom(const uint8_t* data, size_t size);  // DICOM data sets, every frame
int FuzzLosslessJpeg(const uint8_t* data, size_t size);
int FuzzDcx(const uint8_t* data, size_t size);             // DCX files, every page
int FuzzIcon(const uint8_t* data, size_t size);            // icons, cursors and the other headers
int FuzzOpeningFilters(const uint8_t* data, size_t size);  // the opening-filter file
int FuzzProfile(const uint8_t* data, size_t size);         // the settings file

}  // namespace orv::imaging::fuzz
