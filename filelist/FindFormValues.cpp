/*
 * Turns what was typed into the find form into search criteria, and loads and saves the form's
 * lasting settings in the profile. The criteria start as a copy of the previous ones, get the
 * form's tests written over them, and are handed out once the folder and dates have passed. Typed
 * dates are local calendar times and become UTC moments on the way.
 */
#include "filelist/FindFormValues.h"

#include <glib.h>

#include <algorithm>

#include "browser/TreeTextPath.h"
#include "common/LocaleDates.h"
#include "platform/profile/Profile.h"

namespace orv {

namespace {

constexpr const char* kDefaultSection = "Default";
constexpr const char* kSearchSection = "Search";

// Cuts a text to at most `max` bytes at a character boundary of valid UTF-8.
std::string CutText(std::string text, size_t max) {
    if (text.size() <= max) return text;
    // Steps back over continuation bytes: two ASCII letters and two 2-byte characters take 6
    // bytes, and a limit of 5 would split the last one, so 4 remain. Invalid UTF-8 is cut at the
    // limit itself.
    size_t n = max;
    if (g_utf8_validate(text.data(), gssize(text.size()), nullptr))
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.resize(n);
    return text;
}

// A file time read "as typed" (local calendar fields) as the UTC moment of that local time.
bool LocalFileTimeToUtc(FileTime local, std::time_t& out) {
    const int64_t seconds = static_cast<int64_t>(local / kFileTimeTicksPerSecond) -
                            static_cast<int64_t>(kFileTimeUnixEpoch / kFileTimeTicksPerSecond);
    const std::time_t fields = static_cast<std::time_t>(seconds);
    struct tm tm {};
    // This splits the number back into the typed fields; mktime then reads them as local time, and
    // -1 lets it find out whether summer time holds. Noon typed one hour east of UTC becomes 11:00
    // UTC.
    if (!gmtime_r(&fields, &tm)) return false;
    tm.tm_isdst = -1;
    const std::time_t utc = mktime(&tm);
    if (utc == static_cast<std::time_t>(-1) && seconds != -1) return false;
    out = utc;
    return true;
}

}  // namespace

uint64_t FindSizeInBytes(uint64_t number, int unit) {
    switch (unit) {
    // Decimal units: 5 MB are 5,000,000 bytes, while the list's size column counts 1024 bytes to a
    // KB.
    case kFindUnitKB: return number * 1000ULL;
    case kFindUnitMB: return number * 1000000ULL;
    default: return number;
    }
}

FindFormError BuildFindCriteria(const FindFormValues& v, const FindCriteria& previous, FindCriteria& out,
                                const DateLocale& locale) {
    if (v.folder.empty()) return FindFormError::kNoFolder;
    // The work happens in this copy, so out keeps its value on an error and may be the same object
    // as previous.
    FindCriteria c = previous;
    SearchFilter& f = c.filter;
    // The flags start afresh, so a test left unticked is off even if previous had it; its old size
    // or time values stay behind without a flag.
    f.flags = 0x10;

    if (v.sizeTest) {
        f.flags |= kSearchSizeTest;
        f.sizeValue = FindSizeInBytes(std::min(v.sizeNumber, kFindNumberMax), v.sizeUnit);
        if (v.sizeCompare == 1) f.flags |= 0x04;
        if (v.sizeCompare == 2) f.flags |= 0x08;
    }
    if (v.dateTest) {
        FileTime from = 0, to = 0;
        if (!ParseShortDateStart(v.fromText, from, locale) || !ParseShortDateEnd(v.toText, to, locale))
            return FindFormError::kInvalidDate;
        std::time_t fromUtc = 0, toUtc = 0;
        if (!LocalFileTimeToUtc(from, fromUtc) || !LocalFileTimeToUtc(to, toUtc)) return FindFormError::kInvalidDate;
        f.flags |= kSearchDateTest;
        f.fromTime = fromUtc;
        f.toTime = toUtc;
    }
    f.attributeMask = 0;
    if (v.attributeTest) {
        f.flags |= kSearchAttributeTest;
        if (v.hidden) f.attributeMask |= kFoundHidden;
        if (v.system) f.attributeMask |= kFoundSystem;
        if (v.archive) f.attributeMask |= kFoundArchive;
        if (v.readOnly) f.attributeMask |= kFoundReadOnly;
    }

    c.content = ContentSearchOptions{};
    // The two separators outlive the reset of the content options, while match case and whole word
    // fall back to their defaults when no text is typed.
    c.content.andSeparator = previous.content.andSeparator;
    c.content.orSeparator = previous.content.orSeparator;
    if (!v.text.empty()) {
        c.content.text = CutText(v.text, kFindTextMax);
        c.content.matchCase = v.matchCase;
        c.content.wholeWord = v.wholeWord;
    }

    // Without a name the exclude tick is ignored.
    if (v.name.empty()) {
        f.pattern = "*.*";
    } else {
        f.pattern = CutText(v.name, kFindPatternMax);
        if (v.exclude) f.flags |= kSearchPatternExcludes;
    }

    c.folderText = v.folder;
    if (c.folderText.back() != '/') c.folderText += '/';
    c.folder = c.folderText;

    f.picture.enabled = v.pictureTest;
    f.picture.kind = v.pictureCompare;
    f.picture.width = std::min(v.pictureWidth, kFindNumberMax);
    f.picture.height = std::min(v.pictureHeight, kFindNumberMax);
    out = std::move(c);
    return FindFormError::kNone;
}

std::string FormatShortDate(std::time_t utc, const DateLocale& locale) {
    struct tm tm {};
    if (!localtime_r(&utc, &tm)) return {};
    return locale.Format(locale.ShortDateFormat(), tm);
}

void FindFormSettings::Load(const plat::Profile& p, const std::string& home) {
    // Home is the fallback twice: for a missing entry and for a path that comes back empty.
    findFolder = LocalizeForeignPath(p.GetString(kDefaultSection, "find folder", home), home);
    if (findFolder.empty()) findFolder = home;
    recurse = p.GetInt(kDefaultSection, "find recurse", 0) != 0;
    target = p.GetInt(kSearchSection, "File List", 0) == 1 ? 1 : 0;
    picture.enabled = p.GetInt(kDefaultSection, "find image size", 0) != 0;
    picture.kind = p.GetInt(kDefaultSection, "find image range", 2);
    // A kind out of range turns into 2 from either side, while the clamped numbers below go to the
    // nearest limit: a width of 70000 becomes 65535.
    if (picture.kind < 0 || picture.kind > 2) picture.kind = 2;
    picture.width = static_cast<uint32_t>(std::clamp(p.GetInt(kDefaultSection, "find image width", 0), 0, 65535));
    picture.height = static_cast<uint32_t>(std::clamp(p.GetInt(kDefaultSection, "find image height", 0), 0, 65535));
    sizeUnit = std::clamp(p.GetInt(kDefaultSection, "search unit", 0), 0, 2);
}

void FindFormSettings::Save(plat::Profile& p) const {
    plat::Profile::Batch batch(p);
    // The section and key texts must match those in Load.
    p.WriteString(kDefaultSection, "find folder", findFolder);
    p.WriteInt(kDefaultSection, "find recurse", recurse ? 1 : 0);
    p.WriteInt(kSearchSection, "File List", target);
    p.WriteInt(kDefaultSection, "find image size", picture.enabled ? 1 : 0);
    p.WriteInt(kDefaultSection, "find image range", picture.kind);
    p.WriteInt(kDefaultSection, "find image width", picture.width);
    p.WriteInt(kDefaultSection, "find image height", picture.height);
}

}  // namespace orv
