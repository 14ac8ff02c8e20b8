/*
 * Fills in and describes the entries of an archive listing: name parts, attribute bits, date texts
 * and the totals of the whole archive. SetEntryNameOffset has to run before EntryFileNamePart and
 * MarkLongEntryName, since both rely on the folder length it stores. SetCurrentArchiveEntry works
 * from totals that are already summed in the listing. Dates become text through the two
 * formatters, and ParseArchiveDateText turns such text back into numbers.
 */
#include "archives/ArchiveEntry.h"

#include <algorithm>
#include <climits>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace orv::archives {

// Leaves archiveTime and flags as they are; SetCurrentArchiveEntry writes the time and the first
// flag for the next archive.
void ClearArchiveListing(ListingContext& context) {
    context.CurrentArchivePath.clear();
    ArchiveListing& l = context.listing;
    l.archivePath.clear();
    l.kind = 0;
    l.savedPercentage = 0;
    l.totalUnpacked = 0;
    l.totalPacked = 0;
    l.count = 0;
    l.ArchiveCommentText.clear();
    l.unread.clear();
}

std::string EntriesReadText(size_t n) {
    if (n == 0) return "no entry before it could be read";
    if (n == 1) return "only the entry before it was read";
    return "only the " + std::to_string(n) + " entries before it were read";
}

void SetCurrentArchiveEntry(ListingContext& context, const std::filesystem::path& archive) {
    ArchiveListing& l = context.listing;
    // (unpacked - packed) * 100 / unpacked in floating point, truncated toward zero; negative
    // when packing made the entries larger (stored entries plus headers).
    l.savedPercentage = 0;
    // A zero unpacked total would divide by zero; a zero packed total also keeps 0 instead of
    // giving 100. With 1000 unpacked and 250 packed the result is 75, with 100 and 130 it is -30.
    if (l.totalPacked != 0 && l.totalUnpacked != 0) {
        const double unpacked = double(l.totalUnpacked), packed = double(l.totalPacked);
        l.savedPercentage =
            int32_t(std::clamp((unpacked - packed) * 100.0 / unpacked, double(INT32_MIN), double(INT32_MAX)));
    }
    struct stat st {};
    // An archive that cannot be examined gets time 0; the listing is still completed.
    l.archiveTime = ::stat(archive.c_str(), &st) == 0 ? st.st_mtime : 0;
    l.archivePath = archive.string();
    l.flags[0] = 0;
}

void SetEntryNameOffset(ZIPINFO& entry) {
    size_t pos = entry.name.rfind('\\');
    // The length is the index of the last backslash, so "a\b\c.txt" gives 3. Zero stands for no
    // folder, and also for a position too large for the 16-bit field.
    entry.folderLength = (pos == std::string::npos || pos > 0xFFFF) ? 0 : uint16_t(pos);
}

std::string_view EntryFileNamePart(const ZIPINFO& entry) {
    std::string_view name = entry.name;
    if (entry.folderLength == 0) {
        // A name that starts with its only backslash still has its file part after it.
        if (!name.empty() && name[0] == '\\') return name.substr(1);
        return name;
    }
    // Guards against a name shortened after its offset was stored, where substr would throw.
    if (entry.folderLength >= name.size()) return {};
    return name.substr(entry.folderLength + 1);
}

void MarkLongEntryName(ZIPINFO& entry) {
    std::string_view part = EntryFileNamePart(entry);
    bool isLong;
    size_t dot = part.find('.');
    if (dot != std::string_view::npos) {
        // The size after the dot counts the dot itself: "readme.txt" leaves 4 and passes,
        // "readme.text" leaves 5 and is long. A second dot also makes a name long.
        isLong = part.find('.', dot + 1) != std::string_view::npos || dot > 8 || part.size() - dot > 4;
    } else {
        isLong = part.size() > 11;
    }
    if (isLong) entry.attributes |= kAttrLongName;
}

namespace {

// Writes `value` in decimal at `out`, padded on the left with `pad` to `width` characters (printf's
// %2u and %02u); returns the end.
char* PutNumber(char* out, unsigned value, int width, char pad) {
    // Ten digits hold the largest 32-bit value. They are produced lowest first and written out
    // backwards.
    char digits[10];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = n; i < width; ++i) *out++ = pad;
    while (n != 0) *out++ = digits[--n];
    return out;
}

}  // namespace

// Built by hand: a listing formats a date per entry, and printf took a tenth of a large listing.
std::string FormatEntryDateShortYear(int year, int month, int day, int hour, int minute) {
    char buf[64];
    char* p = PutNumber(buf, unsigned(month), 2, ' ');
    *p++ = '/';
    p = PutNumber(p, unsigned(day), 2, '0');
    *p++ = '/';
    // Not reduced to two digits: 2024 gives 124, which ParseArchiveDateText maps back by adding
    // 1900.
    p = PutNumber(p, unsigned(year - 1900), 2, '0');
    *p++ = ' ';
    p = PutNumber(p, unsigned(hour), 2, ' ');
    *p++ = ':';
    p = PutNumber(p, unsigned(minute), 2, '0');
    return std::string(buf, size_t(p - buf));
}

std::string FormatEntryDateLongYear(int year, int month, int day, int hour, int minute) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02u/%02u/%04u %02u:%02u", unsigned(month), unsigned(day), unsigned(year),
                  unsigned(hour), unsigned(minute));
    return buf;
}

std::string FormatLocalTimeShortYear(std::time_t t) {
    struct tm tm {};
    // Times before 1970 and failed conversions give an empty text.
    if (t < 0 || !::localtime_r(&t, &tm)) return {};
    return FormatEntryDateShortYear(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
}

std::string FormatDosDateTime(uint32_t dos, bool fourDigitYear) {
    unsigned date = dos >> 16, time = dos & 0xFFFF;
    // The high half is the date and the low half the time, without its seconds: 0x586573C0 is 5
    // March 2024, 14:30.
    int day = int(date & 0x1F), month = int((date >> 5) & 0x0F), year = int((date >> 9) & 0x7F) + 1980;
    int minute = int((time >> 5) & 0x3F), hour = int((time >> 11) & 0x1F);
    return fourDigitYear ? FormatEntryDateLongYear(year, month, day, hour, minute)
                         : FormatEntryDateShortYear(year, month, day, hour, minute);
}

bool StatFileIntoEntry(const std::filesystem::path& path, ZIPINFO& entry) {
    entry.index = 0;
    entry.reserved = 0;
    entry.crc = 0;
    entry.method = kMethodFromFile;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    uint32_t attrs = 0;
    if (S_ISDIR(st.st_mode)) attrs |= kAttrFolder;
    if ((st.st_mode & 0222) == 0) attrs |= kAttrReadOnly;
    // Assigned, not merged, so MarkLongEntryName must run after this or its mark is lost.
    entry.attributes = attrs & 0xFF;
    entry.unpackedSize = uint64_t(st.st_size);
    entry.packedSize = entry.unpackedSize;
    entry.dateText = FormatLocalTimeShortYear(st.st_mtime);
    return true;
}

namespace {

// strtok over a copy: skips leading delimiters, returns the token up to the next delimiter.
class Tokenizer {
public:
    explicit Tokenizer(std::string text) : text_(std::move(text)) {}
    std::optional<std::string> Next(std::string_view delims) {
        while (pos_ < text_.size() && delims.find(text_[pos_]) != std::string_view::npos) ++pos_;
        if (pos_ >= text_.size()) return std::nullopt;
        size_t end = pos_;
        while (end < text_.size() && delims.find(text_[end]) == std::string_view::npos) ++end;
        std::string token = text_.substr(pos_, end - pos_);
        // Steps over the one delimiter that ended the token, so the next call may use a different
        // set.
        pos_ = end < text_.size() ? end + 1 : end;
        return token;
    }

private:
    std::string text_;
    size_t pos_ = 0;
};

}  // namespace

ArchiveDate ParseArchiveDateText(std::string_view text) {
    ArchiveDate d;
    Tokenizer tok(std::string(text) + ":");
    auto num = [](const std::string& s) { return std::atoi(s.c_str()); };
    auto month = tok.Next("/");
    // Text that ends early leaves the remaining fields at their defaults.
    if (!month) return d;
    d.month = num(*month);
    auto day = tok.Next("/");
    if (!day) return d;
    d.day = num(*day);
    auto year = tok.Next(" ");
    if (!year) return d;
    int y = num(*year);
    // 24 becomes 2024, 95 becomes 1995, 124 becomes 2024, and four-digit years stay unchanged.
    d.year = y < 30 ? 2000 + y : (y < 1000 ? 1900 + y : y);
    auto hour = tok.Next(":");
    if (!hour) return d;
    // A padded hour such as " 9" works because atoi skips leading spaces.
    d.hour = num(*hour);
    auto minute = tok.Next(":");
    if (minute) d.minute = num(*minute);
    return d;
}

}  // namespace orv::archives
