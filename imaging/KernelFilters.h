// Neighbourhood filters run by CDibImage::ApplyFilter over every pixel of a 24-bit picture, and
// the file signature sniffer of the load dispatcher.
//
// A neighbour counts only when it lies inside the picture and the copy's mask there is not 0.
// Colour values are COLORREF 0x00BBGGRR; x and y count from the top-left corner.
#pragma once

#include <cstdint>
#include <filesystem>

namespace img {

class CDibImage;

class CKernelFilter {
public:
    virtual ~CKernelFilter() = default;
    // The new colour of (x, y), computed from the unchanged copy `picture` (bits: its rows).
    virtual uint32_t Apply(CDibImage& picture, uint8_t* bits, int x, int y) = 0;
};

// weights[column offset + 1][row offset + 1]; the sum is divided by the number of neighbours taken.
class CConvolve3x3Filter : public CKernelFilter {
public:
    CConvolve3x3Filter();
    uint32_t Apply(CDibImage& picture, uint8_t* bits, int x, int y) override;
    int32_t weights[3][3];
    int32_t divisor = 1;  // set, never read
    int32_t offset = 0;
};

class CMedian3x3Filter : public CKernelFilter {
public:
    uint32_t Apply(CDibImage& picture, uint8_t* bits, int x, int y) override;
    int32_t scratch[9] = {};
};

class CMean3x3Filter : public CKernelFilter {
public:
    uint32_t Apply(CDibImage& picture, uint8_t* bits, int x, int y) override;
};

// The 5 x 5 and 7 x 7 convolutions divide by the sum of the weights of the neighbours taken.
class CConvolve5x5Filter : public CKernelFilter {
public:
    CConvolve5x5Filter();
    uint32_t Apply(CDibImage& picture, uint8_t* bits, int x, int y) override;
    int32_t weights[5][5];
    int32_t divisor = 1;
    int32_t offset = 0;
};

class CConvolve7x7Filter : public CKernelFilter {
public:
    CConvolve7x7Filter();
    uint32_t Apply(CDibImage& picture, uint8_t* bits, int x, int y) override;
    int32_t weights[7][7];
    int32_t divisor = 1;
    int32_t offset = 0;
};
using CKernel7x7 = CConvolve7x7Filter;

// The file-type code of the first reader whose signature the file's first bytes carry
// (SniffImageSignatures in LoadDispatch.h gives every one); false when none does.
bool SniffImageSignature(const std::filesystem::path& path, uint16_t& code);

}  // namespace img
