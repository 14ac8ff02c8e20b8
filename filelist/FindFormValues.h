// The find form without a display: the values its controls hold, how they become the search
// criteria (a SearchFilter, the folder and the contained text), and the settings the form keeps.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

#include "common/SearchFilter.h"
#include "docviewers/textsearch/ContentSearch.h"

namespace plat {
class Profile;
}

namespace orv {

class DateLocale;

// Size units of the form's unit list.
enum FindSizeUnit : int { kFindUnitKB = 0, kFindUnitBytes = 1, kFindUnitMB = 2 };
// The typed size number in bytes (64-bit: 65535 MB does not overflow).
uint64_t FindSizeInBytes(uint64_t number, int unit);

inline constexpr size_t kFindPatternMax = 500;     // bytes of the name pattern
inline constexpr size_t kFindTextMax = 255;        // bytes of the contained text
inline constexpr uint32_t kFindNumberMax = 65535;  // size number, picture width and height

struct FindFormValues {
    std::string name;  // empty: every name
    bool exclude = false;
    std::string text;
    std::string folder;
    int target = 0;  // 0 list pane 1, 1 list pane 2
    bool matchCase = false;
    bool wholeWord = false;
    bool findInPrevious = false;
    bool recurse = false;

    bool dateTest = false;
    std::string fromText, toText;  // short dates of the user's locale

    bool sizeTest = false;
    uint32_t sizeNumber = 0;
    int sizeUnit = kFindUnitKB;
    int sizeCompare = 0;  // 0 at most ("less"), 1 at least ("more"), 2 exactly ("equal")

    bool attributeTest = false;
    bool readOnly = false, system = false, hidden = false, archive = false;

    bool pictureTest = false;
    uint32_t pictureWidth = 0, pictureHeight = 0;
    int pictureCompare = 2;  // 0 at most, 1 at least, 2 exactly
};

enum class FindFormError {
    kNone,
    kNoFolder,     // "Please enter the folder path for find."
    kInvalidDate,  // "Invalid date or time"
};

struct FindCriteria {
    SearchFilter filter;
    std::filesystem::path folder;  // the folder searched, ending in "/"
    std::string folderText;        // the folder as shown (with its "/")
    ContentSearchOptions content;  // empty text: no content test
};

// Builds the criteria of a search. `previous` holds the criteria of the last search: its size
// value and dates stay when the form does not specify sizes or dates. The separators of the
// content search come from the caller (the localized "and"/"or" forms). Nothing changes on an
// error.
FindFormError BuildFindCriteria(const FindFormValues& values, const FindCriteria& previous, FindCriteria& out,
                                const DateLocale& locale);

// A time as the user's short date ("" when it cannot be shown).
std::string FormatShortDate(std::time_t utc, const DateLocale& locale);

// The form's own settings: the folder of the last search and the options that outlive it.
struct FindFormSettings {
    std::string findFolder;  // "find folder" as typed
    bool recurse = false;    // "find recurse"
    int target = 0;          // "File List" of section "Search"
    PictureSizeCriteria picture{false, 2, 0, 0};
    int sizeUnit = kFindUnitKB;  // "search unit"

    // Section "Default" keys; the folder of the last search defaults to `home`, and a stored
    // drive folder ("c:\\") becomes it too.
    void Load(const plat::Profile& profile, const std::string& home);
    void Save(plat::Profile& profile) const;
};

}  // namespace orv
