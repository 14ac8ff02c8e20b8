// The value representations (VR) of the DICOM data elements, for data sets written with implicit
// VR. The tables are generated (tools/dicom-dictionary); only the VR is kept. "xs" marks
// elements stored as US, SS or OW by the data, "ox" as OB or OW.
#pragma once

#include <cstddef>
#include <cstdint>

namespace img {

struct DicomDictionaryEntry {
    uint16_t group;
    uint16_t element;
    char vr[3];
};

// Tags of repeating groups and element ranges (overlay groups 60xx and the like).
struct DicomDictionaryRange {
    uint16_t groupFirst, groupLast;
    uint16_t elementFirst, elementLast;
    char vr[3];
};

extern const DicomDictionaryEntry kDicomDictionary[];  // ascending by group, then element
extern const size_t kDicomDictionarySize;
extern const DicomDictionaryRange kDicomDictionaryRanges[];
extern const size_t kDicomDictionaryRangeCount;

// The VR of a tag, or "UN" for a tag the dictionary does not hold (private elements included).
const char* DicomDictionaryVr(uint16_t group, uint16_t element);

}  // namespace img
