// The built-in opening filters. Names and patterns are string-table texts
// (resources/shared/filetypes.tsv, "<name>|<patterns>|"); a group takes consecutive texts from
// its first one. An entry's code is its group's base plus its position, except for the
// entries handed to the media player (500), to a hosted control (501) or to the text editor
// (550) whatever their position.
#include "imaging/formats/OpeningFilters.h"

#include "common/ResourceText.h"

namespace orv {

namespace {

constexpr std::array<FilterGroupInfo, kFilterGroupCount> kGroups = {{
    {1, 15, 152, 231},    // General
    {301, 7, 212, 232},   // Document
    {20, 10, 171, 233},   // Drawing
    {200, 20, 191, 234},  // Image
    {100, 10, 181, 235},  // Multimedia
    {550, 22, 238, 236},  // Language
}};

// dBASE tables (the tenth entry) are shown by the preview's table viewer, code 10. WPG drawings
// (the fifth drawing entry) are drawn by the preview's own renderer, code 24.
constexpr uint16_t kGeneralCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 501, 501, 501, 550, 501};
// PDF (the seventh document entry) is shown by the preview's page renderer, code 29.
constexpr uint16_t kDocumentCodes[] = {301, 302, 501, 304, 305, 306, 29};
constexpr uint16_t kDrawingCodes[] = {20, 21, 22, 23, 24, 501, 501, 27, 501, 29};
constexpr uint16_t kImageCodes[] = {200, 201, 202, 203, 204, 205, 206, 207, 208, 209,
                                    210, 211, 212, 213, 214, 215, 216, 501, 501, 219};
constexpr uint16_t kMultimediaCodes[] = {100, 101, 501, 500, 104, 105, 501, 500, 501, 501};
constexpr uint16_t kLanguageCodes[] = {550, 551, 552, 553, 554, 555, 556, 557, 558, 559, 560,
                                       561, 562, 563, 564, 565, 566, 567, 568, 569, 570, 571};

constexpr std::array<std::span<const uint16_t>, kFilterGroupCount> kCodes = {
    kGeneralCodes, kDocumentCodes, kDrawingCodes, kImageCodes, kMultimediaCodes, kLanguageCodes};

static_assert(std::size(kGeneralCodes) == 15 && std::size(kDocumentCodes) == 7 && std::size(kDrawingCodes) == 10 &&
              std::size(kImageCodes) == 20 && std::size(kMultimediaCodes) == 10 && std::size(kLanguageCodes) == 22);

}  // namespace

const FilterGroupInfo& GetFilterGroupInfo(int group) { return kGroups.at(static_cast<size_t>(group)); }

OpeningFilterGroups BuiltInOpeningFilters() {
    OpeningFilterGroups groups;
    for (int g = 0; g < kFilterGroupCount; ++g) {
        const FilterGroupInfo& info = kGroups[static_cast<size_t>(g)];
        auto& group = groups[static_cast<size_t>(g)];
        group.reserve(info.builtInCount);
        for (unsigned i = 0; i < info.builtInCount; ++i)
            group.push_back(RecordFromFilterText(info.firstString + i, kCodes[static_cast<size_t>(g)][i]));
    }
    return groups;
}

std::string GetDefaultTypeName(uint16_t code) {
    // Code ranges of the default numbering, by group.
    struct Range {
        int group;
        uint16_t first, last;
    };
    static constexpr Range kRanges[] = {
        {kGeneralGroup, 1, 15},  {kDrawingGroup, 20, 29},    {kMultimediaGroup, 100, 109},
        {kImageGroup, 200, 219}, {kDocumentGroup, 301, 307}, {kLanguageGroup, 550, 571},
    };
    for (const Range& r : kRanges) {
        if (code < r.first || code > r.last) continue;
        const FilterGroupInfo& info = kGroups[static_cast<size_t>(r.group)];
        std::string text = LoadResourceText(info.firstString + (code - info.codeBase));
        SplitFilterString(text);
        return text;
    }
    // "Unknown" is a shared text of the type-name tables.
    std::string unknown = LoadResourceText(64423);
    return unknown.empty() ? std::string("Unknown") : unknown;
}

}  // namespace orv
